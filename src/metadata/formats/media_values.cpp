/*
 * Bounds and converts what the media readers take from a file before it becomes metadata. Sizes
 * are cut to the data present, and numbers that do not fit the integer store are dropped instead
 * of wrapped. The functions keep no state: they advance the reader they are given, and hand
 * results to the TMetaData, the callback or the caller.
 */
#include "metadata/formats/media_values.h"

#include <algorithm>
#include <utility>

#include "app/date_time.h"
#include "app/value_format.h"
#include "metadata/meta_data.h"
#include "metadata/number_text.h"
#include "metadata/stream_strings.h"

namespace nmw {

TByteReader SubClamped(TByteReader& stream, std::uint64_t count)
{
    return stream.sub(std::min(count, stream.remaining()));
}

std::uint64_t ReadUnsignedBE(TByteReader& stream, std::uint64_t count)
{
    // A 10-byte field skips 2 bytes and reads 8, so no bits are shifted out of the 64-bit value.
    if (count > 8) {
        stream.skip(count - 8);
        count = 8;
    }
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < count; ++i)
        value = (value << 8) | stream.u8();
    return value;
}

void AddRoundedValue(TMetaData& meta, std::string_view name, double value)
{
    const auto rounded = RoundToInt64(value);
    if (rounded && std::in_range<std::int32_t>(*rounded))
        meta.AddIntValue(name, static_cast<std::int32_t>(*rounded));
}

void AddUnsignedValue(TMetaData& meta, std::string_view name, std::uint64_t value)
{
    // The test comes before the cast: 4294967295 is dropped, not stored as -1.
    if (std::in_range<std::int32_t>(value))
        meta.AddIntValue(name, static_cast<std::int32_t>(value));
}

std::string EpochSecondsText(double unixSeconds)
{
    return DateTimeToText(unixToUtcDateTime(unixSeconds)) + "Z";
}

void ReadVorbisCommentBlock(TByteReader& block,
                            const std::function<void(std::string_view, std::string_view)>& store)
{
    block.skip(block.u32le());
    const std::uint32_t count = block.u32le();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t length = block.u32le();
        const std::string comment = ReadUtf8String(block, length);
        // Only the first "=" separates, so "TITLE=a=b" gives the value "a=b".
        const auto equals = comment.find('=');
        if (equals == std::string::npos)
            continue;
        // Both views point into comment, which is gone after this round; store must copy what it
        // keeps.
        store(std::string_view(comment).substr(0, equals),
              std::string_view(comment).substr(equals + 1));
    }
}

std::string ReadBoxZString(TByteReader& box)
{
    if (box.atEnd())
        return {};
    return ReadZUtf8String(box);
}

} // namespace nmw
