// Our image readers against exiftool, field by field: pictures made by ImageMagick and tagged by
// exiftool (tests/data/metadata/make_fixtures.sh, run into a temporary folder), and the camera
// samples of the shared corpus. exiftool runs once per set of files (-j -n -G1) and every value our
// readers give must equal what it reports for the same field, after the one conversion that maps
// exiftool's raw number to the text our reader stores (an orientation code to its text, a
// rational to two decimals, decimal degrees to degrees, minutes and seconds).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/value_format.h"
#include "metadata/exif_reader.h"
#include "metadata/iptc_reader.h"
#include "metadata/jpeg_reader.h"
#include "metadata/number_text.h"
#include "metadata/reader_factory.h"
#include "metadata/xmp_reader.h"
#include "support/exiftool_json.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

using test::haveProgram;
using test::jsonText;
using test::quoted;
using test::runCommand;
using test::runExifTool;

namespace fs = std::filesystem;
using nlohmann::json;

// ---- Our side: the values each reader of a file stores itself ----

struct TOurReaders
{
    std::unique_ptr<TMetaData> top;
    const TMetaData* file = nullptr; // the JPEG reader's own values
    const TMetaData* jfif = nullptr;
    const TMetaData* exif = nullptr;
    const TMetaData* makerNote = nullptr;
    const TMetaData* xmp = nullptr;
    const TMetaData* xmpExtended = nullptr;
    const TMetaData* iptc = nullptr;
};

TOurReaders readFile(const std::string& path)
{
    TOurReaders r;
    if (TMetaFileFactory::ExtensionOf(path) == ".tif" ||
        TMetaFileFactory::ExtensionOf(path) == ".tiff") {
        // The TIFF file reader hands the whole file to the EXIF reader.
        r.top = std::make_unique<TExif>();
        r.top->LoadFromFile(path);
        r.exif = r.top.get();
    } else {
        r.top = TMetaFileFactory::CreateForFile(path);
        r.top->LoadFromFile(path);
        r.file = r.top.get();
        r.jfif = r.top->Children.FindByClass<TJFIF>();
        r.exif = r.top->Children.FindByClass<TExif>();
        r.xmpExtended = r.top->Children.FindByClass<TXmpExtended>();
        r.iptc = r.top->Children.FindByClass<TIptc>();
        r.xmp = r.top->Children.FindByClass<TXmp>();
    }
    if (r.exif != nullptr) {
        r.makerNote = r.exif->Children.FindByClass<TMakerNote>();
        if (r.xmp == nullptr)
            r.xmp = r.exif->Children.FindByClass<TXmp>();
        if (r.iptc == nullptr)
            r.iptc = r.exif->Children.FindByClass<TIptc>();
    }
    return r;
}

// xmpAny: the main packet, else the extended one (exiftool does not tell them apart).
enum class TGroup { file, jfif, exif, makerNote, xmp, xmpExtended, xmpAny, iptc };

const TMetaData* readerOf(const TOurReaders& r, TGroup group)
{
    switch (group) {
    case TGroup::file:
        return r.file;
    case TGroup::jfif:
        return r.jfif;
    case TGroup::exif:
        return r.exif;
    case TGroup::makerNote:
        return r.makerNote;
    case TGroup::xmp:
        return r.xmp;
    case TGroup::xmpExtended:
        return r.xmpExtended;
    case TGroup::xmpAny:
        return r.xmp;
    case TGroup::iptc:
        return r.iptc;
    }
    return nullptr;
}

// ---- exiftool's side: its raw value turned into the text our reader stores ----

enum class TConv {
    text,      // the same text (a number as its decimal digits)
    firstWord, // the first of several values ("8 8 8" gives "8")
    list,      // a list joined with ", "
    decimals2, // a rational: at most two decimals
    decimals1,
    shutter, // 1/2^Tv seconds as "1/N"
    gpsDegrees,
    gpsTime,  // "14:05:07.5" as "14:5:7.5"
    iptcDate, // "2022:08:09" as "2022-08-09"
    xmpDate,  // "2022:08:09 07:06:05" as the packet's "2022-08-09T07:06:05"
    iptcTime, // "14:39:47" as the dataset's "143947": only a time with its zone is formatted
    jfifVersion,
    orientation,
    flash,
    exposureProgram,
    meteringMode,
    colorSpace,
    whiteBalance,
    resolutionUnit,
    jfifUnit,
    compression,
    encodingProcess,
};

// NaN for a value that is no number ("undef", "inf").
double jsonNumber(const json& value)
{
    if (value.is_number())
        return value.get<double>();
    const std::string text = jsonText(value);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' ? number : std::nan("");
}

std::string codeText(const json& value, std::initializer_list<std::pair<int, std::string_view>> map)
{
    const auto code = static_cast<int>(jsonNumber(value));
    for (const auto& [c, text] : map)
        if (c == code)
            return std::string(text);
    return {};
}

std::string expectedText(const json& value, TConv conv)
{
    const bool numeric = conv == TConv::decimals2 || conv == TConv::decimals1 ||
                         conv == TConv::shutter || conv == TConv::gpsDegrees;
    if (numeric && std::isnan(jsonNumber(value)))
        return {}; // exiftool's word for a value it could not read
    switch (conv) {
    case TConv::text:
    case TConv::list:
        return jsonText(value);
    case TConv::firstWord: {
        const std::string text = jsonText(value);
        return text.substr(0, text.find(' '));
    }
    case TConv::decimals2:
        return FormatFloatDecimals(jsonNumber(value), 2);
    case TConv::decimals1:
        return FormatFloatDecimals(jsonNumber(value), 1);
    case TConv::shutter: {
        const auto n = RoundToInt64(1.0 / jsonNumber(value));
        return n ? "1/" + std::to_string(*n) : std::string();
    }
    case TConv::gpsDegrees:
        return FormatFloatGeneral(std::fabs(jsonNumber(value)));
    case TConv::gpsTime: {
        std::string result;
        std::string text = jsonText(value);
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t colon = std::min(text.find(':', start), text.size());
            if (!result.empty())
                result += ":";
            result += FormatFloatGeneral(jsonNumber(text.substr(start, colon - start)));
            start = colon + 1;
        }
        return result;
    }
    case TConv::iptcDate: {
        std::string text = jsonText(value);
        for (char& c : text)
            if (c == ':')
                c = '-';
        return text;
    }
    case TConv::iptcTime: {
        std::string text = jsonText(value);
        if (text.size() == 8)
            std::erase(text, ':');
        return text;
    }
    case TConv::xmpDate: {
        std::string text = jsonText(value);
        for (std::size_t i = 0; i < text.size() && i < 10; ++i)
            if (text[i] == ':')
                text[i] = '-';
        if (text.size() > 10 && text[10] == ' ')
            text[10] = 'T';
        return text;
    }
    case TConv::jfifVersion: {
        const std::string text = jsonText(value);
        const int major = std::stoi(text.substr(0, text.find(' ')));
        const int minor = std::stoi(text.substr(text.find(' ') + 1));
        return std::to_string(major) + "." + (minor < 10 ? "0" : "") + std::to_string(minor);
    }
    case TConv::orientation:
        return codeText(value, {{1, "Horizontal (normal)"},
                                {2, "Mirror horizontal"},
                                {3, "Rotate 180"},
                                {4, "Mirror vertical"},
                                {5, "Mirror horizontal and rotate 270 CW"},
                                {6, "Rotate 90 CW"},
                                {7, "Mirror horizontal and rotate 90 CW"},
                                {8, "Rotate 270 CW"}});
    case TConv::flash:
        return codeText(value, {{0, "No Flash"},
                                {1, "Fired"},
                                {9, "On, Fired"},
                                {16, "Off, Did not fire"},
                                {24, "Auto, Did not fire"},
                                {25, "Auto, Fired"},
                                {31, "Auto, Fired, Return detected"},
                                {32, "No flash function"},
                                {89, "Auto, Fired, Red-eye reduction"}});
    case TConv::exposureProgram:
        return codeText(value, {{0, "Not Defined"},
                                {1, "Manual"},
                                {2, "Program AE"},
                                {3, "Aperture-priority AE"},
                                {4, "Shutter speed priority AE"}});
    case TConv::meteringMode:
        return codeText(value, {{1, "Average"},
                                {2, "Center-weighted average"},
                                {3, "Spot"},
                                {5, "Multi-segment"},
                                {255, "Other"}});
    case TConv::colorSpace:
        return codeText(value, {{1, "sRGB"}, {2, "Adobe RGB"}, {65535, "Uncalibrated"}});
    case TConv::whiteBalance:
        return codeText(value, {{0, "Auto"}, {1, "Manual"}});
    case TConv::resolutionUnit:
        return codeText(value, {{1, "None"}, {2, "inches"}, {3, "cm"}});
    case TConv::jfifUnit:
        return codeText(value, {{0, "None"}, {1, "inches"}, {2, "cm"}});
    case TConv::compression:
        return codeText(value, {{1, "uncompressed"}, {6, "JPEG"}});
    case TConv::encodingProcess:
        return codeText(value, {{0, "Baseline DCT, Huffman coding"},
                                {1, "Extended sequential DCT, Huffman coding"},
                                {2, "Progressive DCT, Huffman coding"}});
    }
    return {};
}

struct TField
{
    TGroup group;
    std::string_view ourKey;
    std::string_view exifToolKey;
    TConv conv;
};

// What the program renames by: dates, sizes, orientation, camera, exposure, position, keywords,
// titles and ratings.
constexpr TField kFields[] = {
    {TGroup::file, "ImageWidth", "File:ImageWidth", TConv::text},
    {TGroup::file, "ImageHeight", "File:ImageHeight", TConv::text},
    {TGroup::file, "BitsPerSample", "File:BitsPerSample", TConv::text},
    {TGroup::file, "ColorComponents", "File:ColorComponents", TConv::text},
    {TGroup::file, "EncodingProcess", "File:EncodingProcess", TConv::encodingProcess},
    {TGroup::jfif, "JFIFVersion", "JFIF:JFIFVersion", TConv::jfifVersion},
    {TGroup::jfif, "ResolutionUnit", "JFIF:ResolutionUnit", TConv::jfifUnit},
    {TGroup::jfif, "XResolution", "JFIF:XResolution", TConv::text},
    {TGroup::jfif, "YResolution", "JFIF:YResolution", TConv::text},
    {TGroup::exif, "ImageWidth", "IFD0:ImageWidth", TConv::text},
    {TGroup::exif, "ImageLength", "IFD0:ImageHeight", TConv::text},
    {TGroup::exif, "BitsPerSample", "IFD0:BitsPerSample", TConv::firstWord},
    {TGroup::exif, "SamplesPerPixel", "IFD0:SamplesPerPixel", TConv::text},
    {TGroup::exif, "PhotometricInterpretation", "IFD0:PhotometricInterpretation", TConv::text},
    {TGroup::exif, "Make", "IFD0:Make", TConv::text},
    {TGroup::exif, "Model", "IFD0:Model", TConv::text},
    {TGroup::exif, "Orientation", "IFD0:Orientation", TConv::orientation},
    {TGroup::exif, "DateTime", "IFD0:ModifyDate", TConv::text},
    {TGroup::exif, "DateTimeOriginal", "ExifIFD:DateTimeOriginal", TConv::text},
    {TGroup::exif, "DateTimeDigitized", "ExifIFD:CreateDate", TConv::text},
    {TGroup::exif, "SubSecTimeOriginal", "ExifIFD:SubSecTimeOriginal", TConv::text},
    {TGroup::exif, "ExposureTime", "ExifIFD:ExposureTime", TConv::decimals2},
    {TGroup::exif, "FNumber", "ExifIFD:FNumber", TConv::decimals2},
    {TGroup::exif, "PhotographicSensitivity", "ExifIFD:ISO", TConv::firstWord},
    {TGroup::exif, "FocalLength", "ExifIFD:FocalLength", TConv::decimals2},
    {TGroup::exif, "Flash", "ExifIFD:Flash", TConv::flash},
    {TGroup::exif, "ExposureProgram", "ExifIFD:ExposureProgram", TConv::exposureProgram},
    {TGroup::exif, "MeteringMode", "ExifIFD:MeteringMode", TConv::meteringMode},
    {TGroup::exif, "ColorSpace", "ExifIFD:ColorSpace", TConv::colorSpace},
    {TGroup::exif, "WhiteBalance", "ExifIFD:WhiteBalance", TConv::whiteBalance},
    {TGroup::exif, "ExifVersion", "ExifIFD:ExifVersion", TConv::text},
    {TGroup::exif, "PixelXDimension", "ExifIFD:ExifImageWidth", TConv::firstWord},
    {TGroup::exif, "PixelYDimension", "ExifIFD:ExifImageHeight", TConv::firstWord},
    {TGroup::exif, "ShutterSpeedValue", "ExifIFD:ShutterSpeedValue", TConv::shutter},
    {TGroup::exif, "ApertureValue", "ExifIFD:ApertureValue", TConv::decimals1},
    {TGroup::exif, "GPSLatitudeRef", "GPS:GPSLatitudeRef", TConv::text},
    {TGroup::exif, "GPSLongitudeRef", "GPS:GPSLongitudeRef", TConv::text},
    {TGroup::exif, "GPSAltitude", "GPS:GPSAltitude", TConv::decimals2},
    {TGroup::exif, "GPSTimeStamp", "GPS:GPSTimeStamp", TConv::gpsTime},
    {TGroup::exif, "GPSDateStamp", "GPS:GPSDateStamp", TConv::text},
    {TGroup::makerNote, "Quality", "Nikon:Quality", TConv::text},
    {TGroup::makerNote, "ShutterCount", "Nikon:ShutterCount", TConv::text},
    {TGroup::xmp, "Title", "XMP-dc:Title", TConv::text},
    {TGroup::xmp, "Rating", "XMP-xmp:Rating", TConv::text},
    {TGroup::xmp, "Creator", "XMP-dc:Creator", TConv::list},
    {TGroup::xmp, "Subject", "XMP-dc:Subject", TConv::list},
    {TGroup::xmp, "CreateDate", "XMP-xmp:CreateDate", TConv::xmpDate},
    {TGroup::xmpAny, "Description", "XMP-dc:Description", TConv::text},
    {TGroup::iptc, "Keywords", "IPTC:Keywords", TConv::list},
    {TGroup::iptc, "ObjectName", "IPTC:ObjectName", TConv::text},
    {TGroup::iptc, "By-line", "IPTC:By-line", TConv::text},
    {TGroup::iptc, "City", "IPTC:City", TConv::text},
    {TGroup::iptc, "DateCreated", "IPTC:DateCreated", TConv::iptcDate},
    {TGroup::iptc, "TimeCreated", "IPTC:TimeCreated", TConv::iptcTime},
    {TGroup::iptc, "ApplicationRecordVersion", "IPTC:ApplicationRecordVersion", TConv::text},
};

// Long texts shown by their ends, so a failure stays readable.
std::string shortened(const std::string& text)
{
    if (text.size() <= 300)
        return text;
    return text.substr(0, 120) + "... (" + std::to_string(text.size()) + " bytes) ..." +
           text.substr(text.size() - 120);
}

// The coordinate as decimal degrees, from our "D deg M' S\" R" text.
double ourDegrees(const std::string& text)
{
    double d = 0, m = 0, s = 0;
    std::string direction;
    ParseGpsCoordinateText(text, d, m, s, direction);
    return GpsToDecimalDegrees(d, m, s, direction);
}

// Compares every field exiftool reports for one file; returns how many were compared.
int compareFile(const std::string& path, const json& exifTool)
{
    SCOPED_TRACE(path);
    const TOurReaders ours = readFile(path);
    int compared = 0;
    for (const TField& field : kFields) {
        const auto it = exifTool.find(std::string(field.exifToolKey));
        if (it == exifTool.end())
            continue;
        // Our readers store values without trailing blanks.
        std::string expected = expectedText(*it, field.conv);
        while (!expected.empty() && static_cast<unsigned char>(expected.back()) < 33)
            expected.pop_back();
        if (expected.empty())
            continue; // a code our table does not name is not stored
        const TMetaData* reader = readerOf(ours, field.group);
        // Older Nikon notes (a bare directory, or "Nikon\0" with version 1) have no TIFF header
        // of their own and are read by exiftool only.
        if (field.group == TGroup::makerNote && (reader == nullptr || reader->Values.size() == 0))
            continue;
        const std::string* value = reader != nullptr ? reader->Values.find(field.ourKey) : nullptr;
        if (value == nullptr && field.group == TGroup::xmpAny && ours.xmpExtended != nullptr)
            value = ours.xmpExtended->Values.find(field.ourKey);
        EXPECT_NE(value, nullptr) << field.ourKey << " missing; exiftool has " << expected;
        // A rational 0/0 is undefined for us ("NAN") and 0 or "undef" for exiftool.
        if (value != nullptr && value->find("NAN") != std::string::npos)
            continue;
        if (value != nullptr) {
            EXPECT_EQ(shortened(*value), shortened(expected))
                << field.ourKey << " vs " << field.exifToolKey;
        }
        ++compared;
    }
    // GPS coordinates: our degrees-minutes-seconds text against exiftool's signed decimal degrees.
    for (const auto& [ourKey, exifToolKey] :
         {std::pair{"GPSLatitude", "Composite:GPSLatitude"},
          std::pair{"GPSLongitude", "Composite:GPSLongitude"}}) {
        const auto it = exifTool.find(exifToolKey);
        if (it == exifTool.end() || !it->is_number())
            continue;
        const std::string* value = ours.exif ? ours.exif->Values.find(ourKey) : nullptr;
        EXPECT_NE(value, nullptr) << ourKey << " missing";
        if (value != nullptr) {
            EXPECT_NEAR(ourDegrees(*value), it->get<double>(), 1e-6) << ourKey << ": " << *value;
        }
        ++compared;
    }
    // The embedded thumbnail's place in the file.
    if (const auto it = exifTool.find("IFD1:ThumbnailOffset");
        it != exifTool.end() && ours.file != nullptr &&
        exifTool.value("IFD1:ThumbnailLength", 0) > 0) {
        EXPECT_EQ(ours.file->ThumbnailOffset, it->get<std::int64_t>());
        EXPECT_EQ(ours.file->ThumbnailLength, exifTool.value("IFD1:ThumbnailLength", 0));
        ++compared;
    }
    return compared;
}

class ExifToolComparison : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveProgram("exiftool"))
            GTEST_SKIP() << "exiftool is not installed";
    }
};

TEST_F(ExifToolComparison, Readers_EqualExifTool_OnGeneratedFixtures)
{
    if (!haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    test::TTempDir dir;
    const auto made = test::makeFixtures("make_fixtures.sh", dir.path());
    ASSERT_TRUE(made) << "the fixture script failed";
    const std::vector<std::string>& files = *made;
    ASSERT_GE(files.size(), 7u);
    const auto reports = runExifTool(files);
    ASSERT_EQ(reports.size(), files.size());
    int compared = 0;
    for (const std::string& file : files)
        compared += compareFile(file, reports.at(file));
    // Every fixture carries the fields it was made for.
    EXPECT_GT(compared, 150);

    // The values the fixtures were made with, spelled out once.
    const TOurReaders camera = readFile(dir.file("camera.jpg"));
    EXPECT_EQ(camera.top->GetValue("GPSLatitude"), "50 deg 3' 1.44\" N");
    EXPECT_EQ(camera.top->GetValue("GPSLongitude"), "8 deg 14' 4.2\" W");
    EXPECT_EQ(camera.top->GetValue("ExposureTime"), "0.01");
    EXPECT_EQ(camera.top->GetValue("Orientation"), "Rotate 90 CW");
    EXPECT_EQ(camera.top->GetValue("Flash"), "Auto, Fired");
    EXPECT_EQ(camera.top->GetValue("GPSTimeStamp"), "14:5:7.5");
    const auto thumbnail = camera.top->GetThumbnailStream(dir.file("camera.jpg"));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ((*thumbnail)[0], 0xFF);
    EXPECT_EQ((*thumbnail)[1], 0xD8);
    const TOurReaders tiff = readFile(dir.file("rgb_mm.tif"));
    EXPECT_EQ(tiff.top->GetValue("BitsPerSample"), "8");
    const TOurReaders extended = readFile(dir.file("extended.jpg"));
    EXPECT_EQ(extended.top->GetValue("Description").substr(0, 19), "word00000 word00001");
    const TOurReaders tagged = readFile(dir.file("tagged.jpg"));
    EXPECT_EQ(tagged.top->GetValue("Keywords"), "alpha, beta, gamma");
    EXPECT_EQ(tagged.top->GetValue("Creator"), "Anna, Ben");
}

// The camera samples: every JPEG and TIFF of the corpus that exiftool reads.
TEST_F(ExifToolComparison, Readers_EqualExifTool_OnCorpusSamples)
{
    // The folder beside the checkout, or another one named in the environment.
    const auto folder = test::corpusFolder();
    if (!folder)
        GTEST_SKIP() << "the sample corpus is not present";
    const fs::path& corpus = *folder;
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        const std::string ext = std::string(TMetaFileFactory::ExtensionOf(entry.path().string()));
        if (ext == ".jpg" || ext == ".jpeg" || ext == ".JPG" || ext == ".tif" || ext == ".tiff")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    const auto reports = runExifTool(files);
    int compared = 0;
    for (const std::string& file : files) {
        const auto it = reports.find(file);
        if (it != reports.end())
            compared += compareFile(file, it->second);
    }
    EXPECT_GT(compared, 500);
}

} // namespace
} // namespace nmw
