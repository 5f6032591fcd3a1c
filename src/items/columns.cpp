/*
 * Turns one column of one item into text: ColumnValue picks the item's field by column type, and
 * ColumnRawValue changes only the size column, passing the rest through. The columns for new
 * names, paths and dates stay empty while the item is unchecked.
 */
#include "items/columns.h"

#include "items/ren_info.h"

namespace nmw {

std::string ColumnValue(const TColumn& column, const TRenInfo& item)
{
    switch (column.ColumnType()) {
    case kColumnCustom:
        return item.GetMetaValue(column.Field());
    case kColumnError:
        return item.GetStatusText();
    case kColumnFilename:
        // Only files get the extension appended; other items give their name alone.
        return item.isFile ? item.Name + item.Extension : item.Name;
    case kColumnNewFilename:
        return item.Checked ? item.NewName : std::string();
    case kColumnPath:
        return item.Path;
    case kColumnNewPath:
        return item.Checked ? item.NewPath : std::string();
    case kColumnSize:
        return item.SizeText();
    case kColumnCreatedDate:
        return item.CreatedDateText();
    case kColumnNewCreatedDate:
        return item.Checked ? item.NewCreatedDateText() : std::string();
    case kColumnModifiedDate:
        return item.ModifiedDateText();
    case kColumnNewModifiedDate:
        return item.Checked ? item.NewModifiedDateText() : std::string();
    case kColumnExtension:
        return item.Extension;
    case kColumnIndex:
        // ListIndex counts from 0, so the first item reads "1".
        return std::to_string(static_cast<std::int64_t>(item.ListIndex) + 1);
    default:
        return {};
    }
}

std::string ColumnRawValue(const TColumn& column, const TRenInfo& item)
{
    // Gives the size as bare decimal digits instead of SizeText's wording.
    if (column.ColumnType() == kColumnSize)
        return std::to_string(item.Size());
    return ColumnValue(column, item);
}

} // namespace nmw
