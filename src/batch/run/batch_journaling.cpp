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
#include "app/resource_format.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "items/batch_file_store.h"
#include "items/batch_list.h"
#include "methods/batch_method.h"
#include "items/batch_state.h"
#include "batch/folder_entries.h"
#include "batch/journal/batch_journal.h"
#include "batch/recovery/journal_recovery.h"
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

void TBatchRunner::checkUndoFileSize(const TRunState& run) const
{
    TUndoFileSize size(run.undo.UndoType, BatchMode);
    // Every folder above a target in another folder may be one the batch creates; each is
    // counted once (and with it the folders above it).
    std::unordered_set<std::string> folders;
    for (const std::int32_t position : run.applyOrder) {
        const TRenInfo& item = *run.all[static_cast<std::size_t>(position)];
        if (!isOk(item) || item.ErrorCode == kErrIgnoredDuplicate)
            continue;
        const std::string& target = run.paths.KeyAt(static_cast<std::size_t>(position));
        if (target == item.Filename)
            continue;
        size.AddRecord(item.Filename, target);
        if (BatchMode != TBatchMode::copy && folderPart(target) == folderPart(item.Filename))
            continue;
        for (std::string_view folder = folderPart(target);
             !folder.empty() && folders.emplace(folder).second; folder = folderPart(folder))
            size.AddCreatedFolder(folder);
    }
    if (!size.Fits())
        throw std::runtime_error(UndoFileTooLargeText());
}

void TBatchRunner::openJournal(TRunState& run)
{
    const bool anyOperation =
        std::any_of(run.applyOrder.begin(), run.applyOrder.end(), [&run](std::int32_t position) {
            return willOperate(*run.all[static_cast<std::size_t>(position)]);
        });
    if (!anyOperation)
        return;
    const std::string folder =
        UndoFolder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : UndoFolder;
    recoverEarlierJournals(folder);
    try {
        createFolderPath(folder);
        run.journal.Open(folder, run.undo.UndoType, BatchMode);
    } catch (const std::exception& e) {
        // Without its journal a crash would leave the batch's work unknown to undo, and the undo
        // file could not be saved there either: the user hears of it before anything is renamed.
        stopUnjournaled(run, 0, e.what());
    }
}

void TBatchRunner::recoverEarlierJournals(const std::string& folder)
{
    // Nearly always none: one listing of the folder.
    if (!HasUndoJournals(folder))
        return;
    std::vector<TUnreadableJournal> left;
    try {
        RecoverUndoJournals(folder, &left);
    } catch (const std::exception& e) {
        EarlierJournalError = FormatResourceString("lang.undojournal_earlier", {folder, e.what()});
        return;
    }
    // A damaged journal is listed in the undo window, and one whose files are away waits for
    // them: neither is this batch's concern.
    for (const TUnreadableJournal& journal : left)
        if (journal.Kind == TUnreadableJournal::notWritten) {
            EarlierJournalError = FormatResourceString("lang.undojournal_earlier",
                                                       {journal.FileName, journal.Reason});
            return;
        }
}

const std::string& TBatchRunner::temporaryOf(const TRunState& run, std::size_t position)
{
    static const std::string none;
    const auto found = run.temporaries.find(position);
    return found != run.temporaries.end() ? found->second : none;
}

void TBatchRunner::journalBlock(TRunState& run, std::size_t from, std::size_t to)
{
    std::vector<std::size_t> written;
    {
        std::string lastFolder;
        std::optional<dev_t> lastFolderDevice;
        for (std::size_t r = from; r < to; ++r) {
            const auto position = static_cast<std::size_t>(run.applyOrder[r]);
            const TRenInfo& item = *run.all[position];
            if (!isOk(item) || item.ErrorCode == kErrIgnoredDuplicate)
                continue;
            const std::string& target = run.paths.KeyAt(position);
            if (target == item.Filename)
                continue;
            std::optional<TEntryStatus> source =
                analysedEntry(item, run.probe, run.listedSources[position]);
            if (!source)
                source = TPlatformUtils::entryStatus(item.Filename);
            if (!source)
                continue; // fails at once, touching nothing
            if (!run.journal.IsOpen()) {
                const std::string folder =
                    UndoFolder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : UndoFolder;
                createFolderPath(folder);
                run.journal.Open(folder, run.undo.UndoType, BatchMode);
            }
            // The folders the operation will create, top down, each named once. Items of a block
            // mostly share their target folder, which is looked at once.
            const bool otherFolder = folderPart(target) != folderPart(item.Filename);
            if ((BatchMode == TBatchMode::copy || otherFolder) &&
                folderPart(target) != lastFolder) {
                lastFolder = std::string(folderPart(target));
                lastFolderDevice = deviceOfNearest(lastFolder);
                std::vector<std::string> missing;
                for (std::string folder(folderPart(target));
                     !folder.empty() && !run.journaledFolders.contains(folder) && !entryAt(folder);
                     folder = std::string(folderPart(folder)))
                    missing.push_back(folder);
                for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
                    run.journal.AddCreatedFolder(*folder);
                    run.journaledFolders.insert(*folder);
                }
            }
            TJournalIntent intent;
            intent.OldFilename = item.Filename;
            intent.SetSource(*source);
            intent.NewModifiedNs = newModifiedNsOf(item);
            const bool sourceIsFolder = source->folder;
            // A copy, and a file that must be copied to reach another file system, is written
            // under a temporary name first.
            if (BatchMode == TBatchMode::copy ||
                (otherFolder && !sourceIsFolder && lastFolderDevice &&
                 static_cast<std::uint64_t>(*lastFolderDevice) != intent.Device)) {
                intent.TempFilename = TBatchJournal::TempNameFor(target);
                run.temporaries[position] = intent.TempFilename;
            }
            intent.NewFilename = target;
            run.journal.AddIntent(intent);
            written.push_back(position);
        }
        if (run.journal.HasPending())
            run.journal.Write();
    }
    // Durable now: these operations may run.
    for (const std::size_t position : written)
        run.journaled[position] = true;
}

bool TBatchRunner::willOperate(const TRenInfo& item)
{
    return isOk(item) && item.ErrorCode != kErrIgnoredDuplicate &&
           NormalNewFullName(item) != item.Filename;
}

void TBatchRunner::stopUnjournaled(TRunState& run, std::size_t from, const std::string& reason)
{
    // No operation runs that the journal does not hold: the batch ends here, as one refused at
    // its start, and no item left reads as done.
    for (std::size_t r = from; r < run.applyOrder.size(); ++r) {
        TRenInfo& item = *run.all[static_cast<std::size_t>(run.applyOrder[r])];
        if (willOperate(item))
            markNotRun(item);
    }
    // The journal stays for recovery unless the undo file is saved (see Run).
    const std::string folder =
        UndoFolder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : UndoFolder;
    throw std::runtime_error(run.undo.Count() == 0 ? JournalNotMadeText(folder, reason)
                                                   : JournalStoppedText(folder, reason));
}

void TBatchRunner::markNotRun(TRenInfo& item)
{
    item.SetErrorCode(kErrUnknown);
    item.ErrorMessage = ResourceString("lang.txtnotrunnojournal");
}

bool TBatchRunner::WasNotRun(const TRenInfo& Item)
{
    return Item.ErrorCode == kErrUnknown &&
           Item.ErrorMessage == ResourceString("lang.txtnotrunnojournal");
}

} // namespace nmw
