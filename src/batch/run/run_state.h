#pragma once

// What the parts of a run share: the state one run keeps, and the few helpers each of its passes
// uses. Only the runner's own sources include it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/platform/prefetch.h"
#include "app/text_utils.h"
#include "items/ren_info.h"
#include "items/target_path.h"
#include "batch/journal/batch_journal.h"
#include "batch/run/batch_runner.h"
#include "batch/run/method_results.h"
#include "batch/run/name_collision.h"
#include "batch/run/target_checks.h"
#include "batch/undo/undo_list.h"

namespace nmw {

// Operations whose intents go to the journal with one write and one sync.
inline constexpr std::size_t kJournalBlock = 1024;

inline bool isOk(const TRenInfo& item)
{
    return IsSuccessCode(item.ErrorCode);
}

// What the run's journal could not take: an operation whose claim or copy could not be noted,
// which therefore did not run. The batch stops there.
class TJournalNotWritten : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The runner's passes over a long list each read an item's old and new name, status and check
// mark: asked for some items ahead, they are at hand when the pass gets there (see
// PrefetchItemsAhead, which the methods' walks use). Asking for more than that per item was
// measured slower: the processor drops or delays hints beyond the misses it can keep open.
// at(j) gives the item at place j of the pass, size the number of places.
template <class TAt>
[[gnu::always_inline]] inline void prefetchRunItems(std::size_t index, std::size_t size,
                                                    const TAt& at)
{
    constexpr std::size_t kAhead = 6;
    if (index + 2 * kAhead < size) {
        const TRenInfo& item = *at(index + 2 * kAhead);
        PrefetchForRead(&item.Filename);
        PrefetchForRead(&item.NewName);
        PrefetchForRead(&item.ErrorCode);
        PrefetchForRead(&item.Checked);
        PrefetchForRead(&item.IsDuplicate);
    }
    if (index + kAhead < size) {
        const TRenInfo& item = *at(index + kAhead);
        PrefetchForRead(item.Filename.data());
        PrefetchForRead(item.NewName.data());
    }
}

// Everything one run keeps; released by the run's clean-up however it ends.
struct TBatchRunner::TRunState
{
    std::uint64_t startTick = 0;
    std::vector<TRenInfo*> all;
    TRenInfoList methodList;
    std::vector<TRenInfoPair> followers;
    TUndoList undo;
    // What the batch is about to do, on disk ahead of each block of operations; opened with the
    // first block that does anything.
    TBatchJournal journal;
    // By list position: the item's intent is durable in the journal. Only such an item's
    // operation runs.
    std::vector<bool> journaled;
    // The journaled items the apply pass reached: the next one's intent has this index in the
    // journal, which is told of each operation done.
    std::uint64_t intentsReached = 0;
    // The folders the journal already names.
    std::unordered_set<std::string> journaledFolders;
    // Copies, and files moved to another file system: the temporary name each item's copy is
    // written under, by list position.
    std::unordered_map<std::size_t, std::string> temporaries;
    // The rule was called at least once during this run.
    bool collision = false;
    bool extensionChanged = false;
    bool abandoned = false;

    // Duplicate search by each item's new path in normal form, compared exactly: names that
    // differ in case are two files here. The rule reports every item it renames, so the index
    // stays exact.
    TNewPathIndex paths;
    // The item whose leaving made item i's target free (-1 when none).
    std::vector<std::int32_t> vacatedBy;
    // The order in which the checked items are applied.
    std::vector<std::int32_t> applyOrder;

    std::unique_ptr<TNameCollisionRule> fallbackRule;

    // Pair followers whose name is derived from their leader's once the leader is checked.
    std::vector<bool> derived;
    TEntryProbe probe;
    // By list position: the inode the probe's listing gave the item's source when the checks
    // looked for it (0: not listed then), so that the journal need not look it up again.
    std::vector<std::uint64_t> listedSources;
    TFolderCheck folders;
    // What the preview before this run kept of its methods' results; every run takes it, so that
    // only the real run right after the preview can use it.
    TMethodResults preview;

    // The first item other than Self that has Key and is marked as a duplicate; -1 when none.
    std::int32_t firstOtherDuplicate(const std::string& key, std::int32_t self) const;
};

} // namespace nmw
