#include "metadata/tiff_reader.h"

#include <string>

#include "metadata/exif_reader.h"
#include "metadata/jpeg_reader.h"

namespace nmw {

namespace {

constexpr std::string_view kRafSignature = "FUJIFILMCCD-RAW ";
// The header is read up to the preview's length at offset 88.
constexpr std::uint64_t kRafMinimumSize = 94;

// A preview JPEG in a window of the file, read by a JPEG reader that lives only for the load.
std::unique_ptr<TJpegMeta> readEmbeddedJpeg(TByteReader jpeg, TMetaFileTypes fileTypes)
{
    auto reader = std::make_unique<TJpegMeta>();
    reader->SetFileTypes(fileTypes);
    reader->LoadFromStream(jpeg);
    return reader;
}

// Whether [offset, offset + length) is a non-empty range inside the stream.
bool insideStream(const TByteReader& stream, std::int64_t offset, std::int64_t length)
{
    return offset > 0 && length > 0 && static_cast<std::uint64_t>(offset) < stream.size() &&
           stream.size() - static_cast<std::uint64_t>(offset) >= static_cast<std::uint64_t>(length);
}

} // namespace

// ---- TTiffMeta ----

void TTiffMeta::ReadFromStream(TByteReader& stream)
{
    TExif& exif = Children.GetOrAdd<TExif>(kPriorityExif);
    exif.TiffMagic = GetTiffMagic();
    exif.LoadFromStream(stream.rest());
    ThumbnailOffset = exif.ThumbnailOffset;
    ThumbnailLength = exif.ThumbnailLength;
}

// ---- TRW2Meta ----

void TRW2Meta::ReadFromStream(TByteReader& stream)
{
    TTiffMeta::ReadFromStream(stream);
    if (insideStream(stream, ThumbnailOffset, ThumbnailLength))
        MergeJpegExif(stream.window(static_cast<std::uint64_t>(ThumbnailOffset),
                                    static_cast<std::uint64_t>(ThumbnailLength)));
}

void TRW2Meta::MergeJpegExif(TByteReader jpeg)
{
    const std::unique_ptr<TJpegMeta> preview = readEmbeddedJpeg(jpeg, FileTypes());
    const TExif* previewExif = preview->Children.FindByClass<TExif>();
    if (previewExif == nullptr)
        return;
    TExif& own = Children.GetOrAdd<TExif>(kPriorityExif);
    for (const auto& [lowerKey, value] : previewExif->Values) {
        // The preview's reader registered the key with its spelling; stored under that, the
        // merged key reads the same as the file's own.
        const std::optional<TMetaKey> key = MetaKeyRegistry().find(lowerKey);
        own.Values.AddValue(key ? std::string_view(key->Name) : std::string_view(lowerKey), value);
    }
}

// ---- TRafMeta ----

bool TRafMeta::CheckRafHeader(const TByteReader& stream)
{
    return stream.size() > kRafMinimumSize && stream.startsWith(kRafSignature);
}

void TRafMeta::ReadFromStream(TByteReader& stream)
{
    if (!CheckRafHeader(stream))
        return;
    stream.seek(84);
    ThumbnailOffset = stream.u32be();
    ThumbnailLength = stream.u32be();
    if (ThumbnailOffset > 0 && ThumbnailLength > 0)
        // The preview must lie inside the file; window() refuses it otherwise, before anything
        // is read or allocated.
        TakeJpegExif(stream.window(static_cast<std::uint64_t>(ThumbnailOffset),
                                   static_cast<std::uint64_t>(ThumbnailLength)));
}

void TRafMeta::TakeJpegExif(TByteReader jpeg)
{
    const std::unique_ptr<TJpegMeta> preview = readEmbeddedJpeg(jpeg, FileTypes());
    if (const TExif* exif = preview->Children.FindByClass<TExif>())
        Children.Adopt(preview->Children.Extract(*exif));
}

} // namespace nmw
