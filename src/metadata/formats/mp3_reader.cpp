#include "metadata/formats/mp3_reader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "metadata/formats/id3_reader.h"

namespace nmw {

namespace {

// By the version bits (0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1) and the rate bits.
constexpr std::array<std::array<std::int32_t, 4>, 4> kSampleRates{{
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
}};

constexpr std::array<std::string_view, 4> kChannelModes{"Stereo", "Joint Stereo", "Dual Channel",
                                                        "Mono"};

// Bytes looked at per step of the sync search.
constexpr std::uint64_t kScanChunk = 64 * 1024;

} // namespace

void TMp3Meta::ReadFromStream(TByteReader& stream)
{
    if (stream.remaining() < 3)
        return;
    if (stream.startsWith("ID3"))
        Children.GetOrAdd<TID3>(kPriorityId3).LoadFromStream(stream);
    if (FindFrameSync(stream))
        ReadAudioFrameHeader(stream);
}

bool TMp3Meta::FindFrameSync(TByteReader& stream)
{
    // A 0xFF followed by a byte with its top three bits set, searched a chunk at a time.
    std::vector<std::uint8_t> chunk;
    while (stream.remaining() >= 2) {
        const std::uint64_t length = std::min(kScanChunk, stream.remaining());
        chunk.resize(static_cast<std::size_t>(length));
        stream.peek(chunk);
        for (std::size_t i = 0; i + 1 < chunk.size(); ++i) {
            if (chunk[i] == 0xFF && (chunk[i + 1] & 0xE0) == 0xE0) {
                stream.skip(i + 1);
                return true;
            }
        }
        // The last byte may be the 0xFF of a sync split across two chunks.
        stream.skip(length - 1);
    }
    return false;
}

void TMp3Meta::ReadAudioFrameHeader(TByteReader& stream)
{
    const unsigned version = (stream.u8() >> 3) & 3;
    if (version == 1)
        return;
    const unsigned rate = (stream.u8() >> 2) & 3;
    AddIntValue("AudioSampleRate", kSampleRates[version][rate]);
    AddValue("ChannelMode", kChannelModes[(stream.u8() >> 6) & 3]);
}

} // namespace nmw
