/*
 * Creates folder chains, tests what a path is, and puts a file or its bytes under a spare name.
 * createFolderPath ignores each mkdir result and lets folderExists decide at the end. The two
 * aside functions walk the same series of names from asideName; they try each name and go on when
 * errno is EEXIST, rather than test for existence first.
 */
#include "app/platform/file_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/platform/file_descriptor.h"
#include "app/platform/platform_utils.h"

namespace nmw {

bool createFolderPath(const std::string& path)
{
    if (path.empty())
        return false;
    std::string partial;
    partial.reserve(path.size());
    // "/a/b" calls mkdir for "/a" at the second slash and for "/a/b" at the end, which is why i
    // runs up to path.size(). A folder that is already there only makes its mkdir fail.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty() && partial != "/")
                ::mkdir(partial.c_str(), 0777);
        }
        if (i < path.size())
            partial.push_back(path[i]);
    }
    return folderExists(path);
}

// A path with a NUL names no file: the system would read it only up to the NUL, another path.
bool fileExists(const std::string& path)
{
    struct stat st
    {
    };
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

bool folderExists(const std::string& path)
{
    struct stat st
    {
    };
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

namespace {

// The first attempt carries no number: "x" with ".bad" gives "x.bad", then "x.bad-2".
std::string asideName(const std::string& path, const std::string& suffix, int attempt)
{
    std::string target = path + suffix;
    if (attempt > 1)
        target += "-" + std::to_string(attempt);
    return target;
}

} // namespace

std::optional<std::string> moveFileAside(const std::string& path, const std::string& suffix)
{
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string target = asideName(path, suffix, attempt);
        // Never replaces an existing name, unlike a plain rename, on every file system.
        if (TPlatformUtils::renameNoReplace(path, target))
            return target;
        // Only a taken name is worth the next number; another failure, such as a missing source,
        // ends the search.
        if (errno != EEXIST)
            break;
    }
    return std::nullopt;
}

std::optional<std::string> writeFileAside(const std::string& path, std::string_view bytes,
                                          const std::string& suffix)
{
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string target = asideName(path, suffix, attempt);
        // O_EXCL refuses a name that exists, even a dangling symbolic link; 0600 gives access to
        // the owner alone.
        const TFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            // A partly written copy is removed, not left under a name that looks complete.
            if (n <= 0) {
                ::unlink(target.c_str());
                return std::nullopt;
            }
            written += static_cast<std::size_t>(n);
        }
        return target;
    }
    return std::nullopt;
}

} // namespace nmw
