#include "metadata/formats/qtff_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "app/trim.h"
#include "metadata/exif_reader.h"
#include "metadata/formats/media_values.h"
#include "metadata/load_budget.h"
#include "metadata/number_text.h"
#include "metadata/stream_strings.h"
#include "metadata/xmp_reader.h"

namespace nmw {

namespace {

// What the lists of a meta box cost the load per entry beyond their texts' heap blocks: a text
// held in a vector that grows by doubling; an item information entry of five texts; an item
// location with its vector of extents.
constexpr std::uint64_t kListedTextCost = 64;
constexpr std::uint64_t kListedInformationCost = 2 * sizeof(TQtffInformation);
constexpr std::uint64_t kListedLocationCost = 2 * sizeof(TQtffItemLocation);

struct TAtomName
{
    std::string_view type;
    std::string_view key;
};

// User-data text atoms (the byte 0xA9, written \251, and three letters) and item-list items.
// The content date (\251day, exiftool's ContentCreateDate) is read as well: it is where MP4 and
// M4A files keep their year.
constexpr std::array<TAtomName, 31> kAtomNames{{
    {"\251inf", "Information"},
    {"\251cpy", "Copyright"},
    {"\251ART", "Artist"},
    {"\251fmt", "Format"},
    {"\251alb", "Album"},
    {"\251gen", "Genre"},
    {"\251mak", "Make"},
    {"\251mod", "Model"},
    {"\251too", "Encoder"},
    {"\251nam", "Title"},
    {"\251arg", "Arranger"},
    {"\251ark", "ArrangerKeywords"},
    {"\251cmt", "Comment"},
    {"\251swk", "SongWriterKeywords"},
    {"\251swr", "SoftwareVersion"},
    {"\251cok", "ComposerKeywords"},
    {"\251com", "Composer"},
    {"\251wrt", "Composer"},
    {"\251dir", "Director"},
    {"\251prf", "Performers"},
    {"\251prk", "PerformerKeywords"},
    {"\251snk", "SubtitleKeywords"},
    {"\251snm", "Subtitle"},
    {"\251src", "SourceCredits"},
    {"\251swf", "SongWriter"},
    {"\251trk", "Track"},
    {"\251xyz", "GPSCoordinates"},
    {"aART", "AlbumArtist"},
    {"trkn", "Track"},
    {"disk", "Disk"},
    {"\251day", "ContentCreateDate"},
}};

std::string_view atomKey(std::string_view type)
{
    static const auto table = [] {
        std::unordered_map<std::string_view, std::string_view> map;
        for (const TAtomName& entry : kAtomNames)
            map.emplace(entry.type, entry.key);
        return map;
    }();
    const auto it = table.find(type);
    return it == table.end() ? std::string_view() : it->second;
}

constexpr std::array<std::uint8_t, 16> kXmpUuid{0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                                0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
constexpr std::array<std::uint8_t, 16> kCanonUuid{0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                                                  0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};

// A child box inside a parent that is walked box by box: its type and its body, cut at the
// parent's end. Nothing when fewer than 8 bytes remain or its size is below 8 (such a walk ends:
// it never moves backwards).
bool nextChild(TByteReader& parent, std::string& type, TByteReader& body)
{
    if (parent.remaining() < 8)
        return false;
    const std::uint32_t size = parent.u32be();
    type = ReadRawString(parent, 4);
    if (size < 8)
        return false;
    body = SubClamped(parent, size - 8);
    return true;
}

// The MPEG-4 descriptor length: up to four bytes of seven bits, the high bit announcing more.
std::uint32_t readDescriptorLength(TByteReader& stream)
{
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = stream.u8();
        length = (length << 7) | (b & 0x7F);
        if ((b & 0x80) == 0)
            break;
    }
    return length;
}

std::optional<std::int64_t> storedInt(const TMetaDataDictionary& values, std::string_view key)
{
    const std::string* text = values.find(key);
    if (text == nullptr)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

bool isIso6709Number(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

// Reads a run of digits and dots; empty when there is none.
std::string_view takeNumber(std::string_view& text)
{
    std::size_t n = 0;
    while (n < text.size() && isIso6709Number(text[n]))
        ++n;
    const std::string_view number = text.substr(0, n);
    text.remove_prefix(n);
    return number;
}

// ISO 6709 numbers always use "."; 0 for text that is not a number.
double parseDotNumber(std::string_view text)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0;
}

} // namespace

// ---- Values ----

void TQtffMeta::AddValue(std::string_view name, std::string_view value)
{
    if (name == "LocationISO6709" || name == "GPSCoordinates") {
        std::string latitude, longitude, altitude;
        if (ParseIso6709(value, latitude, longitude, altitude)) {
            TMetaData::AddValue("GPSLatitude", latitude);
            TMetaData::AddValue("GPSLongitude", longitude);
            TMetaData::AddValue("GPSAltitude", altitude);
        }
        return;
    }
    TMetaData::AddValue(name, value);
}

void TQtffMeta::SetImageSize(std::uint32_t width, std::uint32_t height)
{
    const auto storedWidth = storedInt(Values, "imagewidth");
    const auto storedHeight = storedInt(Values, "imageheight");
    if (storedWidth && storedHeight) {
        if (*storedWidth < width || *storedHeight < height) {
            (void)Values.ReplaceValue("imagewidth", std::to_string(width));
            (void)Values.ReplaceValue("imageheight", std::to_string(height));
        }
        return;
    }
    AddUnsignedValue(*this, "ImageWidth", width);
    AddUnsignedValue(*this, "ImageHeight", height);
}

std::string TQtffMeta::NormalizeMdtaKey(std::string_view key)
{
    constexpr std::string_view kPrefix = "com.apple.quicktime.";
    if (key.starts_with(kPrefix))
        key.remove_prefix(kPrefix.size());
    std::string result;
    result.reserve(key.size());
    bool upper = true;
    for (char c : key) {
        if (c == '.') {
            upper = true;
            continue;
        }
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        upper = false;
        result += c;
    }
    return result;
}

bool TQtffMeta::ParseIso6709(std::string_view text, std::string& latitude, std::string& longitude,
                             std::string& altitude)
{
    auto sign = [&text](char& s) {
        if (text.empty() || (text.front() != '+' && text.front() != '-'))
            return false;
        s = text.front();
        text.remove_prefix(1);
        return true;
    };
    char latSign = 0, lonSign = 0, altSign = 0;
    if (!sign(latSign))
        return false;
    const std::string_view lat = takeNumber(text);
    if (lat.empty() || !sign(lonSign))
        return false;
    const std::string_view lon = takeNumber(text);
    if (lon.empty())
        return false;
    (void)sign(altSign);
    std::string_view alt = takeNumber(text);
    latitude = FormatDms(true, lat, latSign);
    longitude = FormatDms(false, lon, lonSign);
    while (!alt.empty() && alt.front() == '0')
        alt.remove_prefix(1);
    altitude.clear();
    if (!alt.empty())
        altitude = (altSign == '-' ? "-" : "") + std::string(alt);
    return true;
}

std::string TQtffMeta::FormatDms(bool isLatitude, std::string_view number, char sign)
{
    const char* direction = isLatitude ? (sign == '-' ? "S" : "N") : (sign == '-' ? "W" : "E");
    const auto dot = number.find('.');
    const std::size_t p = dot == std::string_view::npos ? 0 : dot + 1;
    const std::string_view integer =
        number.substr(0, dot == std::string_view::npos ? number.size() : dot);
    double degrees = 0, minutes = 0, seconds = 0;
    if ((isLatitude && p == 3) || (!isLatitude && p == 4) || p < 4) {
        degrees = parseDotNumber(number);
        minutes = (degrees - std::floor(degrees)) * 60;
        seconds = (minutes - std::floor(minutes)) * 60;
    } else if ((isLatitude && p == 5) || (!isLatitude && p == 6)) {
        degrees = parseDotNumber(integer.substr(0, integer.size() - 2));
        minutes = parseDotNumber(number.substr(integer.size() - 2));
        seconds = (minutes - std::floor(minutes)) * 60;
    } else if ((isLatitude && p == 7) || (!isLatitude && p == 8)) {
        degrees = parseDotNumber(integer.substr(0, integer.size() - 4));
        minutes = parseDotNumber(integer.substr(integer.size() - 4, 2));
        seconds = parseDotNumber(number.substr(integer.size() - 2));
    } else {
        return {};
    }
    // Only numbers a coordinate can hold are formatted: a huge one cannot become an int.
    if (!(std::fabs(degrees) < 1e9) || !(std::fabs(minutes) < 1e9) || !std::isfinite(seconds))
        return {};
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%d deg %d' %.2f\" %s",
                  static_cast<int>(std::floor(degrees)), static_cast<int>(std::floor(minutes)),
                  seconds, direction);
    return buffer;
}

// ---- The walk ----

void TQtffMeta::ReadFromStream(TByteReader& stream)
{
    whole_ = stream.rest();
    heifItemBytes_ = 0;
    depth_ = 0;
    walkEnded_ = false;
    if (!ReadFirstAtom(stream))
        return;
    while (!walkEnded_ && stream.remaining() >= 8)
        ReadAtom(stream);
}

void TQtffMeta::ReadMetaBox(const TByteReader& file, TByteReader& body)
{
    whole_ = file;
    heifItemBytes_ = 0;
    depth_ = 0;
    walkEnded_ = false;
    ReadMeta(body);
}

bool TQtffMeta::ReadFirstAtom(TByteReader& stream)
{
    if (stream.remaining() < 8)
        return false;
    const std::uint32_t size = stream.u32be();
    const std::string type = ReadRawString(stream, 4);
    // The movie box, or a box that may come before it at the top level (cameras and editors
    // start files with free space, wide atoms or the media data): all are left to the walk,
    // which takes the top-level boxes in any order.
    static constexpr std::array<std::string_view, 8> kWalkedFirst{"moov", "free", "skip", "wide",
                                                                  "mdat", "uuid", "pdin", "junk"};
    if (std::find(kWalkedFirst.begin(), kWalkedFirst.end(), type) != kWalkedFirst.end()) {
        stream.seek(stream.position() - 8);
        return true;
    }
    if (type == "ftyp") {
        if (stream.remaining() >= 4) {
            const std::string brand = ReadRawString(stream, 4);
            Values.AddValue("HeaderFileType", trimSpaces(brand));
            if (size >= 12)
                SkipBytes(stream, size - 12);
        }
        return true;
    }
    if (type == "pnot") {
        if (size >= 8)
            SkipBytes(stream, size - 8);
        return true;
    }
    return false;
}

bool TQtffMeta::ReadAtomHeader(TByteReader& stream, std::string& type, std::uint64_t& bodySize)
{
    auto fail = [&] {
        walkEnded_ = true;
        return false;
    };
    if (stream.remaining() < 8)
        return fail();
    const std::uint32_t size = stream.u32be();
    type = ReadRawString(stream, 4);
    if (size == 1) {
        if (stream.remaining() < 8)
            return fail();
        const std::uint64_t largeSize = stream.u64be();
        if (largeSize < 16)
            return fail();
        bodySize = largeSize - 16;
    } else if (size < 8) {
        return fail();
    } else {
        bodySize = size - 8;
    }
    if (bodySize > stream.remaining())
        return fail();
    return true;
}

void TQtffMeta::ReadAtom(TByteReader& stream)
{
    TNestingGuard guard(depth_, kMaxAtomDepth);
    std::string type;
    std::uint64_t bodySize = 0;
    if (!ReadAtomHeader(stream, type, bodySize))
        return;
    TByteReader body = stream.sub(bodySize);
    if (type == "mvhd")
        ReadMovieHeader(body);
    else if (type == "udta")
        ReadUserData(body);
    else if (type == "moov" || type == "trak" || type == "stbl" || type == "minf")
        ReadContainer(body);
    else if (type == "meta")
        ReadMeta(body);
    else if (type == "XMP_")
        ReadXmpAtom(body);
    else if (type == "uuid")
        ReadUuid(body);
    else if (type == "tkhd")
        ReadTrackHeader(body);
    else if (type == "mdia")
        ReadMedia(body);
    else if (type == "stsd")
        ReadSampleDescription(body);
    else if (type == "stts")
        ReadTimeToSample(body);
    else if (type == "esds")
        ReadEsds(body);
    else if (type == "btrt")
        ReadBitrate(body);
    else if (type == "stsz")
        ReadSampleSizes(body);
}

void TQtffMeta::ReadContainer(TByteReader& body)
{
    while (!walkEnded_ && body.remaining() >= 8)
        ReadAtom(body);
}

void TQtffMeta::ReadMovieHeader(TByteReader& body)
{
    const std::uint8_t version = body.u8();
    body.skip(3);
    std::uint64_t creation = 0, modification = 0, duration = 0;
    std::uint32_t timeScale = 0;
    // Version 1 holds 64-bit times and duration (movies longer than 2^32 time units).
    if (version == 1) {
        creation = body.u64be();
        modification = body.u64be();
        timeScale = body.u32be();
        duration = body.u64be();
    } else {
        creation = body.u32be();
        modification = body.u32be();
        timeScale = body.u32be();
        duration = body.u32be();
    }
    if (timeScale != 0 && duration != 0)
        AddRoundedValue(*this, "Duration", static_cast<double>(duration) / timeScale);
    // Writers that know no time leave 0 or the 1970 epoch itself: neither is a date.
    const auto isDate = [](std::uint64_t seconds) {
        return seconds != 0 && static_cast<double>(seconds) != kSeconds1904To1970;
    };
    if (isDate(creation))
        AddValue("CreationTime",
                 EpochSecondsText(static_cast<double>(creation) - kSeconds1904To1970));
    if (isDate(modification))
        AddValue("ModifyTime",
                 EpochSecondsText(static_cast<double>(modification) - kSeconds1904To1970));
}

void TQtffMeta::ReadUserData(TByteReader& body)
{
    std::string type;
    TByteReader child;
    while (!body.atEnd() && nextChild(body, type, child)) {
        if (const std::string_view key = atomKey(type); !key.empty()) {
            const std::uint16_t length = child.u16be();
            child.skip(2); // language
            AddValue(key, ReadMacRomanString(child, length));
        } else if (type == "meta") {
            ReadMeta(child);
        } else if (type == "XMP_") {
            ReadXmpAtom(child);
        }
        if (child.size() == 0)
            break;
    }
}

void TQtffMeta::ReadXmpChild(TByteReader&& stream)
{
    Children.GetOrAdd<TXmp>(kPriorityXmp).LoadFromStream(stream);
}

void TQtffMeta::ReadXmpAtom(TByteReader& body)
{
    ReadXmpChild(body.rest());
}

void TQtffMeta::ReadUuid(TByteReader& body)
{
    if (body.size() < 16)
        return;
    std::array<std::uint8_t, 16> uuid{};
    body.read(uuid);
    if (uuid == kXmpUuid)
        ReadXmpAtom(body);
    else if (uuid == kCanonUuid)
        ReadCanonUuid(body);
}

void TQtffMeta::ReadCanonUuid(TByteReader& body)
{
    std::string type;
    TByteReader inner;
    while (!body.atEnd() && nextChild(body, type, inner)) {
        if (type == "CMT1" || type == "CMT2") {
            Children.GetOrAdd<TExif>(kPriorityExif).LoadFromStream(inner.rest());
        } else if (type == "THMB" && inner.size() > 16) {
            // A 16-byte header (version, size of the picture) precedes the JPEG preview.
            ThumbnailOffset = checkedCast<std::int64_t>(inner.sourceOffset() + 16);
            ThumbnailLength = checkedCast<std::int64_t>(inner.size() - 16);
        }
        if (inner.size() == 0)
            break;
    }
}

void TQtffMeta::ReadTrackHeader(TByteReader& body)
{
    if (body.size() != 84)
        return;
    body.seek(76);
    const std::uint16_t width = body.u16be();
    body.seek(80);
    const std::uint16_t height = body.u16be();
    SetImageSize(width, height);
}

void TQtffMeta::ReadMedia(TByteReader& body)
{
    HandlerType.clear();
    MediaTimeScale = 0;
    VideoTimeScale = 0;
    std::string type;
    TByteReader child;
    while (!walkEnded_ && nextChild(body, type, child)) {
        if (type == "minf")
            ReadContainer(child);
        else if (type == "hdlr")
            ReadHandler(child);
        else if (type == "mdhd")
            ReadMediaHeader(child);
    }
    HandlerType.clear();
    MediaTimeScale = 0;
    VideoTimeScale = 0;
}

void TQtffMeta::ReadMediaHeader(TByteReader& body)
{
    const std::uint8_t version = body.u8();
    body.skip(3 + (version == 1 ? 16 : 8));
    MediaTimeScale = body.u32be();
}

void TQtffMeta::ReadHandler(TByteReader& body)
{
    if (body.size() <= 23)
        return;
    body.seek(8);
    const std::string type = ReadRawString(body, 4);
    HandlerType = type == "soun" || type == "vide" ? type : std::string();
    if (HandlerType == "vide" && MediaTimeScale != 0)
        VideoTimeScale = MediaTimeScale;
}

void TQtffMeta::ReadSampleDescription(TByteReader& body)
{
    body.skip(4);
    if (body.u32be() == 0)
        return;
    // Only the first entry is read; its size counts its own 16-byte header.
    const std::uint32_t size = body.u32be();
    const std::string format = ReadRawString(body, 4);
    body.skip(8);
    TByteReader entry = SubClamped(body, size >= 16 ? size - 16 : 0);
    if (HandlerType == "soun")
        ReadSoundDescription(entry, format);
    else if (HandlerType == "vide")
        ReadVideoDescription(entry, format);
}

void TQtffMeta::ReadSoundDescription(TByteReader& entry, const std::string& format)
{
    if (entry.size() < 20)
        return;
    AddValue("AudioFormat", format);
    entry.skip(8);
    AddIntValue("AudioChannels", entry.u16be());
    const std::uint16_t sampleSize = entry.u16be();
    if (sampleSize != 0)
        AddValue("AudioSampleType", std::to_string(sampleSize) + "bit");
    entry.skip(4);
    AddIntValue("AudioSampleRate", static_cast<std::int32_t>(entry.u32be() >> 16));
    std::string type;
    TByteReader child;
    while (!walkEnded_ && nextChild(entry, type, child)) {
        if (type == "esds") {
            ReadEsds(child);
        } else if (type == "btrt") {
            ReadBitrate(child);
        } else if (type == "wave") {
            TNestingGuard guard(depth_, kMaxAtomDepth);
            ReadContainer(child);
        }
    }
}

void TQtffMeta::ReadVideoDescription(TByteReader& entry, const std::string& format)
{
    if (entry.size() < 70)
        return;
    AddValue("CompressorID", format);
    entry.skip(20);
    AddIntValue("XResolution", entry.u16be());
    entry.skip(2);
    AddIntValue("YResolution", entry.u16be());
    entry.skip(2 + 6);
    const std::uint8_t nameLength = entry.u8();
    const std::string name = ReadRawString(entry, 31);
    if (nameLength != 0)
        AddValue("CompressorName", std::string_view(name).substr(0, nameLength));
    AddIntValue("BitDepth", entry.u16be());
}

void TQtffMeta::ReadTimeToSample(TByteReader& body)
{
    if (HandlerType != "vide")
        return;
    body.skip(4);
    const std::uint32_t count = body.u32be();
    std::uint64_t frames = 0;
    std::uint64_t time = 0;
    for (std::uint32_t i = 0; i < count && i < 11 && body.remaining() >= 8; ++i) {
        const std::uint32_t samples = body.u32be();
        const std::uint32_t duration = body.u32be();
        frames += samples;
        time += static_cast<std::uint64_t>(samples) * duration;
    }
    if (frames == 0 || time == 0 || VideoTimeScale == 0)
        return;
    const double rate = static_cast<double>(frames) * VideoTimeScale / static_cast<double>(time);
    if (rate < 1 || rate > 120)
        return;
    AddValue("FrameRate", FormatFloatDecimals(rate, rate > 23.97 && rate < 23.98 ? 3 : 2));
}

void TQtffMeta::ReadSampleSizes(TByteReader& body)
{
    if (body.size() < 12)
        return;
    body.skip(4);
    const std::uint32_t commonSize = body.u32be();
    const std::uint32_t count = body.u32be();
    std::uint64_t total = 0;
    if (commonSize != 0) {
        total = static_cast<std::uint64_t>(commonSize) * count;
    } else {
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < count && i < 1000 && body.remaining() >= 4; ++i)
            sum += body.u32be();
        // Long tracks are extrapolated from their first thousand samples.
        total = count > 1000 ? (sum / 1000) * count : sum;
    }
    if (total == 0 || HandlerType != "soun" || Values.contains("audiobitrate"))
        return;
    const auto seconds = storedInt(Values, "duration");
    if (!seconds || *seconds <= 0)
        return;
    AddRoundedValue(*this, "AudioBitrate", static_cast<double>(total) * 8 / *seconds);
}

void TQtffMeta::ReadEsds(TByteReader& body)
{
    if (body.size() <= 3)
        return;
    body.skip(4);
    std::uint8_t tag = body.u8();
    if (tag == 3) {
        (void)readDescriptorLength(body);
        body.skip(3);
        tag = body.u8();
    }
    if (tag != 4)
        return;
    (void)readDescriptorLength(body);
    body.skip(5);
    const std::uint32_t maximum = body.u32be();
    const std::uint32_t average = body.u32be();
    AddUnsignedValue(*this, "AudioBitrate", average != 0 ? average : maximum);
}

void TQtffMeta::ReadBitrate(TByteReader& body)
{
    if (body.size() < 12)
        return;
    body.skip(4);
    const std::uint32_t maximum = body.u32be();
    const std::uint32_t average = body.u32be();
    AddUnsignedValue(*this, "AudioBitrate", average != 0 ? average : maximum);
}

// ---- meta: QuickTime keys, item lists, HEIF items ----

void TQtffMeta::ReadMeta(TByteReader& body)
{
    std::vector<std::string> keys;
    std::vector<TItem> items;
    std::vector<TQtffInformation> infos;
    std::vector<TQtffItemLocation> locations;
    // A full box starts with four zero bytes of version and flags; read as a size of 0 they are
    // stepped over like any box without a body.
    while (body.remaining() >= 4) {
        const std::uint64_t start = body.position();
        const std::uint32_t size = body.u32be();
        if (size > 8 && body.remaining() >= 4) {
            const std::string type = ReadRawString(body, 4);
            TByteReader child = SubClamped(body, size - 8);
            if (type == "keys")
                ReadKeys(child, keys);
            else if (type == "ilst")
                ReadItemList(child, items);
            else if (type == "iinf")
                ReadItemInfo(child, infos);
            else if (type == "iloc")
                ReadItemLocations(child, locations);
            else if (type == "iprp")
                ReadItemProperties(child);
        }
        if (size != 0)
            body.seek(std::min<std::uint64_t>(start + size, body.size()));
    }
    if (!items.empty())
        ApplyItemList(items, keys);
    if (!infos.empty() && !locations.empty())
        ReadHeifItems(infos, locations);
}

void TQtffMeta::ReadKeys(TByteReader& body, std::vector<std::string>& keys)
{
    if (body.u32be() != 0)
        return;
    body.skip(4); // entry count: the entries run to the end of the box
    std::string ns;
    TByteReader entry;
    while (nextChild(body, ns, entry)) {
        std::string key = NormalizeMdtaKey(ReadLegacyString(entry, entry.size()));
        ChargeLoadMemory(kListedTextCost + TextHeapCost(key.size()));
        keys.push_back(std::move(key));
    }
}

void TQtffMeta::ReadItemList(TByteReader& body, std::vector<TItem>& items)
{
    std::string name;
    TByteReader item;
    while (nextChild(body, name, item)) {
        if (!name.empty() && name.front() == '\0') {
            // A key index into the "keys" box.
            const auto raw = static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0]) << 24 |
                                                        static_cast<std::uint8_t>(name[1]) << 16 |
                                                        static_cast<std::uint8_t>(name[2]) << 8 |
                                                        static_cast<std::uint8_t>(name[3]));
            name = std::to_string(raw);
        }
        std::string value;
        std::string innerType;
        TByteReader data;
        if (nextChild(item, innerType, data) && innerType == "data" && data.size() >= 8) {
            const std::uint32_t typeIndicator = data.u32be();
            const std::uint32_t locale = data.u32be();
            const std::uint64_t payload = data.remaining();
            if (locale == 0) {
                if (typeIndicator == 1) {
                    value = ReadUtf8String(data, payload);
                } else if (typeIndicator == 0 && (name == "trkn" || name == "disk") &&
                           payload >= 4) {
                    data.skip(2);
                    value = std::to_string(data.u16be());
                    if (data.remaining() >= 2)
                        value += " of " + std::to_string(data.u16be());
                }
            }
        }
        ChargeLoadMemory(2 * kListedTextCost + TextHeapCost(name.size()) +
                         TextHeapCost(value.size()));
        items.push_back({std::move(name), std::move(value)});
    }
}

void TQtffMeta::ApplyItemList(const std::vector<TItem>& items, const std::vector<std::string>& keys)
{
    for (const TItem& item : items) {
        if (item.name.size() == 4) {
            if (const std::string_view key = atomKey(item.name); !key.empty())
                AddValue(key, item.value);
            continue;
        }
        std::uint64_t index = 0;
        const auto [end, ec] =
            std::from_chars(item.name.data(), item.name.data() + item.name.size(), index);
        if (ec == std::errc() && index >= 1 && index <= keys.size())
            AddValue(keys[static_cast<std::size_t>(index - 1)], item.value);
    }
}

void TQtffMeta::ReadItemInfo(TByteReader& body, std::vector<TQtffInformation>& infos)
{
    const std::uint32_t versionAndFlags = body.u32be();
    body.skip(versionAndFlags != 0 ? 4 : 2); // entry count: the children run to the box's end
    std::string type;
    TByteReader child;
    while (nextChild(body, type, child)) {
        if (type != "infe")
            continue;
        TQtffInformation info;
        try {
            info.Version = child.u8();
            child.skip(3);
            if (info.Version < 2) {
                info.ItemID = child.u16be();
                info.ProtectionIndex = child.u16be();
                info.ItemName = ReadBoxZString(child);
                info.ContentType = ReadBoxZString(child);
                info.ContentEncoding = ReadBoxZString(child);
            } else {
                info.ItemID = info.Version == 2 ? child.u16be() : child.u32be();
                info.ProtectionIndex = child.u16be();
                info.ItemType = ReadRawString(child, 4);
                info.ItemName = ReadBoxZString(child);
                if (info.ItemType == "mime") {
                    info.ContentType = ReadBoxZString(child);
                    info.ContentEncoding = ReadBoxZString(child);
                } else if (info.ItemType == "uri ") {
                    info.ItemUriType = ReadBoxZString(child);
                }
            }
        } catch (const TCorruptData&) {
            // An entry cut short by its own box is no entry; the other items stay readable.
            continue;
        }
        if (info.ItemType == "Exif" || info.ItemType == "mime") {
            ChargeLoadMemory(kListedInformationCost + TextHeapCost(info.ItemName.size()) +
                             TextHeapCost(info.ContentType.size()) +
                             TextHeapCost(info.ContentEncoding.size()) +
                             TextHeapCost(info.ItemUriType.size()));
            infos.push_back(std::move(info));
        }
    }
}

void TQtffMeta::ReadItemLocations(TByteReader& body, std::vector<TQtffItemLocation>& locations)
{
    const std::uint8_t version = body.u8();
    body.skip(1);
    const std::uint32_t word = body.u32be();
    const unsigned offsetSize = (word >> 12) & 15;
    const unsigned lengthSize = (word >> 8) & 15;
    const unsigned baseOffsetSize = (word >> 4) & 15;
    const unsigned indexSize = version == 1 || version == 2 ? word & 15 : 0;
    auto valid = [](unsigned size) { return size == 0 || size == 4 || size == 8; };
    if (version > 2 || !valid(offsetSize) || !valid(lengthSize) || !valid(baseOffsetSize))
        return;
    const std::uint32_t count = version < 2 ? body.u16be() : body.u32be();
    const std::uint64_t extentSize = std::uint64_t{indexSize} + offsetSize + lengthSize;
    try {
        // Each item costs at least its id, reference index and extent count, so the loop ends
        // with the box whatever the count says.
        for (std::uint32_t i = 0; i < count; ++i) {
            TQtffItemLocation location;
            location.Version = version;
            location.ItemID = version < 2 ? body.u16be() : body.u32be();
            if (version == 1 || version == 2)
                location.ConstructionMethod = static_cast<std::uint8_t>(body.u16be() & 15);
            location.DataReferenceIndex = body.u16be();
            location.BaseOffset = ReadUnsignedBE(body, baseOffsetSize);
            const std::uint16_t extentCount = body.u16be();
            body.requireItems(extentCount, extentSize);
            if (lengthSize == 0) {
                // Every extent has length 0 and gives no byte (with all three sizes 0 it costs
                // none either): nothing is kept for them.
                body.skip(extentCount * extentSize);
                continue;
            }
            location.Extents.reserve(extentCount);
            for (std::uint16_t e = 0; e < extentCount; ++e) {
                TQtffItemLocationExtent extent;
                extent.ExtentIndex = ReadUnsignedBE(body, indexSize);
                extent.ExtentOffset = ReadUnsignedBE(body, offsetSize);
                extent.ExtentLength = ReadUnsignedBE(body, lengthSize);
                if (extent.ExtentLength != 0)
                    location.Extents.push_back(extent);
            }
            // A location without bytes locates nothing; keeping only the others bounds what is
            // stored by the bytes of the box (each kept extent holds a length field of its own).
            if (!location.Extents.empty()) {
                ChargeLoadMemory(kListedLocationCost +
                                 location.Extents.capacity() * sizeof(TQtffItemLocationExtent));
                locations.push_back(std::move(location));
            }
        }
    } catch (const TCorruptData&) {
        // A count larger than the box: the items read before it are kept.
    }
}

void TQtffMeta::ReadItemProperties(TByteReader& body)
{
    TNestingGuard guard(depth_, kMaxAtomDepth);
    std::string type;
    TByteReader child;
    while (nextChild(body, type, child)) {
        if (child.size() == 0)
            continue;
        if (type == "ipco")
            ReadItemProperties(child);
        else if (type == "ispe")
            ReadImageSpatialExtents(child);
    }
}

void TQtffMeta::ReadImageSpatialExtents(TByteReader& body)
{
    if (body.size() != 12)
        return;
    body.skip(4);
    const std::uint32_t width = body.u32be();
    const std::uint32_t height = body.u32be();
    SetImageSize(width, height);
}

void TQtffMeta::ReadHeifItems(const std::vector<TQtffInformation>& infos,
                              const std::vector<TQtffItemLocation>& locations)
{
    // The first location of an id is the item's.
    std::unordered_map<std::uint32_t, const TQtffItemLocation*> byId;
    byId.reserve(locations.size());
    for (const TQtffItemLocation& location : locations)
        byId.emplace(location.ItemID, &location);
    std::unordered_set<std::uint32_t> built;
    for (const TQtffInformation& info : infos) {
        const bool exif = info.ItemType == "Exif";
        if (!exif && !(info.ItemType == "mime" && info.ContentType == "application/rdf+xml"))
            continue;
        const auto found = byId.find(info.ItemID);
        if (found == byId.end() || found->second->Extents.empty())
            continue;
        // However many entries name an item, it is built and read once.
        if (!built.insert(info.ItemID).second)
            continue;
        std::vector<std::uint8_t> bytes = GatherItem(*found->second);
        if (bytes.empty())
            continue;
        const TByteSource source = TByteSource::fromBytes(std::move(bytes));
        TByteReader item = source.reader();
        if (exif)
            ReadExifItem(item);
        else
            ReadXmpChild(item.rest());
    }
}

std::vector<std::uint8_t> TQtffMeta::GatherItem(const TQtffItemLocation& location)
{
    // Extents are joined in order; each is cut at the end of the file, the item at
    // kMaxHeifItemBytes, and all items of the file together at the file's size: the items of a
    // well-formed file lie side by side in it, so only extents that repeat the same bytes could
    // gather more, and however many there are, they cannot multiply the memory or the time.
    std::vector<std::uint8_t> bytes;
    for (const TQtffItemLocationExtent& extent : location.Extents) {
        const std::uint64_t budget =
            std::min(kMaxHeifItemBytes - bytes.size(), whole_.size() - heifItemBytes_);
        if (budget == 0)
            break;
        const std::uint64_t offset = location.BaseOffset + extent.ExtentOffset;
        if (offset < location.BaseOffset || offset >= whole_.size())
            continue;
        const std::uint64_t length =
            std::min({extent.ExtentLength, whole_.size() - offset, budget});
        const std::size_t end = bytes.size();
        bytes.resize(end + length);
        whole_.window(offset, length).read(std::span(bytes).subspan(end));
        heifItemBytes_ += length;
    }
    return bytes;
}

void TQtffMeta::ReadExifItem(TByteReader& item)
{
    // The item starts with the distance from its fifth byte to the TIFF header (ISO/IEC 23008-12,
    // A.2.1). Writers put "Exif\0\0" in that gap (distance 6) or nothing at all (distance 0), and
    // a few give a distance that does not match what they wrote, so the TIFF header is looked for
    // at the distance and, failing that, straight after the field, each with or without "Exif".
    if (item.remaining() < 8)
        return;
    const std::uint64_t distance = item.u32be();
    const TByteReader afterField = item.rest();
    const auto tiffAt = [&](std::uint64_t offset) -> std::optional<TByteReader> {
        if (offset >= afterField.size())
            return std::nullopt;
        TByteReader block = afterField.window(offset, afterField.size() - offset);
        SkipExifIdentifier(block);
        if (block.startsWith("II") || block.startsWith("MM"))
            return block.rest();
        return std::nullopt;
    };
    std::optional<TByteReader> tiff = tiffAt(distance);
    if (!tiff && distance != 0)
        tiff = tiffAt(0);
    if (tiff)
        Children.GetOrAdd<TExif>(kPriorityExif).LoadFromStream(*tiff);
}

} // namespace nmw
