#include "app/platform/process_setup.h"

#include <clocale>
#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace nmw {

void IgnoreBrokenPipeSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void KeepCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

std::string UserRuntimeFolder()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || *dir == '\0')
        return {};
    // Only a folder of our own that nobody else may enter keeps the socket private.
    struct stat st
    {
    };
    if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    std::string folder(dir);
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace nmw
