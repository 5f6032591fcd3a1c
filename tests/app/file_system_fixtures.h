#pragma once

// Fixtures for tests on real folders.
//
// TSecondFileSystem: a folder on another file system than a test's temporary folder, for moves
// across file systems: a tmpfs mounted for the test where that is allowed, else a private folder
// under /dev/shm when that is a separate file system. available() is false when neither works;
// tests then fall back to the seam that forces the copy path.
//
// TFileSizeLimit: while it lives, no file of this process may grow past a few bytes (writes fail
// with EFBIG): a failing disk that root cannot bypass, unlike folder permissions.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/platform/platform_utils.h"
#include "support/temp_dir.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace nmw::test {

class TSecondFileSystem
{
public:
    // SizeBytes > 0 asks for a mounted tmpfs of that size (to provoke a full disk); /dev/shm is
    // not used then.
    TSecondFileSystem(const std::filesystem::path& besides, std::size_t sizeBytes = 0)
    {
        struct stat home = {};
        if (stat(besides.c_str(), &home) != 0)
            return;
        const std::filesystem::path mountPoint = besides / "second-fs";
        std::error_code ec;
        std::filesystem::create_directory(mountPoint, ec);
        const std::string options =
            "mode=0700,size=" + std::to_string(sizeBytes > 0 ? sizeBytes : 16u << 20);
        if (!ec && mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            path_ = mountPoint.string();
            mounted_ = true;
            return;
        }
        std::filesystem::remove(mountPoint, ec);
        if (sizeBytes > 0)
            return;
        struct stat shm = {};
        if (stat("/dev/shm", &shm) != 0 || shm.st_dev == home.st_dev)
            return;
        std::string pattern = "/dev/shm/nmw-test-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TSecondFileSystem()
    {
        if (path_.empty())
            return;
        std::error_code ec;
        if (mounted_) {
            umount2(path_.c_str(), MNT_DETACH);
            std::filesystem::remove(path_, ec);
        } else {
            std::filesystem::remove_all(path_, ec);
        }
    }
    TSecondFileSystem(const TSecondFileSystem&) = delete;
    TSecondFileSystem& operator=(const TSecondFileSystem&) = delete;

    bool available() const { return !path_.empty(); }
    bool mounted() const { return mounted_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool mounted_ = false;
};

// A file system that keeps no birth time, as network and FUSE file systems often are: ext4 with
// 128-byte inodes (which also keeps times in whole seconds), in a small image loop-mounted for
// the test. available() is false, with why(), where it cannot be made or mounted; tests then
// use the seam that drops birth times.
class TNoBirthTimeFileSystem
{
public:
    explicit TNoBirthTimeFileSystem(const std::filesystem::path& besides)
    {
        const std::filesystem::path image = besides / "no-birth-time.img";
        const std::filesystem::path mountPoint = besides / "no-birth-time";
        std::error_code ec;
        std::filesystem::create_directory(mountPoint, ec);
        if (ec) {
            why_ = "cannot make the mount point";
            return;
        }
        const std::string quiet = " >/dev/null 2>&1";
        if (std::system(("truncate -s 32M '" + image.string() + "'" + quiet).c_str()) != 0 ||
            std::system(("mkfs.ext4 -q -F -I 128 '" + image.string() + "'" + quiet).c_str()) != 0) {
            why_ = "mkfs.ext4 -I 128 is not available";
            return;
        }
        if (std::system(
                ("mount -o loop '" + image.string() + "' '" + mountPoint.string() + "'" + quiet)
                    .c_str()) != 0) {
            why_ = "a loop mount is not allowed here";
            return;
        }
        path_ = mountPoint.string();
        writeFile(mountPoint / "probe", "probe");
        const std::optional<TEntryStatus> probe = TPlatformUtils::entryStatus(path_ + "/probe");
        std::filesystem::remove(mountPoint / "probe", ec);
        if (!probe || probe->birthNs != 0)
            why_ = "the mounted image keeps birth times";
    }
    ~TNoBirthTimeFileSystem()
    {
        if (!path_.empty())
            umount2(path_.c_str(), MNT_DETACH);
    }
    TNoBirthTimeFileSystem(const TNoBirthTimeFileSystem&) = delete;
    TNoBirthTimeFileSystem& operator=(const TNoBirthTimeFileSystem&) = delete;

    bool available() const { return !path_.empty() && why_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string why_;
};

// Folders l0 ... l<Levels> below Root where every level holds two folder links, "a" and "b", to
// the next one, and the last holds leaf.txt: 2^Levels paths lead to that one file.
inline void makeLinkDiamond(const std::filesystem::path& root, int levels)
{
    for (int level = 0; level < levels; ++level) {
        const auto here = root / ("l" + std::to_string(level));
        const auto next = root / ("l" + std::to_string(level + 1));
        std::filesystem::create_directories(here);
        std::filesystem::create_directories(next);
        std::filesystem::create_directory_symlink(next, here / "a");
        std::filesystem::create_directory_symlink(next, here / "b");
    }
    writeFile(root / ("l" + std::to_string(levels)) / "leaf.txt", "leaf");
}

// Sets an environment variable for the life of the object.
class TScopedEnv
{
public:
    TScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Points the desktop trash at Folder/data/Trash for the life of the object. HOME moves too: Qt
// picks the home trash only for files on the home folder's file system.
class TPrivateTrash
{
public:
    explicit TPrivateTrash(const std::filesystem::path& folder)
        : home_("HOME", folder.string()), data_("XDG_DATA_HOME", (folder / "data").string()),
          files_(folder / "data/Trash/files")
    {
    }
    // Where a trashed entry of that name ends up.
    std::filesystem::path files(const std::string& name) const { return files_ / name; }

private:
    TScopedEnv home_;
    TScopedEnv data_;
    std::filesystem::path files_;
};

// The entry itself, links not followed.
inline struct stat statOf(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

inline void setTimes(const std::string& path, std::int64_t atimeSec, std::int64_t mtimeSec)
{
    const timespec times[2] = {{static_cast<time_t>(atimeSec), 0},
                               {static_cast<time_t>(mtimeSec), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A temporary folder with the trash inside it.
class TTrashTest : public testing::Test
{
protected:
    TTempDir dir;
    TPrivateTrash trash{dir.path()};
};

// Puts the platform's test seams back to normal at the end of a test.
class TSeamGuard
{
public:
    TSeamGuard() = default;
    ~TSeamGuard() { TPlatformUtils::testSeams() = {}; }
    TSeamGuard(const TSeamGuard&) = delete;
    TSeamGuard& operator=(const TSeamGuard&) = delete;
};

class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t maxBytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Past the limit a write fails with EFBIG rather than the process getting SIGXFSZ.
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = maxBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
};

} // namespace nmw::test
