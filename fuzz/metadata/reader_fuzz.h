#pragma once

// The body shared by the fuzz targets of the readers: load arbitrary bytes into one reader as the
// factory would give it a file, then read back every value it and its children stored.

#include <cstddef>
#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/meta_data.h"

namespace nmw {

// Reads back every value a loaded reader and its children stored.
template <class TReader> void FuzzReadBack(const TReader& reader)
{
    // A recorded thumbnail never has a negative position.
    if (reader.ThumbnailOffset < 0 || reader.ThumbnailLength < 0)
        __builtin_trap();
    for (const TMetaKeyValue& line : reader.Values.GetKeyNames())
        (void)reader.GetValue(line.name);
    for (const auto& child : reader.Children)
        for (const TMetaKeyValue& line : child->Values.GetKeyNames())
            (void)reader.GetValue(line.name);
    (void)reader.GetFirstValue({"ImageWidth", "DateTimeOriginal", "Title", "Duration", "Make"});
}

template <class TReader>
void FuzzLoadAndReadBack(TReader& reader, const std::uint8_t* data, std::size_t size)
{
    const TByteSource source = TByteSource::fromMemory({data, size});
    TByteReader stream = source.reader();
    reader.LoadFromStream(stream);
    FuzzReadBack(reader);
}

template <class TReader> int FuzzReader(const std::uint8_t* data, std::size_t size)
{
    TReader reader;
    FuzzLoadAndReadBack(reader, data, size);
    return 0;
}

// The audio and video readers, whose thumbnails must moreover lie inside the data.
template <class TReader> int FuzzMediaReader(const std::uint8_t* data, std::size_t size)
{
    TReader reader;
    FuzzLoadAndReadBack(reader, data, size);
    if (reader.HasThumbnail() &&
        static_cast<std::uint64_t>(reader.ThumbnailOffset + reader.ThumbnailLength) > size)
        __builtin_trap();
    return 0;
}

} // namespace nmw
