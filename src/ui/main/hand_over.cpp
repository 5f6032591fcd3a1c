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
        connections_.push_back(socket);
        socket->setReadBufferSize(kLengthBytes + kMaxHandOverBytes);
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
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void THandOverServer::drop(QLocalSocket* socket)
{
    std::erase(connections_, socket);
    socket->abort();
    socket->deleteLater();
}

void THandOverServer::onReadyRead(QLocalSocket* socket)
{
    if (std::find(connections_.begin(), connections_.end(), socket) == connections_.end())
        return; // already dropped
    // Many senders that each stop short of a whole message must not fill the memory.
    qint64 held = 0;
    for (const QLocalSocket* connection : connections_)
        held += connection->bytesAvailable();
    if (held > kMaxHandOverHeldBytes) {
        drop(socket);
        return;
    }
    if (socket->bytesAvailable() < kLengthBytes)
        return;
    const std::uint32_t length = readLength(socket->peek(kLengthBytes));
    if (length > kMaxHandOverBytes) {
        drop(socket);
        return;
    }
    if (socket->bytesAvailable() < kLengthBytes + static_cast<qint64>(length))
        return;
    socket->read(kLengthBytes);
    const QByteArray body = socket->read(length);
    socket->write(QByteArray(1, '\x01'));
    socket->flush();
    socket->disconnectFromServer();
    deliver(DecodeHandOver(body));
}

void THandOverServer::deliver(std::vector<std::string> paths)
{
    if (holding_)
        held_.push_back(std::move(paths));
    else
        Q_EMIT pathsReceived(paths);
}

void THandOverServer::SetHolding(bool holding)
{
    holding_ = holding;
    if (holding || held_.empty())
        return;
    QTimer::singleShot(0, this, [this] {
        // Held again meanwhile: the paths wait for the next release.
        while (!holding_ && !held_.empty()) {
            std::vector<std::string> paths = std::move(held_.front());
            held_.erase(held_.begin());
            Q_EMIT pathsReceived(paths);
        }
    });
}

} // namespace nmw
