#include "batch/undo_jobs/undo_job_list.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "app/app_paths.h"
#include "app/file_listing.h"
#include "app/file_operations.h"
#include "app/platform/whole_file.h"
#include "app/resource_strings.h"
#include "batch/folder_entries.h"
#include "batch/recovery/journal_recovery.h"
#include "batch/undo/undo_list.h"

namespace nmw {

namespace {

constexpr double kKeepDays = 30;

} // namespace

void TUndoJobList::Load(const std::string& Folder, TDateTime CurrentTime)
{
    Jobs.clear();
    const std::string folder = Folder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : Folder;
    // What a save killed half way left here (undo files are replaced through a temporary file
    // beside them).
    removeStaleTemporaryFiles(folder);
    std::vector<std::string> recovered;
    std::vector<TUnreadableJournal> unreadable;
    try {
        recovered = RecoverUndoJournals(folder, &unreadable);
    } catch (const std::exception&) {
        // An unreadable folder is reported by the listing below.
    }
    // Dated by the file's modification time: what it holds cannot be read.
    const auto unreadableJob = [this](const std::string& file, std::string why) {
        const std::optional<struct stat> st = entryAt(file);
        const TDateTime date =
            unixToLocalDateTime(st ? static_cast<double>(st->st_mtim.tv_sec) : 0.0);
        Jobs.push_back({file, date, false, why.empty() ? std::string("unknown") : std::move(why)});
    };
    for (TUnreadableJournal& journal : unreadable) {
        unreadableJob(journal.FileName, std::move(journal.Reason));
        Jobs.back().WaitingForFiles = journal.Kind == TUnreadableJournal::filesAway;
    }
    const TDateTime cutoff = CurrentTime - kKeepDays;
    std::vector<std::string> files;
    FindFiles(folder, false, files, {"*.json"}, "", false);
    // The date Read takes from File; none when it cannot, and the file is then listed as
    // unreadable (half written by another program, damaged): never delete what might still be
    // the only record of a batch, nor leave it unmentioned. An empty file is the name a batch
    // reserved for its undo file.
    const auto dateOf = [&](const std::string& file, TDateTime (*read)(const std::string&)) {
        std::optional<TDateTime> date;
        try {
            date = read(file);
        } catch (const std::exception& error) {
            if (const std::optional<struct stat> st = entryAt(file);
                st && S_ISREG(st->st_mode) && st->st_size > 0)
                unreadableJob(file, error.what());
            return date;
        }
        if (*date <= 0) {
            unreadableJob(file, ResourceString("lang.undoread_nodate"));
            date.reset();
        }
        return date;
    };
    for (const std::string& file : files) {
        std::optional<TDateTime> date = dateOf(file, &TUndoList::GetFileDate);
        if (!date)
            continue;
        // The first lines are enough to list a file; deleting one for its age takes its date
        // from the whole file, read and found sound. A file damaged anywhere further on is the
        // only trace of its batch there is, and is kept and listed as unreadable.
        if (*date <= cutoff) {
            const std::optional<TDateTime> wholeDate = dateOf(file, &TUndoList::GetWholeFileDate);
            if (!wholeDate)
                continue;
            if (*wholeDate <= cutoff) {
                ::unlink(file.c_str());
                continue;
            }
            date = wholeDate;
        }
        Jobs.push_back({file,
                        *date,
                        std::find(recovered.begin(), recovered.end(), file) != recovered.end(),
                        {}});
    }
    std::stable_sort(Jobs.begin(), Jobs.end(), [](const TUndoJob& a, const TUndoJob& b) {
        return a.JobDate != b.JobDate ? a.JobDate > b.JobDate : a.JobFileName > b.JobFileName;
    });
}

} // namespace nmw
