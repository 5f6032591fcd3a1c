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
// takes milliseconds; the others are told to come back), so the sockets' own buffers stay small
// whatever the peers do.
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
            // Too many at once: this sender is told to come back, as when the bound is reached.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(QByteArray(1, kHandOverBusy));
            socket->flush();
            socket->disconnectFromServer();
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

void THandOverServer::answer(QLocalSocket* socket, char code)
{
    std::erase(connections_, socket);
    release(socket);
    socket->write(QByteArray(1, code));
    socket->flush();
    socket->disconnectFromServer();
}

void THandOverServer::release(QLocalSocket* socket)
{
    const auto it = received_.find(socket);
    if (it == received_.end())
        return;
    if (it->second.reserved > 0)
        heldBytes_ -= it->second.reserved;
    received_.erase(it);
}

void THandOverServer::onReadyRead(QLocalSocket* socket)
{
    if (std::find(connections_.begin(), connections_.end(), socket) == connections_.end())
        return; // already dropped or answered
    TIncoming& in = received_[socket];
    // The length first, then exactly the message it announces; nothing beyond is read.
    if (in.reserved < 0) {
        const qint64 take =
            std::min<qint64>(kLengthBytes - in.length.size(), socket->bytesAvailable());
        if (take > 0)
            in.length += socket->read(take);
        if (in.length.size() < kLengthBytes)
            return;
        const std::uint32_t length = readLength(in.length);
        if (length > kMaxHandOverBytes) {
            drop(socket);
            return;
        }
        // The whole message counts from its length on, so the bound holds for all connections
        // and held messages together, however the senders split or stall their bytes. A sender
        // that would pass it is told to come back later, not dropped.
        if (heldBytes_ + static_cast<qint64>(length) > kMaxHandOverHeldBytes) {
            answer(socket, kHandOverBusy);
            return;
        }
        in.reserved = length;
        heldBytes_ += in.reserved;
        in.body.reserve(in.reserved);
    }
    const qint64 take = std::min(in.reserved - in.body.size(), socket->bytesAvailable());
    if (take > 0)
        in.body += socket->read(take);
    if (in.body.size() < in.reserved)
        return;
    QByteArray body = std::move(in.body);
    const qint64 length = in.reserved;
    received_.erase(socket); // its bytes stay counted while it is held
    answer(socket, kHandOverTaken);
    if (holding_) {
        // Kept as it came: no decoding and no copy until the window takes it.
        held_.push_back(std::move(body));
        return;
    }
    heldBytes_ -= length;
    Q_EMIT pathsReceived(DecodeHandOver(body));
}

void THandOverServer::Hold(const std::vector<std::string>& paths)
{
    QByteArray body = EncodeHandOver(paths).mid(kLengthBytes);
    if (body.isEmpty())
        return;
    heldBytes_ += body.size();
    held_.push_back(std::move(body));
    if (!holding_)
        QTimer::singleShot(0, this, [this] { signalHeld(); });
}

void THandOverServer::SetHolding(bool holding)
{
    holding_ = holding;
    if (!holding && !held_.empty())
        QTimer::singleShot(0, this, [this] { signalHeld(); });
}

void THandOverServer::signalHeld()
{
    // Held again meanwhile: the paths wait for the next release.
    if (holding_ || held_.empty())
        return;
    std::vector<std::string> paths;
    for (const QByteArray& body : held_) {
        std::vector<std::string> part = DecodeHandOver(body);
        paths.insert(paths.end(), std::make_move_iterator(part.begin()),
                     std::make_move_iterator(part.end()));
        heldBytes_ -= body.size();
    }
    held_.clear();
    Q_EMIT pathsReceived(paths);
}

} // namespace nmw
