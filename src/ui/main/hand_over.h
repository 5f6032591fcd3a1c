#pragma once

// Paths handed to the running main window by another process: the file manager's action
// (nmwrcm) or a second start of the program. The window listens on a local socket only the user
// can reach ($XDG_RUNTIME_DIR, or a user-only socket); a message is a 32-bit big-endian length
// followed by that many bytes of paths separated by NUL (a byte no path can hold), at most
// kMaxHandOverBytes. The receiver answers one byte when it took the message.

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

// The socket the main window listens on.
QString HandOverServerName();

QByteArray EncodeHandOver(const std::vector<std::string>& paths);
// The paths of one message body (without its length); empty pieces are dropped.
std::vector<std::string> DecodeHandOver(const QByteArray& body);

// Sends the paths to a running window; false when none answered within the time.
bool SendPathsToRunningWindow(const std::vector<std::string>& paths, int timeoutMs = 3000);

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

Q_SIGNALS:
    void pathsReceived(const std::vector<std::string>& paths);

private:
    void onConnection();
    void onReadyRead(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
};

} // namespace nmw
