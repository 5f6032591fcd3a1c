#pragma once

// What the columns of the item grid and of the list export show for an item. The column records
// are settings and live in app/columns.h, below the items; reading an item's values belongs
// here, beside the items.

#include <string>

#include "app/columns.h"

namespace nmw {

class TRenInfo;

// The display text of the item in the column.
std::string ColumnValue(const TColumn& column, const TRenInfo& item);
// As ColumnValue, but the Size column gives the plain byte count (-1 for an unknown size).
std::string ColumnRawValue(const TColumn& column, const TRenInfo& item);

} // namespace nmw
