// The PNG, GIF, BMP, ICO, SVG, PSD, XCF, JPEG 2000 and TIFF-based raw readers against exiftool
// (-j -n -G1), field by field: on pictures made at test time by ImageMagick and tagged by exiftool
// (tests/data/metadata/make_image_fixtures.sh), and on the image samples of the shared corpus.
// Each rule names our key, the exiftool tags that hold the same field, and how exiftool's raw
// number becomes the text our reader stores.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/platform/unicode_case.h"
#include "metadata/number_text.h"
#include "metadata/reader_factory.h"
#include "support/exiftool_json.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::haveProgram;
using test::jsonText;
using test::quoted;
using test::runCommand;

using TConvert = std::function<std::optional<std::string>(const json&)>;

// The default conversion of a rule. It returns a text for whatever value it is handed, so a rule
// using it is compared whenever its tag is in the report.
std::optional<std::string> asText(const json& value)
{
    return jsonText(value);
}

// Builds a converter that owns its list of code names, so it can outlive this call inside a rule.
// With otherAsNumber an unlisted code is expected as its digits: PNG ColorType 5 gives "5".
// Without it the expected text is empty: PSD ColorMode 5 gives "".
TConvert codes(std::vector<std::pair<int, std::string>> names, bool otherAsNumber)
{
    return
        [names = std::move(names), otherAsNumber](const json& value) -> std::optional<std::string> {
            // A value that is not a whole number can't be looked up; nullopt makes compareFile
            // skip the field instead of failing it.
            if (!value.is_number_integer())
                return std::nullopt;
            const int code = value.get<int>();
            for (const auto& [c, name] : names)
                if (c == code)
                    return name;
            // An empty string is not the same as nullopt: the field is still compared, and
            // GetValue must then return an empty text.
            return otherAsNumber ? std::optional<std::string>(std::to_string(code)) : std::string();
        };
}

// SVG sizes: only a plain number or pixel count is a size our reader stores.
std::optional<std::string> svgLength(const json& value)
{
    // A size with a unit or a percent sign reaches us as a JSON string, not a number, and is left
    // out of the comparison.
    if (!value.is_number())
        return std::nullopt;
    const auto rounded = RoundToInt64(value.get<double>());
    // A value without a 64-bit result, or one that becomes 0, is skipped rather than expected as
    // "0".
    return rounded && *rounded != 0 ? std::optional<std::string>(std::to_string(*rounded))
                                    : std::nullopt;
}

// Turns the four-character brand code into the descriptive name our reader is expected to give. A
// brand missing from the table is expected as it stands, without its trailing blanks.
std::optional<std::string> brand(const json& value)
{
    std::string text = jsonText(value);
    // Shorter brands are padded with blanks, while the table's keys are not: "jp2 " has to become
    // "jp2" before the lookup can find "JPEG 2000 Image".
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    static const std::map<std::string, std::string> names{
        {"jp2", "JPEG 2000 Image"},           {"jpm", "JPEG 2000 Compound Image"},
        {"jpx", "JPEG 2000 with extensions"}, {"jxl", "JPEG XL Image"},
        {"jph", "High-throughput JPEG 2000"}, {"mjp2", "Motion JPEG 2000"}};
    const auto it = names.find(text);
    return it == names.end() ? text : it->second;
}

// A play count of 0 means that the animation loops without end, so it is expected as "infinite"; a
// count of 3 stays "3".
std::optional<std::string> plays(const json& value)
{
    return value.is_number_integer() && value.get<int>() == 0 ? std::string("infinite")
                                                              : jsonText(value);
}

// A count our reader stores only when it is not zero.
std::optional<std::string> nonZero(const json& value)
{
    // Zero becomes an empty text, not nullopt, so the comparison still runs and fails if our
    // reader does give a count.
    return jsonText(value) == "0" ? std::string() : jsonText(value);
}

// One row of the comparison table. Rows are filled by position, and members left off the end keep
// their defaults, so the order of the members matters to the whole table in rules().
struct TRule
{
    // Written in lower case with the leading dot, because compareFile looks up the result of
    // lowerExtension here.
    std::set<std::string> extensions;
    std::string ourKey;
    std::vector<std::string> exifToolTags; // the first one present counts
    // Returns the text our reader should give, or nullopt when the value has no counterpart to
    // compare with.
    TConvert convert = asText;
    // Our value without its sign (a top-down BMP stores its height negative, as the file does;
    // exiftool shows the number of rows).
    bool withoutSign = false;
};

// The table is built on the first call and shared by reference afterwards, so callers can loop
// over it at no cost and must not expect it to change.
const std::vector<TRule>& rules()
{
    const std::set<std::string> png{".png", ".apng"};
    const std::set<std::string> raw{".tif", ".tiff", ".nef", ".dng", ".cr2",
                                    ".rw2", ".raf",  ".orf", ".arw", ".pef"};
    const std::set<std::string> jp2{".jp2", ".jpx", ".jpf", ".jxl", ".jpm"};
    // A row that sets withoutSign must also spell out its converter, as the BMP height does with
    // asText, because the flag comes after it.
    static const std::vector<TRule> all{
        {png, "ImageWidth", {"PNG:ImageWidth"}},
        {png, "ImageHeight", {"PNG:ImageHeight"}},
        {png, "BitDepth", {"PNG:BitDepth"}},
        {png,
         "ColorType",
         {"PNG:ColorType"},
         codes({{0, "Grayscale"},
                {2, "RGB"},
                {3, "Palette"},
                {4, "Grayscale with Alpha"},
                {6, "RGB with Alpha"}},
               true)},
        {png, "Compression", {"PNG:Compression"}, codes({{0, "Deflate/Inflate"}}, true)},
        {png, "Filter", {"PNG:Filter"}, codes({{0, "Adaptive"}}, true)},
        {png,
         "Interlace",
         {"PNG:Interlace"},
         codes({{0, "Noninterlaced"}, {1, "Adam7 Interlace"}}, true)},
        {png, "FrameCount", {"PNG:AnimationFrames"}},
        {png, "Plays", {"PNG:AnimationPlays"}, plays},
        {png, "Artist", {"IFD0:Artist"}},
        {png, "DateTimeOriginal", {"ExifIFD:DateTimeOriginal"}},
        {png, "Title", {"XMP-dc:Title"}},
        {{".gif"}, "GIFVersion", {"GIF:GIFVersion"}},
        {{".gif"}, "ImageWidth", {"GIF:ImageWidth"}},
        {{".gif"}, "ImageHeight", {"GIF:ImageHeight"}},
        {{".gif"}, "HasColorMap", {"GIF:HasColorMap"}},
        {{".bmp"}, "ImageWidth", {"File:ImageWidth"}},
        {{".bmp"}, "ImageHeight", {"File:ImageHeight"}, asText, true},
        {{".ico", ".cur"}, "ImageCount", {"File:ImageCount"}, nonZero},
        {{".svg"}, "ImageWidth", {"SVG:ImageWidth"}, svgLength},
        {{".svg"}, "ImageHeight", {"SVG:ImageHeight"}, svgLength},
        {{".svg"}, "Title", {"SVG:Title"}},
        {{".svg"}, "Desc", {"SVG:Desc"}},
        {{".psd"}, "ImageWidth", {"Photoshop:ImageWidth"}},
        {{".psd"}, "ImageHeight", {"Photoshop:ImageHeight"}},
        {{".psd"},
         "ColorMode",
         {"Photoshop:ColorMode"},
         codes({{0, "Bitmap"},
                {1, "Grayscale"},
                {2, "Indexed"},
                {3, "RGB"},
                {4, "CMYK"},
                {7, "Multichannel"},
                {8, "Duotone"},
                {9, "Lab"}},
               false)},
        {{".psd"}, "Keywords", {"IPTC:Keywords"}},
        {{".psd"}, "Title", {"XMP-dc:Title"}},
        {{".xcf"}, "ImageWidth", {"XCF:ImageWidth"}},
        {{".xcf"}, "ImageHeight", {"XCF:ImageHeight"}},
        {{".xcf"},
         "ColorMode",
         {"XCF:ColorMode"},
         codes({{0, "RGB"}, {1, "Grayscale"}, {2, "Indexed"}}, false)},
        {{".xcf"},
         "Compression",
         {"XCF:Compression"},
         codes({{0, "None"}, {1, "RLE"}, {2, "Zlib"}, {3, "Fractal"}}, false)},
        {jp2, "MajorBrand", {"Jpeg2000:MajorBrand"}, brand},
        {jp2, "ImageWidth", {"Jpeg2000:ImageWidth"}},
        {jp2, "ImageHeight", {"Jpeg2000:ImageHeight"}},
        {raw, "Make", {"IFD0:Make"}},
        {raw, "Model", {"IFD0:Model"}},
        {raw, "DateTimeOriginal", {"ExifIFD:DateTimeOriginal"}},
    };
    return all;
}

// Lowering the case lets a file named PHOTO.JP2 match the ".jp2" of the rules.
std::string lowerExtension(const std::string& path)
{
    return asciiLower(TMetaFileFactory::ExtensionOf(path));
}

// Compares every rule that applies to the file; returns how many fields were compared.
int compareFile(const std::string& path, const json& report)
{
    SCOPED_TRACE(path);
    const std::string ext = lowerExtension(path);
    // An extension without a reader adds nothing to the count and is not a failure here; the
    // minimum counts in the tests are what notice too many of these.
    const std::unique_ptr<TMetaData> reader = TMetaFileFactory::CreateForExtension(ext);
    if (!reader)
        return 0;
    // An exception becomes a failure of this one file, so the files after it are still compared.
    try {
        reader->LoadFromFile(path);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "could not read: " << e.what();
        return 0;
    }
    int compared = 0;
    for (const TRule& rule : rules()) {
        if (!rule.extensions.contains(ext))
            continue;
        // Takes the first tag in the rule's own order that the report holds, so the preferred tag
        // has to be listed first. A rule with none of its tags in the report is skipped.
        const auto tag = std::find_if(rule.exifToolTags.begin(), rule.exifToolTags.end(),
                                      [&](const std::string& t) { return report.contains(t); });
        if (tag == rule.exifToolTags.end())
            continue;
        const std::optional<std::string> expected = rule.convert(report.at(*tag));
        if (!expected)
            continue;
        std::string ours = reader->GetValue(rule.ourKey);
        // exiftool 12.57 shows the characters of an ISO-8859-15 drawing outside Latin-1 as "?";
        // our reader decodes them.
        if (expected->find('?') != std::string::npos && ours.find('?') == std::string::npos)
            continue;
        // Only our side loses its sign: a stored "-480" is compared as "480" with the row count
        // from exiftool.
        if (rule.withoutSign && ours.starts_with('-'))
            ours.erase(0, 1);
        EXPECT_EQ(ours, *expected) << rule.ourKey << " ~ " << *tag;
        // Counts the fields that were compared, whether or not they matched; mismatches are
        // reported by the expectation above.
        ++compared;
    }
    return compared;
}

// The union of the extensions in the table, used to choose corpus files. A new rule for another
// extension therefore widens the corpus run without further changes.
std::set<std::string> comparedExtensions()
{
    std::set<std::string> all;
    for (const TRule& rule : rules())
        all.insert(rule.extensions.begin(), rule.extensions.end());
    return all;
}

// Both tests need exiftool for the expected values. A skip in SetUp keeps the test body from
// running, so a machine without it reports a skip, not a failure.
class ImageExifToolComparison : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveProgram("exiftool"))
            GTEST_SKIP() << "exiftool is not installed";
    }
};

TEST_F(ImageExifToolComparison, Readers_EqualExifTool_OnGeneratedFixtures)
{
    if (!haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    test::TTempDir dir;
    const auto made = test::makeFixtures("make_image_fixtures.sh", dir.path());
    // Has to stop the test here, since the next line dereferences the result.
    ASSERT_TRUE(made) << "the fixture script failed";
    const std::vector<std::string>& files = *made;
    const auto reports = test::runExifTool(files);
    // A file missing from the reports would make the at() in the loop below throw, so the counts
    // are checked first.
    ASSERT_EQ(reports.size(), files.size());
    int compared = 0;
    for (const std::string& file : files)
        compared += compareFile(file, reports.at(file));
    // Absent tags, nullopt conversions and missing readers are passed over silently. This floor
    // keeps the test from succeeding when hardly anything was compared.
    EXPECT_GT(compared, 60);

    // What exiftool shows differently, spelled out.
    const auto read = [&](const std::string& name) {
        // The bare name is enough to choose the reader; only loading needs the full path in the
        // temporary folder.
        auto reader = TMetaFileFactory::CreateForFile(name);
        reader->LoadFromFile(dir.file(name));
        return reader;
    };
    EXPECT_EQ(read("anim.gif")->GetValue("FrameCount"), "3");
    EXPECT_EQ(read("anim.gif")->GetValue("Duration"), "0.3");
    // ImageMagick writes a graphic control extension even for a still picture.
    EXPECT_EQ(read("still.gif")->GetValue("FrameCount"), "1");
    // Asks Values for the key itself, because an empty text from GetValue would not tell an absent
    // field from an empty one.
    EXPECT_FALSE(read("old.gif")->Values.contains("Duration"));
    EXPECT_EQ(read("icon.ico")->GetValue("ImageWidth"), "256");
    EXPECT_EQ(read("icon.ico")->GetValue("SmallestImageWidth"), "16");
    EXPECT_EQ(read("drawing.svg")->GetValue("Creator"), "Carla");
    EXPECT_FALSE(read("drawing.svg")->Values.contains("ImageHeight"));
    EXPECT_EQ(read("camera.nef")->GetValue("Make"), read("camera.tif")->GetValue("Make"));
}

TEST_F(ImageExifToolComparison, Readers_EqualExifTool_OnCorpusSamples)
{
    const auto folder = test::corpusFolder();
    if (!folder)
        GTEST_SKIP() << "the sample corpus is not present";
    const fs::path& corpus = *folder;
    const std::set<std::string> extensions = comparedExtensions();
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
        if (entry.is_regular_file() && extensions.contains(lowerExtension(entry.path().string())))
            files.push_back(entry.path().string());
    // Directory iteration has no specified order; sorting makes the order of the files, and so of
    // the failures, repeatable.
    std::sort(files.begin(), files.end());
    const auto reports = test::runExifTool(files);
    int compared = 0;
    // Unlike the generated fixtures, a corpus file without a report is passed over, and the floor
    // below guards against losing too many that way.
    for (const std::string& file : files)
        if (const auto it = reports.find(file); it != reports.end())
            compared += compareFile(file, it->second);
    std::cout << "compared " << compared << " fields of " << files.size() << " files\n";
    EXPECT_GT(compared, 300);
}

} // namespace
} // namespace nmw
