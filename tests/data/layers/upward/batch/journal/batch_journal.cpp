#include "batch/journal/batch_journal.h"

#include "batch/undo/undo_list.h"
#include "batch/recovery/journal_recovery.h"
