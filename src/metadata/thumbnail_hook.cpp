/*
 * Keeps one process-wide function pointer, null at first, and forwards each removal to it when one
 * is set.
 */
#include "metadata/thumbnail_hook.h"

namespace nmw {

namespace {

TRemoveThumbnailHandler& handler()
{
    static TRemoveThumbnailHandler current = nullptr;
    return current;
}

} // namespace

void setRemoveThumbnailHandler(TRemoveThumbnailHandler value)
{
    handler() = value;
}

void RemoveThumbnail(TRenInfo& item)
{
    if (TRemoveThumbnailHandler h = handler())
        h(item);
}

} // namespace nmw
