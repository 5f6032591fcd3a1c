/*
 * Walks nested IFF chunks and turns the ones it knows into metadata values. ReadFromStream takes
 * forms off the stream until ReadForm refuses one; ReadForm hands the form's content to
 * ReadIffChunk, which picks a handler by chunk id. Every level works on a sub-reader cut to the
 * declared size, so a handler that reads too little or too much cannot shift the chunks that
 * follow.
 */
#include "metadata/formats/aiff_reader.h"

#include <cmath>

#include "metadata/formats/id3_reader.h"
#include "metadata/formats/media_values.h"
#include "metadata/stream_strings.h"

namespace nmw {

// The 64-bit mantissa has an explicit integer bit, so the value is mantissa * 2^(exponent - 16383
// - 63). Exponent 0x400E with mantissa 0xAC44000000000000 gives 0xAC44 * 2^48 * 2^-48 = 44100.
double TAiffMeta::ReadExtended(TByteReader& stream)
{
    if (stream.remaining() < 10)
        return 0;
    const std::uint16_t signAndExponent = stream.u16be();
    const std::uint64_t mantissa = stream.u64be();
    const int exponent = signAndExponent & 0x7FFF;
    if (exponent == 0 && mantissa == 0)
        return 0;
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (signAndExponent & 0x8000) != 0 ? -value : value;
}

void TAiffMeta::ReadFromStream(TByteReader& stream)
{
    while (!stream.atEnd()) {
        if (!ReadForm(stream))
            break;
    }
}

bool TAiffMeta::ReadForm(TByteReader& stream)
{
    const std::string id = ReadRawString(stream, 4);
    const std::uint32_t size = stream.u32be();
    TByteReader form = SubClamped(stream, size);
    const std::string type = ReadRawString(form, 4);
    // False ends the loop in ReadFromStream, so bytes after the last form are not taken for
    // chunks.
    if (id != "FORM" || (type != "AIFF" && type != "AIFC"))
        return false;
    while (!form.atEnd())
        ReadIffChunk(form);
    return true;
}

void TAiffMeta::ReadIffChunk(TByteReader& form)
{
    const std::string id = ReadRawString(form, 4);
    const std::int32_t size = form.i32be();
    if (size < 0) {
        // A negative size would walk backwards over the same chunks: the form ends here.
        form.seek(form.size());
        return;
    }
    TByteReader chunk = SubClamped(form, size);
    if (size > 0) {
        if (id == "COMM")
            ReadCommon(chunk);
        else if (id == "ID3 ")
            Children.GetOrAdd<TID3>(kPriorityId3).LoadFromStream(chunk);
        else if (id == "NAME")
            AddValue("Name", ReadMacRomanString(chunk, chunk.size()));
        else if (id == "AUTH")
            AddValue("Author", ReadMacRomanString(chunk, chunk.size()));
        else if (id == "(c) ")
            AddValue("Copyright", ReadMacRomanString(chunk, chunk.size()));
    }
    // Chunks start on even offsets and the size leaves out the pad byte: a 5-byte chunk takes up
    // 6. Without this step the next id would be read one byte early.
    if (size % 2 != 0)
        SkipBytes(form, 1);
}

void TAiffMeta::ReadCommon(TByteReader& chunk)
{
    const std::int16_t channels = chunk.i16be();
    const std::uint32_t frames = chunk.u32be();
    // The sample size lies between the frame count and the rate.
    chunk.skip(2);
    const double rate = ReadExtended(chunk);
    AddIntValue("AudioChannels", channels);
    // A damaged exponent gives an infinite or undefined rate, which is no rate at all.
    if (!std::isfinite(rate))
        return;
    AddRoundedValue(*this, "AudioSampleRate", rate);
    // Frames are per channel, so the channel count plays no part: 441000 frames at 44100 Hz last
    // 10 seconds.
    if (frames > 0 && rate > 0)
        AddRoundedValue(*this, "Duration", frames / rate);
}

} // namespace nmw
