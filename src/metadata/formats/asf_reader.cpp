/*
 * Reads three kinds of video container or stream headers into metadata values. The ASF part checks
 * the leading GUID, then walks the objects inside the header object and passes the body of each
 * one it knows to a handler, skipping the others by their size. The MPEG and IVF parts read fixed
 * fields from the start of the file and stop at once when the signature does not match. Handlers
 * depend on reading or skipping fields strictly in file order, since nothing seeks back.
 */
#include "metadata/formats/asf_reader.h"

#include <array>

#include "app/trim.h"
#include "metadata/formats/media_values.h"
#include "metadata/number_text.h"
#include "metadata/stream_strings.h"

namespace nmw {

namespace {

using TGuid = std::array<std::uint8_t, 16>;

// In their byte layout: the first three groups little-endian.
constexpr TGuid kHeader{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                        0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr TGuid kFileProperties{0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr TGuid kExtendedContent{0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr TGuid kStreamProperties{0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr TGuid kAudioMedia{0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                            0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr TGuid kVideoMedia{0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                            0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

// The bytes stay in file order, so a plain array comparison with the constants above is enough.
TGuid readGuid(TByteReader& stream)
{
    TGuid guid{};
    stream.read(guid);
    return guid;
}

// The file's own 64-bit count of 100-ns units as whole seconds; nothing for an absurd count.
std::optional<std::int64_t> hundredNanosToSeconds(std::uint64_t units)
{
    return RoundToInt64(static_cast<double>(units) / 10000000.0);
}

} // namespace

void TAsfMeta::ReadFromStream(TByteReader& stream)
{
    if (stream.remaining() < 16 || readGuid(stream) != kHeader)
        return;
    const std::uint64_t size = stream.u64le();
    stream.skip(6);
    // A header smaller than its own fields holds no objects; one larger than the file is read as
    // far as the file goes.
    if (size < 30)
        return;
    // The size counts the whole header object, including the 30 bytes already consumed: GUID 16,
    // size 8, and the 6 just skipped.
    TByteReader header = SubClamped(stream, size - 30);
    while (!header.atEnd()) {
        const TGuid guid = readGuid(header);
        const std::uint64_t objectSize = header.u64le();
        // An object's size includes its own 24 bytes of GUID and size. A smaller one would wrap
        // the unsigned subtraction below to a huge length, and the place of the next object would
        // be unknown, so the walk ends.
        if (objectSize < 24)
            break;
        TByteReader body = SubClamped(header, objectSize - 24);
        if (guid == kFileProperties)
            ReadFileProperties(body);
        else if (guid == kExtendedContent)
            ReadExtendedContent(body);
        else if (guid == kStreamProperties)
            ReadStreamProperties(body);
    }
}

void TAsfMeta::ReadFileProperties(TByteReader& body)
{
    // File id (16 bytes) and file size (8).
    body.skip(24);
    const std::uint64_t creation = body.u64le();
    // The data packet count.
    body.skip(8);
    std::uint64_t playDuration = body.u64le();
    body.skip(8); // send duration
    // The play duration counts the preroll (milliseconds of buffering) too; without it a
    // two-second clip would last five.
    const std::uint64_t preroll = checkedMul(body.u64le(), 10000);
    // Both are unsigned, so a preroll as long as the play duration or longer is left in rather
    // than wrapping. With a play duration of 50000000 units and a preroll of 3000 ms (30000000
    // units), 20000000 units remain, which is 2 seconds.
    if (preroll < playDuration)
        playDuration -= preroll;
    if (const auto seconds = hundredNanosToSeconds(playDuration))
        AddValue("Duration", std::to_string(*seconds));
    // Writers that do not know the time leave 0 there, or the 1970 epoch itself: neither is a
    // date.
    constexpr std::uint64_t kEpoch1970 = 116444736000000000ull; // 100-ns units since 1601
    // The count starts in 1601, so the seconds between 1601 and 1970 come off to give Unix time.
    if (const auto seconds = hundredNanosToSeconds(creation);
        seconds && creation != 0 && creation != kEpoch1970)
        AddValue("CreationDate",
                 EpochSecondsText(static_cast<double>(*seconds) - kSeconds1601To1970));
}

void TAsfMeta::ReadExtendedContent(TByteReader& body)
{
    const std::uint16_t count = body.u16le();
    for (std::uint16_t i = 0; i < count; ++i) {
        // Lengths here are in bytes, not in UTF-16 characters.
        const std::uint16_t nameLength = body.u16le();
        std::string name(trimSpacesAndControls(ReadUtf16LEString(body, nameLength)));
        const std::uint16_t type = body.u16le();
        const std::uint16_t valueLength = body.u16le();
        // Taking the value as its own reader moves body past all of it, so the next descriptor is
        // found even when the type is not decoded or the value is longer than the number read from
        // it.
        TByteReader value = SubClamped(body, valueLength);
        std::string text;
        switch (type) {
        case 0:
            text = trimSpacesAndControls(ReadUtf16LEString(value, value.size()));
            break;
        case 2:
        case 3:
            // A value too short for its type leaves the text empty instead of giving a number made
            // from missing bytes.
            if (value.size() >= 4)
                text = std::to_string(value.u32le());
            break;
        case 4:
            if (value.size() >= 8)
                text = std::to_string(value.u64le());
            break;
        case 5:
            if (value.size() >= 2)
                text = std::to_string(value.u16le());
            break;
        default:
            break; // byte arrays are no text
        }
        // "WM/AlbumTitle" becomes "AlbumTitle"; names without the prefix stay as they are.
        if (name.starts_with("WM/"))
            name.erase(0, 3);
        AddValue(name, text);
    }
}

void TAsfMeta::ReadStreamProperties(TByteReader& body)
{
    const TGuid type = readGuid(body);
    // The error correction type (a 16-byte GUID) and the time offset (8).
    body.skip(16 + 8);
    const std::uint32_t typeSpecificLength = body.u32le();
    // The length of the error correction data (4), then flags and a reserved field (6). The
    // type-specific data starts right after.
    body.skip(4 + 6);
    if (type == kAudioMedia) {
        AddValue("HasAudio", "1");
    } else if (type == kVideoMedia) {
        AddValue("HasVideo", "1");
        // Video data begins with the picture width and height, 4 bytes each.
        TByteReader data = SubClamped(body, typeSpecificLength);
        AddUnsignedValue(*this, "ImageWidth", data.u32le());
        AddUnsignedValue(*this, "ImageHeight", data.u32le());
    }
}

// The sequence header start code must be the first four bytes; a stream that begins with anything
// else yields no values.
void TMpegMeta::ReadFromStream(TByteReader& stream)
{
    if (stream.remaining() < 4 || stream.u32be() != 0x000001B3)
        return;
    // Width and height share 24 bits, 12 each: 0x160120 splits into 0x160 = 352 and 0x120 = 288.
    const std::uint32_t size = stream.u24be();
    AddIntValue("ImageWidth", static_cast<std::int32_t>(size >> 12));
    AddIntValue("ImageHeight", static_cast<std::int32_t>(size & 0xFFF));
    static constexpr std::array<std::string_view, 9> kRates{"",   "23.976", "24",    "25", "29.97",
                                                            "30", "50",     "59.94", "60"};
    // The low four bits are the rate code, an index into the table, so 3 means "25"; the high four
    // hold the aspect ratio. Codes 9 to 15 have no entry and add nothing.
    const unsigned code = stream.u8() & 0x0F;
    if (code < kRates.size())
        AddValue("FrameRate", kRates[code]);
}

void TIvfMeta::ReadFromStream(TByteReader& stream)
{
    if (stream.remaining() < 8 || !stream.startsWith("DKIF"))
        return;
    // Signature (4) and version (2); the header's own length comes next and must cover the fields
    // read below.
    stream.skip(6);
    if (stream.u16le() < 32)
        return;
    stream.skip(4); // codec
    AddIntValue("ImageWidth", stream.u16le());
    AddIntValue("ImageHeight", stream.u16le());
    const std::uint32_t rate = stream.u32le();
    const std::uint32_t scale = stream.u32le();
    // The rate is a fraction, so 30000 over 1001 gives about 29.97. The cast keeps the division
    // from truncating, and a zero scale gives no rate.
    if (scale != 0)
        AddRoundedValue(*this, "FrameRate", static_cast<double>(rate) / scale);
}

} // namespace nmw
