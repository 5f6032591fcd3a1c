/*
 * Checks sorting a batch list by the text a tag expression gives for each item, including equal
 * values, the remembered column sort and a malformed expression. Each test fills a list from
 * made-up paths, sorts it and compares the item names in list order.
 */
#include "tags/tag_sorting.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/lang.h"
#include "items/batch_list.h"
#include "items/item_sorting.h"
#include "items/ren_info.h"

namespace nmw {
namespace {

// Item names have neither folder nor extension: "/t/x/b10.txt" is read as "b10".
std::vector<std::string> names(TBatchList& list)
{
    std::vector<std::string> result;
    for (std::size_t i = 0; i < list.Count(); ++i)
        result.push_back(list[i].Name);
    return result;
}

TEST(SortItemsByTags, SortsByTheValueOfEachItem_AndKeepsTheColumnState)
{
    TBatchList list;
    for (const char* name : {"/t/x/b10.txt", "/t/y/b9.txt", "/t/z/a.txt"})
        list.Add(std::make_unique<TRenInfo>(name, true));
    // Sorting by path first sets a column state that the tag sort must leave alone, and gives the
    // order b10, b9, a, the reverse of what is expected next.
    ASSERT_TRUE(SortItemsByColumn(list, TColumn(kColumnPath), true));

    SortItemsByTags(list, "<Name>");
    // Numbers inside names compare by value: character by character, "b10" would come before "b9".
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b9", "b10"}));
    EXPECT_EQ(ItemSortState().Column, TColumn(kColumnPath));

    // Counters give every item the same value: the order stays as it was.
    SortItemsByTags(list, "<Inc Nr>");
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b9", "b10"}));
}

TEST(SortItemsByTags, AMalformedTextThrowsTheInvalidTagText_AndLeavesTheList)
{
    TBatchList list;
    for (const char* name : {"/t/b.txt", "/t/a.txt"})
        list.Add(std::make_unique<TRenInfo>(name, true));
    // Caught by hand because EXPECT_THROW checks only the type, and the message matters here too.
    try {
        SortItemsByTags(list, "<Name");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), StatusText(kErrInvalidTag));
    }
    // The list began in descending order, so a sort done before the throw would show.
    EXPECT_EQ(names(list), (std::vector<std::string>{"b", "a"}));
}

} // namespace
} // namespace nmw
