#pragma once

// RIFF files: AVI video, WAVE audio and WebP images (Microsoft and IBM's RIFF format of 1991, the
// EBU "bext" chunk of Tech 3285, Google's WebP container).
// Picture size, codec, frame rate and duration of AVI streams; audio format, channels, rate, bit
// depth and duration of WAVE files; the canvas or frame size of WebP images; INFO texts; XMP and
// EXIF chunks go to child readers. LIST chunks are walked in place, within their own bytes and to
// a limited depth.

#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/meta_data.h"

namespace nmw {

class TRiffMeta : public TMetaData
{
public:
    // The name of a WAVE format tag ("PCM", "IEEE float" ...); empty for others.
    static std::string_view AudioFormatName(std::uint16_t tag);

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    bool ReadRiffHeader(TByteReader& stream);
    void ReadChunk(TByteReader& stream);
    void ReadList(TByteReader& body);
    void ReadAviHeader(TByteReader& body);
    void ReadStreamHeader(TByteReader& body);
    void ReadStreamFormat(TByteReader& body);
    void ReadWaveFormat(TByteReader& body);
    void ReadDataChunk(std::uint32_t size);
    void ReadBext(TByteReader& body);
    void ReadVp8x(TByteReader& body);
    void ReadVp8(TByteReader& body);
    void ReadVp8l(TByteReader& body);

    std::uint16_t FormatTag = 0;
    std::string StreamType;
    std::uint16_t BlockAlign = 0;
    std::uint32_t SampleRate = 0;
    std::uint32_t SampleLength = 0;
    bool HasFormat = false;
    int depth_ = 0;
};

} // namespace nmw
