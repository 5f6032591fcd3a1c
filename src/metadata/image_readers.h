#pragma once

// Small picture formats: PNG and APNG (ISO/IEC 15948, with the APNG animation chunks), GIF (87a
// and 89a), Windows BMP, ICO and CUR icons, and SVG drawings. Each stores the picture size and a
// few facts of its format, and hands embedded XMP (PNG iTXt, GIF application extension, SVG
// metadata) and EXIF (PNG eXIf) to child readers. A stream without the format's signature leaves
// the reader empty.

#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/meta_data.h"

namespace pugi {
class xml_node;
}

namespace nmw {

class TPngMeta : public TMetaData
{
public:
    // The sum of the animation frames' delays in milliseconds (frames of 0 or 1 ms not counted).
    std::uint32_t DurationMs = 0;

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    void ReadHeaderChunk(TByteReader& stream);
    void ReadTextChunk(TByteReader& stream, std::uint64_t dataStart, std::uint32_t length);
    void ReadFrameControl(TByteReader& stream);
};

class TGifMeta : public TMetaData
{
public:
    // Graphic control extensions met, and the sum of their delays in hundredths of a second.
    std::uint32_t GraphicControlCount = 0;
    std::uint32_t DelayTotal = 0;

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    void WalkBlocks(TByteReader& stream);
    void ReadGraphicControl(TByteReader& stream);
    void ReadApplicationExtension(TByteReader& stream);
};

class TBmpMeta : public TMetaData
{
protected:
    void ReadFromStream(TByteReader& stream) override;
};

class TIcoMeta : public TMetaData
{
protected:
    void ReadFromStream(TByteReader& stream) override;
};

class TSvgMeta : public TMetaData
{
public:
    // A width or height attribute as a whole number of pixels: "800px" and "800" give 800,
    // "12.5" is rounded (halves to even) after reading it with the user's decimal separator;
    // "12.5px", "210mm" and "100%" give 0 (not stored).
    static std::int32_t LengthToPixels(std::string_view value);

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    void ReadSvgElement(const pugi::xml_node& svg);
};

} // namespace nmw
