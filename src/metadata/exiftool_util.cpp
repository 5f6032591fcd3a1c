#include "metadata/exiftool_util.h"

namespace nmw {

void TExifToolUtil::ReadItem(TRenInfo& /*item*/)
{
    throw EExifToolError(kExifToolNotBuilt);
}

void TExifToolUtil::ReadItems(std::span<TRenInfo* const> items)
{
    if (items.empty())
        return;
    throw EExifToolError(kExifToolNotBuilt);
}

} // namespace nmw
