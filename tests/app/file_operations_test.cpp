#include "app/file_operations.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/platform/file_store.h"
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
    // 0: the usual file system, 1: the copy path, 2: neither the no-replace rename nor links.
    for (const int route : {0, 1, 2}) {
        for (const TBatchMode mode : {TBatchMode::rename, TBatchMode::move, TBatchMode::copy}) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << static_cast<int>(mode) << " route " << route);
            TTempDir dir;
            TSeamGuard seams;
            TPlatformUtils::testSeams().forceCopyOnMove = route == 1;
            TPlatformUtils::testSeams().noRenameNoreplace = route == 2;
            TPlatformUtils::testSeams().noHardLinks = route == 2;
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

// A folder link inside the target that leads back into the source must not turn the copy into
// writes onto the source's own files.
TEST(FileOperations_CopyFolderTree_NeverWritesThroughLinksInTheTarget, LinkToTheSource)
{
    TTempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        dir.write(std::string("src/") + name, std::string("top ") + name);
        dir.write(std::string("src/sub/") + name, std::string("sub ") + name);
    }
    fs::create_directory(dir.file("dst"));
    fs::create_directory_symlink(dir.file("src"), dir.file("dst/sub"));
    const std::string outside = dir.write("outside.txt", "outside");
    fs::create_symlink(outside, dir.file("dst/a.txt"));

    CopyFolderTree(dir.file("src"), dir.file("dst"));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        EXPECT_EQ(readFile(dir.file(std::string("src/") + name)), std::string("top ") + name);
        EXPECT_EQ(readFile(dir.file(std::string("src/sub/") + name)), std::string("sub ") + name);
    }
    EXPECT_EQ(readFile(outside), "outside");
    EXPECT_TRUE(fs::is_symlink(dir.file("dst/sub")));
    EXPECT_EQ(readFile(dir.file("dst/b.txt")), "top b.txt");
}

// Folder links that form a diamond (every level links twice to the next) reach the bottom folder
// by 2^levels paths; it is copied once.
TEST(FileOperations_CopyFolderTree_CopiesEachFolderOnce, DiamondOfLinks)
{
    TTempDir dir;
    test::makeLinkDiamond(dir.file("src"), 10);
    CopyFolderTree(dir.file("src/l0"), dir.file("dst"));
    std::size_t leaves = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.file("dst")))
        leaves += entry.path().filename() == "leaf.txt" ? 1 : 0;
    EXPECT_EQ(leaves, 1u);
}

// Data appended to the source while a move across file systems copies it: the move fails, the
// source keeps every byte and no copy is left.
TEST(FileOperations_MoveAcrossFileSystems_KeepsTheSource, WhenItChangesDuringTheCopy)
{
    TTempDir dir;
    TSeamGuard seams;
    TPlatformUtils::testSeams().forceCopyOnMove = true;
    const std::string first(4 * 1024 * 1024, 'a');
    const std::string file = dir.write("growing.log", first);
    TPlatformUtils::testSeams().afterMoveCopy = [&] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "appended", 8), 8);
        ::close(fd);
    };
    EXPECT_FALSE(DoFileOperation(TBatchMode::move, file, dir.file("other/growing.log")));
    // Compared by size and tail: a mismatch would print megabytes.
    const std::string kept = readFile(file);
    EXPECT_EQ(kept.size(), first.size() + 8);
    EXPECT_TRUE(kept == first + "appended");
    EXPECT_FALSE(fs::exists(dir.file("other/growing.log")));

    // Rewritten in place without a change of size, and replaced under its name.
    TPlatformUtils::testSeams().afterMoveCopy = [&] {
        const int fd = ::open(file.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, "B", 1, 10), 1);
        ::close(fd);
    };
    EXPECT_FALSE(DoFileOperation(TBatchMode::move, file, dir.file("other/growing.log")));
    EXPECT_FALSE(fs::exists(dir.file("other/growing.log")));
    const std::string swapped = dir.write("swap.log", "another file");
    TPlatformUtils::testSeams().afterMoveCopy = [&] {
        ASSERT_EQ(::rename(swapped.c_str(), file.c_str()), 0);
    };
    EXPECT_FALSE(DoFileOperation(TBatchMode::move, file, dir.file("other/growing.log")));
    EXPECT_EQ(readFile(file), "another file");
    EXPECT_FALSE(fs::exists(dir.file("other/growing.log")));
}

// Two hard links whose names differ in case only: a "case-only" rename would rename nothing
// (both names are the same file), so it must fail and leave both names.
TEST(FileOperations_CaseOnlyRename_Fails, BetweenTwoHardLinksOfOneFile)
{
    TTempDir dir;
    const std::string lower = dir.write("photo.jpg", "bytes");
    ASSERT_EQ(::link(lower.c_str(), dir.file("PHOTO.jpg").c_str()), 0);
    EXPECT_FALSE(DoFileOperation(TBatchMode::rename, lower, dir.file("PHOTO.jpg")));
    EXPECT_EQ(readFile(lower), "bytes");
    EXPECT_EQ(readFile(dir.file("PHOTO.jpg")), "bytes");
    EXPECT_EQ(entryCount(dir.path()), 2u);
}

// A case-only rename while another program keeps putting a file of its own at the new name (first
// a second name of the source, then its own file over it): that file is never replaced. Bounded
// attempts.
TEST(FileOperations_CaseOnlyRename_NeverReplacesARacingFile, BoundedRace)
{
    TTempDir dir;
    // Memory is quicker than a disk for the many renames: more attempts in the same time.
    TSecondFileSystem memory(dir.path());
    const auto file = [&](const std::string& name) {
        return memory.available() ? memory.file(name) : dir.file(name);
    };
    const std::string lower = file("photo.jpg");
    const std::string upper = file("PHOTO.jpg");
    const std::string prepared = file("prepared");
    std::atomic<int> replaced{0};
    test::writeFile(lower, "source");
    std::atomic<bool> stop{false};
    std::thread rival([&] {
        while (!stop.load()) {
            test::writeFile(prepared, "rival");
            ::link(lower.c_str(), upper.c_str());
            if (::rename(prepared.c_str(), upper.c_str()) != 0)
                continue;
            // Its own file must still be there until it removes it.
            if (readFile(upper) != "rival")
                ++replaced;
            ::unlink(upper.c_str());
        }
    });
    for (int attempt = 0; attempt < 20000 && replaced.load() == 0; ++attempt) {
        if (!fs::exists(lower))
            test::writeFile(lower, "source"); // moved for real while the name was free
        TPlatformUtils::moveEntry(lower, upper);
    }
    stop.store(true);
    rival.join();
    EXPECT_EQ(replaced.load(), 0);
}

// Without the no-replace rename, a folder move claims the target name before renaming: an empty
// folder another program creates at the target meanwhile is never replaced. Bounded attempts.
TEST(FileOperations_FolderMoveWithoutNoReplace_NeverReplacesARacingFolder, BoundedRace)
{
    TTempDir dir;
    TSeamGuard seams;
    TPlatformUtils::testSeams().noRenameNoreplace = true;
    const std::string source = dir.write("source/keep.txt", "keep") + "/..";
    const std::string folder = dir.file("source");
    const std::string target = dir.file("target");
    int replaced = 0;
    int moved = 0;
    for (int attempt = 0; attempt < 150 && replaced == 0; ++attempt) {
        std::atomic<bool> stop{false};
        std::atomic<bool> started{false};
        std::thread rival([&] {
            while (!stop.load()) {
                if (::mkdir(target.c_str(), 0700) == 0) {
                    started.store(true);
                    // Our own empty folder is full now: the move replaced it.
                    if (::rmdir(target.c_str()) != 0 && errno == ENOTEMPTY)
                        ++replaced;
                }
            }
        });
        while (!started.load())
            std::this_thread::yield();
        const bool ok = DoFileOperation(TBatchMode::move, folder, target);
        stop.store(true);
        rival.join();
        if (ok) {
            ++moved;
            ASSERT_EQ(::rename(target.c_str(), folder.c_str()), 0);
        }
        ASSERT_EQ(readFile(dir.file("source/keep.txt")), "keep");
    }
    EXPECT_EQ(replaced, 0) << "after " << moved << " moves";
    // And without a rival it still moves.
    ASSERT_TRUE(DoFileOperation(TBatchMode::move, folder, target));
    EXPECT_EQ(readFile(dir.file("target/keep.txt")), "keep");
    EXPECT_FALSE(fs::exists(folder));
}

// Where the file system has neither the no-replace rename nor hard links, a rename or a move
// within it is still a rename of the entry (same inode, no byte copied: copies fail here), by way
// of an empty claim of the target name that is told to the caller, checked and replaced. A copy
// and a move to another file system get their names the same way, and a file is moved aside.
TEST(FileOperations_WithoutNoReplaceAndLinks_RenamesStayRenames, FilesLinksFoldersAndCopies)
{
    TTempDir dir;
    TSeamGuard seams;
    TPlatformUtils::testSeams().noRenameNoreplace = true;
    TPlatformUtils::testSeams().noHardLinks = true;
    TPlatformUtils::testSeams().failCopyAfterBytes = 0; // any copy of bytes fails
    dir.write("file", "file bytes");
    dir.write("folder/inner", "inner");
    fs::create_symlink("file", dir.file("link"));
    fs::create_directory(dir.file("sub"));
    struct TCase
    {
        std::string source;
        std::string target;
    };
    const TCase cases[] = {
        {"file", "renamed"},   {"renamed", "sub/moved"},  {"link", "sub/link"},
        {"folder", "folder2"}, {"folder2", "sub/folder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target);
        const struct stat before = statOf(dir.file(c.source));
        std::vector<std::pair<std::string, TEntryStatus>> claims;
        const TClaimNote noteClaim = [&](const std::string& path, const TEntryStatus& claim) {
            claims.emplace_back(path, claim);
            // The claim is ours, empty, and in place just before the rename.
            const auto now = TPlatformUtils::entryStatus(path);
            ASSERT_TRUE(now);
            EXPECT_EQ(now->identity, claim.identity);
            EXPECT_EQ(now->folder, S_ISDIR(before.st_mode));
            EXPECT_EQ(now->size, claim.folder ? now->size : 0);
        };
        ASSERT_TRUE(TPlatformUtils::moveEntryVia(dir.file(c.source), dir.file(c.target), {}, {},
                                                 noteClaim));
        const struct stat after = statOf(dir.file(c.target));
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_FALSE(TPlatformUtils::entryExists(dir.file(c.source)));
        ASSERT_EQ(claims.size(), 1u);
        EXPECT_EQ(claims[0].first, dir.file(c.target));
        EXPECT_NE(claims[0].second.identity.inode, before.st_ino);
    }
    EXPECT_EQ(readFile(dir.file("sub/moved")), "file bytes");
    EXPECT_EQ(readFile(dir.file("sub/folder/inner")), "inner");
    EXPECT_EQ(fs::read_symlink(dir.file("sub/link")), "file");
    EXPECT_EQ(entryCount(dir.path()), 1u);
    EXPECT_EQ(entryCount(dir.file("sub")), 3u);

    // A copy and a move to another file system are written under a temporary name and named the
    // same way.
    TPlatformUtils::testSeams().failCopyAfterBytes = -1;
    int claimed = 0;
    const TClaimNote count = [&](const std::string&, const TEntryStatus&) { ++claimed; };
    ASSERT_TRUE(TPlatformUtils::CopyFileVia(dir.file("sub/moved"), dir.file("copy"),
                                            dir.file(".nmw-000000000001"), {}, count));
    EXPECT_EQ(readFile(dir.file("copy")), "file bytes");
    TPlatformUtils::testSeams().forceCopyOnMove = true;
    ASSERT_TRUE(TPlatformUtils::moveEntryVia(dir.file("copy"), dir.file("moved copy"),
                                             dir.file(".nmw-000000000002"), {}, count));
    EXPECT_EQ(readFile(dir.file("moved copy")), "file bytes");
    EXPECT_EQ(claimed, 2);
    TPlatformUtils::testSeams().forceCopyOnMove = false;
    // The settings file moved aside when it cannot be read, next to an earlier one.
    dir.write("config.json", "broken");
    dir.write("config.json.broken", "earlier");
    EXPECT_EQ(moveFileAside(dir.file("config.json"), ".broken"), dir.file("config.json.broken-2"));
    EXPECT_EQ(readFile(dir.file("config.json.broken")), "earlier");
    EXPECT_EQ(entryCount(dir.path()), 4u); // sub, moved copy and the two broken files
}

// Another program that takes over our claim before the rename (replaces it with a file or a
// folder of its own, or writes into it) keeps what it put there; the rename is refused and the
// source stays.
TEST(FileOperations_WithoutNoReplaceAndLinks_AClaimTakenOverIsNeverReplaced, Rivals)
{
    TTempDir dir;
    TSeamGuard seams;
    TPlatformUtils::testSeams().noRenameNoreplace = true;
    TPlatformUtils::testSeams().noHardLinks = true;
    const std::vector<std::function<void(const std::string&)>> rivals = {
        [&](const std::string& target) {
            test::writeFile(dir.file("rival"), "rival");
            fs::remove(target);
            ASSERT_EQ(::rename(dir.file("rival").c_str(), target.c_str()), 0);
        },
        [&](const std::string& target) {
            fs::remove(target);
            ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
        },
        [&](const std::string& target) { test::writeFile(target, "rival"); },
    };
    for (std::size_t i = 0; i < rivals.size(); ++i) {
        for (const bool folder : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rival " << i << (folder ? " folder" : " file"));
            if (folder && i == 2)
                continue; // nothing to write into
            fs::remove_all(dir.file("source"));
            fs::remove_all(dir.file("target"));
            if (folder)
                dir.write("source/inner", "source");
            else
                dir.write("source", "source");
            TPlatformUtils::testSeams().afterClaim = [&](const std::string& target) {
                rivals[i](target);
            };
            EXPECT_FALSE(
                DoFileOperation(TBatchMode::rename, dir.file("source"), dir.file("target")));
            EXPECT_EQ(readFile(dir.file(folder ? "source/inner" : "source")), "source");
            if (i == 1)
                EXPECT_TRUE(fs::is_directory(dir.file("target")));
            else
                EXPECT_EQ(readFile(dir.file("target")), "rival");
        }
    }
}

// The numbered variant of a name at the length limit shortens the base name, whole characters
// only, and keeps the extension.
TEST(FileOperations_MakeUniqueFileName_StaysWithinTheNameLimit, LongNames)
{
    TTempDir dir;
    const std::string ascii = std::string(251, 'n') + ".txt";
    std::string accents = "a";
    for (int i = 0; i < 125; ++i)
        accents += "\xC3\xA9";
    accents += ".txt";
    ASSERT_EQ(accents.size(), 255u);
    for (const std::string& name : {ascii, accents}) {
        dir.write(name, "");
        const std::string unique = MakeUniqueFileName(dir.file(name));
        const std::string uniqueName = fs::path(unique).filename().string();
        EXPECT_LE(uniqueName.size(), 255u);
        EXPECT_EQ(uniqueName.substr(uniqueName.size() - 5), "2.txt");
        EXPECT_EQ(name.compare(0, uniqueName.size() - 5, uniqueName, 0, uniqueName.size() - 5), 0);
        EXPECT_FALSE(fs::exists(unique));
        // The shortened name can be created.
        dir.write(uniqueName, "");
        EXPECT_EQ(fs::path(MakeUniqueFileName(dir.file(name)))
                      .filename()
                      .string()
                      .substr(uniqueName.size() - 5),
                  "3.txt");
    }
    EXPECT_EQ(fs::path(MakeUniqueFileName(dir.file(accents))).filename().string().size(), 254u);
}

// A line that starts beyond what the reader looks at is not there: looking for a missing line
// in a huge file must not read all of it.
TEST(FileOperations_ReadFileLine_LooksAtABoundedPrefix, HugeFile)
{
    TTempDir dir;
    const std::string file = dir.write("huge.txt", "first\n");
    ASSERT_EQ(::truncate(file.c_str(), kMaxFileReadBytes + 10), 0);
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        ASSERT_EQ(::write(fd, "\nlast", 5), 5);
        ::close(fd);
    }
    EXPECT_EQ(ReadFileLine(file, 0), "first");
    EXPECT_EQ(ReadFileLine(file, 2), "");
    // 20 GB of holes: answered without reading them.
    ASSERT_EQ(::truncate(file.c_str(), 20LL * 1024 * 1024 * 1024), 0);
    EXPECT_EQ(ReadFileLine(file, 3), "");
}

// As root: a move across file systems keeps the owner and the extended attributes; a copy that
// gets another owner than its source loses the set-user-ID and set-group-ID bits.
TEST(FileOperations_CopiesAsRoot_KeepOwnerAndAttributes, AndDropSetIdBitsOnOwnerChange)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files another owner";
    TTempDir dir;
    TSecondFileSystem other(dir.path());
    TSeamGuard seams;
    if (!other.available())
        TPlatformUtils::testSeams().forceCopyOnMove = true;
    const std::string target = other.available() ? other.file("moved") : dir.file("moved");
    const std::string file = dir.write("tool", "#!/bin/sh\n");
    ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(file.c_str(), 06755), 0);
    const bool haveXattr = ::setxattr(file.c_str(), "user.nmw", "tag", 3, 0) == 0;

    ASSERT_TRUE(DoFileOperation(TBatchMode::copy, file, dir.file("copy")));
    EXPECT_EQ(statOf(dir.file("copy")).st_uid, 0u);
    EXPECT_EQ(statOf(dir.file("copy")).st_mode & 07777, 0755u);

    fs::create_symlink("tool", dir.file("link"));
    ASSERT_EQ(::lchown(dir.file("link").c_str(), 4321, 4322), 0);
    ASSERT_TRUE(DoFileOperation(TBatchMode::move, dir.file("link"), target + "-link"));
    EXPECT_EQ(statOf(target + "-link").st_uid, 4321u);

    ASSERT_TRUE(DoFileOperation(TBatchMode::move, file, target));
    const struct stat st = statOf(target);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 06755u);
    if (haveXattr) {
        char value[8] = {};
        EXPECT_EQ(::getxattr(target.c_str(), "user.nmw", value, sizeof value), 3);
        EXPECT_STREQ(value, "tag");
    }
}

} // namespace
} // namespace nmw
