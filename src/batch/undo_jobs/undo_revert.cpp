#include "batch/undo_jobs/undo_revert.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <dirent.h>
#include <unistd.h>

#include "app/file_operations.h"
#include "app/platform/platform_utils.h"
#include "app/resource_strings.h"
#include "batch/journal/batch_journal.h"
#include "batch/recovery/undo_claims.h"
#include "batch/undo/undo_list.h"

namespace nmw {

namespace {

// Tells whether anything may be at a record's new name. A folder that is gone answers for all its
// names, and a folder asked about often is read once and its names answer the rest: an old undo
// file of millions of records, most of them renamed again since, is decided without a look at
// each name.
class TNewNameProbe
{
public:
    // False only when nothing is there for certain (as the folder was when it was read).
    bool mayBeThere(std::string_view path)
    {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string_view::npos || slash == 0)
            return true;
        const std::string_view folderPath = path.substr(0, slash + 1);
        auto found = folders_.find(folderPath);
        if (found == folders_.end()) {
            TFolder added;
            added.there = TPlatformUtils::entryExists(std::string(folderPath));
            found = folders_.emplace(std::string(folderPath), std::move(added)).first;
        }
        TFolder& folder = found->second;
        if (!folder.there)
            return false;
        if (!folder.listed && ++folder.asked == kListAfter)
            list(found->first, folder);
        return !folder.listed || folder.names.contains(path.substr(slash + 1));
    }

private:
    static constexpr int kListAfter = 32;

    // Looks names up by view, so asking about a path copies nothing.
    struct TViewHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const
        {
            return std::hash<std::string_view>()(text);
        }
    };
    using TNames = std::unordered_set<std::string, TViewHash, std::equal_to<>>;

    struct TFolder
    {
        bool there = false;
        bool listed = false;
        int asked = 0;
        TNames names;
    };

    static void list(const std::string& path, TFolder& folder)
    {
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr)
            return; // its names are looked at one by one
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr)
                break;
            folder.names.emplace(entry->d_name);
        }
        // A listing cut short would take the names it missed for gone.
        folder.listed = errno == 0;
        ::closedir(dir);
        if (!folder.listed)
            folder.names.clear();
    }

    std::unordered_map<std::string, TFolder, TViewHash, std::equal_to<>> folders_;
};

// Whether the entry now at Path is the one Before described at the record's new name: the same
// entry where it was renamed within its file system, and a file of its size where it was moved
// back to another file system (a copy there, with an inode of its own). Where the file system
// gives inode numbers anew (FAT, exFAT, FUSE), the kernel may forget the entry between the two
// looks and number it again: there what the entry keeps tells it, its size and time (an empty
// claim that a cached name led to has neither).
bool isTheEntryMoved(const TEntryStatus& before, const std::string& path)
{
    const std::optional<TEntryStatus> after = TPlatformUtils::entryStatus(path);
    if (!after || after->folder != before.folder)
        return false;
    if (after->identity == before.identity)
        return true;
    if (after->identity.device != before.identity.device)
        return !after->folder && after->size == before.size;
    return before.lastingInode == 0 && after->size == before.size &&
           after->modifiedNs == before.modifiedNs;
}

// "Could not revert item: " and why.
std::string notRevertedBecause(const std::string& why)
{
    std::string text = ResourceString("lang.txtitemnotreverted");
    if (!why.empty())
        text += ": " + why;
    return text;
}

} // namespace

TUndoRevertResult RevertUndoRecords(TUndoList& List, const std::vector<std::uint64_t>& Ids,
                                    std::vector<TUndoItem>* RevertedRecords)
{
    TUndoRevertResult result;
    result.GoneReason = notRevertedBecause(List.RecordStateText(TUndoRecordState::newNotFound));
    // Reverting a whole batch names every record: looked up in a sorted copy, which costs a
    // fraction of a hash set's memory for millions of records.
    std::vector<std::uint64_t> chosen(Ids);
    std::sort(chosen.begin(), chosen.end());
    TNewNameProbe probe;
    const std::int64_t batchNs = List.BatchNs();
    // A killed undo of the same file may have left a claim of an old name: taken away first, and
    // this undo's own claims are noted as it goes.
    TUndoClaims claims(List.UndoFileName);
    const TClaimNote noteClaim = claims.Note();
    List.LeftClaims.reset();
    // The reverted records leave the list in one pass at the end: erasing each where it stands
    // would move every record behind it, for each one.
    std::vector<bool> reverted(List.Count(), false);
    const auto removeReverted = [&] {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < List.UndoItems.size(); ++i)
            if (!reverted[i]) {
                if (kept != i)
                    List.UndoItems[kept] = std::move(List.UndoItems[i]);
                ++kept;
            } else if (RevertedRecords != nullptr) {
                RevertedRecords->push_back(std::move(List.UndoItems[i]));
            }
        List.UndoItems.erase(List.UndoItems.begin() + static_cast<std::ptrdiff_t>(kept),
                             List.UndoItems.end());
    };
    try {
        // Last to first: in a chain b->c, a->b the later record frees the path the earlier one
        // needs.
        for (std::size_t i = List.Count(); i-- > 0;) {
            const TUndoItem& record = List.GetItem(i);
            if (!std::binary_search(chosen.begin(), chosen.end(), record.Id))
                continue;
            const std::uint64_t id = record.Id;
            if (!record.Refusal.empty()) {
                result.Failed.push_back(id);
                result.Reasons[id] =
                    ResourceString("lang.undorecordrefused") + " (" + record.Refusal + ")";
                continue;
            }
            // A record whose new name is gone cannot be reverted; only records that can move go
            // on to the operation (which creates the old folder first, never for one that must
            // fail).
            std::string from = record.NewFilename;
            std::optional<TEntryStatus> before =
                probe.mayBeThere(from) ? TPlatformUtils::entryStatus(from) : std::nullopt;
            if (!before || (record.Identity &&
                            !record.Identity->Matches(TUndoIdentity::Of(*before), batchNs))) {
                // Parked by an undo killed half way through a case-only rename.
                if (std::string parked = List.ParkedItemOf(record); !parked.empty()) {
                    from = std::move(parked);
                    before = TPlatformUtils::entryStatus(from);
                }
            }
            const std::optional<TUndoIdentity> now =
                before ? std::optional(TUndoIdentity::Of(*before)) : std::nullopt;
            if (!now) {
                if (probe.mayBeThere(record.OldFilename) && List.IsBackAlready(record)) {
                    // An undo killed after this move left the record behind.
                    result.Reverted.push_back(id);
                    reverted[i] = true;
                } else {
                    result.Failed.push_back(id); // for GoneReason
                }
                continue;
            }
            if (record.Identity && !record.Identity->Matches(*now, batchNs)) {
                result.Failed.push_back(id);
                result.Reasons[id] = ResourceString("lang.undonotthebatchsitem");
                continue;
            }
            // A copy a killed move back to another file system named before it could remove
            // the item: that move did not happen.
            claims.RemoveLeftCopy(record.OldFilename, from);
            std::string why;
            bool moved = false;
            try {
                // A move back to another file system copies by way of a temporary name, so that
                // a kill never leaves part of a copy at the old name.
                const std::string temporary = TBatchJournal::TempNameFor(record.OldFilename);
                moved = UndoFileOperation(List.BatchMode, from, record.OldFilename, &why, noteClaim,
                                          temporary, claims.NoteCopy(temporary));
            } catch (const TUndoClaimNotWritten& error) {
                why = error.what(); // the claim went again, and nothing moved
            }
            claims.Settled();
            if (!moved) {
                result.Failed.push_back(id);
                result.Reasons[id] = notRevertedBecause(why);
            } else if (List.BatchMode != TBatchMode::copy &&
                       !isTheEntryMoved(*before, record.OldFilename)) {
                // What the name led to was not the entry looked at (a name a file system's cache
                // still gave, or one another program swapped in meanwhile): the record stays.
                result.Failed.push_back(id);
                result.Reasons[id] = ResourceString("lang.undonotthebatchsitem");
            } else {
                result.Reverted.push_back(id);
                reverted[i] = true;
            }
        }
    } catch (...) {
        removeReverted();
        throw;
    }
    removeReverted();
    // rmdir removes a folder only when it is empty: one that holds anything (an item not reverted,
    // a file put there since) stays and is tried again by the next revert.
    const std::size_t foldersBefore = List.CreatedFolders.size();
    for (std::size_t i = List.CreatedFolders.size(); i-- > 0;) {
        const std::string& folder = List.CreatedFolders[i];
        if (::rmdir(folder.c_str()) == 0 || errno == ENOENT)
            List.CreatedFolders.erase(List.CreatedFolders.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!List.UndoFileName.empty()) {
        if (List.Count() == 0)
            ::unlink(List.UndoFileName.c_str());
        else if (!result.Reverted.empty() || List.CreatedFolders.size() != foldersBefore)
            List.Save(List.UndoFileName, List.LoadedDate);
    }
    return result;
}

} // namespace nmw
