/*
 * Exercises sorting and shuffling of a batch list by building small lists in memory and comparing
 * the order of names or metadata values afterwards. Each test fills a list from specs, sorts it by
 * a column and reads the result back through the list's index. A sort that succeeds also records
 * its column and direction in the state ItemSortState() returns; a refused column leaves both list
 * and state alone, and a shuffle clears the column. That state is read without naming a list, so a
 * test checks it only after a sort or shuffle of its own.
 */
#include "items/item_sorting.h"

#include <algorithm>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/value_format.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "metadata/meta_data.h"

namespace nmw {
namespace {

// A list of files under /s/, each with a size and metadata values.
struct TSpec
{
    std::string name;
    std::int64_t size = 0;
    std::map<std::string, std::string> meta = {};
};

// Appends one item per spec, in spec order. Ownership moves from reader to item to list, so size
// and values are set before each move; afterwards the local pointers are null.
void fill(TBatchList& list, const std::vector<TSpec>& specs)
{
    for (const TSpec& spec : specs) {
        auto item = std::make_unique<TRenInfo>("/s/" + spec.name, true);
        item->SetSize(spec.size);
        auto reader = std::make_unique<TMetaData>();
        for (const auto& [key, value] : spec.meta)
            reader->AddValue(key, value);
        item->SetMetaFile(std::move(reader));
        list.Add(std::move(item));
    }
}

// Name carries no extension: the spec "img10.txt" comes back as "img10".
std::vector<std::string> names(TBatchList& list)
{
    std::vector<std::string> result;
    for (std::size_t i = 0; i < list.Count(); ++i)
        result.push_back(list[i].Name);
    return result;
}

using TNames = std::vector<std::string>;

TEST(SortItemsByColumn, SizesByValue_NamesNaturally_BothDirections)
{
    TBatchList list;
    fill(list, {{"b.txt", 100}, {"img10.txt", 9}, {"IMG9.txt", 11}, {"img2.txt", 10}});
    // As numbers the sizes run 9, 10, 11, 100. Compared as text, "10" and "100" would come before
    // "9" and put img10 last.
    ASSERT_TRUE(SortItemsByColumn(list, TColumn(kColumnSize), false));
    EXPECT_EQ(names(list), (TNames{"img10", "img2", "IMG9", "b"}));
    // Numbers count by value only after the same bytes: "IMG9" against "img10" is plain text.
    ASSERT_TRUE(SortItemsByColumn(list, TColumn(kColumnFilename), false));
    EXPECT_EQ(names(list), (TNames{"b", "img2", "img10", "IMG9"}));
    ASSERT_TRUE(SortItemsByColumn(list, TColumn(kColumnFilename), true));
    EXPECT_EQ(names(list), (TNames{"IMG9", "img10", "img2", "b"}));
    EXPECT_EQ(ItemSortState().Column, TColumn(kColumnFilename));
    EXPECT_TRUE(ItemSortState().Descending);
    EXPECT_EQ(list.IndexOf(list[3]), 3); // positions follow the new order
}

TEST(SortItemsByColumn, ADateColumnIsATotalOrder_WhateverTheInputOrder)
{
    // Dates, empty values, texts that are no date and 19-character texts that are no date.
    std::vector<TSpec> specs;
    // The value depends on i alone. For i = 4 it is "2024:05:14 08:14:00". The date pattern
    // repeats after 900, so i = 0 and i = 900 share "2024:01:10 08:10:00" and the sort also meets
    // equal dates.
    for (int i = 0; i < 1000; ++i) {
        std::string value;
        switch (i % 4) {
        case 0:
            value = "2024:0" + std::to_string(1 + i % 9) + ":1" + std::to_string(i % 10) +
                    " 08:" + std::to_string(10 + i % 50) + ":00";
            break;
        case 1:
            value = "";
            break;
        case 2:
            value = "unknown " + std::to_string(i);
            break;
        default:
            value = "0000:00:00 00:00:00";
        }
        specs.push_back({"f" + std::to_string(i), 0, {{"DateTimeOriginal", value}}});
    }
    const TColumn column(kColumnCustom, "DateTimeOriginal");
    TNames first;
    for (unsigned seed : {1u, 2u, 3u}) {
        // Shuffles in place, so each round starts from the order the previous one left. The
        // permutation a seed gives can differ between standard libraries, which is why no fixed
        // order is expected here.
        std::shuffle(specs.begin(), specs.end(), std::mt19937(seed));
        TBatchList list;
        fill(list, specs);
        ASSERT_TRUE(SortItemsByColumn(list, column, false));
        // Items without a date come first, then the dates ascend.
        bool seenDate = false;
        TDateTime last = 0;
        for (std::size_t i = 0; i < list.Count(); ++i) {
            const std::optional<TDateTime> date =
                TryParseDateTimeText(list[i].GetMetaValue("DateTimeOriginal"));
            if (date) {
                if (seenDate) {
                    EXPECT_LE(last, *date);
                }
                seenDate = true;
                last = *date;
            } else {
                EXPECT_FALSE(seenDate) << list[i].Name;
            }
        }
        // Items with equal keys keep their input order, so compare the order of the values only.
        TNames values;
        for (std::size_t i = 0; i < list.Count(); ++i)
            values.push_back(list[i].GetMetaValue("DateTimeOriginal"));
        // True in the first round only: from then on the vector holds 1000 entries, even though
        // many of them are empty strings. Later rounds must match it exactly, so the texts that
        // are no date need a fixed order among themselves too.
        if (first.empty())
            first = values;
        EXPECT_EQ(values, first);
    }
}

TEST(SortItemsByColumn, EqualDatesFallBackToTheSubSecondFields)
{
    const std::string date = "2024:05:17 08:30:00";
    TBatchList list;
    // The expected order d, c, a, b is neither the input order nor the order of names. "d" is one
    // second earlier; the others tie on the date and follow their fractions 1, 2 and 5, with "b"
    // giving its fraction under a different key.
    fill(list, {{"c", 0, {{"DateTimeOriginal", date}, {"SubSecTimeOriginal", "1"}}},
                {"b", 0, {{"DateTimeOriginal", date}, {"DateTimeOriginalSubSecond", "5"}}},
                {"a", 0, {{"DateTimeOriginal", date}, {"SubSecTimeOriginal", "2"}}},
                {"d", 0, {{"DateTimeOriginal", "2024:05:17 08:29:59"}}}});
    ASSERT_TRUE(SortItemsByColumn(list, TColumn(kColumnCustom, "DateTimeOriginal"), false));
    EXPECT_EQ(names(list), (TNames{"d", "c", "a", "b"}));
}

TEST(SortItemsByColumn, AColumnThatCannotSortKeepsListAndState_ShuffleForgetsIt)
{
    TBatchList list;
    fill(list, {{"b"}, {"a"}});
    ASSERT_TRUE(SortItemsByColumn(list, TColumn(kColumnPath), true));
    // Both refused calls ask for ascending order, so a state that still says descending shows that
    // neither the column nor the direction was written.
    EXPECT_FALSE(SortItemsByColumn(list, TColumn(kColumnError), false));
    EXPECT_FALSE(SortItemsByColumn(list, TColumn(kColumnNewFilename), false));
    EXPECT_EQ(names(list), (TNames{"b", "a"}));
    EXPECT_EQ(ItemSortState().Column, TColumn(kColumnPath));
    EXPECT_TRUE(ItemSortState().Descending);

    ShuffleItems(list);
    // With two items a shuffle may well give the same order again, so only the count is checked.
    EXPECT_EQ(list.Count(), 2U);
    EXPECT_FALSE(ItemSortState().Column.has_value());
}

} // namespace
} // namespace nmw
