#pragma once

// What a batch run publishes for the tag language while the methods evaluate their texts: the list
// being processed, the item count the counters use, the start time and the per-folder counters.
// Written only by the batch runner; read by tags, the Timestamp method and the GPS lookup. GUI
// thread only.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/date_time.h"

namespace nmw {

class TBatchList;
class TRenInfo;

// The items one method run works on (the same alias as beside TBatchMethod).
using TRenInfoList = std::vector<TRenInfo*>;

struct TBatchState
{
    // The list of the last run (all items, pair followers included); nullptr when none. A list
    // clears this when it is destroyed, so it never points at a freed list.
    TBatchList* BatchItemList = nullptr;
    // 32 bits: lists of more than 65,535 items are expected.
    std::uint32_t BatchItemCount = 0;
    TDateTime BatchStartTime = 0;
    // The items of the method running now, in the order the method numbers them; nullptr outside
    // a method. Pair followers are not among them, so counters that skip unchecked items count
    // here, in the same index space as the item indexes the tags are given.
    const TRenInfoList* MethodItemList = nullptr;
    // The per-folder counters of <Inc NrDir>: folder key to its current value. Emptied at the end
    // of every run.
    std::unordered_map<std::string, std::int64_t> FolderCounters;

    // Sets the list, the count and the start time at the start of a run.
    void Publish(TBatchList* list, std::uint32_t itemCount, TDateTime startTime);
    // Forgets the list when it is the one published (called by the list's destructor).
    void Forget(const TBatchList* list);
    // The number of items the counters number: the method's items while a method runs, else the
    // whole list of the run.
    std::size_t CountedListSize() const;

    // Checked items before each position of the counted list, built on the first count after
    // Publish or a change of the method's items: the counters ask once per item, and a fresh
    // count each time would cost the square of the list length. Methods do not change check
    // marks, so one snapshot serves a whole method run.
    std::vector<std::int32_t> checkedBefore;
    bool checkedBeforeValid = false;
};

// The process-wide state.
TBatchState& BatchState();

// Publishes a method's items for as long as it lives and puts back what was published before
// (a method may run another one, as the target-files tool's runner does).
class TMethodItemListScope
{
public:
    explicit TMethodItemListScope(const TRenInfoList& items);
    ~TMethodItemListScope();
    TMethodItemListScope(const TMethodItemListScope&) = delete;
    TMethodItemListScope& operator=(const TMethodItemListScope&) = delete;

private:
    const TRenInfoList* previous_;
};

// How many of the items 0..N-1 are checked: of the running method's items while a method runs,
// else of BatchItemList. 0 without a list; N beyond the list counts the whole list.
std::int32_t CountCheckedItemsBefore(std::int64_t N);

} // namespace nmw
