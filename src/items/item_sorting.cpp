/*
 * Puts the item list in a new order without comparing the items themselves. The sorts by column
 * and by text fill one key per item, indexed by its current position, then sort a list of
 * positions by those keys and hand it to the list in one Reorder call. The shuffle takes the same
 * last step with random positions. The last sort column is held in one process-wide state, which
 * the column sort sets and the shuffle clears.
 */
#include "items/item_sorting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "app/tolerant_sort.h"
#include "app/value_format.h"
#include "items/batch_list.h"
#include "items/columns.h"
#include "items/ren_info.h"

namespace nmw {

namespace {

struct TSortKey
{
    bool hasDate = false;
    std::int64_t milliseconds = 0;
    std::string text;
    std::string subSecond;
    std::string subSec;
};

bool sortsAsDates(const TColumn& column)
{
    return column.IsDateColumn() || column.ColumnType() == kColumnCreatedDate ||
           column.ColumnType() == kColumnModifiedDate;
}

// "DateTimeOriginal" gives "SubSecTimeOriginal": the first "date", in any case, becomes "SubSec".
std::string subSecField(const std::string& field)
{
    const std::size_t at = asciiLower(field).find("date");
    if (at == std::string::npos)
        return {};
    std::string result = field;
    // The 4 is the length of "date", so "CreateDate" gives "CreateSubSec".
    result.replace(at, 4, "SubSec");
    return result;
}

// Dates (when both have one), then the sub-second values, then the natural order of the text.
// The natural order is not transitive across case, so neither is this: sortByKeys copes.
int compareKeys(const TSortKey& a, const TSortKey& b)
{
    // Undated keys come before dated ones when ascending and after them when descending.
    if (a.hasDate != b.hasDate)
        return a.hasDate ? 1 : -1;
    if (a.hasDate && a.milliseconds != b.milliseconds)
        return a.milliseconds < b.milliseconds ? -1 : 1;
    if (!a.hasDate) {
        if (const int r = NaturalCompare(a.text, b.text); r != 0)
            return r;
    }
    // Comparing bytes suits digits after a decimal point: "45" sorts before "5", as .45 is less
    // than .5.
    if (const int r = a.subSecond.compare(b.subSecond); r != 0)
        return r < 0 ? -1 : 1;
    if (const int r = a.subSec.compare(b.subSec); r != 0)
        return r < 0 ? -1 : 1;
    return a.hasDate ? NaturalCompare(a.text, b.text) : 0;
}

// Sorts stably by keys[position before the sort], in n log n comparisons, with every neighbour
// pair of the result in order whatever cycles the natural order makes.
void sortByKeys(TBatchList& list, const std::vector<TSortKey>& keys, bool descending)
{
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    stableSortTolerant(order, [&](std::size_t a, std::size_t b) {
        const int r = compareKeys(keys[a], keys[b]);
        // Turning the test round, rather than reversing the sorted result, keeps equal items in
        // their earlier order when descending too.
        return descending ? r > 0 : r < 0;
    });
    // Each entry is the old position of the item that belongs there: texts c, a, b give 1, 2, 0.
    list.Reorder(order);
}

} // namespace

TItemSortState& ItemSortState()
{
    static TItemSortState state;
    return state;
}

bool SortItemsByColumn(TBatchList& list, const TColumn& column, bool descending)
{
    if (!column.Sortable())
        return false;
    ItemSortState() = {column, descending};

    const bool dates = sortsAsDates(column);
    const std::string subSecondField = column.Field().empty() ? "" : column.Field() + "SubSecond";
    const std::string subSecondField2 = subSecField(column.Field());
    std::vector<TSortKey> keys(list.Count());
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TRenInfo& item = list[i];
        TSortKey& key = keys[i];
        key.text = ColumnRawValue(column, item);
        if (dates) {
            // A text that gives no date leaves hasDate false, so the item sorts by its text among
            // the undated ones.
            if (const std::optional<TDateTime> date = TryParseDateTimeText(key.text)) {
                key.hasDate = true;
                // The date counts in days, so 0.25 becomes 21,600,000 ms; rounding absorbs the
                // error of the binary fraction.
                key.milliseconds = std::llround(*date * 86'400'000.0);
            }
        }
        if (column.IsDateColumn()) {
            if (!subSecondField.empty())
                key.subSecond = item.GetMetaValue(subSecondField);
            if (!subSecondField2.empty())
                key.subSec = item.GetMetaValue(subSecondField2);
        }
    }
    sortByKeys(list, keys, descending);
    return true;
}

void SortItemsByText(TBatchList& list, const std::function<std::string(TRenInfo&)>& valueOf)
{
    // The keys are sized once, so valueOf must not add or remove items. With no date or
    // sub-seconds set, compareKeys decides by the text alone.
    std::vector<TSortKey> keys(list.Count());
    for (std::size_t i = 0; i < list.Count(); ++i)
        keys[i].text = valueOf(list[i]);
    sortByKeys(list, keys, false);
}

void ShuffleItems(TBatchList& list)
{
    std::vector<std::size_t> order(list.Count());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::mt19937 random(std::random_device{}());
    std::shuffle(order.begin(), order.end(), random);
    list.Reorder(order);
    // Only the column is cleared; Descending keeps its last value.
    ItemSortState().Column.reset();
}

} // namespace nmw
