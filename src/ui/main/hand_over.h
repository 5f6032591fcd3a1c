#pragma once

// The main window's end of the path hand-over (the format and the sender are in
// app/platform/hand_over_client.h): a local socket server that takes one message per connection
// from processes of this user.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QByteArray>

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
    // Bytes of unfinished messages and of paths kept while holding, over all connections (tests).
    qint64 HeldBytes() const { return heldBytes_; }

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
    // Forgets what the connection had received, and its share of the held bytes.
    void release(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    bool holding_ = false;
    // Paths received while holding, with the size of the message each came in.
    std::vector<std::pair<std::vector<std::string>, qint64>> held_;
    std::vector<QLocalSocket*> connections_;
    // What each connection has sent so far of its one message: read out of the socket as it
    // comes, so the bound below covers every byte kept for the connections together.
    std::unordered_map<QLocalSocket*, QByteArray> received_;
    qint64 heldBytes_ = 0;
};

} // namespace nmw
