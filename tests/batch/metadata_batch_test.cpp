// Writing one metadata field into many files with the real exiftool, on copies of a small JPEG
// made for each test: rows and fields, the preview's statuses, the run's results on the files
// (written and verified, untouched when unchanged, written anyway when a template gives the stored
// value, never written when a tag fails), Cancel between rows, and the row commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/metadata_batch.h"
#include "items/batch_list.h"
#include "items/exiftool_items.h"
#include "items/ren_info.h"
#include "metadata/exiftool_util.h"
#include "support/small_jpeg.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

class MetaDataBatchTest : public testing::Test
{
protected:
    test::TTempDir dir;
    TBatchList list;
    TMetaDataBatch batch;

    TRenInfo& addFile(const std::string& name, std::string_view bytes = test::smallJpegBytes())
    {
        TRenInfo& item = list.Add(std::make_unique<TRenInfo>(dir.write(name, bytes), true));
        item.AnalyzeFile();
        return item;
    }

    std::vector<TRenInfo*> items()
    {
        std::vector<TRenInfo*> result;
        for (std::size_t i = 0; i < list.Count(); ++i)
            result.push_back(&list[i]);
        return result;
    }

    // Loads the list's checked JPEGs and selects Artist ("Ann" in every copy).
    void loadArtist()
    {
        batch.LoadItems(items());
        batch.SelectField("Artist");
    }

    // What a fresh read of the file says, apart from anything the items cached.
    static std::string artistOnDisk(const std::string& path)
    {
        TRenInfo fresh(path, true);
        TExifToolUtil exifTool;
        ReadItem(exifTool, fresh);
        return fresh.ExifToolValue("Artist");
    }

    static fs::file_time_type oldTime()
    {
        return fs::file_time_type::clock::now() - std::chrono::hours(48);
    }
};

TEST_F(MetaDataBatchTest, LoadItems_RowsForCheckedWritableItems_UnsupportedNamedOnce)
{
    addFile("a.jpg");
    addFile("notes.txt", "text");
    addFile("b.jpg");
    addFile("more.TXT", "text");
    addFile("c.jpg").Checked = false;
    addFile("d.txt", "text").Checked = false;
    addFile("e.xyz", "text");

    batch.LoadItems(items());
    ASSERT_EQ(batch.Rows.size(), 2u);
    EXPECT_EQ(batch.Rows[0].Item->Filename, dir.file("a.jpg"));
    EXPECT_EQ(batch.Rows[1].Item->Filename, dir.file("b.jpg"));
    EXPECT_EQ(batch.UnsupportedExtensions, (std::vector<std::string>{".txt", ".xyz"}));
    // Only tags ExifTool writes, as the files name them; file facts and the tool's own version
    // are not offered.
    for (const char* field : {"Artist", "XResolution"})
        EXPECT_NE(std::find(batch.Fields.begin(), batch.Fields.end(), field), batch.Fields.end())
            << field;
    for (const char* field : {"ExifToolVersion", "FileSize", "Megapixels"})
        EXPECT_EQ(std::find(batch.Fields.begin(), batch.Fields.end(), field), batch.Fields.end())
            << field;

    batch.SelectField("Artist");
    EXPECT_EQ(batch.Rows[0].StoredValue, "Ann");
    EXPECT_EQ(batch.Rows[0].NewValue, "Ann");
}

TEST_F(MetaDataBatchTest, Preview_StatusOfEachKindOfValue_ItemStatusKept)
{
    struct Case
    {
        const char* name;
        const char* newValue;
        const char* status;
        TMetaDataStatusKind kind;
    };
    const Case cases[] = {
        {"edited", "Bob", "New value: Bob", TMetaDataStatusKind::Default},
        {"unchanged", "Ann", "New value: [No change]", TMetaDataStatusKind::Unchanged},
        {"tags giving the stored value", "<Name>", "New value: [No change]",
         TMetaDataStatusKind::Unchanged},
        {"blank", "", "New value: [Blank]", TMetaDataStatusKind::Warning},
        {"tags", "<Name>-<Ext>", "New value: Ann-jpg", TMetaDataStatusKind::Default},
        {"failing tag", "B<Rand:a:3>", "New value: [Invalid tag]", TMetaDataStatusKind::Error},
        {"malformed", "<Name", "New value: [Invalid tags]", TMetaDataStatusKind::Error},
    };
    TRenInfo& item = addFile("Ann.jpg");
    item.SetErrorCode(kErrFileExists);
    loadArtist();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        batch.Rows[0].NewValue = c.newValue;
        batch.UpdatePreview();
        EXPECT_EQ(batch.Rows[0].StatusText, c.status);
        EXPECT_EQ(batch.Rows[0].StatusKind, c.kind);
        EXPECT_EQ(item.ErrorCode, kErrFileExists);
    }
}

TEST_F(MetaDataBatchTest, Run_WritesAndVerifies_LeavesUnchangedFilesAlone)
{
    const std::string edited = addFile("a.jpg").Filename;
    const std::string unchanged = addFile("b.jpg").Filename;
    const std::string sameByTemplate = addFile("Ann.jpg").Filename;
    for (const std::string& path : {unchanged, sameByTemplate})
        fs::last_write_time(path, oldTime());
    const auto unchangedTime = fs::last_write_time(unchanged);
    const auto templateTime = fs::last_write_time(sameByTemplate);
    loadArtist();
    batch.Rows[0].NewValue = "Bob";
    batch.Rows[2].NewValue = "<Name>";
    batch.UpdatePreview();

    std::vector<std::size_t> calls;
    const TMetaDataBatchCounters counters = batch.Run([&calls](std::size_t row) {
        calls.push_back(row);
    });

    EXPECT_EQ(calls, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(counters.Processed, 3);
    EXPECT_EQ(counters.Ok, 2);
    EXPECT_EQ(counters.NotChanged, 1);
    EXPECT_EQ(counters.Errors, 0);
    EXPECT_EQ(batch.Rows[0].StatusText, "OK");
    EXPECT_EQ(batch.Rows[0].StatusKind, TMetaDataStatusKind::Success);
    EXPECT_EQ(artistOnDisk(edited), "Bob");
    // The item reads its new value, also through its own metadata reader.
    EXPECT_EQ(batch.Rows[0].Item->ExifToolValue("Artist"), "Bob");
    EXPECT_EQ(batch.Rows[0].Item->GetMetaValue("Artist"), "Bob");

    EXPECT_EQ(batch.Rows[1].StatusText, "No change");
    EXPECT_EQ(batch.Rows[1].StatusKind, TMetaDataStatusKind::Unchanged);
    EXPECT_EQ(fs::last_write_time(unchanged), unchangedTime);

    // The template's text differs from the stored one, so the file is written although the value
    // it gives is the same.
    EXPECT_EQ(batch.Rows[2].StatusText, "OK");
    EXPECT_NE(fs::last_write_time(sameByTemplate), templateTime);
    EXPECT_EQ(artistOnDisk(sameByTemplate), "Ann");
}

// A value holding a line break or a tab that was written exactly is verified as written.
TEST_F(MetaDataBatchTest, Run_VerifiesValuesWithLineBreaks)
{
    addFile("a.jpg");
    addFile("b.jpg");
    loadArtist();
    batch.Rows[0].NewValue = "Ann\nBerg";
    batch.Rows[1].NewValue = "Ann\r\n\tBerg";
    const TMetaDataBatchCounters counters = batch.Run();
    EXPECT_EQ(counters.Ok, 2);
    EXPECT_EQ(counters.Errors, 0);
    for (const TMetaDataItem& row : batch.Rows) {
        EXPECT_EQ(row.StatusText, "OK");
        EXPECT_EQ(row.StatusKind, TMetaDataStatusKind::Success);
    }
    // The file holds the line breaks themselves.
    EXPECT_EQ(batch.Rows[0].Item->GetMetaValue("Artist"), "Ann\nBerg");
    EXPECT_EQ(batch.Rows[1].Item->GetMetaValue("Artist"), "Ann\r\n\tBerg");
}

// "Copy value to all" of a value that holds line breaks or a tab: the dialog's rows hold it as
// the file does, and every other file is written with that very value.
TEST_F(MetaDataBatchTest, CopyValueToAll_WritesTheValueAsTheFileHoldsIt)
{
    struct Case
    {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"LF", "line1\nline2"},
        {"CR LF", "line1\r\nline2"},
        {"LF and CR LF", "line1\nline2\r\nline3"},
        {"tab", "line1\tline2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.Clear();
        const std::string source = addFile("source.jpg").Filename;
        ASSERT_TRUE(TExifToolUtil().WriteTag(source, "Artist", c.value));
        const std::string other = addFile("other.jpg").Filename;
        const std::string third = addFile("third.jpg").Filename;
        loadArtist();
        EXPECT_EQ(batch.Rows[0].StoredValue, c.value);
        EXPECT_EQ(batch.Rows[1].StoredValue, "Ann");

        batch.CopyValue(0, TMetaDataCopyScope::All);
        const TMetaDataBatchCounters counters = batch.Run();
        EXPECT_EQ(counters.NotChanged, 1);
        EXPECT_EQ(counters.Ok, 2);
        EXPECT_EQ(counters.Errors, 0);
        for (const std::string& path : {source, other, third}) {
            EXPECT_EQ(artistOnDisk(path), c.value) << path;
            TRenInfo own(path, true);
            own.AnalyzeFile();
            EXPECT_EQ(own.GetMetaValue("Artist"), c.value) << path;
        }
    }
}

TEST_F(MetaDataBatchTest, Run_ReportsWritesThatDoNotReadBack)
{
    addFile("a.jpg");
    const std::string gone = addFile("b.jpg").Filename;
    batch.LoadItems(items());
    batch.SelectField("XResolution");
    // ExifTool refuses a resolution that is no number without failing the run; the value read back
    // is the old one.
    batch.Rows[0].NewValue = "abc";
    batch.Rows[1].NewValue = "96";
    fs::remove(gone);

    const TMetaDataBatchCounters counters = batch.Run();
    EXPECT_EQ(counters.Errors, 2);
    EXPECT_EQ(batch.Rows[0].StatusText, "Could not verify field write");
    EXPECT_EQ(batch.Rows[1].StatusText, "Field write failed");
    for (const TMetaDataItem& row : batch.Rows)
        EXPECT_EQ(row.StatusKind, TMetaDataStatusKind::Error);
}

TEST_F(MetaDataBatchTest, Run_RowWhoseTagFails_EndsTheRunUnwritten)
{
    const std::string first = addFile("a.jpg").Filename;
    const std::string failing = addFile("b.jpg").Filename;
    const std::string after = addFile("c.jpg").Filename;
    fs::last_write_time(failing, oldTime());
    const auto failingTime = fs::last_write_time(failing);
    loadArtist();
    batch.Rows[0].NewValue = "Bob";
    // The failing tag adds nothing, so "B" would be written if the item's status were not read.
    batch.Rows[1].NewValue = "B<Rand:a:3>";
    batch.Rows[2].NewValue = "Cy";

    EXPECT_THROW(batch.Run(), std::runtime_error);
    EXPECT_EQ(artistOnDisk(first), "Bob");
    EXPECT_EQ(artistOnDisk(failing), "Ann");
    EXPECT_EQ(fs::last_write_time(failing), failingTime);
    EXPECT_EQ(artistOnDisk(after), "Ann");
    EXPECT_EQ(batch.Rows[1].StatusText, "New value: [Invalid tag]");
    EXPECT_EQ(batch.Rows[1].StatusKind, TMetaDataStatusKind::Error);
}

TEST_F(MetaDataBatchTest, Run_CancelAfterTheThirdRow_CountsThree)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        addFile(name);
    loadArtist();
    for (TMetaDataItem& row : batch.Rows)
        row.NewValue = "Bob";
    batch.UpdatePreview();

    const TMetaDataBatchCounters counters = batch.Run([this](std::size_t row) {
        if (row == 2)
            batch.Cancelled = true;
    });
    EXPECT_EQ(counters.Processed, 3);
    EXPECT_EQ(counters.Ok, 3);
    for (std::size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(batch.Rows[i].StatusText, "New value: Bob");
        EXPECT_EQ(artistOnDisk(batch.Rows[i].Item->Filename), "Ann");
    }
}

TEST(MetaDataBatch, CopyValueAndChangeCase)
{
    TRenInfo a("/p/a.jpg", true), b("/p/b.jpg", true), c("/p/c.jpg", true);
    const auto rowsWith = [&](std::vector<std::string> values) {
        TMetaDataBatch batch;
        TRenInfo* items[] = {&a, &b, &c};
        for (std::size_t i = 0; i < values.size(); ++i)
            batch.Rows.push_back({items[i], "", values[i], "", TMetaDataStatusKind::Default});
        return batch;
    };
    const auto values = [](const TMetaDataBatch& batch) {
        std::vector<std::string> result;
        for (const TMetaDataItem& row : batch.Rows)
            result.push_back(row.NewValue);
        return result;
    };
    using V = std::vector<std::string>;
    struct Case
    {
        const char* name;
        std::size_t row;
        TMetaDataCopyScope scope;
        V expected;
    };
    const Case cases[] = {
        {"all", 1, TMetaDataCopyScope::All, {"y", "y", "y"}},
        {"above the first row", 0, TMetaDataCopyScope::Above, {"x", "y", "z"}},
        {"above", 2, TMetaDataCopyScope::Above, {"z", "z", "z"}},
        {"below", 0, TMetaDataCopyScope::Below, {"x", "x", "x"}},
        {"below the last row", 2, TMetaDataCopyScope::Below, {"x", "y", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMetaDataBatch batch = rowsWith({"x", "y", "z"});
        batch.CopyValue(c.row, c.scope);
        EXPECT_EQ(values(batch), c.expected);
    }

    TMetaDataBatch batch = rowsWith({"the old MAN", "éLAN"});
    batch.ChangeCase(0);
    EXPECT_EQ(values(batch), (V{"the old man", "élan"}));
    batch.ChangeCase(3);
    EXPECT_EQ(values(batch)[0], "The Old Man");
    batch.ChangeCase(1);
    EXPECT_EQ(values(batch), (V{"THE OLD MAN", "ÉLAN"}));
}

} // namespace
} // namespace nmw
