/*
 * Keeps one process-wide record of the current batch and tells how many checked items precede a
 * position. Publish sets the list and drops the old sums, the first count after it builds new
 * ones, and Forget lets go of the list.
 */
#include "engine/batch_state.h"

#include <algorithm>

#include "engine/batch_list.h"

namespace nmw {

TBatchState& BatchState()
{
    static TBatchState state;
    return state;
}

void TBatchState::Publish(TBatchList* list, std::uint32_t itemCount, TDateTime startTime)
{
    BatchItemList = list;
    BatchItemCount = itemCount;
    BatchStartTime = startTime;
    checkedBefore.clear();
    checkedBeforeValid = false;
}

void TBatchState::Forget(const TBatchList* list)
{
    // A list that has already been replaced must not clear the state of its successor.
    if (list != nullptr && BatchItemList == list) {
        BatchItemList = nullptr;
        checkedBefore.clear();
        checkedBeforeValid = false;
    }
}

std::int32_t CountCheckedItemsBefore(std::int64_t N)
{
    TBatchState& state = BatchState();
    if (state.BatchItemList == nullptr || N <= 0)
        return 0;
    const TBatchList& list = *state.BatchItemList;
    if (!state.checkedBeforeValid) {
        // Entry i counts the checked items among the first i: checked, unchecked, checked gives 0,
        // 1, 1, 2. Later changes to Checked do not show until the sums are invalidated.
        state.checkedBefore.assign(list.Count() + 1, 0);
        for (std::size_t i = 0; i < list.Count(); ++i)
            state.checkedBefore[i + 1] = state.checkedBefore[i] + (list[i].Checked ? 1 : 0);
        state.checkedBeforeValid = true;
    }
    // An N past the end gets the total.
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(N, static_cast<std::int64_t>(state.checkedBefore.size() - 1)));
    return state.checkedBefore[n];
}

} // namespace nmw
