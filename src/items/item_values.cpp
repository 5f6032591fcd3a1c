#include "items/item_values.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <typeinfo>

#include "app/value_format.h"
#include "items/ren_info.h"
#include "metadata/exif_reader.h"
#include "metadata/meta_data.h"

namespace nmw {

namespace {

// The whole text as a decimal integer, 0 when it is not one.
int toInt(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Picks the first non-empty candidate and stores it under the uniform key.
std::string pick(TMetaData& meta, std::initializer_list<std::string_view> candidates,
                 std::string_view key)
{
    std::string value = meta.GetFirstValue(candidates);
    if (!value.empty())
        meta.AddValue(key, value);
    return value;
}

// The first non-empty candidate read as an integer (later candidates are not tried when it is
// no number), stored under the uniform key unless 0.
int pickInt(TMetaData& meta, std::initializer_list<std::string_view> candidates,
            std::string_view key)
{
    const int number = meta.GetFirstIntValue(candidates);
    meta.AddIntValue(key, number);
    return number;
}

// The value an EXIF reader of the tree (outer ones first, children in priority order) stores
// under key itself; "" when none does. Maker notes and the blocks EXIF embeds are not asked.
std::string exifValue(const TMetaData& meta, std::string_view key)
{
    if (typeid(meta) == typeid(TExif)) {
        if (const std::string* own = meta.Values.find(key); own != nullptr && !own->empty())
            return *own;
        return {};
    }
    for (const auto& child : meta.Children) {
        std::string value = exifValue(*child, key);
        if (!value.empty())
            return value;
    }
    return {};
}

// The first of exifKeys an EXIF reader holds, else the first of candidates in any reader; stored
// under the uniform key.
std::string pickExifFirst(TMetaData& meta, std::initializer_list<std::string_view> exifKeys,
                          std::initializer_list<std::string_view> candidates, std::string_view key)
{
    for (std::string_view exifKey : exifKeys) {
        std::string value = exifValue(meta, exifKey);
        if (!value.empty()) {
            meta.AddValue(key, value);
            return value;
        }
    }
    return pick(meta, candidates, key);
}

void fillChannels(TMetaData& meta)
{
    pick(meta, {"audiochannels", "channels"}, "Channels");
    pick(meta, {"audiosamplerate", "samplerate"}, "SampleRate");
    const int channels = meta.GetIntValue("audiochannels");
    if (channels > 0)
        meta.AddValue("AudioChannelsText", ChannelCountText(channels));
}

// Sets number and count from a "3/12" style text; fields the text does not set stay.
void splitNumber(std::string_view text, int& number, int& count)
{
    if (text.empty())
        return;
    const std::vector<std::string_view> parts = SplitNumberText(text);
    if (!parts.empty())
        number = toInt(parts[0]);
    if (parts.size() == 2)
        count = toInt(parts[1]);
}

// The year: ID3v2.2 and v2.3 and ASF "Year", ID3v2.4 "Recording time", Vorbis comments "Date",
// the QuickTime content date, Matroska tags "DATE_RELEASED" and "DATE_RECORDED".
constexpr std::array<std::string_view, 6> kYearKeys{
    "year", "recording time", "date", "contentcreatedate", "date_released", "date_recorded"};
// The disc: ID3v2.2 "PartOfSet", ID3v2.3 and v2.4 "Part of a set", QuickTime "Disk", Vorbis
// "Discnumber".
constexpr std::array<std::string_view, 6> kDiscKeys{"disc",          "disknumber", "partofset",
                                                    "part of a set", "disk",       "discnumber"};

} // namespace

std::string YearText(std::string_view text)
{
    // A date ("2019-05-01", "2019-05-01T10:00:00") gives its year.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 4 && text.size() > 4)
        return std::string(text.substr(0, 4));
    return std::string(text);
}

std::vector<std::string_view> SplitNumberText(std::string_view text)
{
    static constexpr std::array<std::string_view, 4> kSeparators{"/", "\\", " of ", " "};
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        for (std::string_view separator : kSeparators) {
            if (text.substr(i).starts_with(separator)) {
                length = separator.size();
                break;
            }
        }
        if (length == 0) {
            ++i;
            continue;
        }
        parts.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    parts.push_back(text.substr(start));
    return parts;
}

void FillImageValues(TRenInfo& item, const TAnalyzeSettings& settings)
{
    TMetaData* meta = item.MetaFile();
    if (meta == nullptr)
        return;
    item.Width = pickInt(*meta, {"width", "pixelxdimension", "imagewidth"}, "Width");
    item.Height =
        pickInt(*meta, {"height", "pixelydimension", "imageheight", "imagelength"}, "Height");
    pick(*meta, {"artist", "author", "creator"}, "Author");
    pick(*meta, {"copyright", "copyrightnotice", "rights"}, "Copyright");
    pick(*meta, {"subject", "imagedescription"}, "Subject");
    pick(*meta, {"title", "imagedescription", "description"}, "Title");
    pick(*meta, {"model", "cameramodel"}, "Model");
    item.DPI = meta->GetIntValue("xresolution");
    if (item.DPI == 0)
        item.DPI = 72;
    // The camera's dates first: the EXIF reader names the date "createdate" means after its
    // tag, "DateTimeDigitized" (0x9004), and an XMP packet beside it (consulted before EXIF)
    // often holds the same dates as an editor wrote them, in UTC or with a zone. Files whose
    // EXIF block has neither date go through every reader as before.
    pickExifFirst(*meta, {"datetimedigitized", "datetimeoriginal"},
                  {"createdate", "datetimeoriginal", "datecreated", "creationdate", "datetime"},
                  "DateTaken");
    pickExifFirst(*meta, {"subsectimedigitized", "subsectimeoriginal"},
                  {"subseccreatedate", "subsectimeoriginal"}, "DateTakenSubSecond");

    // The EXIF reader names the modify and digitized dates after their tags ("DateTime",
    // "DateTimeDigitized"); XMP and ExifTool name them "ModifyDate" and "CreateDate". Each
    // choice takes the first of its names that holds a value; "CreateDate" takes an EXIF
    // block's "DateTimeDigitized" first, as DateTaken does.
    struct TDateSource
    {
        std::array<std::string_view, 2> date;
        std::string_view subsecond;
        std::string_view exifDate = {};
        std::string_view exifSubsecond = {};
    };
    static constexpr std::array<TDateSource, 7> kDateSources{{
        {{"DateTaken", ""}, "DateTakenSubSecond"},
        {{"TimeDigitized", "DateTimeDigitized"}, "SubSecTimeDigitized"},
        {{"DateTimeOriginal", ""}, "SubSecTimeOriginal"},
        {{"GPSDateTime", ""}, ""},
        {{"ModifyDate", "DateTime"}, ""},
        {{"DateCreated", ""}, ""},
        {{"CreateDate", ""}, "SubSecCreateDate", "DateTimeDigitized", "SubSecTimeDigitized"},
    }};
    if (settings.imageDateField >= 0 &&
        settings.imageDateField < static_cast<int>(kDateSources.size())) {
        const TDateSource& source = kDateSources[static_cast<std::size_t>(settings.imageDateField)];
        std::string date =
            source.exifDate.empty() ? std::string() : exifValue(*meta, source.exifDate);
        const bool fromExif = !date.empty();
        if (!fromExif)
            date = meta->GetFirstValue(std::span<const std::string_view>(
                source.date.data(), source.date[1].empty() ? 1 : 2));
        item.MediaDate = TMetaData::ParseExifDateTime(date);
        if (fromExif)
            item.SetSubsecond(exifValue(*meta, source.exifSubsecond));
        else
            item.SetSubsecond(source.subsecond.empty() ? std::string()
                                                       : meta->GetValue(source.subsecond));
    }
    FillGpsValues(item);
}

void FillVideoValues(TRenInfo& item)
{
    TMetaData* meta = item.MetaFile();
    if (meta == nullptr)
        return;
    item.Width = pickInt(*meta, {"imagewidth", "sourceimagewidth", "width"}, "Width");
    item.Height = pickInt(*meta, {"imageheight", "sourceimageheight", "height"}, "Height");
    item.SetVideoFrameRate(pick(*meta, {"videoframerate", "framerate"}, "FrameRate"));
    // After the common names, the recording dates of Matroska ("DateUTC"), ASF
    // ("CreationDate") and AVI ("DateCreated") files.
    pick(*meta,
         {"mediacreatedate", "createdate", "datetimeoriginal", "creationtime", "modifytime",
          "dateutc", "creationdate", "datecreated"},
         "DateTaken");
    item.MediaDate = meta->GetDateTimeValue("DateTaken");
    fillChannels(*meta);
    FillGpsValues(item);
}

void FillAudioValues(TRenInfo& item)
{
    TMetaData* meta = item.MetaFile();
    if (meta == nullptr)
        return;
    item.SetId3Year(YearText(meta->GetFirstValue(kYearKeys)));
    // Matroska tags give the track as "PART_NUMBER".
    int track = item.Track();
    int trackCount = item.TrackCount();
    splitNumber(meta->GetFirstValue({"track", "tracknumber", "track number", "part_number"}), track,
                trackCount);
    item.SetTrack(track);
    item.SetTrackCount(trackCount);
    meta->AddIntValue("Track", track);
    meta->AddIntValue("TrackCount", trackCount);
    int disc = item.Disc();
    int discCount = item.DiscCount();
    splitNumber(meta->GetFirstValue(kDiscKeys), disc, discCount);
    item.SetDisc(disc);
    item.SetDiscCount(discCount);
    meta->AddIntValue("Disc", disc);
    meta->AddIntValue("DiscCount", discCount);
    pick(*meta, {"artist", "lead performer", "author"}, "Artist");
    pick(*meta, {"album", "albumtitle"}, "Album");
    fillChannels(*meta);
}

void FillDocumentValues(TRenInfo& item)
{
    TMetaData* meta = item.MetaFile();
    if (meta == nullptr)
        return;
    pickInt(*meta, {"pages", "pagecount", "slides"}, "Pages");
}

void FillGpsValues(TRenInfo& item)
{
    TMetaData* meta = item.MetaFile();
    if (meta == nullptr || item.GpsAnalysed)
        return;
    item.GpsAnalysed = true;
    const std::string latitude = meta->GetValue("GPSLatitude");
    const std::string longitude = meta->GetValue("GPSLongitude");
    item.GpsExists = !latitude.empty() && !longitude.empty();
    if (!item.GpsExists)
        return;
    std::string latitudeDirection = item.GpsLatitudeDirection();
    std::string longitudeDirection = item.GpsLongitudeDirection();
    double latitudeDegrees = item.GpsLatitudeDegrees();
    double latitudeMinutes = item.GpsLatitudeMinutes();
    double latitudeSeconds = item.GpsLatitudeSeconds();
    double longitudeDegrees = item.GpsLongitudeDegrees();
    double longitudeMinutes = item.GpsLongitudeMinutes();
    double longitudeSeconds = item.GpsLongitudeSeconds();
    ParseGpsCoordinateText(latitude, latitudeDegrees, latitudeMinutes, latitudeSeconds,
                           latitudeDirection);
    ParseGpsCoordinateText(longitude, longitudeDegrees, longitudeMinutes, longitudeSeconds,
                           longitudeDirection);
    const bool allZero = std::round(latitudeDegrees) == 0 && std::round(latitudeMinutes) == 0 &&
                         std::round(latitudeSeconds) == 0 && std::round(longitudeDegrees) == 0 &&
                         std::round(longitudeMinutes) == 0 && std::round(longitudeSeconds) == 0;
    if (allZero) {
        // The position 0/0 counts as none: the fields keep their zero values.
        item.GpsExists = false;
        latitudeDegrees = latitudeMinutes = latitudeSeconds = 0;
        longitudeDegrees = longitudeMinutes = longitudeSeconds = 0;
        latitudeDirection.clear();
        longitudeDirection.clear();
    }
    item.SetGpsLatitudeDegrees(latitudeDegrees);
    item.SetGpsLatitudeMinutes(latitudeMinutes);
    item.SetGpsLatitudeSeconds(latitudeSeconds);
    item.SetGpsLongitudeDegrees(longitudeDegrees);
    item.SetGpsLongitudeMinutes(longitudeMinutes);
    item.SetGpsLongitudeSeconds(longitudeSeconds);
    item.SetGpsLatitudeDirection(std::move(latitudeDirection));
    item.SetGpsLongitudeDirection(std::move(longitudeDirection));
    if (!item.GpsExists)
        return;
    item.SetGpsAltitude(ParseLeadingNumber(meta->GetValue("GPSAltitude")));
}

void FillItemValues(TRenInfo& item, const TAnalyzeSettings& settings)
{
    if (item.MetaFile() == nullptr)
        return;
    if (item.IsImage)
        FillImageValues(item, settings);
    if (item.IsAudio)
        FillAudioValues(item);
    if (item.IsVideo)
        FillVideoValues(item);
    if (item.IsDocument)
        FillDocumentValues(item);
}

} // namespace nmw
