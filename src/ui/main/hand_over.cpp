#include "ui/main/hand_over.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "app/platform/process_setup.h"

namespace nmw {

namespace {

constexpr int kLengthBytes = 4;
constexpr int kConnectProbeMs = 500;
// Each connection's data is taken out of its socket as it comes; the socket itself keeps no more
// than this, and no more than this many senders are served at once (a sender's whole exchange
// takes milliseconds), so the sockets' own buffers stay small whatever the peers do.
constexpr qint64 kSocketBufferBytes = 64 * 1024;
constexpr std::size_t kMaxConnections = 32;

std::uint32_t readLength(const QByteArray& bytes)
{
    const auto b = [&](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

} // namespace

THandOverServer::THandOverServer(QObject* parent) : QObject(parent) {}

THandOverServer::~THandOverServer() = default;

bool THandOverServer::Listen(const QString& name)
{
    if (name.isEmpty())
        return false;
    // A live window keeps its name: ask first, and remove only a socket nobody answers on.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kConnectProbeMs)) {
        probe.disconnectFromServer();
        return false;
    }
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &THandOverServer::onConnection);
    return true;
}

bool THandOverServer::IsListening() const
{
    return server_ != nullptr && server_->isListening();
}

void THandOverServer::onConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Only this user's processes may hand paths over.
        if (!PeerIsThisUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (connections_.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connections_.push_back(socket);
        socket->setReadBufferSize(kSocketBufferBytes);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, socket] { drop(socket); });
        idle->start(IdleTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
            idle->start(IdleTimeoutMs);
            onReadyRead(socket);
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] {
            std::erase(connections_, socket);
            release(socket);
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void THandOverServer::drop(QLocalSocket* socket)
{
    std::erase(connections_, socket);
    release(socket);
    socket->abort();
    socket->deleteLater();
}

void THandOverServer::release(QLocalSocket* socket)
{
    const auto it = received_.find(socket);
    if (it == received_.end())
        return;
    heldBytes_ -= it->second.size();
    received_.erase(it);
}

void THandOverServer::onReadyRead(QLocalSocket* socket)
{
    if (std::find(connections_.begin(), connections_.end(), socket) == connections_.end())
        return; // already dropped
    QByteArray& buffer = received_[socket];
    for (;;) {
        // The length first, then exactly the message it announces; nothing beyond is read.
        qint64 needed = kLengthBytes - buffer.size();
        if (buffer.size() >= kLengthBytes) {
            const std::uint32_t length = readLength(buffer);
            if (length > kMaxHandOverBytes) {
                drop(socket);
                return;
            }
            needed = kLengthBytes + static_cast<qint64>(length) - buffer.size();
        }
        if (needed == 0)
            break;
        const qint64 take = std::min(needed, socket->bytesAvailable());
        if (take <= 0)
            return;
        // Many senders that each stop short of a whole message must not fill the memory: the
        // bound holds for all connections together, and paths kept while holding count too.
        if (heldBytes_ + take > kMaxHandOverHeldBytes) {
            drop(socket);
            return;
        }
        const QByteArray chunk = socket->read(take);
        buffer += chunk;
        heldBytes_ += chunk.size();
    }
    const QByteArray body = buffer.mid(kLengthBytes);
    release(socket);
    socket->write(QByteArray(1, '\x01'));
    socket->flush();
    socket->disconnectFromServer();
    if (holding_) {
        heldBytes_ += body.size();
        held_.emplace_back(DecodeHandOver(body), body.size());
    } else {
        Q_EMIT pathsReceived(DecodeHandOver(body));
    }
}

void THandOverServer::SetHolding(bool holding)
{
    holding_ = holding;
    if (holding || held_.empty())
        return;
    QTimer::singleShot(0, this, [this] {
        // Held again meanwhile: the paths wait for the next release.
        while (!holding_ && !held_.empty()) {
            auto [paths, bytes] = std::move(held_.front());
            held_.erase(held_.begin());
            heldBytes_ -= bytes;
            Q_EMIT pathsReceived(paths);
        }
    });
}

} // namespace nmw
