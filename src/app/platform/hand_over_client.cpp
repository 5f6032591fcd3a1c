#include "app/platform/hand_over_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "app/platform/file_descriptor.h"
#include "app/platform/process_runner.h"
#include "app/platform/process_setup.h"

namespace nmw {

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kLengthBytes = 4;
constexpr auto kRetryPause = std::chrono::milliseconds(100);

int remainingMs(TClock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

bool waitFor(int fd, short events, TClock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0)
            return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A connected socket to a listener of this user under the name (the caller closes it), or -1.
int connectTo(const QString& serverName, TClock::time_point deadline)
{
    const QByteArray path = QFile::encodeName(serverName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return -1;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A listener whose queue is full answers later; anything else means nobody listens.
        if (errno != EAGAIN && errno != EINPROGRESS)
            return -1;
        if (!waitFor(fd.get(), POLLOUT, deadline))
            return -1;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return -1;
    }
    // Whoever listens under the name must be this user: another user's listener would receive
    // the paths.
    if (!PeerIsThisUser(fd.get()))
        return -1;
    return fd.release();
}

bool sendAll(int fd, const QByteArray& bytes, TClock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent,
                                 static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

bool sendMessage(const QByteArray& message, const QString& serverName, TClock::time_point deadline)
{
    const TFd fd(connectTo(serverName, deadline));
    if (!fd.valid() || !sendAll(fd.get(), message, deadline))
        return false;
    for (;;) {
        if (!waitFor(fd.get(), POLLIN, deadline))
            return false;
        char answer = 0;
        const ssize_t n = ::recv(fd.get(), &answer, 1, 0);
        if (n == 1)
            return answer == '\x01';
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return false;
    }
}

// The paths in messages no larger than the cap, in order.
std::vector<std::vector<std::string>> splitIntoMessages(const std::vector<std::string>& paths)
{
    std::vector<std::vector<std::string>> parts(1);
    std::size_t size = 0;
    for (const std::string& path : paths) {
        const std::size_t added = path.size() + (parts.back().empty() ? 0 : 1);
        if (!parts.back().empty() && size + added > kMaxHandOverBytes) {
            parts.emplace_back();
            size = 0;
        }
        size += parts.back().empty() ? path.size() : path.size() + 1;
        parts.back().push_back(path);
    }
    return parts;
}

} // namespace

QString HandOverServerName(std::string* problem)
{
    std::string why;
    const std::string folder =
        PrivateSocketFolder(QFile::encodeName(QDir::tempPath()).toStdString(), why);
    if (problem != nullptr)
        *problem = why;
    if (folder.empty())
        return {};
    // Named after the main window's class, as other programs look it up.
    return QFile::decodeName(folder.c_str()) + QStringLiteral("namewright-TNmwrMain");
}

QByteArray EncodeHandOver(const std::vector<std::string>& paths)
{
    QByteArray body;
    for (const std::string& path : paths) {
        if (path.empty() || path.find('\0') != std::string::npos)
            continue;
        if (!body.isEmpty())
            body.append('\0');
        body.append(path.data(), static_cast<qsizetype>(path.size()));
    }
    QByteArray message;
    const auto length = static_cast<std::uint32_t>(body.size());
    for (const int shift : {24, 16, 8, 0})
        message.append(static_cast<char>(length >> shift & 0xFF));
    message.append(body);
    return message;
}

std::vector<std::string> DecodeHandOver(const QByteArray& body)
{
    // Every byte between the separators belongs to the path: a Linux name may hold CR and LF.
    std::vector<std::string> paths;
    for (const QByteArray& piece : body.split('\0'))
        if (!piece.isEmpty())
            paths.emplace_back(piece.constData(), static_cast<std::size_t>(piece.size()));
    return paths;
}

bool SendPathsToRunningWindow(const std::vector<std::string>& paths, int timeoutMs)
{
    return SendPathsToRunningWindow(paths, timeoutMs, HandOverServerName());
}

bool SendPathsToRunningWindow(const std::vector<std::string>& paths, int timeoutMs,
                              const QString& serverName)
{
    if (serverName.isEmpty())
        return false;
    const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (const std::vector<std::string>& part : splitIntoMessages(paths)) {
        const QByteArray message = EncodeHandOver(part);
        if (message.size() - kLengthBytes > static_cast<qsizetype>(kMaxHandOverBytes))
            return false; // one path larger than a message: no system has such a path
        if (!sendMessage(message, serverName, deadline))
            return false;
    }
    return true;
}

bool HandOverIsAnswering(const QString& serverName, int timeoutMs)
{
    const TFd fd(connectTo(serverName, TClock::now() + std::chrono::milliseconds(timeoutMs)));
    return fd.valid();
}

THandOverResult HandOverOrStart(const THandOverRequest& request)
{
    if (SendPathsToRunningWindow(request.paths, 3000, request.serverName))
        return THandOverResult::Sent;
    if (request.program.empty() || ::access(request.program.c_str(), X_OK) != 0)
        return THandOverResult::ProgramNotFound;
    try {
        if (request.start)
            request.start(request.program);
        else
            TFileLauncher::StartDetached(request.program, {});
    } catch (const EFileLauncherException&) {
        return THandOverResult::CouldNotOpen;
    }
    const auto deadline = TClock::now() + std::chrono::milliseconds(request.startWaitMs);
    do {
        std::this_thread::sleep_for(kRetryPause);
        if (HandOverIsAnswering(request.serverName, 200) &&
            SendPathsToRunningWindow(request.paths, 5000, request.serverName))
            return THandOverResult::Sent;
    } while (TClock::now() < deadline);
    return THandOverResult::CouldNotOpen;
}

} // namespace nmw
