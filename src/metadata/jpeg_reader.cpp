#include "metadata/jpeg_reader.h"

#include <optional>
#include <string_view>

#include "metadata/exif_reader.h"
#include "metadata/iptc_reader.h"
#include "metadata/stream_strings.h"
#include "metadata/xmp_reader.h"

namespace nmw {

namespace {

// The APP1 identifiers of the main XMP packet and of extended XMP in a JPEG.
constexpr std::string_view kXmpIdentifier = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kXmpExtendedIdentifier = "http://ns.adobe.com/xmp/extension/";

std::string_view encodingProcess(std::uint8_t marker)
{
    switch (marker) {
    case 0xC0:
        return "Baseline DCT, Huffman coding";
    case 0xC1:
        return "Extended sequential DCT, Huffman coding";
    case 0xC2:
        return "Progressive DCT, Huffman coding";
    case 0xC3:
        return "Lossless, Huffman coding";
    case 0xC5:
        return "Sequential DCT, differential Huffman coding";
    case 0xC6:
        return "Progressive DCT, differential Huffman coding";
    case 0xC7:
        return "Lossless, Differential Huffman coding";
    case 0xC9:
        return "Extended sequential DCT, arithmetic coding";
    case 0xCA:
        return "Progressive DCT, arithmetic coding";
    case 0xCB:
        return "Lossless, arithmetic coding";
    case 0xCD:
        return "Sequential DCT, differential arithmetic coding";
    case 0xCE:
        return "Progressive DCT, differential arithmetic coding";
    case 0xCF:
        return "Lossless, differential arithmetic coding";
    default:
        return {};
    }
}

} // namespace

std::optional<std::string> ReadIdentifier(TByteReader& payload)
{
    std::string identifier;
    while (!payload.atEnd()) {
        const std::uint8_t c = payload.u8();
        if (c == 0)
            return identifier;
        identifier += static_cast<char>(c);
    }
    return std::nullopt;
}

// ---- TJpegMeta ----

TJpegMarkerKind TJpegMeta::ClassifyMarker(std::uint8_t first, std::uint8_t second)
{
    if (first != 0xFF)
        throw TCorruptData("Invalid marker");
    if (second >= 0xC0 && second <= 0xCF)
        return TJpegMarkerKind::sof;
    if (second >= 0xD0 && second <= 0xD7)
        return TJpegMarkerKind::rst;
    if (second >= 0xE0 && second <= 0xEF)
        return TJpegMarkerKind::app;
    switch (second) {
    case 0xD8:
        return TJpegMarkerKind::soi;
    case 0xD9:
        return TJpegMarkerKind::eoi;
    case 0xDA:
        return TJpegMarkerKind::sos;
    case 0xDB:
        return TJpegMarkerKind::dqt;
    case 0xDD:
        return TJpegMarkerKind::dri;
    case 0xFE:
        return TJpegMarkerKind::com;
    default:
        return TJpegMarkerKind::other;
    }
}

void TJpegMeta::ReadFromStream(TByteReader& stream)
{
    if (!stream.startsWith("\xFF\xD8"))
        return;
    stream.skip(2);
    ReadMarkers(stream);
    if (Children.empty())
        ReadTrailer(stream);
}

void TJpegMeta::ReadMarkers(TByteReader& stream)
{
    using enum TJpegMarkerKind;
    std::uint8_t marker = 0;
    const auto next = [&] {
        std::uint8_t first = stream.u8();
        marker = stream.u8();
        // Bytes where a marker belongs: some cameras leave padding or a few stray bytes after a
        // segment whose length is a little short. The walk resumes at the next marker, so the
        // frame header after them is still read.
        for (std::uint64_t skipped = 0; first != 0xFF || marker == 0x00; ++skipped) {
            if (skipped >= kMaxJpegGapBytes)
                throw TCorruptData("Invalid marker");
            first = marker;
            marker = stream.u8();
        }
        // Any marker may be preceded by 0xFF fill bytes (ITU T.81, B.1.1.2), and the standalone
        // markers RSTn and TEM carry no length: both are passed over.
        while (first == 0xFF) {
            if (marker == 0xFF) {
                marker = stream.u8();
            } else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                first = stream.u8();
                marker = stream.u8();
            } else {
                break;
            }
        }
        return ClassifyMarker(first, marker);
    };
    for (TJpegMarkerKind kind = next();
         kind == sof || kind == dqt || kind == dri || kind == app || kind == com; kind = next()) {
        const std::uint16_t length = stream.u16be();
        // The length counts its own two bytes; less is a damaged segment.
        if (length < 2)
            throw TCorruptData("JPEG segment length below 2");
        if (kind == app) {
            TByteReader payload = stream.sub(length - 2u);
            // A damaged payload (a Photoshop resource cut short, an "Exif" identifier with
            // nothing after it) ends that segment only; the frame header comes later.
            try {
                ReadApplicationSegment(payload);
            } catch (const TCorruptData&) {
            }
        } else if (kind == sof && length >= 8 && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC) {
            // 0xC4 (DHT), 0xC8 (JPG) and 0xCC (DAC) share the range but are no frame headers.
            TByteReader body = stream.sub(length - 2u);
            ReadSof(body, marker);
        } else {
            stream.skip(length - 2u);
        }
    }
    if (auto* extended = Children.FindByClass<TXmpExtended>())
        extended->Reassemble();
}

void TJpegMeta::ReadApplicationSegment(TByteReader& payload)
{
    // A payload without a zero byte carries no identifier of ours ("Q 70" of some encoders);
    // it is passed over like any other unknown segment, and the frame header after it is read.
    const std::optional<std::string> found = ReadIdentifier(payload);
    if (!found)
        return;
    const std::string& identifier = *found;
    if (identifier == "JFIF") {
        Children.GetOrAdd<TJFIF>(kPriorityJfif).LoadFromStream(payload);
    } else if (identifier == kXmpIdentifier) {
        Children.GetOrAdd<TXmp>(kPriorityXmp).LoadFromStream(payload);
    } else if (identifier == kXmpExtendedIdentifier) {
        Children.GetOrAdd<TXmpExtended>(kPriorityXmpExtended).LoadFromStream(payload);
    } else if (identifier == "Exif") {
        payload.u8(); // the signature's second zero byte
        TExif& exif = Children.GetOrAdd<TExif>(kPriorityExif);
        exif.LoadFromStream(payload);
        // The child records positions in the whole source, which for this reader are file
        // positions already.
        if (exif.ThumbnailOffset != 0 && exif.ThumbnailLength != 0) {
            ThumbnailOffset = exif.ThumbnailOffset;
            ThumbnailLength = exif.ThumbnailLength;
        }
    } else if (identifier == "Photoshop 3.0") {
        ReadPhotoshopResources(payload);
    } else if (identifier == "_JPSJPS_") {
        Children.GetOrAdd<TJPS>(kPriorityJps).LoadFromStream(payload);
    }
}

void TJpegMeta::ReadPhotoshopResources(TByteReader& payload)
{
    // Photoshop image resources: "8BIM", a 16-bit id, a Pascal name padded to an even size, a
    // 32-bit data size, the data padded to an even size (Adobe Photoshop File Formats, "Image
    // Resource Blocks"). Photoshop writes other resources (print flags, the IPTC digest) before the
    // IPTC-NAA one (0x0404), so each resource is looked at, not only the first.
    constexpr std::uint16_t kIptcResource = 0x0404;
    if (!payload.startsWith("8BIM")) {
        Children.GetOrAdd<TIptc>(kPriorityIptc).LoadFromStream(payload);
        return;
    }
    while (payload.remaining() >= 12 && payload.startsWith("8BIM")) {
        payload.skip(4);
        const std::uint16_t id = payload.u16be();
        const std::uint8_t nameLength = payload.u8();
        payload.skip(nameLength + ((nameLength + 1u) & 1u));
        const std::uint32_t size = payload.u32be();
        // A size that runs past the segment ends this walk only; the segments after it (the
        // frame header among them) are still read.
        if (size > payload.remaining())
            break;
        TByteReader data = payload.sub(size);
        if (id == kIptcResource)
            Children.GetOrAdd<TIptc>(kPriorityIptc).LoadFromStream(data);
        if ((size & 1u) != 0 && !payload.atEnd())
            payload.skip(1);
    }
}

void TJpegMeta::ReadSof(TByteReader& stream, std::uint8_t marker)
{
    const std::uint8_t precision = stream.u8();
    const std::uint16_t height = stream.u16be();
    const std::uint16_t width = stream.u16be();
    const std::uint8_t components = stream.u8();
    // Stored as they are, zeros included.
    Values.AddValue("ImageWidth", std::to_string(width));
    Values.AddValue("ImageHeight", std::to_string(height));
    Values.AddValue("EncodingProcess", encodingProcess(marker));
    Values.AddValue("BitsPerSample", std::to_string(precision));
    Values.AddValue("ColorComponents", std::to_string(components));
}

void TJpegMeta::ReadTrailer(const TByteReader& stream)
{
    // The last 12 bytes: "AXS!", the block's start (big-endian) and 4 bytes not read; the block
    // runs from start + 12 up to the trailer and begins with "IPTC" and 8 bytes skipped.
    constexpr std::uint64_t kTrailerSize = 12;
    if (stream.size() < kTrailerSize)
        return;
    const std::uint64_t end = stream.size() - kTrailerSize;
    TByteReader trailer = stream.window(end, kTrailerSize);
    if (!trailer.startsWith("AXS!"))
        return;
    trailer.skip(4);
    const std::uint64_t start = std::uint64_t{trailer.u32be()} + kTrailerSize;
    if (start > end)
        return;
    TByteReader block = stream.window(start, end - start);
    if (!block.startsWith("IPTC"))
        return;
    block.skip(4);
    SkipBytes(block, 8);
    Children.GetOrAdd<TIptc>(kPriorityIptc).LoadFromStream(block);
}

// ---- TJFIF ----

void TJFIF::ReadFromStream(TByteReader& stream)
{
    const std::uint8_t major = stream.u8();
    const std::uint8_t minor = stream.u8();
    const std::uint8_t units = stream.u8();
    const std::uint16_t xDensity = stream.u16be();
    const std::uint16_t yDensity = stream.u16be();
    const std::uint8_t thumbWidth = stream.u8();
    const std::uint8_t thumbHeight = stream.u8();
    if (major > 0)
        AddValue("JFIFVersion",
                 std::to_string(major) + "." + (minor < 10 ? "0" : "") + std::to_string(minor));
    // JFIF's unit codes, which differ from EXIF's.
    switch (units) {
    case 0:
        AddValue("ResolutionUnit", "None");
        break;
    case 1:
        AddValue("ResolutionUnit", "inches");
        break;
    case 2:
        AddValue("ResolutionUnit", "cm");
        break;
    default:
        break;
    }
    AddIntValue("XResolution", xDensity);
    AddIntValue("YResolution", yDensity);
    AddIntValue("ThumbnailWidth", thumbWidth);
    AddIntValue("ThumbnailHeight", thumbHeight);
}

// ---- TJPS ----

void TJPS::ReadFromStream(TByteReader& stream)
{
    // The identifier's terminating zero was the high byte of the descriptor length; its low
    // byte and the next one are read as a little-endian length.
    const std::uint16_t length = stream.u16le();
    const std::uint8_t flags = stream.u8();
    const std::uint8_t layout = stream.u8();
    const std::uint8_t mediaType = stream.u8();
    stream.u8();
    std::string_view type;
    std::string_view layoutText;
    if (mediaType == 0) {
        type = "Mono";
        switch (layout) {
        case 0:
            layoutText = "Both Eyes";
            break;
        case 1:
            layoutText = "Left Eye";
            break;
        case 2:
            layoutText = "Right Eye";
            break;
        default:
            break;
        }
    } else if (mediaType == 1) {
        type = "Stereo";
        switch (layout) {
        case 1:
            layoutText = "Interleaved";
            break;
        case 2:
            layoutText = "Side By Side";
            break;
        case 3:
            layoutText = "Over Under";
            break;
        case 4:
            layoutText = "Anaglyph";
            break;
        default:
            break;
        }
    }
    AddValue("JPSType", type);
    AddValue("JPSLayout", layoutText);
    AddValue("JPSHeightFlag", (flags & 1) ? "Half height" : "Full height");
    AddValue("JPSWidthFlag", (flags & 2) ? "Half width" : "Full width");
    if (length > 4)
        SkipBytes(stream, length - 4);
    const std::uint8_t commentLength = stream.u8();
    if (commentLength > 0)
        AddValue("JPSComment", ReadLegacyString(stream, commentLength));
}

} // namespace nmw
