/*
 * Prepares the tag text once, then gives SortItemsByText a callback that captures the prepared
 * tags by value and runs them to get an item's key.
 */
#include "tags/tag_sorting.h"

#include <stdexcept>

#include "app/lang.h"
#include "items/item_sorting.h"
#include "items/ren_info.h"
#include "tags/prepared_tags.h"

namespace nmw {

void SortItemsByTags(TBatchList& list, std::string_view tagText)
{
    const auto tags = TPreparedTags::GetPreparedTags(tagText);
    if (tags == nullptr)
        throw std::runtime_error(StatusText(kErrInvalidTag));
    SortItemsByText(list, [tags](TRenInfo& item) { return tags->Execute(item, 0); });
}

} // namespace nmw
