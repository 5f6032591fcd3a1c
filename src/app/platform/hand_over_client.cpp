/*
 * Delivers paths to a listening window over a Unix socket and, when none answers, starts the
 * program and tries again. HandOverOrStart calls SendPathsToWindow, which splits the paths into
 * capped messages; sendMessage gives each one a connection of its own, sends it and waits for the
 * one-byte answer. The sockets do not block: each wait is a poll whose timeout comes from the
 * deadline of that attempt, so connecting, sending and reading share one time budget. A busy
 * answer repeats the same message after a pause, while no answer ends the send.
 */
#include "app/platform/hand_over_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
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

// Never negative, because poll takes a negative timeout as waiting forever. A deadline already
// passed gives 0, so poll still looks once without waiting.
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
        // Hang-up and error count as ready, so the caller's next socket call meets the real
        // outcome instead of sitting out the timeout.
        if (ready > 0)
            return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
        // After a signal the loop waits again, but only for the time left until the deadline.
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
    // Strictly smaller, so that the zeroed array keeps a closing NUL: of the 108 bytes on Linux, a
    // name may use 107. A longer name is refused, since a shortened one would mean another socket.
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
        // Being writable only says that the connection attempt is over; SO_ERROR tells whether it
        // succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return -1;
    }
    // Whoever listens under the name must be this user: another user's listener would receive
    // the paths.
    if (!PeerIsThisUser(fd.get()))
        return -1;
    // On the early returns above TFd closes the socket; release keeps it open for the caller.
    return fd.release();
}

enum class TAnswer { Taken, Busy, None };

// A timeout, a closed connection (recv gives 0) and an unknown byte all become None, which
// SendPathsToWindow reports as NoWindow.
TAnswer readAnswer(int fd, TClock::time_point deadline)
{
    for (;;) {
        if (!waitFor(fd, POLLIN, deadline))
            return TAnswer::None;
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n == 1)
            return answer == kHandOverTaken  ? TAnswer::Taken
                   : answer == kHandOverBusy ? TAnswer::Busy
                                             : TAnswer::None;
        // poll can report data that recv then does not find, so EAGAIN goes back to waiting under
        // the same deadline.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return TAnswer::None;
    }
}

TAnswer sendMessage(const QByteArray& message, const QString& serverName,
                    TClock::time_point deadline)
{
    const TFd fd(connectTo(serverName, deadline));
    if (!fd.valid())
        return TAnswer::None;
    // A busy window answers as soon as it has the length, without reading the rest: the answer
    // is watched for while sending, and read also when the window closed before taking it all.
    qsizetype sent = 0;
    while (sent < message.size()) {
        pollfd entry{fd.get(), POLLOUT | POLLIN, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return TAnswer::None;
        if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            return readAnswer(fd.get(), deadline);
        // MSG_NOSIGNAL turns writing to a closed socket into an error instead of a SIGPIPE, which
        // by default ends the process. One call may take only part of the message; sent marks
        // where the next one continues.
        const ssize_t n =
            ::send(fd.get(), message.constData() + sent,
                   static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return readAnswer(fd.get(), deadline);
    }
    return readAnswer(fd.get(), deadline);
}

// The paths in messages no larger than the cap, in order.
std::vector<std::vector<std::string>> splitIntoMessages(const std::vector<std::string>& paths)
{
    // Starting with one empty part means that an empty path list still produces one message, with
    // length 0.
    std::vector<std::vector<std::string>> parts(1);
    std::size_t size = 0;
    for (const std::string& path : paths) {
        // The extra 1 is the NUL before the second and later paths of a part. Paths of 3,000,000
        // and 1,500,000 bytes need 4,500,001, over the cap of 4,194,304, so the second opens a new
        // part.
        const std::size_t added = path.size() + (parts.back().empty() ? 0 : 1);
        // The test for an empty part lets a path larger than the cap in alone, without an empty
        // message before it; SendPathsToWindow then refuses it.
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

// The file name is appended without a separator, so the folder text has to end in one. problem is
// overwritten on success too.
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
        // A NUL inside a path would make DecodeHandOver read it as two paths.
        if (path.empty() || path.find('\0') != std::string::npos)
            continue;
        if (!body.isEmpty())
            body.append('\0');
        body.append(path.data(), static_cast<qsizetype>(path.size()));
    }
    QByteArray message;
    const auto length = static_cast<std::uint32_t>(body.size());
    // Highest byte first: a body of 258 bytes is announced as 0, 0, 1, 2.
    for (const int shift : {24, 16, 8, 0})
        message.append(static_cast<char>(length >> shift & 0xFF));
    message.append(body);
    return message;
}

std::vector<std::string> DecodeHandOver(const QByteArray& body)
{
    // Every byte between the separators belongs to the path: a Linux name may hold CR and LF.
    std::vector<std::string> paths;
    // An empty body or two NULs in a row give empty pieces, which name no file.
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
    return SendPathsToWindow(paths, timeoutMs, serverName) == THandOverSend::Sent;
}

THandOverSend SendPathsToWindow(const std::vector<std::string>& paths, int timeoutMs,
                                const QString& serverName, int busyWaitMs)
{
    if (serverName.isEmpty())
        return THandOverSend::NoWindow;
    std::optional<TClock::time_point> busySince;
    for (const std::vector<std::string>& part : splitIntoMessages(paths)) {
        const QByteArray message = EncodeHandOver(part);
        // The four length bytes do not count towards the cap.
        if (message.size() - kLengthBytes > static_cast<qsizetype>(kMaxHandOverBytes))
            return THandOverSend::NoWindow; // one path larger than a message: no such path exists
        for (;;) {
            // Each try gets the full timeoutMs; the time spent on busy answers is measured
            // separately, from busySince.
            const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
            const TAnswer answer = sendMessage(message, serverName, deadline);
            if (answer == TAnswer::Taken)
                break;
            if (answer == TAnswer::None)
                return THandOverSend::NoWindow;
            // The window holds all it may until its batch ends: wait, and try this part again.
            if (!busySince)
                busySince = TClock::now();
            // With busyWaitMs 0 the first busy answer already ends the send.
            if (TClock::now() - *busySince >= std::chrono::milliseconds(busyWaitMs))
                return THandOverSend::Busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(kHandOverBusyPauseMs));
        }
    }
    return THandOverSend::Sent;
}

// Connects and hangs up without sending a message, so the listener has to cope with connections
// that bring nothing.
bool HandOverIsAnswering(const QString& serverName, int timeoutMs)
{
    const TFd fd(connectTo(serverName, TClock::now() + std::chrono::milliseconds(timeoutMs)));
    return fd.valid();
}

THandOverResult HandOverOrStart(const THandOverRequest& request)
{
    switch (SendPathsToWindow(request.paths, 3000, request.serverName, request.busyWaitMs)) {
    case THandOverSend::Sent:
        return THandOverResult::Sent;
    case THandOverSend::Busy:
        return THandOverResult::Busy; // a window runs: starting another would not help
    case THandOverSend::NoWindow:
        break;
    }
    // Checked before starting, so that a missing program gets its own result.
    if (request.program.empty() || ::access(request.program.c_str(), X_OK) != 0)
        return THandOverResult::ProgramNotFound;
    // A replacement for start has to throw EFileLauncherException for its failure to become
    // CouldNotOpen; other exceptions pass through to the caller.
    try {
        if (request.start)
            request.start(request.program);
        else
            TFileLauncher::StartDetached(request.program, {});
    } catch (const EFileLauncherException&) {
        return THandOverResult::CouldNotOpen;
    }
    const auto deadline = TClock::now() + std::chrono::milliseconds(request.startWaitMs);
    // continue jumps to the deadline test, so one probe is made even when startWaitMs is 0. The
    // deadline is looked at only between tries: a send begun before it may finish after it.
    do {
        std::this_thread::sleep_for(kRetryPause);
        if (!HandOverIsAnswering(request.serverName, 200))
            continue;
        // The short probe comes first, so the longer send timeout is spent only once something
        // listens. NoWindow here leads to another round, not to a second start.
        switch (SendPathsToWindow(request.paths, 5000, request.serverName, request.busyWaitMs)) {
        case THandOverSend::Sent:
            return THandOverResult::Sent;
        case THandOverSend::Busy:
            return THandOverResult::Busy;
        case THandOverSend::NoWindow:
            break;
        }
    } while (TClock::now() < deadline);
    return THandOverResult::CouldNotOpen;
}

} // namespace nmw
