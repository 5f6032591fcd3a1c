#pragma once

// The list of saved undo files the undo window offers, made after the journals of interrupted
// batches were recovered into undo files.

#include <string>
#include <vector>

#include "app/date_time.h"

namespace nmw {

// One saved undo file.
struct TUndoJob
{
    std::string JobFileName;
    TDateTime JobDate = 0;
    // Made just now from the journal of a batch that ended before it could save its undo file.
    bool Interrupted = false;
    // Why the file (an undo file, or the journal of a batch that ended before it could save
    // one) cannot be read; "" for a job that can. Such a job is listed, dated by the file's
    // modification time, so that nobody is left unaware of it, and is never deleted for its age.
    std::string Unreadable;
    // With Unreadable: the journal of a batch whose files are not there now (a card or disk not
    // mounted), which waits for them and is recovered once they are back.
    bool WaitingForFiles = false;
};

class TUndoJobList
{
public:
    std::vector<TUndoJob> Jobs;

    // Lists the undo files ("*.json") directly in Folder ("" = the data folder's "UndoLists"),
    // newest first by their date, after recovering the journals of interrupted batches there and
    // removing the stale temporary files of interrupted saves (removeStaleTemporaryFiles). Files
    // 30 days old or more are deleted. An undo file that cannot be read or has no valid date, and
    // a journal that cannot be recovered, are left alone and listed with the reason (see
    // TUndoJob::Unreadable); an empty undo file (the name a running batch reserved) is not.
    void Load(const std::string& Folder = {}, TDateTime CurrentTime = Now());
    void Clear() { Jobs.clear(); }
};

} // namespace nmw
