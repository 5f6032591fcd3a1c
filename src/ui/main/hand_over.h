#pragma once

// Paths handed to the running main window by another process: the file manager's action
// (nmwrcm) or a second start of the program. The window listens on a local socket in a folder
// only the user can reach ($XDG_RUNTIME_DIR, else a checked folder of our own in the temporary
// folder, else nowhere); a message is a 32-bit big-endian length followed by that many bytes of
// paths separated by NUL (a byte no path can hold), at most kMaxHandOverBytes. The receiver
// answers one byte when it took the message. Both ends check that the other runs as the same
// user, so paths never go to, or come from, another user's process.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace nmw {

inline constexpr std::uint32_t kMaxHandOverBytes = 4u * 1024u * 1024u;
// What the server holds of unfinished messages across all connections.
inline constexpr qint64 kMaxHandOverHeldBytes = 16 * 1024 * 1024;
// A connection that sends nothing for this long is dropped.
inline constexpr int kHandOverIdleMs = 5000;

// The socket the main window listens on; "" when no private folder exists for it, and problem
// (when given) then says why.
QString HandOverServerName(std::string* problem = nullptr);

QByteArray EncodeHandOver(const std::vector<std::string>& paths);
// The paths of one message body (without its length); empty pieces are dropped.
std::vector<std::string> DecodeHandOver(const QByteArray& body);

// Sends the paths to a running window of this user; false when none answered within the time.
bool SendPathsToRunningWindow(const std::vector<std::string>& paths, int timeoutMs = 3000);
bool SendPathsToRunningWindow(const std::vector<std::string>& paths, int timeoutMs,
                              const QString& serverName);

class THandOverServer : public QObject
{
    Q_OBJECT

public:
    explicit THandOverServer(QObject* parent = nullptr);
    ~THandOverServer() override;

    // Starts listening unless a live window already holds the name (never taken over); a stale
    // socket file of a crashed run is removed first. False when not listening.
    bool Listen(const QString& name = HandOverServerName());
    bool IsListening() const;
    // Connections open now (tests).
    int ConnectionCount() const { return static_cast<int>(connections_.size()); }

    // A connection silent for this long is dropped (tests shorten it).
    int IdleTimeoutMs = kHandOverIdleMs;

Q_SIGNALS:
    void pathsReceived(const std::vector<std::string>& paths);

private:
    void onConnection();
    void onReadyRead(QLocalSocket* socket);
    void drop(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    std::vector<QLocalSocket*> connections_;
};

} // namespace nmw
