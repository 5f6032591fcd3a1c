/*
 * Reads RIFF chunks one after another and turns the known ones into values or hands them to child
 * readers. ReadFromStream accepts the header, then calls ReadChunk until too little is left for
 * another chunk. ReadChunk cuts out the body, picks a method by chunk id and leaves the stream at
 * the next chunk, while ReadList calls it again for nested chunks. Some chunks depend on earlier
 * ones: "strf" is read by the stream type "strh" left, and "data" gives a duration only after "fmt
 * " and, for formats other than PCM, "fact".
 */
#include "metadata/formats/riff_reader.h"

#include <array>
#include <unordered_map>

#include "app/trim.h"
#include "metadata/exif_reader.h"
#include "metadata/formats/media_values.h"
#include "metadata/number_text.h"
#include "metadata/stream_strings.h"
#include "metadata/xmp_reader.h"

namespace nmw {

namespace {

// Ids are matched by case and in full. An empty result tells ReadChunk that the chunk is not a
// text and has to be matched against the structural ids.
std::string_view infoKey(std::string_view id)
{
    static const std::unordered_map<std::string_view, std::string_view> table{
        {"IGNR", "Genre"},       {"IART", "Artist"},      {"ICOP", "Copyright"},
        {"etim", "TimeCreated"}, {"ICRD", "DateCreated"}, {"INAM", "Title"},
        {"IPRD", "Product"},     {"ISBJ", "Subject"},     {"ecor", "Make"},
        {"ISFT", "Software"},    {"ISRC", "Source"},      {"TITL", "Title"},
        {"emdl", "Model"}};
    const auto it = table.find(id);
    return it == table.end() ? std::string_view() : it->second;
}

} // namespace

std::string_view TRiffMeta::AudioFormatName(std::uint16_t tag)
{
    switch (tag) {
    case 1:
        return "PCM";
    case 3:
        return "IEEE float";
    case 6:
        return "ALAW";
    case 7:
        return "MULAW";
    case 0x50:
    case 0x55:
        return "MP3";
    case 0x160:
    case 0x2000:
    case 0x3326:
    case 0x706D:
        return "AC-3";
    case 0x161:
    case 0x162:
    case 0x163:
        return "WMA";
    case 0x2001:
        return "DTS";
    case 0xFFFE:
        return "Extensible";
    default:
        return {};
    }
}

void TRiffMeta::ReadFromStream(TByteReader& stream)
{
    depth_ = 0;
    if (!ReadRiffHeader(stream))
        return;
    // To the end of the file, not to the end the RIFF header gives.
    while (stream.remaining() >= 8)
        ReadChunk(stream);
}

// The twelve bytes are "RIFF", a size that is passed over, and the form type. Trimming lets the
// padded form "AVI " compare equal to "AVI".
bool TRiffMeta::ReadRiffHeader(TByteReader& stream)
{
    if (!stream.startsWith("RIFF") || stream.remaining() < 12)
        return false;
    stream.skip(8);
    const std::string form = std::string(trimSpaces(ReadRawString(stream, 4)));
    return form == "AVI" || form == "WAVE" || form == "WEBP";
}

void TRiffMeta::ReadChunk(TByteReader& stream)
{
    const std::string id = ReadRawString(stream, 4);
    const std::uint32_t size = stream.u32le();
    // A chunk running past the end of its parent is cut there, which ends the parent's walk.
    TByteReader body = SubClamped(stream, size);
    // The kind of the enclosing list is not checked, so these text ids count at the top level as
    // well as inside a LIST.
    if (const std::string_view key = infoKey(id); !key.empty()) {
        AddValue(key, trimSpacesAndControls(ReadLegacyString(body, body.size())));
    } else if (id == "LIST") {
        ReadList(body);
    } else if (id == "avih") {
        ReadAviHeader(body);
    } else if (id == "strh") {
        ReadStreamHeader(body);
    } else if (id == "strf") {
        ReadStreamFormat(body);
    } else if (id == "fmt ") {
        ReadWaveFormat(body);
    } else if (id == "fact") {
        if (body.size() >= 4)
            SampleLength = body.u32le();
    } else if (id == "_PMX" || id == "XMP " || id == "XMP_" || id == "aXML" || id == "iXML") {
        Children.GetOrAdd<TXmp>(kPriorityXmp).LoadFromStream(body.rest());
    } else if (id == "EXIF") {
        // The WebP container wants the bare TIFF data; some writers copy JPEG's "Exif\0\0" in
        // front of it.
        SkipExifIdentifier(body);
        Children.GetOrAdd<TExif>(kPriorityExif).LoadFromStream(body.rest());
    } else if (id == "VP8X") {
        ReadVp8x(body);
    } else if (id == "VP8 ") {
        ReadVp8(body);
    } else if (id == "VP8L") {
        ReadVp8l(body);
    } else if (id == "data") {
        ReadDataChunk(size);
    } else if (id == "bext") {
        ReadBext(body);
    }
    // Chunks start at even offsets, and the padding byte is not part of the size: a chunk of size
    // 5 takes 6 bytes after its header. Without this step each chunk after an odd one would be
    // read one byte too early.
    if (size % 2 != 0)
        SkipBytes(stream, 1);
}

// The first four bytes name the list type, so a body of four bytes or fewer holds no chunks. The
// guard counts the nesting in depth_, because ReadChunk comes back here for a list in a list.
void TRiffMeta::ReadList(TByteReader& body)
{
    TNestingGuard guard(depth_, kMaxNestingDepth);
    if (body.size() <= 4)
        return;
    // AVI media data is never read.
    if (ReadRawString(body, 4) == "movi")
        return;
    while (!body.atEnd())
        ReadChunk(body);
}

void TRiffMeta::ReadAviHeader(TByteReader& body)
{
    if (body.size() < 40)
        return;
    // Width and height stand at offsets 32 and 36, hence the 40 bytes asked for above.
    body.skip(32);
    AddUnsignedValue(*this, "ImageWidth", body.u32le());
    AddUnsignedValue(*this, "ImageHeight", body.u32le());
}

void TRiffMeta::ReadStreamHeader(TByteReader& body)
{
    if (body.size() <= 3)
        return;
    // Kept for streams of every type, since the "strf" chunk that follows does not say itself
    // whether it describes audio or video.
    StreamType = ReadRawString(body, 4);
    if (StreamType != "vids" || body.size() < 56)
        return;
    const std::string handler = ReadRawString(body, 4);
    body.skip(12);
    const std::uint32_t scale = body.u32le();
    const std::uint32_t rate = body.u32le();
    body.skip(4);
    const std::uint32_t length = body.u32le();
    AddValue("Codec", handler);
    if (scale == 0)
        return;
    // The rate is a fraction: 30000 over 1001 is 29.97 and is stored as 30. A result that rounds
    // to 0 leaves both values out, which also keeps the division below from dividing by zero. The
    // codec is already stored by then.
    const auto fps = RoundToInt64(static_cast<double>(rate) / scale);
    if (!fps || *fps <= 0)
        return;
    AddUnsignedValue(*this, "FrameRate", static_cast<std::uint64_t>(*fps));
    AddRoundedValue(*this, "Duration", static_cast<double>(length) / static_cast<double>(*fps));
}

void TRiffMeta::ReadStreamFormat(TByteReader& body)
{
    if (StreamType != "auds" || body.size() < 12)
        return;
    FormatTag = body.u16le();
    AddValue("AudioFormat", AudioFormatName(FormatTag));
    AddIntValue("AudioChannels", body.u16le());
    AddUnsignedValue(*this, "AudioSampleRate", body.u32le());
}

void TRiffMeta::ReadWaveFormat(TByteReader& body)
{
    if (body.size() < 16)
        return;
    // The fields kept here are what ReadDataChunk works from when the "data" chunk comes.
    HasFormat = true;
    FormatTag = body.u16le();
    const std::uint16_t channels = body.u16le();
    SampleRate = body.u32le();
    body.skip(4);
    BlockAlign = body.u16le();
    const std::uint16_t bits = body.u16le();
    AddValue("AudioFormat", AudioFormatName(FormatTag));
    AddIntValue("AudioChannels", channels);
    AddUnsignedValue(*this, "AudioSampleRate", SampleRate);
    AddIntValue("BitsPerSample", bits);
}

void TRiffMeta::ReadDataChunk(std::uint32_t size)
{
    // The declared size: a file still being written, or cut short, keeps its full duration.
    if (!HasFormat || SampleRate == 0)
        return;
    // PCM has a fixed number of bytes per sample frame, so the size gives the length: 176400 bytes
    // at 4 bytes a frame are 44100 frames, or 1 second at 44100 Hz. Other formats need the sample
    // count from "fact".
    if (FormatTag == 1) {
        if (BlockAlign != 0)
            AddRoundedValue(*this, "Duration", static_cast<double>(size / BlockAlign) / SampleRate);
    } else if (SampleLength != 0) {
        AddRoundedValue(*this, "Duration", static_cast<double>(SampleLength) / SampleRate);
    }
}

void TRiffMeta::ReadBext(TByteReader& body)
{
    if (body.size() <= 601)
        return;
    AddValue("Description", ReadRawString(body, 256));
    AddValue("Originator", ReadRawString(body, 32));
    AddValue("OriginatorReference", ReadRawString(body, 32));
    AddValue("OriginationDate", ReadRawString(body, 10));
    AddValue("OriginationTime", ReadRawString(body, 8));
}

void TRiffMeta::ReadVp8x(TByteReader& body)
{
    if (body.size() < 10)
        return;
    body.skip(4);
    // The container stores each side less one, in 24 bits: 1919 means 1920 pixels.
    AddUnsignedValue(*this, "ImageWidth", body.u24le() + 1ull);
    AddUnsignedValue(*this, "ImageHeight", body.u24le() + 1ull);
}

void TRiffMeta::ReadVp8(TByteReader& body)
{
    if (body.size() < 10)
        return;
    body.skip(3);
    // The start code follows the three-byte frame tag in key frames only, and only those carry a
    // size.
    if (ReadRawString(body, 3) != "\x9D\x01\x2A")
        return;
    // The upper two bits are a scaling hint and not part of the size: 0x4280 gives 0x0280, or 640.
    AddIntValue("ImageWidth", body.u16le() & 0x3FFF);
    AddIntValue("ImageHeight", body.u16le() & 0x3FFF);
}

void TRiffMeta::ReadVp8l(TByteReader& body)
{
    if (body.size() < 5 || body.u8() != 0x2F)
        return;
    // Two 14-bit fields, each less one, with the width lowest: 7848575 is 479 * 16384 + 639, which
    // gives 640 by 480.
    const std::uint32_t bits = body.u32le();
    AddIntValue("ImageWidth", static_cast<std::int32_t>((bits & 0x3FFF) + 1));
    AddIntValue("ImageHeight", static_cast<std::int32_t>(((bits >> 14) & 0x3FFF) + 1));
}

} // namespace nmw
