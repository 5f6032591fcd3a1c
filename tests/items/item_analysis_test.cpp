#include "items/item_analysis.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/file_listing.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

using test::TTempDir;

// The smallest JPEG the reader takes a frame size from: SOI, a baseline SOF0 and EOI.
std::string jpegOfSize(int width, int height)
{
    std::string bytes = "\xFF\xD8\xFF\xC0";
    bytes += std::string("\x00\x11\x08", 3);
    bytes += static_cast<char>(height >> 8);
    bytes += static_cast<char>(height & 0xFF);
    bytes += static_cast<char>(width >> 8);
    bytes += static_cast<char>(width & 0xFF);
    bytes += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    bytes += "\xFF\xD9";
    return bytes;
}

std::vector<TRenInfo*> itemsOf(TBatchList& list)
{
    std::vector<TRenInfo*> items;
    for (std::size_t i = 0; i < list.Count(); ++i)
        items.push_back(&list[i]);
    return items;
}

// Enough items that several workers share them, of kinds with and without a reader, in two
// folders: every item ends as the one-by-one analysis leaves it.
TEST(AnalyzeItems, GivesEveryItemWhatAnalyzeFileGives)
{
    TTempDir dir;
    TBatchList parallel;
    TBatchList serial;
    for (int i = 0; i < 600; ++i) {
        const std::string folder = i % 2 == 0 ? "a/" : "b/";
        std::string path;
        switch (i % 3) {
        case 0:
            path =
                dir.write(folder + "p" + std::to_string(i) + ".jpg", jpegOfSize(100 + i, 50 + i));
            break;
        case 1:
            path = dir.write(folder + "t" + std::to_string(i) + ".txt", std::string(i, 'x'));
            break;
        default:
            path = dir.write(folder + "m" + std::to_string(i) + ".mp3", "not audio");
            break;
        }
        parallel.Add(std::make_unique<TRenInfo>(path, true));
        serial.Add(std::make_unique<TRenInfo>(path, true));
    }
    ClearItemCounts();
    const std::vector<TRenInfo*> items = itemsOf(parallel);
    EXPECT_EQ(AnalyzeItems(items, TAnalyzeSettings{}), items.size());
    for (std::size_t i = 0; i < serial.Count(); ++i)
        serial[i].AnalyzeFile(TAnalyzeSettings{});

    for (std::size_t i = 0; i < items.size(); ++i) {
        const TRenInfo& got = parallel[i];
        const TRenInfo& want = serial[i];
        SCOPED_TRACE(got.Filename);
        EXPECT_EQ(got.Size(), want.Size());
        EXPECT_EQ(got.ModifiedDate(), want.ModifiedDate());
        EXPECT_EQ(got.Width, want.Width);
        EXPECT_EQ(got.Height, want.Height);
        EXPECT_EQ(got.MimeType(), want.MimeType());
        EXPECT_EQ(got.FilesInDir, 300);
        EXPECT_EQ(got.ErrorCode, want.ErrorCode);
        EXPECT_EQ(got.AnalysedDevice, want.AnalysedDevice);
        EXPECT_EQ(got.AnalysedInode, want.AnalysedInode);
        EXPECT_EQ(got.AnalysedModifiedNs, want.AnalysedModifiedNs);
    }
    EXPECT_EQ(parallel[3].Width, 103);
    EXPECT_EQ(parallel[3].Height, 53);
    EXPECT_EQ(parallel[4].Size(), 4);
}

// The analysis keeps which entry it found and its exact modification time, so that the batch can
// tell the file it renames without asking again; a file gone since leaves nothing stale behind.
TEST(AnalyzeItems, KeepsTheIdentityOfTheEntryFound)
{
    TTempDir dir;
    TBatchList list;
    for (int i = 0; i < 8; ++i)
        list.Add(std::make_unique<TRenInfo>(dir.write("f" + std::to_string(i) + ".jpg", "x"), true));
    const std::vector<TRenInfo*> items = itemsOf(list);
    AnalyzeItems(items, TAnalyzeSettings{});
    for (const TRenInfo* item : items) {
        struct stat st = {};
        ASSERT_EQ(::stat(item->Filename.c_str(), &st), 0);
        EXPECT_EQ(item->AnalysedDevice, static_cast<std::uint64_t>(st.st_dev));
        EXPECT_EQ(item->AnalysedInode, static_cast<std::uint64_t>(st.st_ino));
        EXPECT_EQ(item->AnalysedModifiedNs,
                  static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec);
    }
    ASSERT_EQ(::unlink(items[5]->Filename.c_str()), 0);
    AnalyzeItems(items, TAnalyzeSettings{});
    EXPECT_EQ(items[5]->AnalysedInode, 0u);
    EXPECT_EQ(items[5]->AnalysedDevice, 0u);
    EXPECT_NE(items[4]->AnalysedInode, 0u);
}

// Stopped half way, the analysed items are a prefix of the list and the rest are untouched,
// whenever the stop lands.
TEST(AnalyzeItems, StopsBetweenItems_LeavingAPrefixAnalysed)
{
    TTempDir dir;
    TBatchList list;
    for (int i = 0; i < 3000; ++i)
        list.Add(std::make_unique<TRenInfo>(
            dir.write("f" + std::to_string(i) + ".jpg", jpegOfSize(10, 10)), true));
    const std::vector<TRenInfo*> items = itemsOf(list);
    int calls = 0;
    const std::size_t analysed = AnalyzeItems(items, TAnalyzeSettings{}, [&calls](std::size_t) {
        ++calls;
        return false;
    });
    EXPECT_GE(calls, 1);
    ASSERT_LE(analysed, items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->Size() >= 0, i < analysed);
        EXPECT_EQ(items[i]->Width, i < analysed ? 10 : 0);
    }
}

// Files only ExifTool reads are gathered into one run once the workers are done.
TEST(AnalyzeItems, ReadsExifToolItemsOfTheList)
{
    TTempDir dir;
    TBatchList list;
    for (int i = 0; i < 200; ++i)
        list.Add(std::make_unique<TRenInfo>(
            dir.write("f" + std::to_string(i) + (i % 50 == 0 ? ".pcx" : ".txt"), "x"), true));
    const std::vector<TRenInfo*> items = itemsOf(list);
    AnalyzeItems(items, TAnalyzeSettings{});
    for (const TRenInfo* item : items) {
        if (item->LowerCaseExt() == ".pcx") {
            EXPECT_TRUE(item->ExifToolRead) << item->Filename;
        }
    }
}

} // namespace
} // namespace nmw
