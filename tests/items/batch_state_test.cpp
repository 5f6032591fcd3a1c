/*
 * Publishes a list to the shared batch state and counts its checked items before a position from
 * the snapshot taken then. Each test ends with Forget, as the list is a local whose address was
 * published.
 */
#include "items/batch_state.h"

#include <memory>

#include <gtest/gtest.h>

#include "items/batch_list.h"

namespace nmw {
namespace {

TEST(CountCheckedItemsBefore, CountsCheckedItemsBeforeAPosition)
{
    TBatchList list;
    for (const char* name : {"/c/a.txt", "/c/b.txt", "/c/c.txt"})
        list.Add(std::make_unique<TRenInfo>(name, true));
    list[1].Checked = false;
    BatchState().Publish(&list, 3, 0);
    EXPECT_EQ(CountCheckedItemsBefore(0), 0);
    EXPECT_EQ(CountCheckedItemsBefore(1), 1);
    EXPECT_EQ(CountCheckedItemsBefore(2), 1);
    EXPECT_EQ(CountCheckedItemsBefore(3), 2);
    // A position beyond the list counts the whole list, so 99 gives the same 2 as 3.
    EXPECT_EQ(CountCheckedItemsBefore(99), 2);
    // A new run takes a new snapshot of the check marks.
    list[1].Checked = true;
    BatchState().Publish(&list, 3, 0);
    EXPECT_EQ(CountCheckedItemsBefore(3), 3);
    BatchState().Forget(&list);
}

TEST(BatchState, CountsBeyondSixteenBits)
{
    TBatchList list;
    // A 16-bit count would wrap 70000 to 4464 (70000 - 65536).
    constexpr int kItems = 70000;
    for (int i = 0; i < kItems; ++i)
        list.Add(std::make_unique<TRenInfo>("/n/" + std::to_string(i), true));
    BatchState().Publish(&list, static_cast<std::uint32_t>(list.Count()), 0);
    EXPECT_EQ(BatchState().BatchItemCount, 70000u);
    EXPECT_EQ(CountCheckedItemsBefore(kItems), kItems);
    EXPECT_EQ(list.CheckedCount(), 70000u);
    BatchState().Forget(&list);
}

} // namespace
} // namespace nmw
