/*
 * Runs the platform layer against real files, folders, pipes, links and a socket in temporary
 * folders, and reads the outcome back with plain system calls where it can, so that a method is
 * not judged by its own counterpart alone. The tests cover copying, conversion and setting of
 * times, the trash and folder listing. Failures matter as much as successes: a refused call has to
 * leave the existing files as they were. Trash tests run with HOME and XDG_DATA_HOME pointed into
 * the temporary folder, and the test that changes a seam holds a guard that resets it.
 */
#include "app/platform/platform_utils.h"

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../file_system_fixtures.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

using test::readFile;
using test::setTimes;
using test::statOf;
using test::TSeamGuard;
using test::TTempDir;

TEST(PlatformUtils_GetTickCount_AdvancesWithTime, Sleep)
{
    const std::uint64_t first = TPlatformUtils::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint64_t second = TPlatformUtils::GetTickCount();
    // The bound is 5 ms below the sleep, which leaves room for a coarse or rounded tick. There is
    // no upper bound, because a sleep may last longer than asked on a busy machine.
    EXPECT_GE(second - first, 25u);
    EXPECT_GT(first, 0u);
}

TEST(PlatformUtils_IsExcludedFolder_IsFalse, ForEveryPath)
{
    // System folders, an empty path and a relative one are all treated alike.
    for (const char* path : {"/", "/usr", "/proc", "", "relative"})
        EXPECT_FALSE(TPlatformUtils::IsExcludedFolder(path)) << path;
}

TEST(PlatformUtils_CopyFile_KeepsBytesModeAndTimes, FreshTarget)
{
    TTempDir dir;
    // The length is given because the data starts with a zero byte; without it the string would be
    // empty.
    const std::string source = dir.write("src.bin", std::string("\0\1abc\xff", 6));
    ASSERT_EQ(chmod(source.c_str(), 0640), 0);
    // The two times differ, so a copy that mixed them up would fail the check on the modification
    // time. They are set after the write, which would otherwise replace them with the current
    // time.
    setTimes(source, 1600000000, 1500000000);
    const std::string target = dir.file("copy.bin");

    ASSERT_TRUE(TPlatformUtils::CopyFile(source, target));
    EXPECT_EQ(readFile(target), std::string("\0\1abc\xff", 6));
    const struct stat st = statOf(target);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
}

TEST(PlatformUtils_CopyFile_NeverReplacesOrLeavesPartialFiles, Failures)
{
    TTempDir dir;
    // The seams are shared by the whole process. The guard resets them even when a failed ASSERT
    // leaves the test early, so later tests can copy normally again.
    TSeamGuard seams;
    // At 200000 bytes the file is twice the 100000 after which the seam below breaks the copy off,
    // so the failure comes when part of the target may already be written.
    const std::string source = dir.write("src.txt", std::string(200000, 's'));
    const std::string existing = dir.write("existing.txt", "keep me");

    EXPECT_FALSE(TPlatformUtils::CopyFile(source, existing));
    EXPECT_EQ(readFile(existing), "keep me");
    EXPECT_EQ(readFile(source), std::string(200000, 's'));

    EXPECT_FALSE(TPlatformUtils::CopyFile(dir.file("missing"), dir.file("never")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("never")));
    // Missing parent folders of the target are not created; the copy fails.
    EXPECT_FALSE(TPlatformUtils::CopyFile(source, dir.file("no/such/folder/x")));
    // A folder is no file to copy.
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_FALSE(TPlatformUtils::CopyFile(dir.file("folder"), dir.file("folder-copy")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("folder-copy")));

    // A FIFO is refused at once instead of waiting for a writer.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(TPlatformUtils::CopyFile(dir.file("pipe"), dir.file("pipe-copy")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("pipe-copy")));

    // A copy that breaks off part-way leaves nothing behind.
    TPlatformUtils::testSeams().failCopyAfterBytes = 100000;
    EXPECT_FALSE(TPlatformUtils::CopyFile(source, dir.file("half.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("half.txt")));
}

TEST(PlatformUtils_CopyFileReplacing_ReplacesAndKeepsTimes, IncludingOntoItself)
{
    TTempDir dir;
    const std::string source = dir.write("a.txt", "new bytes");
    setTimes(source, 1500000000, 1500000000);
    const std::string target = dir.write("b.txt", "old");

    ASSERT_TRUE(TPlatformUtils::copyFileReplacing(source, target));
    EXPECT_EQ(readFile(target), "new bytes");
    EXPECT_EQ(statOf(target).st_mtim.tv_sec, 1500000000);

    // Onto itself: the bytes survive (a truncating copy would empty the file).
    ASSERT_TRUE(TPlatformUtils::copyFileReplacing(source, source));
    EXPECT_EQ(readFile(source), "new bytes");
    // Only the two files remain: no temporary file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

// The temporary file beside the target must fit the file system's name limit (255 bytes) even
// when the target's own name nearly fills it.
TEST(PlatformUtils_CopyFileReplacing_Succeeds, WhenTargetNameIsNearTheLengthLimit)
{
    TTempDir dir;
    const std::string source = dir.write("a.txt", "new bytes");
    // With 250 bytes taken, a temporary name made by adding more than 5 bytes to the target's name
    // would be too long. The second target uses all 255 and leaves no room for an addition.
    const std::string longName(250, 'n');
    const std::string target = dir.write(longName, "old");

    ASSERT_TRUE(TPlatformUtils::copyFileReplacing(source, target));
    EXPECT_EQ(readFile(target), "new bytes");
    // This target does not exist yet, so replacing also has to work as a plain copy.
    ASSERT_TRUE(TPlatformUtils::copyFileReplacing(source, dir.file(std::string(255, 'f'))));
    EXPECT_EQ(readFile(dir.file(std::string(255, 'f'))), "new bytes");
}

TEST(PlatformUtils_DateTimeToFileTime_ConvertsByTheRulesOfThatDate, Berlin)
{
    // The flag says whether the value is local time (true) or UTC (false). The local results hold
    // only if the process runs in Berlin's time zone: 08:30 in May is 06:30 UTC, 7200 seconds
    // less, and 08:30 in January is 07:30 UTC, 3600 less. The milliseconds become nanoseconds, 250
    // giving 250000000.
    const TDateTime value = encodeDateTime({2024, 5, 17, 8, 30, 0, 250});
    // 2024-05-17 08:30:00.250 as UTC is Unix 1715934600.25.
    EXPECT_EQ(TPlatformUtils::DateTimeToFileTime(value, false), (TFileTime{1715934600, 250000000}));
    // Local summer time is two hours ahead of UTC.
    EXPECT_EQ(TPlatformUtils::DateTimeToFileTime(value, true),
              (TFileTime{1715934600 - 7200, 250000000}));
    // Winter: one hour.
    EXPECT_EQ(TPlatformUtils::DateTimeToFileTime(encodeDateTime({2024, 1, 17, 8, 30, 0, 0}), true)
                  .seconds,
              1705480200 - 3600);
    // 02:30 on the spring change does not exist; the C library's rule moves it to 01:30 UTC.
    EXPECT_EQ(TPlatformUtils::DateTimeToFileTime(encodeDateTime({2024, 3, 31, 2, 30, 0, 0}), true)
                  .seconds,
              1711848600);
}

TEST(PlatformUtils_SetFileTimes_SetsAccessAndModification, NonAsciiPath)
{
    TTempDir dir;
    const std::string file = dir.write("Fotos München/bild.jpg", "x");
    const TDateTime accessed = encodeDateTime({2020, 7, 1, 12, 0, 0, 500});
    const TDateTime modified = encodeDateTime({2019, 1, 2, 3, 4, 5, 0});

    // The 0 means that no creation time is given, so the call has nothing to refuse.
    TPlatformUtils::SetFileTimes(file, 0, accessed, modified);
    const struct stat st = statOf(file);
    EXPECT_EQ(st.st_atim.tv_sec, TPlatformUtils::DateTimeToFileTime(accessed, true).seconds);
    EXPECT_EQ(st.st_atim.tv_nsec, 500000000);
    EXPECT_EQ(st.st_mtim.tv_sec, TPlatformUtils::DateTimeToFileTime(modified, true).seconds);

    const auto times = TPlatformUtils::readFileTimes(file);
    ASSERT_TRUE(times);
    // These are floating-point values that went through seconds and nanoseconds and back, so they
    // are compared with a tolerance rather than for equality.
    EXPECT_NEAR(times->Modified, modified, 1e-9);
    EXPECT_NEAR(times->Accessed, accessed, 1e-9);
}

TEST(PlatformUtils_ReadFileTimes_GivesSize_OnlyForRegularFiles, Kinds)
{
    TTempDir dir;
    const std::string file = dir.write("a.bin", "12345");
    const std::string fifo = dir.file("pipe.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The size means bytes of content. A folder counts as 0 although stat() often reports a size
    // for it, and a pipe stays 0 even with a name that looks like a music file.
    EXPECT_EQ(TPlatformUtils::readFileTimes(file)->Size, 5);
    EXPECT_EQ(TPlatformUtils::readFileTimes(fifo)->Size, 0);
    EXPECT_EQ(TPlatformUtils::readFileTimes(dir.path().string())->Size, 0);
    EXPECT_FALSE(TPlatformUtils::readFileTimes(dir.file("missing")));
}

TEST(PlatformUtils_SetFileTimes_ReportsCreationTime_OnlyWhenAskedToChangeIt, BirthTime)
{
    TTempDir dir;
    const std::string file = dir.write("f.txt", "x");
    // A known old time makes it visible below that the refused call did not touch the file.
    setTimes(file, 1500000000, 1500000000);
    const auto before = TPlatformUtils::readFileTimes(file);
    ASSERT_TRUE(before);
    const TDateTime modified = encodeDateTime({2021, 6, 1, 10, 0, 0, 0});
    // The file was made a moment ago, so a date in 2001 cannot match its real creation time and
    // counts as a request to change it.
    const TDateTime otherCreated = encodeDateTime({2001, 1, 1, 0, 0, 0, 0});

    // Asking for another creation time fails before anything is changed.
    try {
        TPlatformUtils::SetFileTimes(file, otherCreated, modified, modified);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not change timestamp: the creation time cannot be set on "
                               "this system");
    }
    EXPECT_EQ(statOf(file).st_mtim.tv_sec, 1500000000);

    // Copying times never fails on the creation time.
    TPlatformUtils::SetFileTimes(file, otherCreated, modified, modified, TCreationTime::Ignored);
    EXPECT_NEAR(TPlatformUtils::readFileTimes(file)->Modified, modified, 1e-9);

    // The creation time the file already has (or none at all) is no request to change it.
    if (before->Created != 0) {
        // Created is 0 where the file system keeps no birth time; the check is then left out, as
        // there is no value to hand back.
        EXPECT_NO_THROW(TPlatformUtils::SetFileTimes(file, before->Created, modified, modified));
    }
    EXPECT_NO_THROW(TPlatformUtils::SetFileTimes(file, 0, modified, modified));
    EXPECT_THROW(TPlatformUtils::SetPathTimes(file, otherCreated, modified), std::runtime_error);
}

TEST(PlatformUtils_SetFileTimes_RaisesCouldNotOpen, MissingPath)
{
    TTempDir dir;
    try {
        TPlatformUtils::SetFileTimes(dir.file("missing"), 0, 1000, 1000);
        // FAIL() records the failure and returns from the test; it does not throw, so the catch
        // below cannot swallow it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not open file");
    }
    try {
        TPlatformUtils::SetPathTimes(dir.file("missing"), 0, 1000);
        FAIL();
    } catch (const std::runtime_error& e) {
        // The message differs from the one for files, so callers can see which of the two methods
        // failed.
        EXPECT_STREQ(e.what(), "Could not open path");
    }
}

TEST(PlatformUtils_SetPathTimes_ChangesOnlyTheModificationTime, Folder)
{
    TTempDir dir;
    const std::string folder = dir.file("Fotos München");
    std::filesystem::create_directory(folder);
    // The access time gets a value of its own, so overwriting it with the modification time would
    // show.
    setTimes(folder, 1400000000, 1500000000);
    const TDateTime modified = encodeDateTime({2022, 2, 22, 22, 22, 22, 0});

    TPlatformUtils::SetPathTimes(folder, 0, modified);
    struct stat st = statOf(folder);
    EXPECT_EQ(st.st_atim.tv_sec, 1400000000);
    EXPECT_EQ(st.st_mtim.tv_sec, TPlatformUtils::DateTimeToFileTime(modified, true).seconds);

    // Nothing given: nothing changes.
    TPlatformUtils::SetPathTimes(folder, 0, -1);
    st = statOf(folder);
    EXPECT_EQ(st.st_atim.tv_sec, 1400000000);
    EXPECT_EQ(st.st_mtim.tv_sec, TPlatformUtils::DateTimeToFileTime(modified, true).seconds);
}

using PlatformUtilsTrash = test::TTrashTest;

TEST_F(PlatformUtilsTrash, MoveToRecycleBin_MovesToTheTrash_WithoutDeleting)
{
    const std::string file = dir.write("work/report.txt", "precious");
    const std::string folder = dir.write("work/sub/inner.txt", "inner");

    TPlatformUtils::MoveToRecycleBin(file);
    // The whole folder goes in one call, and its content must arrive in the trash under the
    // folder's name.
    TPlatformUtils::MoveToRecycleBin(dir.file("work/sub"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(dir.file("work/sub")));
    EXPECT_EQ(readFile(trash.files("report.txt")), "precious");
    EXPECT_EQ(readFile(trash.files("sub/inner.txt")), "inner");
    // The desktop trash keeps a .trashinfo file for each entry, with the original path and the
    // deletion date. Without it a trashed file could not be put back where it came from.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data/Trash/info/report.txt.trashinfo"));
}

TEST_F(PlatformUtilsTrash, MoveToRecycleBin_Raises_WhenItCannot)
{
    const std::string missing = dir.file("missing.txt");
    try {
        TPlatformUtils::MoveToRecycleBin(missing);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "File or directory does not exist: " + missing);
    }

    // A name that is not UTF-8 cannot travel through Qt: it is refused and stays.
    const std::string raw = dir.write("raw\xff\xfe.txt", "raw");
    // The refusal has to come before anything is moved, which the read of the file after the block
    // confirms. 84 is EILSEQ on Linux, an invalid byte sequence.
    try {
        TPlatformUtils::MoveToRecycleBin(raw);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to move file to recycle bin. Error code: 84");
    }
    EXPECT_EQ(readFile(raw), "raw");

    // A name whose ".trashinfo" would pass 255 bytes made Qt look for a free info name forever;
    // 245 bytes still fit.
    const std::string longName = dir.write("work/" + std::string(246, 'n'), "long");
    // ".trashinfo" adds 10 bytes: 246 + 10 = 256 is one too many, 245 + 10 = 255 just fits. The
    // name alone would be legal in both cases. 36 is ENAMETOOLONG on Linux.
    try {
        TPlatformUtils::MoveToRecycleBin(longName);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to move file to recycle bin. Error code: 36");
    }
    EXPECT_EQ(readFile(longName), "long");
    const std::string fitting = dir.write("work/" + std::string(245, 'n'), "fits");
    TPlatformUtils::MoveToRecycleBin(fitting);
    EXPECT_EQ(readFile(trash.files(std::string(245, 'n'))), "fits");
}

TEST(PlatformUtils_ReadFolder_GivesKindsAfterFollowingLinks, MixedEntries)
{
    TTempDir dir;
    dir.write("f/file.txt", "x");
    std::filesystem::create_directory(dir.file("f/sub"));
    ASSERT_EQ(mkfifo(dir.file("f/pipe").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink(dir.file("f/sub"), dir.file("f/link-to-sub"));
    std::filesystem::create_symlink(dir.file("f/file.txt"), dir.file("f/link-to-file"));
    std::filesystem::create_symlink(dir.file("f/gone"), dir.file("f/dangling"));
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.file("f/socket");
    // A socket address has a short, fixed space for its path. The strict comparison leaves one
    // zero byte at the end, as the structure was zeroed. If the temporary folder's path is too
    // long, no socket is made, and the same condition below skips its check.
    if (socketPath.size() < sizeof address.sun_path) {
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // Closing does not remove the entry that bind() made, so the socket is still there to be
    // listed.
    close(sock);

    // The order of a folder listing is not fixed, so the entries are collected by name first.
    std::map<std::string, TEntryKind> kinds;
    for (const TFolderEntry& e : TPlatformUtils::readFolder(dir.file("f")))
        kinds[e.name] = e.kind;
    EXPECT_EQ(kinds["file.txt"], TEntryKind::File);
    EXPECT_EQ(kinds["sub"], TEntryKind::Folder);
    EXPECT_EQ(kinds["pipe"], TEntryKind::Other);
    EXPECT_EQ(kinds["link-to-sub"], TEntryKind::Folder);
    EXPECT_EQ(kinds["link-to-file"], TEntryKind::File);
    EXPECT_EQ(kinds["dangling"], TEntryKind::None);
    if (socketPath.size() < sizeof address.sun_path) {
        EXPECT_EQ(kinds["socket"], TEntryKind::Other);
    }
    // count() is used because looking up a missing name with [] would insert it.
    EXPECT_EQ(kinds.count("."), 0u);
    EXPECT_EQ(kinds.count(".."), 0u);

    // A folder that cannot be read gives an empty list instead of an exception, so callers cannot
    // tell it from an empty one by the result.
    EXPECT_TRUE(TPlatformUtils::readFolder(dir.file("missing")).empty());
    // The identity is that of the link's target, so two paths to one folder compare equal.
    EXPECT_EQ(TPlatformUtils::entryIdentity(dir.file("f/link-to-sub")),
              TPlatformUtils::entryIdentity(dir.file("f/sub")));
}

} // namespace
} // namespace nmw
