#pragma once

// The body shared by the fuzz targets of the small readers: load arbitrary bytes into one reader
// as the factory would give it a file, then read back every value it and its children stored.

#include <cstddef>
#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/meta_data.h"

namespace nmw {

template <class TReader> int FuzzReader(const std::uint8_t* data, std::size_t size)
{
    const TByteSource source = TByteSource::fromMemory({data, size});
    TByteReader stream = source.reader();
    TReader reader;
    reader.LoadFromStream(stream);
    // A recorded thumbnail never has a negative position.
    if (reader.ThumbnailOffset < 0 || reader.ThumbnailLength < 0)
        __builtin_trap();
    for (const TMetaKeyValue& line : reader.Values.GetKeyNames())
        (void)reader.GetValue(line.name);
    for (const auto& child : reader.Children)
        for (const TMetaKeyValue& line : child->Values.GetKeyNames())
            (void)reader.GetValue(line.name);
    (void)reader.GetFirstValue({"ImageWidth", "DateTimeOriginal", "Title", "Duration"});
    return 0;
}

} // namespace nmw
