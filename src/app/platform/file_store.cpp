#include "app/platform/file_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nmw {

bool createFolderPath(const std::string& path)
{
    if (path.empty())
        return false;
    std::string partial;
    partial.reserve(path.size());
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

bool fileExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> moveFileAside(const std::string& path, const std::string& suffix)
{
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string target = path + suffix;
        if (attempt > 1)
            target += "-" + std::to_string(attempt);
        // link + unlink never replaces an existing name, unlike rename.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        if (errno != EEXIST)
            break;
    }
    return std::nullopt;
}

} // namespace nmw
