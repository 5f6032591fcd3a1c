#include "ui/main/hand_over.h"

#include <algorithm>

#include <QDeadlineTimer>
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
        if (path.empty() || path.find('\0') != std::string::npos)
            continue;
        if (!body.isEmpty())
            body.append('\0');
        body.append(path.data(), static_cast<qsizetype>(path.size()));
    }
    QByteArray message;
    const auto length = static_cast<std::uint32_t>(body.size());
    message.append(static_cast<char>(length >> 24));
    message.append(static_cast<char>(length >> 16 & 0xFF));
    message.append(static_cast<char>(length >> 8 & 0xFF));
    message.append(static_cast<char>(length & 0xFF));
    message.append(body);
    return message;
}

std::vector<std::string> DecodeHandOver(const QByteArray& body)
{
    std::vector<std::string> paths;
    for (const QByteArray& piece : body.split('\0')) {
        // Lists written on Windows end their lines in CR.
        QByteArray path = piece;
        while (path.endsWith('\r') || path.endsWith('\n'))
            path.chop(1);
        if (!path.isEmpty())
            paths.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
    }
    return paths;
}

bool SendPathsToRunningWindow(const std::vector<std::string>& paths, int timeoutMs)
{
    return SendPathsToRunningWindow(paths, timeoutMs, HandOverServerName());
}

bool SendPathsToRunningWindow(const std::vector<std::string>& paths, int timeoutMs,
                              const QString& serverName)
{
    const QByteArray message = EncodeHandOver(paths);
    if (serverName.isEmpty() ||
        message.size() - kLengthBytes > static_cast<qsizetype>(kMaxHandOverBytes))
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    QDeadlineTimer deadline(timeoutMs);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Whoever listens under the name must be this user: another user's listener would receive
    // the paths.
    if (!PeerIsThisUser(static_cast<int>(socket.socketDescriptor())))
        return false;
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1))))
        return false;
    return socket.read(1) == QByteArray(1, '\x01');
}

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
    Q_EMIT pathsReceived(DecodeHandOver(body));
}

} // namespace nmw
