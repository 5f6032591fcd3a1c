#pragma once

// The body shared by the fuzz targets of the audio and video readers: one reader of class T over
// arbitrary bytes, with the same limits as in production, then every value it stored read back.

#include <cstddef>
#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/meta_data.h"

namespace nmw {

template <class T> int fuzzMediaReader(const std::uint8_t* data, std::size_t size)
{
    const TByteSource source = TByteSource::fromMemory({data, size});
    TByteReader stream = source.reader();
    T reader;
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

} // namespace nmw
