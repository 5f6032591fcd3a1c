#pragma once

// Sorting the item list by the value a tag text gives each item.

#include <string_view>

namespace nmw {

class TBatchList;

// Sorts ascending, in natural order, by the tag text's value for each item, evaluated once per
// item and always with index 0 (counters give every item the same value). A malformed text
// throws std::runtime_error with the "Invalid tag" status text before the list is touched. The
// last sort column (ItemSortState) stays.
void SortItemsByTags(TBatchList& list, std::string_view tagText);

} // namespace nmw
