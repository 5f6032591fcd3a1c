#pragma once

// Paths handed to the running main window by another process: the file manager's helper (nmwrcm)
// or a second start of the program. The window listens on a local socket in a folder only the
// user can reach ($XDG_RUNTIME_DIR, else a checked folder of our own in the temporary folder, else
// nowhere); a message is a 32-bit big-endian length followed by that many bytes of paths separated
// by NUL (the one byte no path can hold), at most kMaxHandOverBytes. The receiver answers one byte:
// it took the message, or it is busy and the sender is to try again later. Both ends check that
// the other runs as the same user, so paths never go to, or come from, another user's process.
//
// This side needs no window library: the helper program links it alone.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

namespace nmw {

inline constexpr std::uint32_t kMaxHandOverBytes = 4u * 1024u * 1024u;
// What the server holds of messages being received and of messages waiting for a busy window,
// across all connections.
inline constexpr qint64 kMaxHandOverHeldBytes = 16 * 1024 * 1024;
// The receiver's one-byte answer: it took the message; or it holds all it may while the window is
// busy, and the sender is to try again a little later.
inline constexpr char kHandOverTaken = 1;
inline constexpr char kHandOverBusy = 2;
// How long a sender keeps trying while the window answers that it is busy (a long batch), and
// how long it waits between tries.
inline constexpr int kHandOverBusyWaitMs = 120000;
inline constexpr int kHandOverBusyPauseMs = 250;
// A connection that sends nothing for this long is dropped.
inline constexpr int kHandOverIdleMs = 5000;
// How long a helper keeps trying to reach a program it has just started (start-up may run
// ExifTool and ask questions before the window listens).
inline constexpr int kHandOverStartWaitMs = 20000;

// The socket the main window listens on; "" when no private folder exists for it, and problem
// (when given) then says why.
QString HandOverServerName(std::string* problem = nullptr);

// One message: the length and the paths, each kept byte for byte. Paths that are empty or hold a
// NUL are left out (no file can have such a name).
QByteArray EncodeHandOver(const std::vector<std::string>& paths);
// The paths of one message body (without its length); empty pieces are dropped.
std::vector<std::string> DecodeHandOver(const QByteArray& body);

enum class THandOverSend {
    Sent,
    // A window runs, but answered busy for longer than the sender would wait.
    Busy,
    // No window answered within the time.
    NoWindow,
};

// Sends the paths to a running window of this user. A selection larger than one message goes in
// several, in order. While the window answers busy (it holds all it may until its batch ends) the
// part is tried again every kHandOverBusyPauseMs, for up to busyWaitMs.
THandOverSend SendPathsToWindow(const std::vector<std::string>& paths, int timeoutMs,
                                const QString& serverName,
                                int busyWaitMs = kHandOverBusyWaitMs);
// The same, true when they were sent.
bool SendPathsToRunningWindow(const std::vector<std::string>& paths, int timeoutMs = 3000);
bool SendPathsToRunningWindow(const std::vector<std::string>& paths, int timeoutMs,
                              const QString& serverName);

// Whether a process of this user listens under the name now (it accepts a connection).
bool HandOverIsAnswering(const QString& serverName, int timeoutMs = 500);

enum class THandOverResult {
    Sent,
    // The program to start does not exist (or cannot be run).
    ProgramNotFound,
    // The program was started, or could not be, and no window answered in time.
    CouldNotOpen,
    // A window runs and stayed busy for as long as the helper waits.
    Busy,
};

// What the file manager's helper does: hand the paths to the running window; when none answers,
// start the program (without arguments: the paths go over the socket, so a first path that is a
// method list is not opened as one) and keep trying until startWaitMs have passed.
struct THandOverRequest
{
    std::vector<std::string> paths;
    std::string program;
    QString serverName = HandOverServerName();
    int startWaitMs = kHandOverStartWaitMs;
    int busyWaitMs = kHandOverBusyWaitMs;
    // Starts the program detached; throws when it cannot (tests replace it).
    std::function<void(const std::string& program)> start;
};
THandOverResult HandOverOrStart(const THandOverRequest& request);

} // namespace nmw
