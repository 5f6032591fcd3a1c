#include "metadata/image_readers.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>

#include <pugixml.hpp>

#include "app/format_settings.h"
#include "metadata/exif_reader.h"
#include "metadata/number_text.h"
#include "metadata/stream_strings.h"
#include "metadata/xml_text.h"
#include "metadata/xmp_reader.h"

namespace nmw {

namespace {

std::string_view pngColorType(std::uint8_t value)
{
    switch (value) {
    case 0:
        return "Grayscale";
    case 2:
        return "RGB";
    case 3:
        return "Palette";
    case 4:
        return "Grayscale with Alpha";
    case 6:
        return "RGB with Alpha";
    default:
        return {};
    }
}

// A named code, or its decimal number when the name table does not know it.
std::string codeText(std::string_view name, unsigned value)
{
    return name.empty() ? std::to_string(value) : std::string(name);
}

// Moves the cursor to position inside the window, or to its end when position lies beyond it
// (the next read then fails, or the walk finds itself at the end).
void seekClamped(TByteReader& stream, std::uint64_t position)
{
    stream.seek(std::min(position, stream.size()));
}

// The size of a GIF colour table from its packed field.
std::uint64_t colorTableBytes(std::uint8_t packed)
{
    return 3ull << ((packed & 7u) + 1u);
}

// Hands bytes gathered from the file to a child reader as a stream of their own.
void loadFromBytes(TMetaData& child, std::vector<std::uint8_t> bytes)
{
    const TByteSource source = TByteSource::fromBytes(std::move(bytes));
    TByteReader reader = source.reader();
    child.LoadFromStream(reader);
}

constexpr std::string_view kAdobeXmpKeyword = "XML:com.adobe.xmp";

} // namespace

// ---- TPngMeta ----

void TPngMeta::ReadFromStream(TByteReader& stream)
{
    DurationMs = 0;
    if (stream.remaining() < 8)
        return;
    std::array<std::uint8_t, 8> signature{};
    stream.read(signature);
    if (signature[0] != 0x89 || signature[1] != 'P' || signature[2] != 'N' || signature[3] != 'G')
        return;

    std::string type;
    while (type != "IEND" && stream.size() >= 12 && stream.position() <= stream.size() - 12) {
        const std::uint32_t length = stream.u32be();
        type = stream.string(4);
        const std::uint64_t dataStart = stream.position();
        // The fixed-layout chunks are read in their standard layout whatever length they claim;
        // the walk then goes on after the CRC of that layout.
        if (type == "IHDR") {
            ReadHeaderChunk(stream);
            SkipBytes(stream, 4);
        } else if (type == "iTXt") {
            ReadTextChunk(stream, dataStart, length);
        } else if (type == "eXIf") {
            // The block is taken before the child is made, so a length past the end leaves no
            // empty child behind.
            TByteReader block = stream.sub(length);
            Children.GetOrAdd<TExif>(kPriorityExif).LoadFromStream(block);
            SkipBytes(stream, 4);
        } else if (type == "acTL") {
            const std::uint32_t frames = stream.u32be();
            const std::uint32_t plays = stream.u32be();
            Values.AddValue("FrameCount", std::to_string(frames));
            Values.AddValue("Plays", plays == 0 ? std::string("infinite") : std::to_string(plays));
            SkipBytes(stream, 4);
        } else if (type == "fcTL") {
            ReadFrameControl(stream);
        } else if (type != "IEND") {
            seekClamped(stream, dataStart + std::uint64_t{length} + 4);
        }
    }
    if (DurationMs != 0)
        AddValue("Duration", FormatFloatGeneral(DurationMs / 1000.0));
}

void TPngMeta::ReadHeaderChunk(TByteReader& stream)
{
    const std::uint32_t width = stream.u32be();
    const std::uint32_t height = stream.u32be();
    const std::uint8_t bitDepth = stream.u8();
    const std::uint8_t colorType = stream.u8();
    const std::uint8_t compression = stream.u8();
    const std::uint8_t filter = stream.u8();
    const std::uint8_t interlace = stream.u8();
    Values.AddValue("ImageWidth", std::to_string(width));
    Values.AddValue("ImageHeight", std::to_string(height));
    Values.AddValue("BitDepth", std::to_string(bitDepth));
    Values.AddValue("ColorType", codeText(pngColorType(colorType), colorType));
    Values.AddValue("Compression",
                    codeText(compression == 0 ? "Deflate/Inflate" : "", compression));
    Values.AddValue("Filter", codeText(filter == 0 ? "Adaptive" : "", filter));
    Values.AddValue("Interlace", codeText(interlace == 0   ? "Noninterlaced"
                                          : interlace == 1 ? "Adam7 Interlace"
                                                           : "",
                                          interlace));
}

void TPngMeta::ReadTextChunk(TByteReader& stream, std::uint64_t dataStart, std::uint32_t length)
{
    // Too short for a keyword and its fields: the chunk is not looked into.
    if (stream.remaining() <= 26)
        return;
    const std::string keyword = stream.string(kAdobeXmpKeyword.size());
    // The XMP text follows the keyword's zero byte, the compression flag and method and the two
    // empty language fields: 22 bytes of the chunk are not packet. A chunk shorter than that
    // holds no packet and is passed over.
    if (keyword == kAdobeXmpKeyword && length >= 22) {
        SkipBytes(stream, 5);
        TByteReader packet = stream.sub(length - 22u);
        Children.GetOrAdd<TXmp>(kPriorityXmp).LoadFromStream(packet);
        SkipBytes(stream, 4);
    } else {
        seekClamped(stream, dataStart + std::uint64_t{length} + 4);
    }
}

void TPngMeta::ReadFrameControl(TByteReader& stream)
{
    SkipBytes(stream, 20);
    const std::uint16_t numerator = stream.u16be();
    std::uint16_t denominator = stream.u16be();
    SkipBytes(stream, 2);
    if (numerator != 0) {
        // APNG: a denominator of 0 means hundredths of a second.
        if (denominator == 0)
            denominator = 100;
        const auto delay = RoundToInt64(double(numerator) / double(denominator) * 1000.0);
        // Players show frames of 0 and 1 ms for a default time; they add no known duration.
        if (delay && *delay > 1)
            DurationMs += static_cast<std::uint32_t>(*delay);
    }
    SkipBytes(stream, 4);
}

// ---- TGifMeta ----

void TGifMeta::ReadFromStream(TByteReader& stream)
{
    if (stream.remaining() < 6)
        return;
    const std::string signature = stream.string(3);
    const std::string version = stream.string(3);
    if (signature != "GIF" || (version != "87a" && version != "89a"))
        return;
    Values.AddValue("GIFVersion", version);

    const std::uint16_t width = stream.u16le();
    const std::uint16_t height = stream.u16le();
    const std::uint8_t packed = stream.u8();
    SkipBytes(stream, 2);
    Values.AddValue("ImageWidth", std::to_string(width));
    Values.AddValue("ImageHeight", std::to_string(height));
    Values.AddValue("HasColorMap", (packed & 0x80) != 0 ? "1" : "0");
    if ((packed & 0x80) != 0)
        seekClamped(stream, stream.position() + colorTableBytes(packed));
    if (version == "87a")
        return;

    WalkBlocks(stream);
    Values.AddValue("FrameCount", std::to_string(GraphicControlCount));
    Values.AddValue("Duration", FormatFloatGeneral(DelayTotal / 100.0));
}

void TGifMeta::WalkBlocks(TByteReader& stream)
{
    // At a block boundary the next byte introduces a block; inside a block it is the size of the
    // next data sub-block, and a zero size ends the block.
    bool atBoundary = true;
    while (!stream.atEnd()) {
        const std::uint8_t b = stream.u8();
        if (b == 0) {
            atBoundary = true;
            continue;
        }
        if (!atBoundary) {
            seekClamped(stream, stream.position() + b);
            continue;
        }
        switch (b) {
        case 0x21: {
            const std::uint8_t label = stream.u8();
            if (label == 0xF9)
                ReadGraphicControl(stream);
            else if (label == 0xFF)
                ReadApplicationExtension(stream);
            atBoundary = false;
            break;
        }
        case 0x2C: {
            SkipBytes(stream, 8);
            const std::uint8_t packed = stream.u8();
            if ((packed & 0x80) != 0)
                seekClamped(stream, stream.position() + colorTableBytes(packed));
            SkipBytes(stream, 1);
            atBoundary = false;
            break;
        }
        case 0x3B:
            stream.seek(stream.size());
            break;
        default: {
            char text[40];
            std::snprintf(text, sizeof text, "Unknown BlockIdentifier: 0x%02X", b);
            throw TCorruptData(text);
        }
        }
    }
}

namespace {

void checkExtensionSize(std::uint8_t expected, std::uint8_t size)
{
    if (size != expected)
        throw TCorruptData("Error reading extension size. Expected " + std::to_string(expected) +
                           " but got " + std::to_string(size));
}

} // namespace

void TGifMeta::ReadGraphicControl(TByteReader& stream)
{
    checkExtensionSize(4, stream.u8());
    SkipBytes(stream, 1);
    const std::uint16_t delay = stream.u16le();
    SkipBytes(stream, 1);
    ++GraphicControlCount;
    DelayTotal += delay;
}

void TGifMeta::ReadApplicationExtension(TByteReader& stream)
{
    checkExtensionSize(11, stream.u8());
    if (stream.string(11) != "XMP DataXMP")
        return;
    // The packet is stored as plain bytes, not as sub-blocks: each "size" byte read is already
    // the packet's next byte. The packet ends at a zero byte (the last of the magic trailer).
    std::vector<std::uint8_t> packet;
    std::uint8_t size = stream.u8();
    while (size != 0) {
        stream.seek(stream.position() - 1);
        if (packet.size() + size > kMaxReadBytes)
            throw TCorruptData("GIF XMP packet too long");
        const std::vector<std::uint8_t> piece = stream.bytes(size);
        packet.insert(packet.end(), piece.begin(), piece.end());
        size = stream.u8();
    }
    stream.seek(stream.position() - 1);
    if (!packet.empty())
        loadFromBytes(Children.GetOrAdd<TXmp>(kPriorityXmp), std::move(packet));
}

// ---- TBmpMeta ----

void TBmpMeta::ReadFromStream(TByteReader& stream)
{
    if (!stream.startsWith("BM"))
        return;
    SkipBytes(stream, 2 + 12);
    const std::uint32_t headerSize = stream.u32le();
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The OS/2 headers keep 16-bit unsigned sizes; the Windows ones 32-bit signed, where a
    // negative height marks a picture stored top row first.
    if (headerSize == 12 || headerSize == 16 || headerSize == 64) {
        width = stream.u16le();
        height = stream.u16le();
    } else {
        width = stream.i32le();
        height = stream.i32le();
    }
    Values.AddValue("ImageWidth", std::to_string(width));
    Values.AddValue("ImageHeight", std::to_string(height));
}

// ---- TIcoMeta ----

void TIcoMeta::ReadFromStream(TByteReader& stream)
{
    const std::uint16_t reserved = stream.u16le();
    const std::uint16_t type = stream.u16le();
    if (reserved != 0 || (type != 1 && type != 2))
        return;
    const std::uint16_t count = stream.u16le();
    struct TEntry
    {
        int width = 0;
        int height = 0;
    };
    TEntry largest;
    TEntry smallest;
    bool haveSmallest = false;
    for (std::uint16_t i = 0; i < count; ++i) {
        // 0 stands for 256, which a byte cannot hold.
        TEntry entry;
        entry.width = stream.u8();
        entry.height = stream.u8();
        if (entry.width == 0)
            entry.width = 256;
        if (entry.height == 0)
            entry.height = 256;
        SkipBytes(stream, 14);
        if (entry.width > largest.width || entry.height > largest.height)
            largest = entry;
        if (!haveSmallest || entry.width < smallest.width || entry.height < smallest.height) {
            smallest = entry;
            haveSmallest = true;
        }
    }
    AddIntValue("ImageCount", count);
    AddIntValue("ImageWidth", largest.width);
    AddIntValue("ImageHeight", largest.height);
    AddIntValue("SmallestImageWidth", smallest.width);
    AddIntValue("SmallestImageHeight", smallest.height);
}

// ---- TSvgMeta ----

std::int32_t TSvgMeta::LengthToPixels(std::string_view value)
{
    if (value.ends_with("px")) {
        value.remove_suffix(2);
        std::int32_t pixels = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), pixels);
        return ec == std::errc() && end == value.data() + value.size() ? pixels : 0;
    }
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    // The number is written with the user's decimal separator; a "." is only a separator when
    // it is the user's.
    const char separator = FormatSettings().decimalSeparator;
    std::string number(value);
    if (separator != '.') {
        if (number.find('.') != std::string::npos)
            return 0;
        for (char& c : number)
            if (c == separator)
                c = '.';
    }
    if (!number.empty() && number.front() == '+')
        number.erase(0, 1);
    double parsed = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (ec != std::errc() || end != number.data() + number.size())
        return 0;
    const auto rounded = RoundToInt64(parsed);
    return rounded && std::in_range<std::int32_t>(*rounded) ? static_cast<std::int32_t>(*rounded)
                                                            : 0;
}

void TSvgMeta::ReadFromStream(TByteReader& stream)
{
    const std::string text = stream.string(stream.remaining());
    pugi::xml_document doc;
    LoadXmlDocument(doc, text, "SVG");
    for (const pugi::xml_node& node : doc.children())
        if (std::string_view(node.name()) == "svg")
            ReadSvgElement(node);
}

void TSvgMeta::ReadSvgElement(const pugi::xml_node& svg)
{
    if (const pugi::xml_attribute width = svg.attribute("width"))
        AddIntValue("ImageWidth", LengthToPixels(width.value()));
    if (const pugi::xml_attribute height = svg.attribute("height"))
        AddIntValue("ImageHeight", LengthToPixels(height.value()));
    for (const pugi::xml_node& child : svg.children()) {
        const std::string name = NormalizeKey(child.name());
        if (name == "Title" || name == "Desc") {
            AddValue(name, XmlTextContent(child));
        } else if (name == "Metadata") {
            for (const pugi::xml_node& inner : child.children())
                if (NormalizeKey(inner.name()) == "RDF")
                    Children.GetOrAdd<TXmp>(kPriorityXmp).ReadRdf(inner);
        }
    }
}

} // namespace nmw
