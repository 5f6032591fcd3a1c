/*
 * Asks the kernel, the environment and the password database for two base folders, afresh on each
 * call.
 */
#include "app/platform/app_location.h"

#include <cstdlib>

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include "app/path_parts.h"

namespace nmw {

std::string executableFolder()
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long target short without an error, so a completely filled buffer counts as
    // failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return {};
    buffer.resize(static_cast<std::size_t>(length));
    const auto slash = buffer.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // Keeps the slash: "/opt/app/run" gives "/opt/app/", and "/run" gives "/".
    return buffer.substr(0, slash + 1);
}

std::string userDataHome()
{
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return withTrailingSlash(xdg);
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
        home = env;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        home = entry->pw_dir;
    }
    // An empty home gets no slash added, so going on would return the relative path
    // ".local/share/".
    if (home.empty())
        return {};
    return withTrailingSlash(home) + ".local/share/";
}

} // namespace nmw
