// What the details panel shows, without the panel: the groups of a JPEG whose reader holds EXIF
// and XMP blocks, the merged values, the filter, the tag texts and the file values of a folder.

#include "tags/item_details.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "items/ren_info.h"
#include "metadata/exif_reader.h"
#include "metadata/jpeg_reader.h"
#include "metadata/xmp_reader.h"
#include "support/temp_dir.h"
#include "tags/tag_parser.h"

namespace nmw {
namespace {

using test::TTempDir;

std::vector<std::string> captions(const std::vector<TDetailsGroup>& groups)
{
    std::vector<std::string> result;
    for (const TDetailsGroup& group : groups)
        result.push_back(group.Caption);
    return result;
}

std::vector<std::string> lines(const std::vector<TMetaKeyValue>& values)
{
    std::vector<std::string> result;
    for (const TMetaKeyValue& v : values)
        result.push_back(v.name + "=" + v.value);
    return result;
}

// A JPEG reader with a value of its own, an EXIF block (with a nested block of its own) and an
// XMP block; Make is in all three.
std::unique_ptr<TJpegMeta> jpegWithBlocks(bool ownValue)
{
    auto jpeg = std::make_unique<TJpegMeta>();
    if (ownValue)
        jpeg->Values.AddValue("Make", "Outer");
    TExif& exif = jpeg->Children.AddNew<TExif>(kPriorityExif);
    TXmp& xmp = jpeg->Children.AddNew<TXmp>(kPriorityXmp);
    exif.Values.AddValue("make", "Canon");
    exif.Values.AddValue("DateTimeOriginal", "2024:05:17 08:30:00");
    exif.Children.AddNew<TXmp>(1).Values.AddValue("Nested", "deep");
    xmp.Values.AddValue("Make", "XmpMake");
    xmp.Values.AddValue("Title", "Harbour 2024");
    return jpeg;
}

TEST(DetailsGroups, ListReaderBlocksDepthFirstInChildOrder)
{
    TTempDir dir;
    TRenInfo photo(dir.write("photo.jpg", "x"), true);
    photo.SetMetaFile(jpegWithBlocks(true));
    photo.CsvRow = std::make_unique<std::vector<std::string>>(std::vector<std::string>{"a", ""});
    const std::string own = "Metadata: " + photo.FileTypeDescription();
    // XMP has the lower priority number, so it comes first among the children.
    EXPECT_EQ(captions(DetailsGroups(photo, true)),
              (std::vector<std::string>{"Metadata", own, "Metadata: XMP", "Metadata: EXIF",
                                        "Metadata: XMP", "CSV", "File", "Exiftool"}));

    // No values of its own: no group of its own; no CSV row, ExifTool cannot read it.
    photo.SetMetaFile(jpegWithBlocks(false));
    photo.CsvRow.reset();
    EXPECT_EQ(captions(DetailsGroups(photo, false)),
              (std::vector<std::string>{"Metadata", "Metadata: XMP", "Metadata: EXIF",
                                        "Metadata: XMP", "File"}));

    // A reader without children gives no reader groups.
    auto flat = std::make_unique<TJpegMeta>();
    flat->Values.AddValue("Width", "10");
    photo.SetMetaFile(std::move(flat));
    EXPECT_EQ(captions(DetailsGroups(photo, false)),
              (std::vector<std::string>{"Metadata", "File"}));
}

TEST(MergedMetadataValues, OuterReaderWinsThenChildrenInOrder)
{
    const auto jpeg = jpegWithBlocks(true);
    EXPECT_EQ(lines(MergedMetadataValues(*jpeg)),
              (std::vector<std::string>{"DateTimeOriginal=2024:05:17 08:30:00", "Make=Outer",
                                        "Nested=deep", "Title=Harbour 2024"}));
    // Without the outer value the first child in priority order (XMP) wins.
    const auto inner = jpegWithBlocks(false);
    EXPECT_EQ(lines(MergedMetadataValues(*inner))[1], "Make=XmpMake");
}

TEST(FilterDetailsValues, MatchesNamesAndValuesWithoutCase)
{
    const std::vector<TMetaKeyValue> values = MergedMetadataValues(*jpegWithBlocks(true));
    struct Case
    {
        const char* filter;
        std::vector<std::string> expected;
    };
    const Case kCases[] = {
        {"2024", {"DateTimeOriginal=2024:05:17 08:30:00", "Title=Harbour 2024"}},
        {"=", lines(values)},
        {"  ", lines(values)},
        {"MAKE", {"Make=Outer"}},
        {"e=o", {"Make=Outer"}},
        {"nothing", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(lines(FilterDetailsValues(values, c.filter)), c.expected);
    }
}

TEST(DetailsTagText, DatesGetAFormatExifToolItsPrefix)
{
    struct Case
    {
        const char* key;
        const char* value;
        bool exifTool;
        const char* expected;
    };
    const Case kCases[] = {
        {"DateTimeOriginal", "2024:05:17 08:30:00", false,
         "<DateTimeOriginal:yyyy-mm-dd_hh-nn-ss>"},
        {"ModifyTime", "2024-05-17T08:30:00", false, "<ModifyTime:yyyy-mm-dd_hh-nn-ss>"},
        {"DateTimeOriginal", "0000:00:00 00:00:00", false, "<DateTimeOriginal>"},
        {"DateTimeOriginal", "2024", false, "<DateTimeOriginal>"},
        {"Title", "2024:05:17 08:30:00", false, "<Title>"},
        {"Make", "Canon", true, "<ExifTool:Make>"},
        {"CreateDate", "2024:05:17 08:30:00", true, "<ExifTool:CreateDate>"},
        {"", "x", false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(DetailsTagText(c.key, c.value, c.exifTool), c.expected);
    }
}

TEST(FileValues, FoldersHaveNoSizeOrModifiedRows)
{
    TTempDir dir;
    TTagParser parser;
    TRenInfo file(dir.write("notes.txt", "12345"), true);
    file.AnalyzeFile();
    TRenInfo folder(dir.path().string(), false);
    folder.AnalyzeFile();
    const auto names = [&](TRenInfo& item) {
        std::vector<std::string> result;
        for (const TMetaKeyValue& v : FileValues(parser, item))
            result.push_back(v.name);
        return result;
    };
    EXPECT_EQ(names(file), (std::vector<std::string>{"DateCreated", "DateModified", "Ext",
                                                     "FileSize", "FileSize Text", "FileType",
                                                     "FolderName", "MediaType", "Name",
                                                     "TimeCreated", "TimeModified"}));
    EXPECT_EQ(names(folder),
              (std::vector<std::string>{"DateCreated", "Ext", "FileType", "FolderName",
                                        "MediaType", "Name", "TimeCreated"}));
    const std::vector<TMetaKeyValue> values = FileValues(parser, file);
    EXPECT_EQ(values[3].value, "5");
    EXPECT_EQ(values[8].value, "notes");
}

TEST(DetailsTableText, CopiesEveryValueTabSeparated)
{
    EXPECT_EQ(DetailsTableText({{"Make", "Canon"}, {"Title", ""}}), "Make\tCanon\r\nTitle\t\r\n");
}

} // namespace
} // namespace nmw
