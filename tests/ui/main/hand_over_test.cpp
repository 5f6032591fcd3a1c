// The hand-over socket: every byte of every path arrives, in order, also when the program has to
// be started first; and against hostile neighbours: where its name goes when there is no private
// runtime folder, a sender or listener of another user (run as "nobody" when the test has the
// rights to), and senders that stop half way.

#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/main/hand_over.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Sets an environment variable for the life of the object.
class TEnvironment
{
public:
    TEnvironment(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value == nullptr)
            ::unsetenv(name);
        else
            ::setenv(name, value, 1);
    }
    ~TEnvironment()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// Everything one server signals, in order.
void collect(THandOverServer& server, std::vector<std::string>& into)
{
    QObject::connect(&server, &THandOverServer::pathsReceived, &server,
                     [&into](const std::vector<std::string>& paths) {
                         into.insert(into.end(), paths.begin(), paths.end());
                     });
}

QByteArray header(std::uint32_t length)
{
    QByteArray bytes;
    for (const int shift : {24, 16, 8, 0})
        bytes.append(static_cast<char>(length >> shift & 0xFF));
    return bytes;
}

} // namespace

class THandOverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Linux names may hold any byte but NUL and "/" within a name: none is changed or cut.
    void everyByteArrives()
    {
        QTemporaryDir temp;
        const QString name = temp.path() + QStringLiteral("/socket");
        THandOverServer server;
        QVERIFY(server.Listen(name));
        std::vector<std::string> received;
        collect(server, received);
        const std::vector<std::string> paths = {"/tmp/caf\xE9 \xFF.txt", "/tmp/line\nbreak",
                                                "/tmp/carriage\r", "\r\n",
                                                "/" + std::string(4999, 'x')};
        auto sent = std::async(std::launch::async,
                               [&] { return SendPathsToRunningWindow(paths, 5000, name); });
        QTRY_VERIFY(received.size() == paths.size());
        QVERIFY(sent.get());
        QVERIFY(received == paths);
    }

    // A selection larger than one message goes in several, and all of it arrives in order.
    void manyPathsArriveInOrder()
    {
        QTemporaryDir temp;
        const QString name = temp.path() + QStringLiteral("/socket");
        THandOverServer server;
        QVERIFY(server.Listen(name));
        std::vector<std::string> received;
        collect(server, received);
        for (const std::size_t count : {std::size_t{10000}, std::size_t{60000}}) {
            received.clear();
            std::vector<std::string> paths;
            for (std::size_t i = 0; i < count; ++i)
                paths.push_back("/home/user/photos/holiday/" + std::to_string(i) +
                                std::string(60, 'p') + ".jpg");
            auto sent = std::async(std::launch::async,
                                   [&] { return SendPathsToRunningWindow(paths, 10000, name); });
            QTRY_VERIFY_WITH_TIMEOUT(received.size() == paths.size(), 10000);
            QVERIFY(sent.get());
            QVERIFY(received == paths);
        }
    }

    // A socket file left by a crashed run is taken over; a live one never is.
    void staleSocketIsRecovered()
    {
        QTemporaryDir temp;
        const std::string path = QFile::encodeName(temp.path()).toStdString() + "/socket";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(path);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(fs::exists(path));
        const QString name = QFile::decodeName(path.c_str());
        THandOverServer server;
        QVERIFY(server.Listen(name));
        THandOverServer second;
        QVERIFY(!second.Listen(name));
        std::vector<std::string> received;
        collect(server, received);
        auto sent = std::async(std::launch::async,
                               [&] { return SendPathsToRunningWindow({"/a"}, 5000, name); });
        QTRY_COMPARE(received.size(), std::size_t{1});
        QVERIFY(sent.get());
    }

    // While the window is being built the paths wait, and the sender has its answer already.
    void heldPathsFollowOnRelease()
    {
        QTemporaryDir temp;
        const QString name = temp.path() + QStringLiteral("/socket");
        THandOverServer server;
        server.SetHolding(true);
        QVERIFY(server.Listen(name));
        std::vector<std::string> received;
        collect(server, received);
        for (const char* path : {"/first", "/second"}) {
            auto sent = std::async(std::launch::async,
                                   [&] { return SendPathsToRunningWindow({path}, 5000, name); });
            QTRY_VERIFY(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
            QVERIFY(sent.get());
        }
        QTest::qWait(50);
        QVERIFY(received.empty());
        server.SetHolding(false);
        QTRY_COMPARE(received.size(), std::size_t{2});
        QCOMPARE(received, (std::vector<std::string>{"/first", "/second"}));
    }

    // While the window is busy what arrives waits as it came, up to the bound; a sender beyond it
    // is told to come back, never dropped: it tries again and is taken once the window has taken
    // what waited (all of that together, in order). One that will not wait that long hears that
    // the window is busy, and starts no second program.
    void aSenderBeyondTheBoundWaitsItsTurn()
    {
        QTemporaryDir temp;
        const QString name = temp.path() + QStringLiteral("/socket");
        THandOverServer server;
        server.SetHolding(true);
        QVERIFY(server.Listen(name));
        QSignalSpy signalled(&server, &THandOverServer::pathsReceived);
        // Messages of exactly the largest size: four of them are the bound.
        const auto selection = [](char c) {
            std::vector<std::string> paths(1023, "/" + std::string(4094, c));
            paths.push_back("/" + std::string(4095, c));
            return paths;
        };
        std::vector<std::string> held;
        for (const char c : {'a', 'b', 'c', 'd'}) {
            const std::vector<std::string> paths = selection(c);
            auto sent = std::async(std::launch::async,
                                   [&] { return SendPathsToWindow(paths, 5000, name, 0); });
            QTRY_VERIFY(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
            QCOMPARE(sent.get(), THandOverSend::Sent);
            held.insert(held.end(), paths.begin(), paths.end());
        }
        QCOMPARE(server.HeldBytes(), kMaxHandOverHeldBytes);
        QCOMPARE(server.HeldMessages(), 4);

        auto impatient = std::async(std::launch::async, [&] {
            return SendPathsToWindow({"/impatient"}, 2000, name, 300);
        });
        QTRY_VERIFY(impatient.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(impatient.get(), THandOverSend::Busy);
        std::atomic<int> starts = 0;
        THandOverRequest request;
        request.paths = {"/helper"};
        request.program = "/bin/sh";
        request.serverName = name;
        request.busyWaitMs = 300;
        request.start = [&starts](const std::string&) { ++starts; };
        auto helper = std::async(std::launch::async, [&] { return HandOverOrStart(request); });
        QTRY_VERIFY(helper.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(helper.get(), THandOverResult::Busy);
        QCOMPARE(starts.load(), 0);

        auto patient = std::async(std::launch::async, [&] {
            return SendPathsToWindow({"/patient"}, 20000, name, 20000);
        });
        QTest::qWait(700);
        QVERIFY(patient.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
        QCOMPARE(signalled.count(), 0);
        QCOMPARE(server.HeldBytes(), kMaxHandOverHeldBytes);
        server.SetHolding(false);
        QTRY_COMPARE(signalled.count(), 2);
        QTRY_VERIFY(patient.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(patient.get(), THandOverSend::Sent);
        QCOMPARE(signalled[0][0].value<std::vector<std::string>>(), held);
        QCOMPARE(signalled[1][0].value<std::vector<std::string>>(),
                 std::vector<std::string>{"/patient"});
        QCOMPARE(server.HeldBytes(), 0);
    }

    // With no window, the helper starts the program and keeps trying for longer than a slow
    // start-up takes (here the window listens 2.5 s after the start).
    void startsTheProgramAndWaitsForIt()
    {
        QTemporaryDir temp;
        const QString name = temp.path() + QStringLiteral("/socket");
        std::atomic<int> starts = 0;
        THandOverRequest request;
        request.paths = {"/one", "/two", "/three"};
        request.program = "/bin/sh";
        request.serverName = name;
        request.start = [&starts](const std::string&) { ++starts; };
        auto result = std::async(std::launch::async, [&] { return HandOverOrStart(request); });
        QTRY_COMPARE(starts.load(), 1);
        QTest::qWait(2500);
        THandOverServer server;
        QVERIFY(server.Listen(name));
        std::vector<std::string> received;
        collect(server, received);
        QTRY_VERIFY_WITH_TIMEOUT(received.size() == 3, 10000);
        QCOMPARE(result.get(), THandOverResult::Sent);
        QCOMPARE(received, request.paths);
        QCOMPARE(starts.load(), 1);

        // No program beside the helper: nothing is started.
        request.program = QFile::encodeName(temp.path()).toStdString() + "/namewright";
        request.serverName = temp.path() + QStringLiteral("/nobody");
        QCOMPARE(HandOverOrStart(request), THandOverResult::ProgramNotFound);
        QCOMPARE(starts.load(), 1);
        // Started, but no window ever answers.
        request.program = "/bin/sh";
        request.startWaitMs = 300;
        QCOMPARE(HandOverOrStart(request), THandOverResult::CouldNotOpen);
    }

    // The file manager's helper itself: no window, so it starts the namewright beside it (here a
    // script that notes its start), without the paths, and hands them over once a window listens.
    // Without a namewright beside it, it says so and ends with an error.
    void helperStartsTheProgramBesideIt()
    {
        QTemporaryDir temp;
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const TEnvironment privateRuntime("XDG_RUNTIME_DIR",
                                          QFile::encodeName(runtime.path()).constData());
        const QString helperPath = temp.path() + QStringLiteral("/nmwrcm");
        QVERIFY(QFile::copy(QStringLiteral(NMW_BUILD_DIR "/nmwrcm"), helperPath));
        const QString file = temp.path() + QStringLiteral("/a b.txt");
        QFile(file).open(QIODevice::WriteOnly);

        QProcess missing;
        missing.start(helperPath, {file});
        QVERIFY(missing.waitForFinished(10000));
        QCOMPARE(missing.exitCode(), 1);
        QVERIFY(missing.readAllStandardError().contains("Namewright not found"));

        const QString started = temp.path() + QStringLiteral("/started");
        QFile program(temp.path() + QStringLiteral("/namewright"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\necho \"[$*]\" > '" + QFile::encodeName(started) + "'\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcess helper;
        helper.start(helperPath, {file});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 10000);
        QFile note(started);
        QVERIFY(note.open(QIODevice::ReadOnly));
        QCOMPARE(note.readAll(), QByteArray("[]\n"));
        THandOverServer server;
        QVERIFY(server.Listen(HandOverServerName()));
        std::vector<std::string> received;
        collect(server, received);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), std::size_t{1}, 10000);
        QCOMPARE(received.front(), QFile::encodeName(file).toStdString());
        // It may have ended already while the events above ran.
        QTRY_COMPARE_WITH_TIMEOUT(helper.state(), QProcess::NotRunning, 10000);
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
    }

    // Without a private runtime folder the socket goes into a folder of our own in the temporary
    // folder, and only while that folder is ours, a real folder, and closed to others.
    void fallsBackOnlyToAPrivateFolderOfItsOwn()
    {
        QTemporaryDir temp;
        const std::string tempPath = QFile::encodeName(temp.path()).toStdString();
        const TEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
        const TEnvironment tmp("TMPDIR", tempPath.c_str());
        const std::string folder = tempPath + "/namewright-" + std::to_string(::getuid());

        std::string problem;
        const QString name = HandOverServerName(&problem);
        QCOMPARE(name, QFile::decodeName(folder.c_str()) + QStringLiteral("/namewright-TNmwrMain"));
        QVERIFY(problem.empty());
        struct stat st
        {
        };
        QCOMPARE(::lstat(folder.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0700u);

        // Opened to others (by someone, some time): refused, and the reason names the folder.
        QCOMPARE(::chmod(folder.c_str(), 0777), 0);
        QVERIFY(HandOverServerName(&problem).isEmpty());
        QVERIFY2(problem.find(folder) != std::string::npos &&
                     problem.find("mode 0777") != std::string::npos,
                 problem.c_str());
        THandOverServer server;
        QVERIFY(!server.Listen(HandOverServerName()));

        // A link planted under the name, even to a private folder.
        fs::remove(folder);
        fs::create_directory(tempPath + "/elsewhere");
        QCOMPARE(::chmod((tempPath + "/elsewhere").c_str(), 0700), 0);
        fs::create_directory_symlink(tempPath + "/elsewhere", folder);
        QVERIFY(HandOverServerName(&problem).isEmpty());

        // Another user's folder (only root can make one here).
        fs::remove(folder);
        if (::geteuid() == 0) {
            fs::create_directory(folder);
            QCOMPARE(::chmod(folder.c_str(), 0700), 0);
            QCOMPARE(::chown(folder.c_str(), kNobody, kNobody), 0);
            QVERIFY(HandOverServerName(&problem).isEmpty());
            QVERIFY2(problem.find("user 65534") != std::string::npos, problem.c_str());
        }
    }

    // Paths from another user's process are not taken, even when it reaches the socket.
    void refusesSendersOfAnotherUser()
    {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        QTemporaryDir temp;
        QCOMPARE(::chmod(QFile::encodeName(temp.path()).constData(), 0777), 0);
        const QString name = temp.path() + QStringLiteral("/socket");
        THandOverServer server;
        QVERIFY(server.Listen(name));
        QSignalSpy received(&server, &THandOverServer::pathsReceived);
        // Open the socket file itself to everybody, as a careless setup might.
        QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0777), 0);

        const std::string path = QFile::encodeName(name).toStdString();
        const QByteArray message = EncodeHandOver({"/etc/planted"});
        // The sender is its own process: the server (this thread) must answer while it waits.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(100);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un address = addressOf(path);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(101);
            // The server may have closed the connection before this: no answer either way.
            (void)::send(fd, message.constData(), static_cast<std::size_t>(message.size()),
                         MSG_NOSIGNAL);
            char answer = 0;
            ::_exit(::read(fd, &answer, 1) == 1 && answer == 1 ? 1 : 0);
        }
        int status = -1;
        bool ended = false;
        const auto reap = [&] {
            ended = ended || ::waitpid(child, &status, WNOHANG) == child;
            return ended;
        };
        QTRY_VERIFY(reap());
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // connected, sent, and got no answer
        QTest::qWait(100);
        QCOMPARE(received.count(), 0);
    }

    // A listener of another user under the name receives nothing: the sender checks who listens.
    void sendsNothingToAListenerOfAnotherUser()
    {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        QTemporaryDir temp;
        QCOMPARE(::chmod(QFile::encodeName(temp.path()).constData(), 0777), 0);
        const std::string path = QFile::encodeName(temp.path()).toStdString() + "/socket";
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(100);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un address = addressOf(path);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                ::chmod(path.c_str(), 0777) != 0 || ::listen(fd, 4) != 0)
                ::_exit(101);
            (void)::write(ready[1], "r", 1);
            const int peer = ::accept(fd, nullptr, nullptr);
            char buffer[256];
            const ssize_t n = ::read(peer, buffer, sizeof buffer);
            const char ack = 1;
            (void)::send(peer, &ack, 1, MSG_NOSIGNAL);
            ::_exit(n > 0 ? 1 : 0); // 1: it received paths
        }
        char signal = 0;
        QCOMPARE(::read(ready[0], &signal, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        QVERIFY(!SendPathsToRunningWindow({"/home/secret/report.pdf"}, 2000,
                                          QFile::decodeName(path.c_str())));
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A sender that stops half way is dropped after a quiet while, and all unfinished messages
    // together never hold more than the bound.
    void dropsSilentConnectionsAndBoundsWhatIsHeld()
    {
        QTemporaryDir temp;
        const QString name = temp.path() + QStringLiteral("/socket");
        THandOverServer server;
        server.IdleTimeoutMs = 300;
        QVERIFY(server.Listen(name));

        QLocalSocket stalled;
        stalled.connectToServer(name);
        QVERIFY(stalled.waitForConnected(2000));
        stalled.write(header(100) + QByteArray(10, 'a'));
        QTRY_COMPARE(server.ConnectionCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(stalled.state(), QLocalSocket::UnconnectedState, 3000);
        QCOMPARE(server.ConnectionCount(), 0);

        // Six senders each stop 1 MiB short of a 4 MiB message: 18 MiB would be held.
        server.IdleTimeoutMs = 60000;
        std::vector<std::unique_ptr<QLocalSocket>> senders;
        for (int i = 0; i < 6; ++i) {
            auto sender = std::make_unique<QLocalSocket>();
            sender->connectToServer(name);
            QVERIFY(sender->waitForConnected(2000));
            sender->write(header(kMaxHandOverBytes) +
                          QByteArray(static_cast<qsizetype>(kMaxHandOverBytes - (1 << 20)), 'p'));
            senders.push_back(std::move(sender));
        }
        const auto allSent = [&] {
            for (const auto& sender : senders)
                if (sender->state() == QLocalSocket::ConnectedState && sender->bytesToWrite() > 0)
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allSent(), 10000);
        QTest::qWait(200);
        QVERIFY(server.ConnectionCount() <= 5);
        QVERIFY(server.ConnectionCount() >= 1);
    }

    // A hundred senders of 3.5 MiB messages, that stop short of their end or send them whole
    // while the window holds what arrives: what the server keeps of them all together stays near
    // its 16 MiB bound (the rest waits in the system's socket buffers or is refused), instead of
    // 3.5 MiB for each. The senders are plain sockets, so no unsent byte is kept in this process.
    void boundsWhatAHundredSendersHoldTogether_data()
    {
        QTest::addColumn<bool>("holding");
        QTest::newRow("stalled") << false;
        QTest::newRow("complete while holding") << true;
    }

    void boundsWhatAHundredSendersHoldTogether()
    {
        QFETCH(bool, holding);
        QTemporaryDir temp;
        const QString name = temp.path() + QStringLiteral("/socket");
        THandOverServer server;
        server.IdleTimeoutMs = 60000;
        QVERIFY(server.Listen(name));
        server.SetHolding(holding);
        const sockaddr_un address = addressOf(name.toStdString());
        const std::uint32_t length = kMaxHandOverBytes - (512u << 10);
        // A stalled sender keeps its last byte back.
        const QByteArray message =
            header(length) + QByteArray(static_cast<qsizetype>(length - (holding ? 0 : 1)), 'p');
        struct TSender
        {
            int fd = -1;
            qint64 sent = 0;
        };
        std::vector<TSender> senders(100);
        for (TSender& sender : senders) {
            sender.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            QVERIFY(sender.fd >= 0);
            if (::connect(sender.fd, reinterpret_cast<const sockaddr*>(&address),
                          sizeof address) != 0)
                QVERIFY(errno == EINPROGRESS || errno == EAGAIN);
        }
        const qint64 base = test::HeapInUse();
        qint64 peak = 0;
        // Write as far as anyone takes the bytes, until nothing moves for a while.
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 1000) {
            bool moved = false;
            for (TSender& sender : senders) {
                if (sender.fd < 0 || sender.sent == message.size())
                    continue;
                const ssize_t n = ::send(sender.fd, message.constData() + sender.sent,
                                         static_cast<std::size_t>(message.size() - sender.sent),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    sender.sent += n;
                    moved = true;
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    ::close(sender.fd); // refused or dropped
                    sender.fd = -1;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            peak = std::max(peak, test::HeapInUse() - base);
            if (moved)
                quiet.restart();
        }
        for (TSender& sender : senders)
            if (sender.fd >= 0)
                ::close(sender.fd);
        QVERIFY2(peak < 48LL << 20, QByteArray::number(peak).constData());
        QVERIFY(server.HeldBytes() <= kMaxHandOverHeldBytes);
    }
};

} // namespace nmw

QTEST_MAIN(nmw::THandOverTest)
#include "hand_over_test.moc"
