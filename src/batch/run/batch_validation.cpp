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

void TBatchRunner::validate(TRunState& run, TNameCollisionRule& rule)
{
    const std::size_t count = run.all.size();

    // The order of the apply pass, which also decides which earlier item frees a target: list
    // order, and for folders the deepest first, so that renaming /a and /a/b in one batch
    // renames /a/b while /a still has its old name.
    run.applyOrder.clear();
    const auto atAll = [&run](std::size_t j) { return run.all[j]; };
    for (std::size_t i = 0; i < count; ++i) {
        prefetchRunItems(i, count, atAll);
        if (run.all[i]->Checked)
            run.applyOrder.push_back(static_cast<std::int32_t>(i));
    }
    if (!FilesMode)
        std::stable_sort(run.applyOrder.begin(), run.applyOrder.end(),
                         [&](std::int32_t a, std::int32_t b) {
                             return depthOf(run.all[static_cast<std::size_t>(a)]->Filename) >
                                    depthOf(run.all[static_cast<std::size_t>(b)]->Filename);
                         });
    runItems_ = run.all;
    applyRank_.assign(count, INT32_MAX);
    for (std::size_t r = 0; r < run.applyOrder.size(); ++r)
        applyRank_[static_cast<std::size_t>(run.applyOrder[r])] = static_cast<std::int32_t>(r);
    // Made when a target is first found taken, which most runs never see.
    oldPathIndex_.clear();
    oldPathsIndexed_ = false;
    run.vacatedBy.assign(count, -1);
    run.listedSources.assign(count, 0);

    // A name the rule makes is settled like one a method makes (trailing dots and control bytes
    // go) before anything indexes it, so "newname" with ".." cannot name the folder above.
    rule.ItemChanged = [&run](TRenInfo& changed) {
        if (changed.ErrorCode == kErrCollisionRule)
            changed.NewName = StripTrailingDotsAndControls(changed.NewName);
        run.paths.Change(static_cast<std::size_t>(changed.ListIndex), NormalNewFullName(changed));
    };

    // The passes below also read each item's new path from the index.
    const auto prefetchAhead = [&run](std::size_t r, std::size_t size, const auto& at) {
        prefetchRunItems(r, size, at);
        if (r + 6 < size)
            PrefetchForRead(run.paths.KeyAt(static_cast<std::size_t>(at(r + 6)->ListIndex)).data());
    };
    for (std::size_t i = 0; i < count; ++i) {
        prefetchAhead(i, count, atAll);
        TRenInfo& item = *run.all[i];
        if (item.Checked && isOk(item) && !run.derived[i])
            checkItem(run, item, static_cast<std::int32_t>(i), &rule);
    }

    // Followers take the name their leader ends with, after the rule and the checks; a leader
    // that stays where it is keeps its followers there too. Not renamed by the rule, so that a
    // follower's name always matches its leader's, a follower whose target is taken is refused.
    for (const TRenInfoPair& pair : run.followers) {
        TRenInfo& follower = *pair.Item;
        const TRenInfo& leader = *pair.Leader;
        const auto index = static_cast<std::size_t>(follower.ListIndex);
        if (!run.derived[index])
            continue;
        if (!leader.Checked || !isOk(leader) || leader.ErrorCode == kErrIgnoredDuplicate) {
            // It stays, whatever name a collision rule gave it while it still had its own.
            if (follower.NewName != fileNamePart(follower.Filename) ||
                follower.NewPath != follower.Path) {
                follower.NewName = std::string(fileNamePart(follower.Filename));
                follower.NewPath = follower.Path;
                run.paths.Change(index, NormalNewFullName(follower));
            }
            follower.SetErrorCode(isOk(leader) ? kErrFilePair : leader.ErrorCode);
            follower.NewAccessedDate = follower.AccessedDate;
            follower.SetNewCreatedDate(follower.CreatedDate());
            follower.SetNewModifiedDate(follower.ModifiedDate());
            continue;
        }
        follower.SetErrorCode(kErrFilePair);
        follower.NewName = StripTrailingDotsAndControls(leader.NewBasename() + follower.Extension);
        follower.NewPath = leader.NewPath;
        run.paths.Change(index, NormalNewFullName(follower));
        if (follower.Checked)
            checkItem(run, follower, follower.ListIndex, nullptr);
    }
    rule.ItemChanged = nullptr;

    // A target that is also a folder on the way to another item's target: whichever of the two
    // is applied first, the other would fail. The item that would take the folder's name is
    // refused. Renames within their own folder need no folder and cost nothing here.
    auto applies = [&](const TRenInfo& item, std::size_t position) {
        return isOk(item) && item.ErrorCode != kErrIgnoredDuplicate &&
               run.paths.KeyAt(position) != item.Filename;
    };
    std::unordered_set<std::string_view> neededFolders;
    const auto inApplyOrder = [&run](std::size_t r) {
        return run.all[static_cast<std::size_t>(run.applyOrder[r])];
    };
    for (std::size_t r = 0; r < run.applyOrder.size(); ++r) {
        prefetchAhead(r, run.applyOrder.size(), inApplyOrder);
        const auto p = static_cast<std::size_t>(run.applyOrder[r]);
        const TRenInfo& item = *run.all[p];
        std::string_view folder = folderPart(run.paths.KeyAt(p));
        if (!applies(item, p) || folder == folderPart(item.Filename))
            continue;
        while (!folder.empty() && neededFolders.insert(folder).second)
            folder = folderPart(folder);
    }
    if (!neededFolders.empty())
        for (const std::int32_t position : run.applyOrder) {
            const auto p = static_cast<std::size_t>(position);
            TRenInfo& item = *run.all[p];
            if (applies(item, p) && neededFolders.contains(run.paths.KeyAt(p)))
                item.SetErrorCode(kErrDuplicate);
        }

    // Whatever order the rule renamed things in, no two items the batch applies may end on one
    // target.
    std::unordered_map<std::string_view, std::int32_t> finalTargets;
    for (std::size_t r = 0; r < run.applyOrder.size(); ++r) {
        prefetchAhead(r, run.applyOrder.size(), inApplyOrder);
        const std::int32_t position = run.applyOrder[r];
        TRenInfo& item = *run.all[static_cast<std::size_t>(position)];
        if (!isOk(item) || item.ErrorCode == kErrIgnoredDuplicate)
            continue;
        // A target no other item has cannot be shared.
        if (!run.paths.Shared(static_cast<std::size_t>(position)))
            continue;
        const auto [found, added] =
            finalTargets.emplace(run.paths.KeyAt(static_cast<std::size_t>(position)), position);
        if (!added) {
            item.SetErrorCode(kErrDuplicate);
            TRenInfo& first = *run.all[static_cast<std::size_t>(found->second)];
            if (isOk(first))
                first.SetErrorCode(kErrDuplicate);
        }
    }
    // A target counted as free because an earlier item leaves it is not free when that item has
    // just been refused. In apply order every item that frees a target comes first, so one pass
    // settles chains.
    for (const std::int32_t position : run.applyOrder) {
        TRenInfo& item = *run.all[static_cast<std::size_t>(position)];
        const std::int32_t by = run.vacatedBy[static_cast<std::size_t>(position)];
        if (by >= 0 && isOk(item) && !vacates(by))
            item.SetErrorCode(kErrFileExists);
    }
}

void TBatchRunner::checkItem(TRunState& run, TRenInfo& item, std::int32_t index,
                             TNameCollisionRule* rule)
{
    const auto i = static_cast<std::size_t>(index);
    // The item's key is its normal new path; the rule keeps it current.
    const std::string& target = run.paths.KeyAt(i);

    if (nameIsEmpty(item)) {
        item.SetErrorCode(kErrNameEmpty);
        return;
    }
    // A folder from a script or tag that is not absolute, or holds control bytes, names no
    // place the user could have meant.
    if (target.empty() || target.front() != '/' || hasControlByte(target)) {
        item.SetErrorCode(kErrUnknown);
        item.ErrorMessage = "Invalid new path";
        return;
    }

    // An existing entry at the target: the rule may rename the item. Until the rule is
    // called, the target stays the one looked at here.
    const bool occupied = target != item.Filename && targetOccupied(item, target, run.probe);
    bool resolved = false;
    if (rule != nullptr && occupied && !IsTargetVacated(index, target)) {
        run.collision = true;
        rule->Resolve(item, index);
        resolved = true;
        item.IsDuplicate = true;
        for (const std::int32_t other : run.paths.Holders(target))
            if (other != index) {
                run.all[static_cast<std::size_t>(other)]->IsDuplicate = true;
                break;
            }
    }

    // Another item with the same target. Without a rule it is refused (an entry on disk at the
    // target is refused as existing, below).
    if (rule == nullptr) {
        const bool existing = occupied && !IsTargetVacated(index, target);
        if (!existing && run.paths.Holders(target).size() > 1) {
            item.SetErrorCode(kErrDuplicate);
            return;
        }
    } else if (item.IsDuplicate && run.firstOtherDuplicate(target, index) >= 0) {
        run.collision = true;
        rule->Resolve(item, index);
        resolved = true;
    }
    // The rule's name passes the same checks as a method's.
    if (resolved && isOk(item) && nameIsEmpty(item)) {
        item.SetErrorCode(kErrNameEmpty);
        return;
    }
    if (isOk(item) && run.collision && run.firstOtherDuplicate(target, index) >= 0)
        item.SetErrorCode(kErrDuplicate);

    if (target == item.Filename)
        return;
    // Gone since it was added: nothing can be done with it.
    if (!run.probe.exists(item.Filename, &run.listedSources[i])) {
        item.SetErrorCode(kErrSourceNotFound);
        return;
    }
    // Both would fail only when the batch is applied, after the preview promised success.
    if (!item.isFile && insideFolder(target, item.Filename)) {
        item.SetErrorCode(kErrUnknown);
        item.ErrorMessage = "A folder cannot be moved into itself";
        return;
    }
    // A copy is a file copy: a folder would fail half way or be copied only in part.
    if (!item.isFile && BatchMode == TBatchMode::copy) {
        item.SetErrorCode(kErrUnknown);
        item.ErrorMessage = "Folders cannot be copied";
        return;
    }
    // A change of letter case alone keeps a name the file system already accepted.
    const bool caseOnly = asciiEqualsIgnoreCase(target, item.Filename) ||
                          (hasNonAscii(target) && utf8Lower(target) == item.LowerFilename());
    if (!caseOnly && holdsInvalidNameChar(item.NewName))
        item.SetErrorCode(kErrInvalidChars);
    if (!isOk(item))
        return;
    if (!caseOnly && !run.probe.nameFits(item.NewName, target, item.Filename)) {
        item.SetErrorCode(kErrNameTooLong);
        return;
    }
    if (!item.isFile && !caseOnly && folderOnOtherDevice(item, target)) {
        item.SetErrorCode(kErrFolderOtherDrive);
        return;
    }
    // The item's own folder is there (the item is in it); only another folder needs a look.
    if (folderPart(target) != folderPart(item.Filename))
        if (const std::string& problem = run.folders.problemFor(target); !problem.empty()) {
            item.SetErrorCode(kErrUnknown);
            item.ErrorMessage = problem;
            return;
        }
    if (resolved ? targetOccupied(item, target, run.probe) : occupied) {
        if (!IsTargetVacated(index, target)) {
            item.SetErrorCode(kErrFileExists);
            return;
        }
        run.vacatedBy[i] = oldPathIndex().at(target);
    }
    if (item.isFile && !caseOnly) {
        const std::string newExt = item.NewExt();
        if (!newExt.empty() && extensionsDiffer(newExt, item.Extension)) {
            item.SetErrorCode(kErrExtensionChanged);
            run.extensionChanged = true;
        }
    }
}

} // namespace nmw
