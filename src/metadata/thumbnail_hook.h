#pragma once

// The item list (in the core) must tell the thumbnail cache (with the windows, since it holds
// pictures) when an item leaves. The window side installs its handler at start-up; until one is
// installed, removing a thumbnail does nothing, which is right while nothing has been cached.

namespace nmw {

class TRenInfo;

using TRemoveThumbnailHandler = void (*)(TRenInfo& item);

// Installs the handler (nullptr restores doing nothing). Call it before any item exists.
void setRemoveThumbnailHandler(TRemoveThumbnailHandler handler);

// Frees and forgets the item's cached thumbnail and sets its ThumbnailId to 0; harmless when the
// item has none.
void RemoveThumbnail(TRenInfo& item);

} // namespace nmw
