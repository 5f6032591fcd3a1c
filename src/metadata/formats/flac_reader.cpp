/*
 * Reads the metadata blocks at the start of a FLAC stream until one carries the last-block flag,
 * and stores values from the stream information and the comments. Each block is cut out as its own
 * reader, so types that are not handled are simply passed over. Data without the marker stores
 * nothing.
 */
#include "metadata/formats/flac_reader.h"

#include "metadata/formats/media_values.h"

namespace nmw {

std::string TFlacMeta::NormalizeCommentKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    // Set at the start and after each underscore, and cleared by any other character, so
    // "TRACK_NUMBER" gives "TrackNumber".
    bool upper = true;
    for (char c : name) {
        if (c == '_') {
            upper = true;
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        upper = false;
        key += c;
    }
    return key;
}

void TFlacMeta::ReadFromStream(TByteReader& stream)
{
    if (!stream.startsWith("fLaC"))
        return;
    stream.skip(4);
    while (ReadMetadataBlock(stream)) {
    }
}

bool TFlacMeta::ReadMetadataBlock(TByteReader& stream)
{
    const std::uint32_t header = stream.u32be();
    const std::uint32_t type = (header >> 24) & 0x7F;
    const bool last = (header & 0x80000000u) != 0;
    // Each block is read within its own declared length, cut at the end of the data.
    TByteReader block = SubClamped(stream, header & 0xFFFFFF);
    if (type == 0) {
        ReadStreamInfo(block);
    } else if (type == 4) {
        ReadVorbisCommentBlock(block, [this](std::string_view name, std::string_view value) {
            AddValue(NormalizeCommentKey(name), value);
        });
    }
    return !last;
}

void TFlacMeta::ReadStreamInfo(TByteReader& block)
{
    // Skips the minimum and maximum block and frame sizes. The next 64 bits pack the rate (20),
    // channels less one (3), sample size less one (5) and sample count (36).
    block.skip(10);
    const std::uint64_t fields = block.u64be();
    const auto rate = static_cast<std::uint32_t>(fields >> 44);
    const auto channels = static_cast<std::int32_t>((fields >> 41) & 7) + 1;
    const auto bits = static_cast<std::int32_t>((fields >> 36) & 31) + 1;
    const std::uint64_t total = fields & 0xFFFFFFFFFull;
    AddUnsignedValue(*this, "AudioSampleRate", rate);
    // The whole 36-bit count: more than 2^31 samples (13.5 hours at 44.1 kHz) is still a count.
    if (total != 0)
        AddValue("TotalSamples", std::to_string(total));
    AddIntValue("AudioChannels", channels);
    AddIntValue("BitsPerSample", bits);
    // A count of 0 means unknown, so no duration is derived.
    if (rate > 0 && total > 0)
        AddRoundedValue(*this, "Duration", static_cast<double>(total) / rate);
}

} // namespace nmw
