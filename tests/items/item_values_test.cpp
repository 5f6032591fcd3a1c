/*
 * Checks how the text values of a metadata reader become typed fields of an item, such as width,
 * media date, track or GPS position, and uniform keys such as "Width" or "DateTaken". A test puts
 * strings into a reader, hands it to an item and runs one filler, which reads the candidates, sets
 * the fields and adds the uniform keys to that same reader. Since a filler changes the reader it
 * reads from, the tests build a fresh item for each run. One test analyzes real photos instead and
 * takes its expected dates from exiftool.
 */
#include "items/item_values.h"

#include <filesystem>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "app/date_time.h"
#include "items/ren_info.h"
#include "metadata/exif_reader.h"
#include "metadata/meta_data.h"
#include "metadata/support/exiftool_json.h"
#include "metadata/xmp_reader.h"

namespace nmw {
namespace {

// An item of the given kinds whose reader holds the given values, as a loaded reader would.
std::unique_ptr<TRenInfo> itemWith(const std::map<std::string, std::string>& values,
                                   std::string_view path = "/m/file.bin")
{
    auto item = std::make_unique<TRenInfo>(path, true);
    auto reader = std::make_unique<TMetaData>();
    for (const auto& [key, value] : values)
        reader->AddValue(key, value);
    // The item owns the reader from here on, so the values have to be in it before this move;
    // later access goes through MetaFile().
    item->SetMetaFile(std::move(reader));
    return item;
}

TEST(FillImageValues, PicksTheFirstCandidate_AndAddsUniformKeys)
{
    auto item = itemWith({{"PixelXDimension", "4000"},
                          {"ImageWidth", "4032"},
                          {"ImageLength", "3000"},
                          {"Creator", "Ann"},
                          {"ImageDescription", "Beach"},
                          {"DateTimeOriginal", "2024:05:17 08:30:00"},
                          {"SubSecTimeOriginal", "42"}});
    FillImageValues(*item, TAnalyzeSettings{});
    // PixelXDimension (4000) is preferred to ImageWidth (4032). The height has just one candidate
    // here, ImageLength.
    EXPECT_EQ(item->Width, 4000);
    EXPECT_EQ(item->Height, 3000);
    EXPECT_EQ(item->DPI, 72); // no XResolution
    const TMetaData& meta = *item->MetaFile();
    EXPECT_EQ(meta.GetValue("Width"), "4000");
    EXPECT_EQ(meta.GetValue("Author"), "Ann");
    // ImageDescription feeds two uniform keys, Subject and Title.
    EXPECT_EQ(meta.GetValue("Subject"), "Beach");
    EXPECT_EQ(meta.GetValue("Title"), "Beach");
    EXPECT_EQ(meta.GetValue("DateTaken"), "2024:05:17 08:30:00");
    // The date is compared in whole seconds: the fraction "42" is not added to it but kept as text
    // in Subsecond().
    EXPECT_EQ(item->MediaDate, encodeDateTime({2024, 5, 17, 8, 30, 0, 0}));
    EXPECT_EQ(item->Subsecond(), "42");
}

TEST(FillImageValues, TakesTheMediaDateFromTheChosenField)
{
    const std::map<std::string, std::string> values{{"ModifyDate", "2020:01:02 03:04:05"},
                                                    {"CreateDate", "2021:01:01 00:00:00"},
                                                    {"SubSecCreateDate", "7"},
                                                    {"XResolution", "300.5"}};
    struct Case
    {
        int field;
        TDateTime date;
        std::string_view subsecond;
    };
    const TDateTime modify = encodeDateTime({2020, 1, 2, 3, 4, 5, 0});
    const TDateTime create = encodeDateTime({2021, 1, 1, 0, 0, 0, 0});
    // Choice 4 takes ModifyDate and must not borrow the "7" that belongs to CreateDate, so its
    // fraction is empty. Choice 3 finds nothing among these values and resets the date to 0 and
    // the fraction to empty. Choice 7 writes neither, so the values set beforehand survive.
    for (const Case& c : {Case{0, create, "7"}, Case{4, modify, ""}, Case{6, create, "7"},
                          Case{3, 0, ""}, Case{7, 1, "keep"}}) {
        SCOPED_TRACE(c.field);
        auto item = itemWith(values);
        // These starting values tell a field that was cleared (0 and "") from one that was not
        // touched (1 and "keep").
        item->MediaDate = 1;
        item->SetSubsecond("keep");
        TAnalyzeSettings settings;
        settings.imageDateField = c.field;
        FillImageValues(*item, settings);
        EXPECT_EQ(item->MediaDate, c.date);
        EXPECT_EQ(item->Subsecond(), c.subsecond);
        // The resolution text "300.5" ends as the integer 300; the half is not rounded up.
        EXPECT_EQ(item->DPI, 300);
    }
}

TEST(FillAudioValues, SplitsTrackAndDiscTexts)
{
    struct Case
    {
        std::string_view text;
        int number, count;
        bool added;
    };
    // A slash, a backslash or " of " can part number and count. A lone "7" leaves the count at 0.
    // "3/12/2" has three parts, so the number 3 is kept but 12 is not taken as the count. Text
    // without a number gives 0 for both.
    for (const Case& c :
         {Case{"7 of 12", 7, 12, true}, Case{"7", 7, 0, true}, Case{"3/12/2", 3, 0, true},
          Case{"A/B", 0, 0, false}, Case{"4\\9", 4, 9, true}, Case{"", 0, 0, false}}) {
        SCOPED_TRACE(c.text);
        auto item = itemWith({{"TrackNumber", std::string(c.text)},
                              {"PartOfSet", std::string(c.text)},
                              {"Lead Performer", "Band"},
                              {"Year", "1999"},
                              {"AudioChannels", "6"}});
        FillAudioValues(*item);
        EXPECT_EQ(item->Track(), c.number);
        EXPECT_EQ(item->TrackCount(), c.count);
        EXPECT_EQ(item->Disc(), c.number);
        EXPECT_EQ(item->DiscCount(), c.count);
        // The uniform "Track" key appears only when the text gave a number, so "A/B" and the empty
        // text must leave it empty.
        EXPECT_EQ(item->MetaFile()->GetValue("Track").empty(), !c.added);
        EXPECT_EQ(item->id3Year(), "1999");
        EXPECT_EQ(item->MetaFile()->GetValue("Artist"), "Band");
        EXPECT_EQ(item->MetaFile()->GetValue("AudioChannelsText"), "5.1 Surround");
    }
    // Traced from the left: at the first space " of " does not match, so the single space ends
    // part "1". At the second space " of " does match and ends an empty part. "2" remains, which
    // makes three parts.
    EXPECT_EQ(SplitNumberText("1  of 2").size(), 3u); // " of " wins over " " only where it starts
}

// The keys the audio and video readers store, as the fillers must find them.
TEST(FillAudioValues, FindsYearTrackAndDiscUnderEveryReadersKeys)
{
    struct Case
    {
        std::string_view format;
        std::map<std::string, std::string> values;
        std::string_view year;
        int track, trackCount, disc, discCount;
    };
    // Expected values follow the format name in the order year, track, track count, disc, disc
    // count. A 0 means the reader's text gave no such number: "3" without a total has count 0, and
    // the Matroska dates alone give neither track nor disc. Full dates such as "2019-05-01" are
    // cut down to their year.
    const Case cases[] = {
        {"ID3v2.3",
         {{"Year", "2019"}, {"Track number", "3/12"}, {"Part of a set", "1/2"}},
         "2019",
         3,
         12,
         1,
         2},
        {"ID3v2.4",
         {{"Recording time", "2019-05-01"}, {"Track number", "3"}, {"Part of a set", "2"}},
         "2019",
         3,
         0,
         2,
         0},
        {"Vorbis",
         {{"Date", "2018"}, {"Tracknumber", "4/9"}, {"Discnumber", "1/1"}},
         "2018",
         4,
         9,
         1,
         1},
        {"QuickTime",
         {{"ContentCreateDate", "2015-06-01T10:00:00Z"}, {"Track", "3 of 12"}, {"Disk", "1 of 2"}},
         "2015",
         3,
         12,
         1,
         2},
        {"Matroska", {{"Date", "2017-01-01T10:00:00"}, {"Part_number", "5"}}, "2017", 5, 0, 0, 0},
        {"Matroska release date", {{"Date_released", "2014-03-01"}}, "2014", 0, 0, 0, 0},
        {"Matroska recording date", {{"Date_recorded", "2013"}}, "2013", 0, 0, 0, 0},
        {"ASF", {{"Year", "2016"}, {"Tracknumber", "6"}, {"PartOfSet", "2/3"}}, "2016", 6, 0, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        auto item = itemWith(c.values);
        FillAudioValues(*item);
        EXPECT_EQ(item->id3Year(), c.year);
        EXPECT_EQ(item->Track(), c.track);
        EXPECT_EQ(item->TrackCount(), c.trackCount);
        EXPECT_EQ(item->Disc(), c.disc);
        EXPECT_EQ(item->DiscCount(), c.discCount);
    }
    EXPECT_EQ(YearText("1999"), "1999");
    // Text that does not read as a year comes back whole: "19990" is not shortened to "1999",
    // whereas the dates above yielded their first four digits.
    EXPECT_EQ(YearText("19990"), "19990");
    EXPECT_EQ(YearText("late 90s"), "late 90s");
}

TEST(FillVideoValues, FindsTheRecordingDateOfEveryContainer)
{
    // Each key is tried alone, so no other candidate can hide a missing one. Dashes and colons
    // between the date parts are both accepted.
    for (const auto& [key, text] : {std::pair{"DateUTC", "2022-07-01 12:00:00"},
                                    std::pair{"CreationDate", "2022-07-01 12:00:00"},
                                    std::pair{"DateCreated", "2022:07:01 12:00:00"},
                                    std::pair{"CreationTime", "2022-07-01 12:00:00"}}) {
        SCOPED_TRACE(key);
        auto item = itemWith({{key, text}});
        FillVideoValues(*item);
        // Text without a zone mark keeps its clock time, even under the key "DateUTC": 12:00 stays
        // 12:00.
        EXPECT_EQ(item->MediaDate, encodeDateTime({2022, 7, 1, 12, 0, 0, 0}));
    }
}

TEST(FillVideoValues, GivesUtcRecordingTimesInLocalTime)
{
    // The tests run in Europe/Berlin: noon UTC in July is 14:00 there, as the XMP "Z" times give.
    auto item = itemWith({{"CreationTime", "2022-07-01 12:00:00Z"}});
    FillVideoValues(*item);
    // A TDateTime counts in days, so 0.5 / 86400 is half a second. The shift to local time works
    // on floating-point numbers, and an exact comparison could fail on the last bits.
    EXPECT_NEAR(item->MediaDate, encodeDateTime({2022, 7, 1, 14, 0, 0, 0}), 0.5 / 86400);
}

TEST(FillImageValues, FindsModifyAndDigitizedDatesUnderTheirExifNames)
{
    // Both dates are present, so getting 2020 back shows that choice 4 takes DateTime and not the
    // digitized date.
    auto item = itemWith(
        {{"DateTime", "2020:01:02 03:04:05"}, {"DateTimeDigitized", "2021:01:01 00:00:00"}});
    TAnalyzeSettings settings;
    settings.imageDateField = 4;
    FillImageValues(*item, settings);
    EXPECT_EQ(item->MediaDate, encodeDateTime({2020, 1, 2, 3, 4, 5, 0}));
    // The second item holds the digitized date alone, and choice 1 has to find it under this EXIF
    // name.
    auto digitized = itemWith({{"DateTimeDigitized", "2021:01:01 00:00:00"}});
    settings.imageDateField = 1;
    FillImageValues(*digitized, settings);
    EXPECT_EQ(digitized->MediaDate, encodeDateTime({2021, 1, 1, 0, 0, 0, 0}));
}

// A JPEG's reader as the JPEG reader builds it: an XMP child consulted before the EXIF child.
std::unique_ptr<TRenInfo> photoWith(const std::map<std::string, std::string>& exif,
                                    const std::map<std::string, std::string>& xmp)
{
    auto item = std::make_unique<TRenInfo>("/m/photo.jpg", true);
    auto reader = std::make_unique<TMetaData>();
    // A child is added only when it has values, so an empty map stands for a photo without that
    // block at all.
    if (!xmp.empty()) {
        TXmp& packet = reader->Children.GetOrAdd<TXmp>(kPriorityXmp);
        for (const auto& [key, value] : xmp)
            packet.Values.AddValue(key, value);
    }
    if (!exif.empty()) {
        TExif& block = reader->Children.GetOrAdd<TExif>(kPriorityExif);
        for (const auto& [key, value] : exif)
            block.Values.AddValue(key, value);
    }
    item->SetMetaFile(std::move(reader));
    return item;
}

TEST(FillImageValues, TakesTheCamerasExifDateBeforeXmp_AndXmpWhereExifHasNone)
{
    using TValues = std::map<std::string, std::string>;
    // One photo, filled twice: dateTaken and subsecond are expected with the default settings,
    // createDate with date field 6.
    struct Case
    {
        std::string_view name;
        TValues exif, xmp;
        std::string_view dateTaken, subsecond;
        std::string_view createDate; // the media date when the setting asks for "createdate"
    };
    // In the first case the digitized date (second 24, fraction "5") beats the original one
    // (second 25, fraction "7"). In the third the digitized date has no fraction of its own, so
    // the original's "7" is used. The fourth shows the two settings part: by default EXIF's
    // 10:25:59 wins, while field 6 goes to XMP's CreateDate of 09:25:59Z, as EXIF has no digitized
    // date.
    const Case cases[] = {
        {"EXIF digitized and original",
         {{"DateTimeDigitized", "2008:05:04 16:47:24"},
          {"DateTimeOriginal", "2008:05:04 16:47:25"},
          {"SubSecTimeDigitized", "5"},
          {"SubSecTimeOriginal", "7"}},
         {},
         "2008:05:04 16:47:24",
         "5",
         "2008:05:04 16:47:24"},
        {"XMP only",
         {},
         {{"CreateDate", "2008:05:10 20:55:15+09:00"}},
         "2008:05:10 20:55:15+09:00",
         "",
         "2008:05:10 20:55:15+09:00"},
        // An editor's XMP beside the camera's EXIF, an hour or days apart.
        {"both, EXIF digitized",
         {{"DateTimeDigitized", "2008:05:04 16:47:24"},
          {"DateTimeOriginal", "2008:05:04 16:47:24"},
          {"SubSecTimeOriginal", "7"}},
         {{"CreateDate", "2008:05:10 20:55:15+09:00"},
          {"DateTimeOriginal", "2008:05:04 16:47:24+09:00"}},
         "2008:05:04 16:47:24",
         "7",
         "2008:05:04 16:47:24"},
        {"both, EXIF original only",
         {{"DateTimeOriginal", "2025:02:25 10:25:59"}},
         {{"CreateDate", "2025:02:25 09:25:59Z"}},
         "2025:02:25 10:25:59",
         "",
         "2025:02:25 09:25:59Z"},
        // EXIF's modify date is no camera date: XMP's creation date comes first, as before.
        {"both, EXIF modify date only",
         {{"DateTime", "2020:01:02 03:04:05"}},
         {{"CreateDate", "2019:06:07 08:09:10"}},
         "2019:06:07 08:09:10",
         "",
         "2019:06:07 08:09:10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = photoWith(c.exif, c.xmp);
        FillImageValues(*item, TAnalyzeSettings{});
        EXPECT_EQ(item->MetaFile()->GetValue("DateTaken"), c.dateTaken);
        // The expected date goes through the same parser as the item's, so texts with a zone such
        // as "+09:00" need no hand-computed local time.
        EXPECT_EQ(item->MediaDate, TMetaData::ParseExifDateTime(c.dateTaken));
        EXPECT_EQ(item->MetaFile()->GetValue("DateTakenSubSecond"), c.subsecond);
        // A second item is needed because the first fill has already added its uniform keys to the
        // reader, and they could influence another run.
        auto created = photoWith(c.exif, c.xmp);
        TAnalyzeSettings settings;
        settings.imageDateField = 6;
        FillImageValues(*created, settings);
        EXPECT_EQ(created->MediaDate, TMetaData::ParseExifDateTime(c.createDate));
    }
}

// Photos of the shared corpus whose XMP (written by an editor, in UTC or with a zone) disagrees
// with the camera's EXIF dates: each is dated by EXIF's DateTimeOriginal as exiftool reads it.
TEST(FillImageValues, DatesCorpusPhotosLikeExiftoolsDateTimeOriginal)
{
    const std::filesystem::path corpus = NMW_CORPUS_DIR;
    const std::vector<std::string> files{
        (corpus / "exif-samples/jpg/Pentax_K10D.jpg").string(),
        (corpus / "exif-samples/jpg/tests/33-type_error.jpg").string(),
        (corpus / "heif/kimageformats/metadata.heic").string(),
        (corpus / "heif/kimageformats/orientation6.heic").string(),
    };
    // Only the first photo is probed. Without it the test is skipped, but if the corpus is there
    // and another photo is not, the test fails.
    if (!std::filesystem::exists(files[0]))
        GTEST_SKIP() << "no sample corpus at " << corpus;
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    // One exiftool run covers all the photos. "-G1" puts the group before each tag name, which
    // keeps the EXIF date "ExifIFD:DateTimeOriginal" apart from an XMP tag of the same name.
    const auto report = test::runExifTool(files, "-G1");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(report.contains(file));
        const std::string expected = report.at(file).at("ExifIFD:DateTimeOriginal");
        TRenInfo item(file, true);
        // Here the item reads the file itself, so the real readers and the fillers are tested
        // together, not a reader built by hand.
        item.AnalyzeFile(TAnalyzeSettings{});
        // An ASSERT, since the next check dereferences the reader and must not run on null.
        ASSERT_NE(item.MetaFile(), nullptr);
        EXPECT_EQ(item.MetaFile()->GetValue("DateTaken"), expected);
        EXPECT_EQ(item.MediaDate, TMetaData::ParseExifDateTime(expected));
    }
}

TEST(FillVideoValues, ReadsFrameRateAndDate)
{
    // FrameRate serves when there is no VideoFrameRate, and its text is kept as it is, decimals
    // included.
    auto rate = itemWith({{"FrameRate", "29.97"}, {"CreationTime", "2022:07:01 12:00:00"}});
    FillVideoValues(*rate);
    EXPECT_EQ(rate->VideoFrameRate(), "29.97");
    EXPECT_EQ(rate->MediaDate, encodeDateTime({2022, 7, 1, 12, 0, 0, 0}));
    // Each field has two candidates here: VideoFrameRate (25) goes before FrameRate (30), and
    // SourceImageWidth (1280) before the plain Width (1920).
    auto video = itemWith({{"VideoFrameRate", "25"},
                           {"FrameRate", "30"},
                           {"Width", "1920"},
                           {"SourceImageWidth", "1280"}});
    FillVideoValues(*video);
    EXPECT_EQ(video->VideoFrameRate(), "25");
    EXPECT_EQ(video->Width, 1280);
}

TEST(FillGpsValues, TreatsZeroZeroAsNoPosition)
{
    auto none =
        itemWith({{"GPSLatitude", "0 deg 0' 0.00\" N"}, {"GPSLongitude", "0 deg 0' 0.00\" E"}});
    FillGpsValues(*none);
    // The two flags say different things: GpsAnalysed is set once the values have been looked at,
    // GpsExists only if they gave a position. Callers can so tell "no position" from "not looked
    // yet".
    EXPECT_FALSE(none->GpsExists);
    EXPECT_TRUE(none->GpsAnalysed);

    auto paris = itemWith({{"GPSLatitude", "48 deg 51' 29.12\" N"},
                           {"GPSLongitude", "2 deg 17' 40.20\" E"},
                           {"GPSAltitude", "35.2 m"}});
    // Degrees and minutes are compared exactly as whole numbers; seconds and altitude are
    // fractions and get a tolerance.
    FillGpsValues(*paris);
    EXPECT_TRUE(paris->GpsExists);
    EXPECT_EQ(paris->GpsLatitudeDegrees(), 48);
    EXPECT_EQ(paris->GpsLatitudeMinutes(), 51);
    EXPECT_NEAR(paris->GpsLatitudeSeconds(), 29.12, 1e-9);
    EXPECT_EQ(paris->GpsLatitudeDirection(), "N");
    EXPECT_EQ(paris->GpsLongitudeDirection(), "E");
    EXPECT_NEAR(paris->GpsAltitude(), 35.2, 1e-9);

    // A latitude without a longitude is no position.
    auto half = itemWith({{"GPSLatitude", "48 deg 51' 29.12\" N"}});
    FillGpsValues(*half);
    EXPECT_FALSE(half->GpsExists);
}

TEST(FillItemValues, EarlierFillerKeepsItsUniformKey)
{
    // A reader reporting image and video kinds: the image filler runs first and its "Width" wins.
    auto item = itemWith({{"PixelXDimension", "100"}, {"SourceImageWidth", "200"}});
    // The kind flags decide which fillers run, so they have to be set before the call.
    item->IsImage = true;
    item->IsVideo = true;
    FillItemValues(*item, TAnalyzeSettings{});
    EXPECT_EQ(item->MetaFile()->GetValue("Width"), "100");
    EXPECT_EQ(item->Width, 200); // the field takes the later filler's pick
    // A document's PageCount ends up under the uniform key "Pages".
    auto doc = itemWith({{"PageCount", "12"}});
    doc->IsDocument = true;
    FillItemValues(*doc, TAnalyzeSettings{});
    EXPECT_EQ(doc->MetaFile()->GetValue("Pages"), "12");
}

} // namespace
} // namespace nmw
