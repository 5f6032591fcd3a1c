#pragma once

// A folder on another file system than a test's temporary folder, for moves across file systems:
// a tmpfs mounted for the test where that is allowed, else a private folder under /dev/shm when
// that is a separate file system. available() is false when neither works; tests then fall back
// to the seam that forces the copy path.

#include <filesystem>
#include <string>

#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace nmw::test {

class TSecondFileSystem
{
public:
    // SizeBytes > 0 asks for a mounted tmpfs of that size (to provoke a full disk); /dev/shm is
    // not used then.
    TSecondFileSystem(const std::filesystem::path& besides, std::size_t sizeBytes = 0)
    {
        struct stat home
        {
        };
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
        struct stat shm
        {
        };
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

} // namespace nmw::test
