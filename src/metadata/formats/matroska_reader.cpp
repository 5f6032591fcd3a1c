/*
 * Collects metadata by walking EBML elements from front to back: each starts with an id and a
 * size, and the id decides what happens to the body. Container elements are only stepped into,
 * while a value element is cut out as a reader of its own, decoded by its type and stored under a
 * text key. Segment information and simple tags get their own loops, because their results combine
 * several children. The walk ends at the first cluster or at the end of the data, so tags placed
 * behind the media data are not read.
 */
#include "metadata/formats/matroska_reader.h"

#include <bit>

#include "app/platform/unicode_case.h"
#include "metadata/formats/media_values.h"
#include "metadata/number_text.h"
#include "metadata/stream_strings.h"

namespace nmw {

namespace {

// Reads a variable-length integer; keepMarker keeps the length-marker bit in the value.
std::uint64_t readVint(TByteReader& stream, bool keepMarker)
{
    const std::uint8_t first = stream.u8();
    if (first == 0)
        throw TCorruptData("EBML variable-length integer too long");
    // The count of leading zero bits gives the number of further bytes: 0x1A is 00011010, so three
    // more follow and the id is 0x1A45DFA3. Since zero was refused above, length stays within 1 to
    // 8 and the value fits 64 bits.
    const int length = std::countl_zero(first) + 1;
    // The mask clears the marker bit and the zeros before it: for the size bytes 40 02, length is
    // 2, the mask is 0x3F and the result is 2.
    std::uint64_t value = keepMarker ? first : (first & (0xFFu >> length));
    for (int i = 1; i < length; ++i)
        value = (value << 8) | stream.u8();
    return value;
}

// Wider than 8 bytes only by damage: the last 8 bytes count.
std::uint64_t readUnsigned(TByteReader& element)
{
    // Takes the size of the whole body, so the element must not have been partly read before. An
    // empty element gives 0.
    return ReadUnsignedBE(element, element.size());
}

double readFloat(TByteReader& element)
{
    if (element.size() == 4)
        return element.f32(TByteOrder::bigEndian);
    if (element.size() == 8)
        return element.f64(TByteOrder::bigEndian);
    // Any other width, an empty element included, throws. Nothing in this file catches it, so one
    // bad float ends the whole walk.
    throw TCorruptData("Invalid ElementSize: " + std::to_string(element.size()));
}

std::string readString(TByteReader& element)
{
    return ReadUtf8String(element, element.size());
}

} // namespace

std::uint64_t TMatroskaMeta::ReadElementId(TByteReader& stream)
{
    return readVint(stream, true);
}

std::uint64_t TMatroskaMeta::ReadElementSize(TByteReader& stream)
{
    return readVint(stream, false);
}

// A number without a name is kept as decimal text, so 17 (0x11) gives "Subtitle" but 5 gives "5".
std::string TMatroskaMeta::TrackTypeName(std::uint64_t number)
{
    switch (number) {
    case 1:
        return "Video";
    case 2:
        return "Audio";
    case 3:
        return "Complex";
    case 0x10:
        return "Logo";
    case 0x11:
        return "Subtitle";
    case 0x12:
        return "Buttons";
    case 0x20:
        return "Control";
    case 0x21:
        return "Metadata";
    default:
        return std::to_string(number);
    }
}

// Zero is a real unit here, so an empty element, which reads as 0, gives "Pixels".
std::string TMatroskaMeta::DisplayUnitName(std::uint64_t number)
{
    switch (number) {
    case 0:
        return "Pixels";
    case 1:
        return "Centimeters";
    case 2:
        return "Inches";
    case 3:
        return "Display aspect ratio";
    case 4:
        return "Unknown";
    default:
        return std::to_string(number);
    }
}

std::string TMatroskaMeta::NormalizeTagName(std::string_view name)
{
    std::string key = asciiLower(name);
    // Only a leading ASCII letter is raised; a name that starts with a digit or a byte of a
    // multi-byte character stays as asciiLower left it.
    if (!key.empty() && key[0] >= 'a' && key[0] <= 'z')
        key[0] = static_cast<char>(key[0] - 32);
    return key;
}

void TMatroskaMeta::ReadFromStream(TByteReader& stream)
{
    while (!stream.atEnd()) {
        const std::uint64_t id = ReadElementId(stream);
        const std::uint64_t size = ReadElementSize(stream);
        // This choice must come before SubClamped, which moves the stream past the body. For a
        // container, continue leaves the stream on its first child. Its size is read but not used,
        // so a container whose size is unknown or wrong is still walked. The price is that the
        // loop does not know which track or tag a value belongs to.
        switch (id) {
        case 0x1A45DFA3: // EBML header
        case 0x18538067: // Segment
        case 0x1654AE6B: // Tracks
        case 0xAE:       // TrackEntry
        case 0xE0:       // Video
        case 0xE1:       // Audio
        case 0x1254C367: // Tags
        case 0x7373:     // Tag
            continue;    // the children follow in the same walk
        case 0x1F43B675: // Cluster: media data from here on
            stream.seek(stream.size());
            return;
        default:
            break;
        }
        // From here on the stream stands behind the element, whatever the cases below read from
        // body; a case that reads too little cannot put the walk out of step.
        TByteReader body = SubClamped(stream, size);
        switch (id) {
        // Not walked flat like the containers above, because the duration can only be worked out
        // once the time scale is known.
        case 0x1549A966:
            ReadSegmentInfo(body);
            break;
        case 0x67C8:
            // Needs its own reader because the name and the value are separate children that must
            // be paired.
            ReadSimpleTag(body);
            break;
        case 0x4282:
            AddValue("DocType", readString(body));
            break;
        case 0x83:
            AddValue("TrackType", TrackTypeName(readUnsigned(body)));
            break;
        case 0x86:
            ReadCodecId(readString(body));
            break;
        case 0x258688:
            AddValue("CodecName", readString(body));
            break;
        case 0x22B59C:
            AddValue("Language", readString(body));
            break;
        case 0xB0:
            AddUnsignedValue(*this, "ImageWidth", readUnsigned(body));
            break;
        case 0xBA:
            AddUnsignedValue(*this, "ImageHeight", readUnsigned(body));
            break;
        case 0x54B0:
            AddUnsignedValue(*this, "DisplayWidth", readUnsigned(body));
            break;
        case 0x54BA:
            AddUnsignedValue(*this, "DisplayHeight", readUnsigned(body));
            break;
        case 0x54B2:
            AddValue("DisplayUnit", DisplayUnitName(readUnsigned(body)));
            break;
        case 0x2383E3:
            AddValue("FrameRate", FormatFloatGeneral(readFloat(body)));
            break;
        // The element holds the length of one frame, and the rate is its inverse: 40000000 ns
        // gives 1e9 / 40000000 = 25 frames per second. Zero is left out to avoid dividing by it.
        case 0x23E383: {
            const std::uint64_t nanoseconds = readUnsigned(body);
            if (nanoseconds >= 1)
                AddValue("FrameRate",
                         FormatFloatDecimals(1e9 / static_cast<double>(nanoseconds), 3));
            break;
        }
        case 0xB5:
            AddValue("AudioSampleRate", FormatFloatGeneral(readFloat(body)));
            break;
        case 0x9F:
            AddUnsignedValue(*this, "AudioChannels", readUnsigned(body));
            break;
        case 0x6264:
            AddUnsignedValue(*this, "AudioBitDepth", readUnsigned(body));
            break;
        default:
            break; // skipped by its size
        }
        // An element larger than the rest of the file ends the walk.
        if (size > body.size())
            stream.seek(stream.size());
    }
}

void TMatroskaMeta::ReadSegmentInfo(TByteReader& info)
{
    // The scale is the number of nanoseconds in one duration unit; this default of one millisecond
    // applies when the file gives none.
    std::uint64_t timecodeScale = 1000000;
    double duration = 0;
    while (!info.atEnd()) {
        const std::uint64_t id = ReadElementId(info);
        TByteReader body = SubClamped(info, ReadElementSize(info));
        switch (id) {
        case 0x2AD7B1:
            timecodeScale = readUnsigned(body);
            break;
        case 0x4489:
            duration = readFloat(body);
            break;
        case 0x4461: {
            // The count is signed: a full 8-byte field with its top bit set becomes negative and
            // means a moment before 2001. The integer division then drops what is below a
            // millisecond, so 1500000000 ns gives 1500 and then 1.5 s.
            const auto nanoseconds = static_cast<std::int64_t>(readUnsigned(body));
            // To the millisecond, counted from 2001-01-01 00:00:00 UTC.
            const double seconds = static_cast<double>(nanoseconds / 1000000) / 1000.0;
            AddValue("DateUTC", EpochSecondsText(kSeconds1970To2001 + seconds));
            break;
        }
        case 0x7BA9:
            AddValue("Title", readString(body));
            break;
        case 0x4D80:
            AddValue("MuxingApp", readString(body));
            break;
        case 0x5741:
            AddValue("WritingApp", readString(body));
            break;
        default:
            break;
        }
    }
    // Done after the loop because the scale may come after the duration. A duration of 5000 with
    // the default scale gives 5000 * 1000000 / 1000000000 = 5 seconds. A missing, zero, negative
    // or NaN duration fails the test and stores nothing.
    if (duration > 0)
        AddRoundedValue(*this, "Duration",
                        duration * static_cast<double>(timecodeScale) / 1000000000.0);
}

void TMatroskaMeta::ReadSimpleTag(TByteReader& tag)
{
    std::string name;
    std::string value;
    // The two children may come in either order, and if one is repeated the last one counts.
    // Others, including a simple tag nested in this one, are skipped with their body.
    while (!tag.atEnd()) {
        const std::uint64_t id = ReadElementId(tag);
        TByteReader body = SubClamped(tag, ReadElementSize(tag));
        if (id == 0x45A3)
            name = readString(body);
        else if (id == 0x4487)
            value = readString(body);
    }
    // A tag without a name has no key to be stored under. One without a value is still passed on,
    // with empty text.
    if (!name.empty())
        AddValue(NormalizeTagName(name), value);
}

// Splits an id such as "V_MPEG4/ISO/AVC" into VideoCodecID (the whole text), VideoCodecMajor
// "MPEG4" and VideoCodecSurfix "ISO/AVC". Ids with another prefix, such as "S_" on a subtitle
// track, store nothing.
void TMatroskaMeta::ReadCodecId(std::string_view codec)
{
    if (codec.size() < 2)
        return;
    const char k0 =
        static_cast<char>(codec[0] >= 'a' && codec[0] <= 'z' ? codec[0] - 32 : codec[0]);
    if (codec[1] != '_' || (k0 != 'V' && k0 != 'A'))
        return;
    const std::string kind = k0 == 'V' ? "Video" : "Audio";
    const std::string_view rest = codec.substr(2);
    // Only the first slash splits. Without one, slash is npos and substr(0, npos) makes all of
    // rest the major part.
    const auto slash = rest.find('/');
    AddValue(kind + "CodecID", codec);
    AddValue(kind + "CodecMajor", rest.substr(0, slash));
    if (slash != std::string_view::npos)
        AddValue(kind + "CodecSurfix", rest.substr(slash + 1));
}

} // namespace nmw
