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
    // Bytes of messages being received (each counted whole from its length on) and of messages
    // held, over all connections: never more than kMaxHandOverHeldBytes.
    qint64 HeldBytes() const { return heldBytes_; }
    // Messages held now (tests).
    int HeldMessages() const { return static_cast<int>(held_.size()); }

    // While holding (the window that takes the paths is being built, runs a batch or asks a
    // question), received messages are kept as they came, costing their bytes and nothing else;
    // a sender whose message would take the held bytes past the bound is answered "busy" and
    // tries again later. Releasing signals all held paths together, in order, one event-loop
    // turn later (unless holding again by then), and then signals as they come.
    void SetHolding(bool holding);
    bool IsHolding() const { return holding_; }
    // Keeps paths of the window's own (a drop while it is busy) with the held ones.
    void Hold(const std::vector<std::string>& paths);

    // A connection silent for this long is dropped (tests shorten it).
    int IdleTimeoutMs = kHandOverIdleMs;

Q_SIGNALS:
    void pathsReceived(const std::vector<std::string>& paths);

private:
    // What a connection has sent so far of its one message: read out of the socket as it comes.
    struct TIncoming
    {
        QByteArray length;       // the 4 bytes of the length, as they come
        QByteArray body;         // the message, as it comes
        qint64 reserved = -1;    // the length, counted in heldBytes_ once known
    };

    void onConnection();
    void onReadyRead(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    // Answers the sender and closes the connection; nothing more is read from it.
    void answer(QLocalSocket* socket, char code);
    // Forgets what the connection had received, and its share of the held bytes.
    void release(QLocalSocket* socket);
    void signalHeld();

    QLocalServer* server_ = nullptr;
    bool holding_ = false;
    // Message bodies received while holding, as they came.
    std::vector<QByteArray> held_;
    std::vector<QLocalSocket*> connections_;
    std::unordered_map<QLocalSocket*, TIncoming> received_;
    qint64 heldBytes_ = 0;
};

} // namespace nmw
