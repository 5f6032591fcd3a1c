// An ID3v2 tag over arbitrary bytes: header, extended header, frames of every version.

#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/formats/id3_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    const TByteSource source = TByteSource::fromMemory({data, size});
    TByteReader stream = source.reader();
    TID3 reader;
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
