#include "app/platform/process_setup.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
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

std::string PrivateSocketFolder(const std::string& temporaryFolder, std::string& problem)
{
    problem.clear();
    if (std::string runtime = UserRuntimeFolder(); !runtime.empty())
        return runtime;
    // A folder of our own in the shared temporary folder. Anyone may have made that name first,
    // so it is used only when it is a real folder (no link), ours, and closed to everybody else.
    std::string folder = temporaryFolder.empty() ? std::string("/tmp") : temporaryFolder;
    if (folder.back() != '/')
        folder += '/';
    folder += "namewright-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "The folder \"" + folder + "\" cannot be made: " + std::strerror(errno);
        return {};
    }
    struct stat st
    {
    };
    if (::lstat(folder.c_str(), &st) != 0) {
        problem = "The folder \"" + folder + "\" cannot be read: " + std::strerror(errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        problem = "The folder \"" + folder + "\" is not private to this user (" +
                  (S_ISDIR(st.st_mode) ? "a folder" : "not a folder") + " of user " +
                  std::to_string(st.st_uid) + ", mode " + mode + ")";
        return {};
    }
    return folder + "/";
}

bool PeerIsThisUser(int socketDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return socketDescriptor >= 0 &&
           ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == ::getuid();
}

} // namespace nmw
