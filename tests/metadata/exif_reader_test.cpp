#include "metadata/exif_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "app/format_settings.h"
#include "metadata/iptc_reader.h"
#include "metadata/number_text.h"
#include "support/tiff_builder.h"

namespace nmw {
namespace {

using test::TTiffBuilder;

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void load(TMetaData& reader, const std::string& bytes)
{
    const TByteSource source = TByteSource::fromMemory(bytesOf(bytes));
    TByteReader stream = source.reader();
    reader.LoadFromStream(stream);
}

std::string value(const TMetaData& reader, std::string_view key)
{
    const std::string* v = reader.Values.find(key);
    return v != nullptr ? *v : "<none>";
}

TEST(Exif, ReadsStringsAndCodedValues_InBothByteOrders)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        TTiffBuilder tiff(big);
        tiff.addIfd({tiff.ascii(271, "NIKON"), tiff.shortValue(274, 6),
                     tiff.ascii(306, "2024:05:17 08:30:00")});
        TExif exif;
        load(exif, tiff.bytes());
        EXPECT_EQ(value(exif, "Make"), "NIKON");
        EXPECT_EQ(value(exif, "Orientation"), "Rotate 90 CW");
        EXPECT_EQ(value(exif, "DateTime"), "2024:05:17 08:30:00");
        EXPECT_EQ(exif.BigEndian, big);
    }
}

// SHORT and LONG fields with more values than the 4-byte field holds keep them at an offset; the
// first value is read there, never the offset itself.
TEST(Exif, ReadsFirstValueOfMultiValueFields_FromTheirOffset)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        TTiffBuilder tiff(big);
        tiff.addIfd({{258, 3, 3, tiff.shorts({8, 8, 8})},          // BitsPerSample of RGB
                     {256, 4, 2, tiff.longs({640, 7})},            // LONG x2
                     {530, 3, 2, tiff.shorts({2, 1})},             // SHORT x2 still in place
                     {37396, 3, 4, tiff.shorts({10, 20, 30, 40})}, // SubjectArea
                     {42034, 5, 4, tiff.rationals({{24, 1}, {70, 1}, {28, 10}, {4, 1}})}});
        TExif exif;
        load(exif, tiff.bytes());
        EXPECT_EQ(value(exif, "BitsPerSample"), "8");
        EXPECT_EQ(value(exif, "ImageWidth"), "640");
        EXPECT_EQ(value(exif, "YCbCrSubSampling"), "2");
        EXPECT_EQ(value(exif, "SubjectArea"), "10");
        EXPECT_EQ(value(exif, "LensSpecification"), "24");
    }
}

TEST(Exif, FormatsNumbersAndCodes_AsTexts)
{
    TTiffBuilder b(false);
    struct Case
    {
        std::string_view name;
        TTiffBuilder::TEntry entry;
        std::string_view key;
        std::string_view expected; // "<none>": not stored
    };
    const Case cases[] = {
        {"1/200 s", b.rational(33434, 1, 200), "ExposureTime", "0.01"},
        {"1/250 s", b.rational(33434, 1, 250), "ExposureTime", "0"},
        {"f/2.8", b.rational(33437, 28, 10), "FNumber", "2.8"},
        {"0/0", b.rational(33437, 0, 0), "FNumber", "NAN"},
        {"Tv 6.906", {37377, 10, 1, b.longs({6906, 1000})}, "ShutterSpeedValue", "1/120"},
        {"Tv from a SHORT", b.shortValue(37377, 7), "ShutterSpeedValue", "1/1"},
        {"Av 5", b.rational(37378, 5, 1), "ApertureValue", "5.7"},
        {"bias -2/3", {37380, 10, 1, b.longs({0xFFFFFFFE, 3})}, "ExposureBiasValue", "-0.67"},
        {"flash 25", b.shortValue(37385, 25), "Flash", "Auto, Fired"},
        {"flash 2", b.shortValue(37385, 2), "Flash", "<none>"},
        {"light 255", b.shortValue(37384, 255), "LightSource", "Other"},
        {"compression 7", b.shortValue(259, 7), "Compression", "<none>"},
        {"orientation 9", b.shortValue(274, 9), "Orientation", "<none>"},
        {"exif version", {36864, 7, 4, "0232"}, "ExifVersion", "0232"},
        {"file source", {41728, 7, 1, "\x03"}, "FileSource", "Digital Camera"},
        {"SLONG", {37379, 9, 1, b.longs({0xFFFFFFF6})}, "BrightnessValue", "-10"},
        {"UTF-8", {42036, 129, 8, "Objektiv"}, "LensModel", "Objektiv"},
        {"ASCII cut at zero", {272, 2, 9, std::string("ION230\0F", 8) + '\0'}, "Model", "ION230"},
        {"unnamed tag", b.shortValue(999, 5), "", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTiffBuilder tiff(false);
        tiff.addIfd({c.entry});
        TExif exif;
        load(exif, tiff.bytes());
        if (c.key.empty())
            EXPECT_TRUE(exif.Values.empty());
        else
            EXPECT_EQ(value(exif, c.key), c.expected);
    }
}

TEST(Exif, JoinsGpsCoordinates_WithTheirReference)
{
    TTiffBuilder tiff(true);
    std::vector<std::uint32_t> fields;
    tiff.addIfd({tiff.longValue(34853, 0)}, 0, &fields);
    const std::uint32_t gps = tiff.addIfd({{1, 2, 2, std::string("N\0", 2)},
                                           {2, 5, 3, tiff.rationals({{50, 1}, {3, 1}, {150, 100}})},
                                           {3, 2, 2, std::string("W\0", 2)},
                                           // Signed triples as some phones write them.
                                           {4, 10, 3, tiff.rationals({{8, 1}, {14, 1}, {42, 10}})},
                                           {6, 5, 1, tiff.rationals({{1125, 10}})},
                                           {7, 5, 3, tiff.rationals({{14, 1}, {5, 1}, {75, 10}})}});
    tiff.put32(fields[0], gps);
    TExif exif;
    load(exif, tiff.bytes());
    EXPECT_EQ(value(exif, "GPSLatitude"), "50 deg 3' 1.5\" N");
    EXPECT_EQ(value(exif, "GPSLongitude"), "8 deg 14' 4.2\" W");
    EXPECT_EQ(value(exif, "GPSLatitudeRef"), "N");
    EXPECT_EQ(value(exif, "GPSAltitude"), "112.5");
    EXPECT_EQ(value(exif, "GPSTimeStamp"), "14:5:7.5");
}

// Every further GPS directory used to append the reference again ("... N N N"); a file of many
// GPS pointers and a long reference grew the value without bound.
TEST(Exif, JoinsGpsReferenceOnce_WhenSeveralGpsDirectoriesExist)
{
    TTiffBuilder tiff(false);
    std::vector<std::uint32_t> fields;
    tiff.addIfd({tiff.longValue(34853, 0), tiff.longValue(34853, 0), tiff.longValue(34853, 0)}, 0,
                &fields);
    for (const std::uint32_t field : fields) {
        const std::uint32_t gps =
            tiff.addIfd({{1, 2, 2, std::string("N\0", 2)},
                         {2, 5, 3, tiff.rationals({{50, 1}, {3, 1}, {150, 100}})}});
        tiff.put32(field, gps);
    }
    TExif exif;
    load(exif, tiff.bytes());
    EXPECT_EQ(value(exif, "GPSLatitude"), "50 deg 3' 1.5\" N");
}

TEST(Exif, UsesRegionalDecimalSeparator)
{
    const TFormatSettings saved = FormatSettings();
    FormatSettings().decimalSeparator = ',';
    TTiffBuilder tiff(false);
    tiff.addIfd({tiff.rational(33437, 28, 10)});
    TExif exif;
    load(exif, tiff.bytes());
    FormatSettings() = saved;
    EXPECT_EQ(value(exif, "FNumber"), "2,8");
}

TEST(Exif, AcceptsSecondMagic_OnlyWhenAllowed)
{
    TTiffBuilder tiff(false, 85);
    tiff.addIfd({tiff.shortValue(2, 4000), tiff.shortValue(274, 1)});
    TExif plain;
    load(plain, tiff.bytes());
    EXPECT_TRUE(plain.Values.empty());
    TExif rw2;
    rw2.TiffMagic = 85;
    load(rw2, tiff.bytes());
    EXPECT_EQ(value(rw2, "SensorWidth"), "4000");
    EXPECT_EQ(value(rw2, "Orientation"), "Horizontal (normal)");
}

TEST(Exif, StoresNothing_FromDirectoryOf300Entries)
{
    TTiffBuilder tiff(false);
    std::vector<TTiffBuilder::TEntry> entries(300, tiff.shortValue(274, 1));
    tiff.addIfd(entries);
    TExif exif;
    load(exif, tiff.bytes());
    EXPECT_TRUE(exif.Values.empty());
}

TEST(Exif, KeepsFirstDirectoryValues_AndReadsThumbnailLocation)
{
    TTiffBuilder tiff(false);
    tiff.addIfd({tiff.rational(282, 300, 1), tiff.ascii(271, "Canon")});
    const std::uint32_t link = tiff.lastNextFieldOffset();
    const std::uint32_t ifd1 = tiff.addIfd({tiff.rational(282, 72, 1), tiff.longValue(513, 1000),
                                            tiff.longValue(514, 420), tiff.shortValue(259, 6)});
    tiff.put32(link, ifd1);
    // The block starts 4 bytes into the data; its offsets count from its header.
    const std::string padded = "pad!" + tiff.bytes();
    const TByteSource source = TByteSource::fromMemory(bytesOf(padded));
    TByteReader stream = source.reader();
    stream.skip(4);
    TExif shifted;
    shifted.LoadFromStream(stream);
    EXPECT_EQ(value(shifted, "XResolution"), "300");
    EXPECT_EQ(value(shifted, "Compression"), "JPEG");
    EXPECT_EQ(shifted.BaseOffset, 4);
    EXPECT_EQ(shifted.ThumbnailOffset, 4 + 1000);
    EXPECT_EQ(shifted.ThumbnailLength, 420);
}

// Offset chains that point back into themselves, and chains of distinct directories deeper than
// any real file, end without reading anything twice.
TEST(Exif, EndsDirectoryLoopsAndDeepChains)
{
    {
        TTiffBuilder tiff(false);
        std::vector<std::uint32_t> fields;
        tiff.addIfd({tiff.ascii(271, "Loop"), tiff.longValue(34665, 8), tiff.longValue(34853, 8)},
                    8, &fields);
        TExif exif;
        load(exif, tiff.bytes());
        EXPECT_EQ(value(exif, "Make"), "Loop");
        EXPECT_EQ(exif.loadError(), "");
    }
    {
        // 200 EXIF directories, each pointing to the next.
        TTiffBuilder tiff(false);
        std::vector<std::uint32_t> previous;
        tiff.addIfd({tiff.longValue(34665, 0)}, 0, &previous);
        for (int i = 0; i < 200; ++i) {
            std::vector<std::uint32_t> fields;
            const std::uint32_t at =
                tiff.addIfd({tiff.longValue(34665, 0), tiff.shortValue(41987, 1)}, 0, &fields);
            tiff.put32(previous[0], at);
            previous = fields;
        }
        TExif exif;
        load(exif, tiff.bytes());
        EXPECT_EQ(value(exif, "WhiteBalance"), "Manual");
    }
}

TEST(Exif, IgnoresPointersPastTheEnd_AndBoundsHugeCounts)
{
    TTiffBuilder tiff(false);
    tiff.addIfd({tiff.ascii(271, "Sony"),
                 tiff.longValue(34665, 0x7FFFFFF0),
                 {270, 2, 0xFFFFFFFF, tiff.longs({0})}, // text "to the end of the data"
                 tiff.shortValue(274, 3)});
    TExif exif;
    load(exif, tiff.bytes());
    EXPECT_EQ(value(exif, "Make"), "Sony");
    EXPECT_EQ(value(exif, "Orientation"), "Rotate 180");
    EXPECT_EQ(value(exif, "ImageDescription"), "II*"); // up to its first zero byte

    // An IPTC block longer than the data ends the load; what came before stays.
    TTiffBuilder cut(false);
    cut.addIfd(
        {cut.ascii(271, "Kodak"), {33723, 4, 0x40000000, cut.longs({8})}, cut.shortValue(274, 8)});
    TExif partial;
    load(partial, cut.bytes());
    EXPECT_EQ(value(partial, "Make"), "Kodak");
    EXPECT_EQ(value(partial, "Orientation"), "<none>");
    EXPECT_NE(partial.loadError(), "");
}

TEST(Exif, HandsIptcBlock_ByCountTimesTypeSize)
{
    std::string datasets;
    for (int i = 0; i < 100; ++i)
        datasets += std::string("\x1C\x02\x19\x00\x00", 5); // empty keyword datasets
    datasets += std::string("\x1C\x02\x19\x00\x02", 5) + "ok";
    datasets.resize(1000 + 1, '\0');
    datasets.pop_back();
    for (const std::uint16_t type : {4, 7}) {
        SCOPED_TRACE(type);
        TTiffBuilder tiff(false);
        const std::uint32_t count = type == 4 ? 250 : 1000;
        tiff.addIfd({{33723, type, count, datasets}});
        TExif exif;
        load(exif, tiff.bytes());
        const auto* iptc = exif.Children.FindByClass<TIptc>();
        ASSERT_NE(iptc, nullptr);
        EXPECT_EQ(value(*iptc, "Keywords"), "ok");
    }
}

// A Nikon type 3 maker note: "Nikon\0", 4 version bytes, then a TIFF header whose offsets count
// from itself.
std::string nikonMakerNote(bool big)
{
    TTiffBuilder note(big);
    note.addIfd(
        {{4, 2, 5, std::string("FINE\0", 5)}, note.longValue(167, 4321), note.shortValue(274, 6)});
    return std::string("Nikon\0\x02\x10\0\0", 10) + note.bytes();
}

TEST(Exif, ReadsNikonMakerNote_OnlyForNikonCameras)
{
    struct Case
    {
        std::string_view make;
        bool read;
    };
    for (const Case c : {Case{"NIKON CORPORATION", true}, Case{"Nikon", true}, Case{"Canon", false},
                         Case{"NIK", false}}) {
        SCOPED_TRACE(c.make);
        TTiffBuilder tiff(false);
        const std::string note = nikonMakerNote(true);
        std::vector<std::uint32_t> fields;
        tiff.addIfd({tiff.ascii(271, c.make), tiff.longValue(34665, 0)}, 0, &fields);
        const std::uint32_t exifIfd =
            tiff.addIfd({{37500, 7, static_cast<std::uint32_t>(note.size()), note}});
        tiff.put32(fields[1], exifIfd);
        TExif exif;
        load(exif, tiff.bytes());
        const auto* makerNote = exif.Children.FindByClass<TMakerNote>();
        if (!c.read) {
            EXPECT_EQ(makerNote, nullptr);
            continue;
        }
        ASSERT_NE(makerNote, nullptr);
        EXPECT_EQ(value(*makerNote, "Quality"), "FINE");
        EXPECT_EQ(value(*makerNote, "ShutterCount"), "4321");
        // Nikon entries get no value texts: the orientation tag has no Nikon name.
        EXPECT_EQ(makerNote->Values.size(), 2u);
        EXPECT_EQ(exif.GetValue("ShutterCount"), "4321");
    }
}

// Real cameras write maker-note strings that straddle the byte count of the note's entry: the note
// sees the enclosing EXIF block, so such a string is read whole ("AUTO", not "AU"); an offset past
// the EXIF block still reads nothing.
TEST(Exif, MakerNote_ReadsStringsStraddlingItsDeclaredLength)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        TTiffBuilder noteTiff(big);
        std::vector<std::uint32_t> noteFields;
        noteTiff.addIfd(
            {{4, 2, 5, std::string("FINE\0", 5)}, {5, 2, 5, "XXXXX"}, {7, 2, 8, "XXXXXXXX"}}, 0,
            &noteFields);
        // WhiteBalance's text starts two bytes before the declared end of the note; FocusMode's
        // lies past the end of the whole EXIF block.
        noteTiff.put32(noteFields[1], noteTiff.size() - 2);
        noteTiff.put32(noteFields[2], 0x10000);
        const std::string note = std::string("Nikon\0\x02\x10\0\0", 10) + noteTiff.bytes();
        const std::string declared = note.substr(0, note.size() - 2) + "AU";

        TTiffBuilder tiff(big);
        std::vector<std::uint32_t> fields;
        tiff.addIfd({tiff.ascii(271, "NIKON"), tiff.longValue(34665, 0)}, 0, &fields);
        const std::uint32_t exifIfd =
            tiff.addIfd({{37500, 7, static_cast<std::uint32_t>(declared.size()),
                          declared + std::string("TO\0\0", 4)}});
        tiff.put32(fields[1], exifIfd);
        TExif exif;
        load(exif, tiff.bytes());
        const auto* makerNote = exif.Children.FindByClass<TMakerNote>();
        ASSERT_NE(makerNote, nullptr);
        EXPECT_EQ(value(*makerNote, "Quality"), "FINE");
        EXPECT_EQ(value(*makerNote, "WhiteBalance"), "AUTO");
        EXPECT_EQ(value(*makerNote, "FocusMode"), "<none>");
    }
}

// Text with bytes above 127 in ASCII fields is what the camera or editor meant: UTF-8 when it is
// valid UTF-8, else Windows-1252; never "?" that would land in file names.
TEST(Exif, DecodesAsciiFields_AsUtf8OrWindows1252)
{
    struct Case
    {
        std::string_view name, bytes, expected;
    };
    const Case cases[] = {
        {"UTF-8", "G\xC3\xB6teborg", "Göteborg"},
        {"Windows-1252", "\xA9 Anna Berg", "© Anna Berg"},
        {"short field in place", "\xE9t\xE9", "été"},
        {"plain ASCII", "Canon", "Canon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTiffBuilder tiff(false);
        tiff.addIfd({tiff.ascii(33432, c.bytes)});
        TExif exif;
        load(exif, tiff.bytes());
        EXPECT_EQ(value(exif, "Copyright"), c.expected);
    }
}

// Integer tags written with a signed type are read as the same number: the orientation gets its
// text and a GPS pointer written as SLONG leads to the GPS directory.
TEST(Exif, ReadsIntegerTags_StoredWithSignedTypes)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        TTiffBuilder tiff(big);
        std::vector<std::uint32_t> fields;
        tiff.addIfd({{274, 9, 1, tiff.u32Bytes(6)},
                     {34853, 9, 1, tiff.u32Bytes(0)},
                     {41986, 8, 1, tiff.u16Bytes(1)}},
                    0, &fields);
        const std::uint32_t gps =
            tiff.addIfd({{1, 2, 2, std::string("N\0", 2)},
                         {2, 5, 3, tiff.rationals({{50, 1}, {3, 1}, {0, 1}})}});
        tiff.put32(fields[1], gps);
        TExif exif;
        load(exif, tiff.bytes());
        EXPECT_EQ(value(exif, "Orientation"), "Rotate 90 CW");
        EXPECT_EQ(value(exif, "ExposureMode"), "Manual");
        EXPECT_EQ(value(exif, "GPSLatitude"), "50 deg 3' 0\" N");
    }
}

TEST(Exif, FollowsSubDirectoryPointers_StoredWithTheIfdType)
{
    TTiffBuilder tiff(false);
    std::vector<std::uint32_t> fields;
    tiff.addIfd({{0x010F, 2, 6, std::string("Sony\0\0")},
                 {34665, 13, 1, tiff.u32Bytes(0)},
                 {34853, 13, 1, tiff.u32Bytes(0)}},
                0, &fields);
    tiff.put32(fields[1], tiff.addIfd({tiff.ascii(36867, "2024:05:17 08:30:00")}));
    tiff.put32(fields[2], tiff.addIfd({{1, 2, 2, std::string("S\0", 2)},
                                       {2, 5, 3, tiff.rationals({{33, 1}, {52, 1}, {0, 1}})}}));
    TExif exif;
    load(exif, tiff.bytes());
    EXPECT_EQ(value(exif, "DateTimeOriginal"), "2024:05:17 08:30:00");
    EXPECT_EQ(value(exif, "GPSLatitude"), "33 deg 52' 0\" S");
}

// Raw files keep a preview in IFD0 (NewSubfileType 1) and the picture in a sub-directory
// (NewSubfileType 0) among other previews: the size is the picture's.
TEST(Exif, TakesTheFullImageSize_FromTheSubDirectoryWhenIfd0IsReduced)
{
    struct Case
    {
        std::string_view name;
        std::uint32_t ifd0Type;
        std::uint16_t subIfdType; // of the SubIFDs entry: LONG or IFD
        std::string_view width, height;
    };
    const Case cases[] = {
        {"reduced IFD0, LONG offsets", 1, 4, "3040", "2014"},
        {"reduced IFD0, IFD offsets", 1, 13, "3040", "2014"},
        {"full IFD0", 0, 4, "256", "171"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool big : {false, true}) {
            TTiffBuilder tiff(big);
            std::vector<std::uint32_t> fields;
            tiff.addIfd({tiff.longValue(254, c.ifd0Type),
                         tiff.shortValue(256, 256),
                         tiff.shortValue(257, 171),
                         {330, c.subIfdType, 2, tiff.longs({0, 0})}},
                        0, &fields);
            const std::uint32_t preview = tiff.addIfd(
                {tiff.longValue(254, 1), tiff.longValue(256, 640), tiff.longValue(257, 424)});
            const std::uint32_t raw = tiff.addIfd(
                {tiff.longValue(254, 0), tiff.longValue(256, 3040), tiff.shortValue(257, 2014)});
            // The two offsets lie out of line, where the entry's field points.
            const std::string field = tiff.bytes().substr(fields[3], 4);
            std::uint32_t listAt = 0;
            for (int i = 0; i < 4; ++i)
                listAt |= std::uint32_t{static_cast<std::uint8_t>(field[big ? 3 - i : i])}
                          << (8 * i);
            tiff.put32(listAt, preview);
            tiff.put32(listAt + 4, raw);
            TExif exif;
            load(exif, tiff.bytes());
            EXPECT_EQ(value(exif, "ImageWidth"), c.width);
            EXPECT_EQ(value(exif, "ImageLength"), c.height);
        }
    }
}

// The crash file's directories overlap a run of string entries that each cover 30 KB of the
// block; the walk would decode about 120 MB of text. The value budget ends it after a few strings.
TEST(Exif, StopsDecodingValues_WhenBudgetIsSpent)
{
    std::ifstream file(std::string(NMW_TEST_DATA_DIR) +
                           "/metadata/crashers/exif/slow_overlapping_ifds.bin",
                       std::ios::binary);
    ASSERT_TRUE(file);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    bytes.erase(0, 1); // the fuzz target's mode byte
    TExif exif;
    load(exif, bytes);
    EXPECT_TRUE(exif.valueBudgetSpent());
    // The first strings were still read.
    EXPECT_NE(value(exif, "ImageDescription"), "<none>");

    // A sound block decodes each value once and stays far inside its budget.
    TTiffBuilder tiff(false);
    tiff.addIfd({tiff.ascii(270, std::string(5000, 'd')), tiff.ascii(271, "Make")});
    TExif sound;
    load(sound, tiff.bytes());
    EXPECT_FALSE(sound.valueBudgetSpent());
    EXPECT_EQ(value(sound, "Make"), "Make");
}

TEST(NumberText, FormatsDecimalsAndGeneral)
{
    struct Case
    {
        double value;
        int decimals;
        std::string_view expected;
    };
    for (const Case c : {Case{0.005, 2, "0.01"}, Case{0.004, 2, "0"}, Case{0.125, 2, "0.13"},
                         Case{2.8, 2, "2.8"}, Case{-0.001, 2, "0"}, Case{-1.5, 1, "-1.5"},
                         Case{99.999, 2, "100"}, Case{5.656854, 1, "5.7"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatFloatDecimals(c.value, c.decimals), c.expected);
    }
    EXPECT_EQ(FormatFloatGeneral(7.5), "7.5");
    EXPECT_EQ(FormatFloatGeneral(50), "50");
    EXPECT_EQ(FormatFloatGeneral(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FormatFloatDecimals(1.0 / 0.0, 2), "INF");
    EXPECT_FALSE(RoundToInt64(1e300));
    EXPECT_EQ(RoundToInt64(2.5), 2);
}

} // namespace
} // namespace nmw
