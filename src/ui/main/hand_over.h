#pragma once

// The main window's end of the path hand-over (the format and the sender are in
// app/platform/hand_over_client.h): a local socket server that takes one message per connection
// from processes of this user.

#include <string>
#include <vector>

#include <QObject>

#include "app/platform/hand_over_client.h"

class QLocalServer;
class QLocalSocket;

namespace nmw {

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

    // While holding, received paths are kept instead of signalled (the window that takes them is
    // still being built, or asks a question); releasing signals them in order, one event-loop
    // turn later, and then signals as they come.
    void SetHolding(bool holding);
    bool IsHolding() const { return holding_; }

    // A connection silent for this long is dropped (tests shorten it).
    int IdleTimeoutMs = kHandOverIdleMs;

Q_SIGNALS:
    void pathsReceived(const std::vector<std::string>& paths);

private:
    void onConnection();
    void onReadyRead(QLocalSocket* socket);
    void drop(QLocalSocket* socket);

    void deliver(std::vector<std::string> paths);

    QLocalServer* server_ = nullptr;
    bool holding_ = false;
    std::vector<std::vector<std::string>> held_;
    std::vector<QLocalSocket*> connections_;
};

} // namespace nmw
