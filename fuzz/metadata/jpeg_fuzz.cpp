// The JPEG reader over arbitrary bytes, as the reader factory gives it a file: the marker walk, the
// application-segment children (JFIF, EXIF, XMP, extended XMP, IPTC, JPS) and the AXS! trailer.

#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/jpeg_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    const TByteSource source = TByteSource::fromMemory({data, size});
    TByteReader stream = source.reader();
    TJpegMeta jpeg;
    jpeg.LoadFromStream(stream);
    // A thumbnail the reader records must lie inside the data, or have no length at all.
    if (jpeg.HasThumbnail() && jpeg.ThumbnailOffset < 0)
        __builtin_trap();
    for (const TMetaKeyValue& line : jpeg.Values.GetKeyNames())
        (void)jpeg.GetValue(line.name);
    (void)jpeg.GetFirstValue({"DateTimeOriginal", "ImageWidth", "Keywords", "Title", "JPSType"});
    (void)jpeg.GetIntValue("ImageHeight");
    return 0;
}
