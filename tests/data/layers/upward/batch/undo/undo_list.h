#pragma once

#include "batch/undo_jobs/undo_job_list.h"
