// The ASF reader: the header object's file properties, content descriptors and stream properties.

#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/formats/asf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    const TByteSource source = TByteSource::fromMemory({data, size});
    TByteReader stream = source.reader();
    TAsfMeta reader;
    reader.LoadFromStream(stream);
    // A thumbnail the reader records must lie inside the data.
    if (reader.HasThumbnail() &&
        (reader.ThumbnailOffset < 0 || reader.ThumbnailLength < 0 ||
         static_cast<std::uint64_t>(reader.ThumbnailOffset + reader.ThumbnailLength) > size))
        __builtin_trap();
    for (const TMetaKeyValue& line : reader.Values.GetKeyNames())
        (void)reader.GetValue(line.name);
    (void)reader.GetFirstValue({"Title", "Duration", "ImageWidth", "Make", "DateTimeOriginal"});
    return 0;
}
