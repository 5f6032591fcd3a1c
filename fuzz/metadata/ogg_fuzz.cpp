// The Ogg reader: pages joined into packets, Vorbis, Opus and Theora headers and comments.

#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/formats/ogg_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    const TByteSource source = TByteSource::fromMemory({data, size});
    TByteReader stream = source.reader();
    TOggMeta reader;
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
