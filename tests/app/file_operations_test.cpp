#include "app/file_operations.h"

#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/platform/platform_utils.h"
#include "file_system_fixtures.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::setTimes;
using test::statOf;
using test::TSeamGuard;
using test::TSecondFileSystem;
using test::TTempDir;

std::size_t entryCount(const fs::path& folder)
{
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Every mode, onto every kind of existing target, on the direct path and on the copy path a move
// across file systems takes: false, and neither side changes.
TEST(FileOperations_DoFileOperation_NeverReplacesAnExistingTarget, EveryModeAndKind)
{
    for (const bool forceCopyPath : {false, true}) {
        for (const TBatchMode mode : {TBatchMode::rename, TBatchMode::move, TBatchMode::copy}) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode)
                                            << (forceCopyPath ? " via copy" : ""));
            TTempDir dir;
            TSeamGuard seams;
            TPlatformUtils::testSeams().forceCopyOnMove = forceCopyPath;
            const std::string file = dir.write("src.txt", "source bytes");
            const std::string folder = dir.write("srcdir/inner.txt", "inner") + "/..";
            const std::string existingFile = dir.write("existing.txt", "keep me");
            dir.write("full/x.txt", "x");
            fs::create_directory(dir.file("empty"));

            struct Case
            {
                std::string source;
                std::string target;
            };
            const Case cases[] = {
                {file, existingFile},
                {file, dir.file("full")},
                {file, dir.file("empty")},
                {dir.file("srcdir"), existingFile},
                {dir.file("srcdir"), dir.file("full")},
                {dir.file("srcdir"), dir.file("empty")},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.source + " -> " + c.target);
                EXPECT_FALSE(DoFileOperation(mode, c.source, c.target));
                EXPECT_EQ(readFile(existingFile), "keep me");
                EXPECT_EQ(readFile(dir.file("full/x.txt")), "x");
                EXPECT_TRUE(fs::is_directory(dir.file("empty")));
                EXPECT_EQ(entryCount(dir.file("empty")), 0u);
                EXPECT_EQ(readFile(file), "source bytes");
                EXPECT_EQ(readFile(dir.file("srcdir/inner.txt")), "inner");
            }
            (void)folder;
            EXPECT_EQ(entryCount(dir.path()), 5u); // nothing left behind
        }
    }
}

TEST(FileOperations_DoFileOperation_RenamesMovesAndCopies, IntoNewFolders)
{
    TTempDir dir;
    const std::string x = dir.write("a/x.txt", "x");
    ASSERT_TRUE(DoFileOperation(TBatchMode::rename, x, dir.file("a/sub/y.txt")));
    EXPECT_FALSE(fs::exists(x));
    EXPECT_EQ(readFile(dir.file("a/sub/y.txt")), "x");

    const std::string folder = dir.write("f/inner.txt", "i");
    ASSERT_TRUE(DoFileOperation(TBatchMode::move, dir.file("f"), dir.file("deep/er/g")));
    EXPECT_EQ(readFile(dir.file("deep/er/g/inner.txt")), "i");

    const std::string c = dir.write("c.txt", "copy me");
    ASSERT_EQ(chmod(c.c_str(), 0604), 0);
    setTimes(c, 1234567890, 1234567890);
    ASSERT_TRUE(DoFileOperation(TBatchMode::copy, c, dir.file("copies/c.txt")));
    EXPECT_EQ(readFile(c), "copy me");
    EXPECT_EQ(readFile(dir.file("copies/c.txt")), "copy me");
    EXPECT_EQ(statOf(dir.file("copies/c.txt")).st_mode & 07777, 0604u);
    EXPECT_EQ(statOf(dir.file("copies/c.txt")).st_mtim.tv_sec, 1234567890);

    // A copy of a folder is refused: only files are copied.
    EXPECT_FALSE(DoFileOperation(TBatchMode::copy, dir.file("copies"), dir.file("copies2")));
    EXPECT_FALSE(DoFileOperation(TBatchMode::rename, dir.file("missing"), dir.file("m2")));
}

TEST(FileOperations_DoFileOperation_SucceedsWithoutChange, SamePathAndCaseOnly)
{
    TTempDir dir;
    const std::string x = dir.write("x.txt", "x");
    EXPECT_TRUE(DoFileOperation(TBatchMode::rename, x, x));
    EXPECT_EQ(readFile(x), "x");
    ASSERT_TRUE(DoFileOperation(TBatchMode::rename, x, dir.file("X.TXT")));
    EXPECT_EQ(readFile(dir.file("X.TXT")), "x");
    EXPECT_FALSE(fs::exists(x));
    // A folder into its own subfolder is refused.
    dir.write("d/sub/f", "f");
    EXPECT_FALSE(DoFileOperation(TBatchMode::move, dir.file("d"), dir.file("d/sub/d")));
    EXPECT_EQ(readFile(dir.file("d/sub/f")), "f");
}

TEST(FileOperations_DoFileOperation_UnknownMode, Throws)
{
    try {
        DoFileOperation(static_cast<TBatchMode>(7), "/a", "/b");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown batch mode (7)");
    }
    EXPECT_THROW(UndoFileOperation(static_cast<TBatchMode>(-1), "/a", "/b"), std::runtime_error);
}

TEST(FileOperations_MoveAcrossFileSystems_CopiesThenDeletes, RealSecondFileSystem)
{
    TTempDir dir;
    TSecondFileSystem other(dir.path());
    if (!other.available())
        GTEST_SKIP() << "no second file system (no tmpfs mount and /dev/shm shares the disk)";
    const std::string file = dir.write("photo.jpg", std::string(300000, 'p'));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    setTimes(file, 1400000000, 1400000000);
    ASSERT_TRUE(DoFileOperation(TBatchMode::move, file, other.file("sub/photo.jpg")));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readFile(other.file("sub/photo.jpg")), std::string(300000, 'p'));
    EXPECT_EQ(statOf(other.file("sub/photo.jpg")).st_mode & 07777, 0640u);
    EXPECT_EQ(statOf(other.file("sub/photo.jpg")).st_mtim.tv_sec, 1400000000);

    // A link travels as a link.
    fs::create_symlink("photo.jpg", dir.file("link"));
    ASSERT_TRUE(DoFileOperation(TBatchMode::rename, dir.file("link"), other.file("sub/link")));
    EXPECT_EQ(fs::read_symlink(other.file("sub/link")), "photo.jpg");
    EXPECT_FALSE(fs::is_symlink(dir.file("link")));

    // A folder never changes file system; an existing target is never replaced.
    dir.write("folder/a.txt", "a");
    EXPECT_FALSE(DoFileOperation(TBatchMode::move, dir.file("folder"), other.file("folder")));
    EXPECT_EQ(readFile(dir.file("folder/a.txt")), "a");
    const std::string again = dir.write("photo.jpg", "second");
    EXPECT_FALSE(DoFileOperation(TBatchMode::move, again, other.file("sub/photo.jpg")));
    EXPECT_EQ(readFile(again), "second");
    EXPECT_EQ(readFile(other.file("sub/photo.jpg")), std::string(300000, 'p'));

    // And back again by undo.
    ASSERT_TRUE(UndoFileOperation(TBatchMode::move, other.file("sub/photo.jpg"),
                                  dir.file("back/photo.jpg")));
    EXPECT_EQ(readFile(dir.file("back/photo.jpg")), std::string(300000, 'p'));
}

TEST(FileOperations_MoveAcrossFileSystems_KeepsTheSource, WhenTheCopyFails)
{
    TTempDir dir;
    const std::string big(2 * 1024 * 1024, 'b');
    const std::string file = dir.write("big.bin", big);
    {
        // A full disk on the far side, where a tmpfs can be mounted.
        TSecondFileSystem tiny(dir.path(), 256 * 1024);
        if (tiny.mounted()) {
            EXPECT_FALSE(DoFileOperation(TBatchMode::move, file, tiny.file("big.bin")));
            EXPECT_EQ(readFile(file), big);
            EXPECT_FALSE(fs::exists(tiny.file("big.bin")));
        }
    }
    // Everywhere: the copy path with a copy that breaks off part-way.
    TSeamGuard seams;
    TPlatformUtils::testSeams().forceCopyOnMove = true;
    TPlatformUtils::testSeams().failCopyAfterBytes = 1024 * 1024;
    EXPECT_FALSE(DoFileOperation(TBatchMode::move, file, dir.file("elsewhere/big.bin")));
    EXPECT_EQ(readFile(file), big);
    EXPECT_FALSE(fs::exists(dir.file("elsewhere/big.bin")));

    // The source that cannot be removed (its folder is read-only) stays, and so does no copy.
    if (geteuid() != 0) {
        TPlatformUtils::testSeams().failCopyAfterBytes = -1;
        const std::string locked = dir.write("locked/f.txt", "f");
        ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
        EXPECT_FALSE(DoFileOperation(TBatchMode::move, locked, dir.file("elsewhere/f.txt")));
        EXPECT_EQ(readFile(locked), "f");
        EXPECT_FALSE(fs::exists(dir.file("elsewhere/f.txt")));
    }
}

using FileOperationsUndo = test::TTrashTest;

TEST_F(FileOperationsUndo, UndoFileOperation_MovesBack_AndTrashesCopies)
{
    const std::string old = dir.write("work/old.txt", "original");
    ASSERT_TRUE(DoFileOperation(TBatchMode::rename, old, dir.file("work/new.txt")));
    ASSERT_TRUE(UndoFileOperation(TBatchMode::rename, dir.file("work/new.txt"), old));
    EXPECT_EQ(readFile(old), "original");
    EXPECT_FALSE(fs::exists(dir.file("work/new.txt")));

    // Undoing a copy puts the copy into the trash, where it can still be recovered.
    ASSERT_TRUE(DoFileOperation(TBatchMode::copy, old, dir.file("work/copy.txt")));
    ASSERT_TRUE(UndoFileOperation(TBatchMode::copy, dir.file("work/copy.txt"), old));
    EXPECT_FALSE(fs::exists(dir.file("work/copy.txt")));
    EXPECT_EQ(readFile(trash.files("copy.txt")), "original");
    EXPECT_EQ(readFile(old), "original");
}

TEST_F(FileOperationsUndo, UndoFileOperation_KeepsTheCopy_WhenTheOriginalIsGone)
{
    const std::string copy = dir.write("copy.txt", "copy");
    EXPECT_FALSE(UndoFileOperation(TBatchMode::copy, copy, dir.file("gone.txt")));
    EXPECT_EQ(readFile(copy), "copy");
    // A copied folder is never removed.
    dir.write("orig/a", "a");
    dir.write("folder-copy/a", "a");
    EXPECT_FALSE(UndoFileOperation(TBatchMode::copy, dir.file("folder-copy"), dir.file("orig")));
    EXPECT_TRUE(fs::exists(dir.file("folder-copy/a")));
    // Moving back never replaces what now sits at the old path.
    const std::string now = dir.write("old.txt", "someone else");
    const std::string moved = dir.write("moved.txt", "moved");
    EXPECT_FALSE(UndoFileOperation(TBatchMode::move, moved, now));
    EXPECT_EQ(readFile(now), "someone else");
    EXPECT_EQ(readFile(moved), "moved");
}

TEST(FileOperations_MakeUniqueFileName_AppendsTheFirstFreeNumber, Table)
{
    TTempDir dir;
    dir.write("a.txt", "");
    dir.write("a2.txt", "");
    dir.write("report", "");
    dir.write("1718000000.json", "");
    dir.write(".profile", "");
    fs::create_directory(dir.file("folder.txt"));
    fs::create_symlink(dir.file("nowhere"), dir.file("dangling.txt"));
    const std::pair<const char*, const char*> cases[] = {
        {"free.txt", "free.txt"},
        {"a.txt", "a3.txt"},
        {"report", "report2"},
        {"1718000000.json", "17180000002.json"},
        {"folder.txt", "folder.txt"},
        {".profile", ".profile2"},
        {"dangling.txt", "dangling2.txt"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(MakeUniqueFileName(dir.file(name)), dir.file(expected)) << name;
    // A dot in a folder name starts no extension of the file.
    dir.write("v1.2/notes", "");
    EXPECT_EQ(MakeUniqueFileName(dir.file("v1.2/notes")), dir.file("v1.2/notes2"));
}

TEST(FileOperations_CopyFolderTree_CopiesVisibleContents, Overwriting)
{
    TTempDir dir;
    const std::string config = dir.write("src/config.json", "{\"new\":1}");
    setTimes(config, 1300000000, 1300000000);
    dir.write("src/UndoLists/1.json", "undo");
    dir.write("src/.cache/x", "cache");
    dir.write("src/.hidden.json", "hidden");
    ASSERT_EQ(mkfifo(dir.file("src/pipe").c_str(), 0600), 0);
    fs::create_directory_symlink(dir.file("src"), dir.file("src/UndoLists/loop"));
    dir.write("dst/config.json", "{\"old\":1}");

    CopyFolderTree(dir.file("src"), dir.file("dst/"));
    EXPECT_EQ(readFile(dir.file("dst/config.json")), "{\"new\":1}");
    EXPECT_EQ(statOf(dir.file("dst/config.json")).st_mtim.tv_sec, 1300000000);
    EXPECT_EQ(readFile(dir.file("dst/UndoLists/1.json")), "undo");
    EXPECT_FALSE(fs::exists(dir.file("dst/.cache")));
    EXPECT_FALSE(fs::exists(dir.file("dst/.hidden.json")));
    EXPECT_FALSE(fs::exists(dir.file("dst/pipe")));
    EXPECT_FALSE(fs::exists(dir.file("dst/UndoLists/loop")));
}

TEST(FileOperations_CopyFolderTree_DoesNothing, OntoItselfOrIntoItsOwnSubfolder)
{
    TTempDir dir;
    dir.write("data/config.json", "settings");
    dir.write("data/UndoLists/1.json", "undo");
    fs::create_directory_symlink(dir.file("data"), dir.file("alias"));

    for (const std::string& target :
         {dir.file("data"), dir.file("data/"), dir.file("alias"), dir.file("data/UndoLists"),
          dir.file("data/new/deeper"), dir.file("alias/new")}) {
        SCOPED_TRACE(target);
        CopyFolderTree(dir.file("data"), target);
        EXPECT_EQ(readFile(dir.file("data/config.json")), "settings");
        EXPECT_EQ(readFile(dir.file("data/UndoLists/1.json")), "undo");
        EXPECT_EQ(entryCount(dir.file("data")), 2u);
        EXPECT_EQ(entryCount(dir.file("data/UndoLists")), 1u);
    }

    // A link inside the source that leads to the target is not followed into itself.
    dir.write("src/a.txt", "a");
    fs::create_directory(dir.file("dst"));
    fs::create_directory_symlink(dir.file("dst"), dir.file("src/to-dst"));
    CopyFolderTree(dir.file("src"), dir.file("dst"));
    EXPECT_EQ(readFile(dir.file("dst/a.txt")), "a");
    EXPECT_FALSE(fs::exists(dir.file("dst/to-dst")));
}

TEST(FileOperations_ReadFileRange_ReadsExactlyCountBytes, Table)
{
    TTempDir dir;
    const std::string file = dir.write("ten.bin", "0123456789");
    struct Case
    {
        std::int32_t offset;
        std::int32_t count;
        const char* expected;
    };
    const Case cases[] = {
        {8, 2, "89"}, {8, 3, ""},  {0, 0, ""},          {0, 10, "0123456789"}, {10, 1, ""},
        {-1, 2, ""},  {2, -2, ""}, {2147483647, 1, ""}, {0, 2147483647, ""},   {3, 1, "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadFileRange(file, c.offset, c.count), c.expected)
            << c.offset << ", " << c.count;
    EXPECT_THROW(ReadFileRange(dir.file("missing"), 0, 1), std::runtime_error);
    EXPECT_THROW(ReadFileRange(dir.path().string(), 0, 1), std::runtime_error);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    EXPECT_THROW(ReadFileRange(dir.file("pipe"), 0, 1), std::runtime_error);
}

TEST(FileOperations_ReadFileLine_SplitsAtEveryLineEnd, Table)
{
    TTempDir dir;
    const std::string file = dir.write("lines.txt", "first\r\nsecond\rthird\n\nfifth");
    const std::pair<int, const char*> cases[] = {
        {0, "first"}, {1, "second"}, {2, "third"}, {3, ""}, {4, "fifth"}, {5, ""}, {-1, ""},
    };
    for (const auto& [index, expected] : cases)
        EXPECT_EQ(ReadFileLine(file, index), expected) << index;

    EXPECT_EQ(ReadFileLine(dir.write("empty.txt", ""), 0), "");
    const std::string trailing = dir.write("trailing.txt", "a\nb\n");
    EXPECT_EQ(ReadFileLine(trailing, 1), "b");
    EXPECT_EQ(ReadFileLine(trailing, 2), "");
    // A CR LF pair split across the reader's blocks is still one line end.
    const std::string split = dir.write("split.txt", std::string(65535, 'x') + "\r\nnext");
    EXPECT_EQ(ReadFileLine(split, 1), "next");
    EXPECT_THROW(ReadFileLine(dir.file("missing"), 0), std::runtime_error);
}

} // namespace
} // namespace nmw
