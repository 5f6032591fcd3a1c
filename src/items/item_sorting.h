#pragma once

// Sorting the item list in place: by a column of the grid, by a text computed per item (the tag
// sort builds on it), or at random. The list's order is the batch's order and the order in which
// counters number the items, so a sort changes the preview.
//
// Every sort computes one key per item first and then sorts the keys stably: each value is read
// once, and equal items keep their relative order. Names compare in natural order, which is not
// transitive across case; the sort still ends in n log n steps with each neighbour pair in order.

#include <functional>
#include <optional>
#include <string>

#include "app/columns.h"

namespace nmw {

class TBatchList;
class TRenInfo;

// The last sort by column; the grid reads it to choose the direction of the next click on the
// same header. A sort by text leaves it; a random order forgets it.
struct TItemSortState
{
    std::optional<TColumn> Column;
    bool Descending = false;
};

TItemSortState& ItemSortState();

// False, changing neither the list nor the state, for a column that does not sort (the result
// columns and the reserved types). Otherwise remembers column and direction and sorts:
// - a date column (a metadata field named "...date...", Created and Modified Date) by the date its
//   value gives, to the millisecond, items without a date first; equal dates by the field's
//   "<field>SubSecond" value, then by "<field>" with "date" replaced by "SubSec", byte by byte;
// - every column by the natural order of its value (Size by its byte count), last.
bool SortItemsByColumn(TBatchList& list, const TColumn& column, bool descending);

// Ascending natural order of the text each item gives; valueOf runs once per item.
void SortItemsByText(TBatchList& list, const std::function<std::string(TRenInfo&)>& valueOf);

// A random order; forgets the last sort column.
void ShuffleItems(TBatchList& list);

} // namespace nmw
