#include "batch/run/batch_runner.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/file_listing.h"
#include "app/file_operations.h"
#include "app/path_parts.h"
#include "app/platform/file_store.h"
#include "app/platform/platform_utils.h"
#include "app/platform/prefetch.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "items/batch_file_store.h"
#include "items/batch_list.h"
#include "methods/batch_method.h"
#include "items/batch_state.h"
#include "batch/folder_entries.h"
#include "batch/journal/batch_journal.h"
#include "batch/run/name_collision.h"
#include "batch/run/run_state.h"
#include "batch/undo/undo_error_texts.h"
#include "batch/undo/undo_file_size.h"
#include "batch/undo/undo_list.h"
#include "batch/undo/undo_record.h"
#include "items/target_path.h"
#include "tags/gps_cacher.h"
#include "tags/prepared_tags.h"
#include "tags/tag_parser.h"

namespace nmw {

namespace {

// Makes a note to the journal: one it cannot take is a TJournalNotWritten, which stops the
// operation.
template <class TNote> void noteInJournal(const TNote& note)
{
    try {
        note();
    } catch (const std::exception& e) {
        throw TJournalNotWritten(e.what());
    }
}

} // namespace

void TBatchRunner::ApplyNewTimes(TRenInfo& Item)
{
    if (!isOk(Item))
        return;
    if (Item.NewAccessedDate == Item.AccessedDate && Item.NewCreatedDate() == Item.CreatedDate() &&
        Item.NewModifiedDate() == Item.ModifiedDate())
        return;
    try {
        if (Item.isFile)
            TPlatformUtils::SetFileTimes(Item.Filename, Item.NewCreatedDate(), Item.NewAccessedDate,
                                         Item.NewModifiedDate());
        else
            TPlatformUtils::SetPathTimes(Item.Filename, Item.NewCreatedDate(),
                                         Item.NewModifiedDate());
    } catch (const std::exception& e) {
        Item.SetErrorCode(kErrUnknown);
        Item.ErrorMessage = e.what();
    }
}

void TBatchRunner::ApplyFileOperation(TUndoList& UndoList, const std::string& Target,
                                      TRenInfo& Item, bool PreserveTimes,
                                      const std::string& Temporary, TBatchJournal* Journal,
                                      const std::unordered_set<std::string>* JournaledFolders)
{
    // Recovery takes a copy for the batch's only when it is the very file noted here.
    std::function<void(const TEntryStatus&)> noteCopy;
    // A note the journal cannot take stops the operation before the copy is named or the claim
    // renamed over (both then go), and with it the batch.
    if (Journal != nullptr && Journal->IsOpen() && !Temporary.empty())
        noteCopy = [Journal, &Temporary](const TEntryStatus& made) {
            noteInJournal([&] { Journal->AddMadeCopy(Temporary, made); });
        };
    // Where the file system has neither the no-replace rename nor hard links, the target's name
    // is claimed by an empty entry first: noted, so that recovery removes one a kill left behind.
    TClaimNote noteClaim;
    if (Journal != nullptr && Journal->IsOpen())
        noteClaim = TClaimNote(
            [Journal](const std::string& path, const TEntryStatus& claim) {
                noteInJournal([&] { Journal->AddClaim(path, claim); });
            },
            [Journal](const std::string& path, bool folder, std::int64_t beforeNs) {
                noteInJournal([&] { Journal->AddClaimIntent(path, folder, beforeNs); });
            });
    // Within its own folder there is no folder to create, so the rename goes straight to the
    // no-replace move (saving a mkdir per folder level per item on large batches).
    const bool sameFolder =
        BatchMode != TBatchMode::copy && folderPart(Target) == folderPart(Item.Filename);
    // The folders the operation will create: recorded, so that undoing the batch can remove them
    // again, or removed at once when the operation fails.
    std::vector<std::string> missing;
    if (!sameFolder)
        for (std::string folder(folderPart(Target)); !folder.empty() && !entryAt(folder);
             folder = std::string(folderPart(folder)))
            missing.push_back(folder);
    if (JournaledFolders != nullptr &&
        !std::all_of(missing.begin(), missing.end(), [JournaledFolders](const std::string& folder) {
            return JournaledFolders->contains(folder);
        })) {
        // A folder that was there when the block was journaled has gone since: making it again
        // would be an operation the journal does not hold.
        Item.SetErrorCode(kErrUnknown);
        Item.ErrorMessage = "Error";
        return;
    }
    bool done = false;
    bool renamedInFolder = false;
    try {
        if (sameFolder) {
            renamedInFolder = renameInOwnFolder(Item, Target);
            done = renamedInFolder ||
                   TPlatformUtils::moveEntryVia(Item.Filename, Target, {}, {}, noteClaim);
        } else if (BatchMode == TBatchMode::copy) {
            // Written under a temporary name and named only when complete, so that no crash leaves
            // a part of a copy under a name the batch gives.
            createFolderPath(std::string(folderPart(Target)));
            done = TPlatformUtils::CopyFileVia(
                Item.Filename, Target,
                Temporary.empty() ? TBatchJournal::TempNameFor(Target) : Temporary, noteCopy,
                noteClaim);
        } else if (BatchMode == TBatchMode::move || BatchMode == TBatchMode::rename) {
            if (!Temporary.empty() || !missing.empty())
                createFolderPath(std::string(folderPart(Target)));
            done =
                TPlatformUtils::moveEntryVia(Item.Filename, Target, Temporary, noteCopy, noteClaim);
        } else {
            done = DoFileOperation(BatchMode, Item.Filename, Target);
        }
    } catch (const TJournalNotWritten&) {
        // Nothing was renamed or named: folders made for it go again, deepest first.
        for (const std::string& folder : missing)
            ::rmdir(folder.c_str());
        throw;
    }
    if (!done) {
        // Folders made for nothing go again, deepest first (rmdir takes only an empty one).
        for (const std::string& folder : missing)
            ::rmdir(folder.c_str());
        // A source that vanished since the batch was checked is told as such.
        if (entryAt(Item.Filename)) {
            Item.SetErrorCode(kErrUnknown);
            Item.ErrorMessage = "Error";
        } else {
            Item.SetErrorCode(kErrSourceNotFound);
        }
        return;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
        if (const std::optional<struct stat> made = entryAt(*folder);
            made && S_ISDIR(made->st_mode))
            UndoList.CreatedFolders.push_back(*folder);
    if (BatchMode == TBatchMode::copy && PreserveTimes) {
        try {
            // A copy cannot be given a creation time here; its other times follow the source.
            TPlatformUtils::SetFileTimes(Target, Item.CreatedDate(), Item.AccessedDate,
                                         Item.ModifiedDate(), TCreationTime::Ignored);
        } catch (const std::exception& e) {
            Item.SetErrorCode(kErrUnknown);
            Item.ErrorMessage = e.what();
        }
    }
    // Recorded with what now lies at the target (times set), so that an undo moves this very
    // item and never one put there later. Asked of the file system rather than taken from the
    // analysis: a file written in place since it was added keeps its inode but not its size or
    // time, and its undo would otherwise take it for changed after the batch. After a rename
    // in the open folder the new name is looked up there, not by walking the whole path.
    std::optional<TEntryStatus> status;
    if (renamedInFolder && renameFolder_ != nullptr)
        status = renameFolder_->entryStatus(std::string(fileNamePart(Target)));
    if (!status)
        status = TPlatformUtils::entryStatus(Target);
    UndoList.Add(Item.Filename, Target,
                 status ? std::optional(TUndoIdentity::Of(*status)) : std::nullopt);
}

bool TBatchRunner::renameInOwnFolder(const TRenInfo& Item, const std::string& Target)
{
    const std::string_view folder = folderPart(Item.Filename);
    if (folder.empty())
        return false;
    if (renameFolder_ == nullptr || renameFolderPath_ != folder) {
        renameFolderPath_.assign(folder);
        renameFolder_ = std::make_unique<TFolderHandle>(TFolderHandle::open(renameFolderPath_));
    }
    const bool renamed = renameFolder_->valid() &&
                         renameFolder_->renameWithin(std::string(fileNamePart(Item.Filename)),
                                                     std::string(fileNamePart(Target))) == 0;
    // A renamed folder may be the open one or above it: the next item goes by its path again.
    if (renamed && !Item.isFile)
        renameFolder_.reset();
    return renamed;
}

} // namespace nmw
