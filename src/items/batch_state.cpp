/*
 * Holds the one process-wide record of the running batch and answers how many checked items
 * precede a position. A run publishes its list, and a method scope can lay its own item list over
 * it; counting prefers the method's list. Both share one lazily built snapshot of running totals,
 * so each change of list marks it invalid.
 */
#include "items/batch_state.h"

#include <algorithm>

#include "items/batch_list.h"
#include "items/ren_info.h"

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
    // Another list's destruction must leave the published one alone, hence the comparison.
    if (list != nullptr && BatchItemList == list) {
        BatchItemList = nullptr;
        checkedBefore.clear();
        checkedBeforeValid = false;
    }
}

std::size_t TBatchState::CountedListSize() const
{
    if (MethodItemList != nullptr)
        return MethodItemList->size();
    return BatchItemList != nullptr ? BatchItemList->Count() : 0;
}

TMethodItemListScope::TMethodItemListScope(const TRenInfoList& items)
    : previous_(BatchState().MethodItemList)
{
    // The initializer has already saved the outer list, so nested scopes restore in reverse order.
    // The snapshot counted other items and must go.
    TBatchState& state = BatchState();
    state.MethodItemList = &items;
    state.checkedBefore.clear();
    state.checkedBeforeValid = false;
}

TMethodItemListScope::~TMethodItemListScope()
{
    TBatchState& state = BatchState();
    state.MethodItemList = previous_;
    state.checkedBefore.clear();
    state.checkedBeforeValid = false;
}

std::int32_t CountCheckedItemsBefore(std::int64_t N)
{
    TBatchState& state = BatchState();
    if ((state.MethodItemList == nullptr && state.BatchItemList == nullptr) || N <= 0)
        return 0;
    if (!state.checkedBeforeValid) {
        const std::size_t count = state.CountedListSize();
        // One slot more than items: checks yes, no, yes give 0, 1, 1, 2.
        state.checkedBefore.assign(count + 1, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const bool checked = state.MethodItemList != nullptr
                                     ? (*state.MethodItemList)[i]->Checked
                                     : (*state.BatchItemList)[i].Checked;
            state.checkedBefore[i + 1] = state.checkedBefore[i] + (checked ? 1 : 0);
        }
        state.checkedBeforeValid = true;
    }
    // With those three items, N = 9 is cut to 3 and returns 2.
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(N, static_cast<std::int64_t>(state.checkedBefore.size() - 1)));
    return state.checkedBefore[n];
}

} // namespace nmw
