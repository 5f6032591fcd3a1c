#pragma once

// Thumbnails of the item grid. Each file item's thumbnail is built once, on first drawing, from
// the first source that gives a picture: the desktop's thumbnail cache (read only), the thumbnail
// embedded in the file, or the whole picture decoded. Only the picture fitted into the box is
// kept, in a cache keyed by a number stored in the item; a build that found nothing is kept too,
// so it is not tried again until the item leaves the list.
//
// Pictures are decoded with an allocation limit and, where the decoder can, straight at the
// fitted size: a file that declares a 60000 x 60000 picture is refused before anything is
// allocated.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

namespace nmw {

class TRenInfo;

// What one decoded picture may take in memory, in megabytes.
inline constexpr int kThumbnailAllocationLimitMb = 256;

class TThumbnailManager
{
public:
    TThumbnailManager();
    TThumbnailManager(const TThumbnailManager&) = delete;
    TThumbnailManager& operator=(const TThumbnailManager&) = delete;

    // The process-wide manager, made on first use; it also takes over the removal of thumbnails
    // for items that leave a list.
    static TThumbnailManager& Instance();

    // The item's thumbnail, built first when the item has none yet; nullptr when no source gave
    // a picture. The image stays owned by the manager until the item's thumbnail is removed.
    const QImage* GetThumbnail(TRenInfo& item);
    // Draws the thumbnail unscaled, centred in rect (halves rounded toward zero).
    void DrawThumbnail(TRenInfo& item, QPainter& painter, const QRect& rect);
    // Forgets the item's thumbnail and sets its ThumbnailId to 0; nothing when it has none.
    void RemoveThumbnail(TRenInfo* item);

    // The size of a w x h picture fitted into the box, keeping its proportions; smaller pictures
    // are enlarged. Rounded to the nearest pixel, halves to even; 0 x 0 when w or h is 0.
    static QSize FitSize(QSize picture, QSize box);

    // The sources, in the order they are tried.
    static std::optional<QImage> LoadFromDesktopCache(const std::string& fileName);
    static std::optional<QImage> LoadEmbedded(const TRenInfo& item);
    static std::optional<QImage> LoadPicture(const TRenInfo& item, QSize box);

    // The box thumbnails are fitted into (the grid sets it, scaled to the screen).
    int BoxWidth = 150;
    int BoxHeight = 100;

private:
    std::optional<QImage> Build(const TRenInfo& item) const;

    // nullopt records a build that found nothing.
    std::unordered_map<std::int32_t, std::optional<QImage>> cache_;
    std::int32_t nextId_ = 1;
};

} // namespace nmw
