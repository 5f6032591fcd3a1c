// The main window on a real X server with a window manager, which frames it after it is mapped:
// a stored place the window is widened from at its first showing keeps its frame where it was
// stored, and is stored back unchanged. The offscreen platform has no frame, so the fault does
// not show there. Skipped when Xvfb or openbox is missing.

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

#include "app/config.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Xvfb on a display it picks itself (it names it on its output), and openbox on it; both end
// with this object.
class TFramingServer
{
public:
    TFramingServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty()) {
            missing_ = QStringLiteral("needs Xvfb and openbox");
            return;
        }
        server_.start(xvfb,
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1920x1200x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        while (!number.endsWith('\n') && server_.waitForReadyRead(kWaitMs))
            number += server_.readAllStandardOutput();
        if (!number.endsWith('\n')) {
            missing_ = QStringLiteral("Xvfb did not start");
            return;
        }
        display_ = ":" + number.trimmed();
        // openbox runs its start-up command once it manages the screen: the window mapped after
        // that is framed as on a desktop.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
        manager_.setProcessEnvironment(environment);
        manager_.start(openbox, {QStringLiteral("--startup"), QStringLiteral("echo managing")});
        QByteArray said;
        while (!said.contains("managing") && manager_.waitForReadyRead(kWaitMs))
            said += manager_.readAllStandardOutput();
        if (!said.contains("managing"))
            missing_ = QStringLiteral("openbox did not start");
    }
    ~TFramingServer()
    {
        for (QProcess* process : {&manager_, &server_}) {
            process->terminate();
            if (!process->waitForFinished(kWaitMs))
                process->kill();
            process->waitForFinished(kWaitMs);
        }
    }
    TFramingServer(const TFramingServer&) = delete;
    TFramingServer& operator=(const TFramingServer&) = delete;

    // Empty when the server and its window manager run.
    QString missing() const { return missing_; }
    QByteArray display() const { return display_; }

private:
    static constexpr int kWaitMs = 20000;

    QProcess server_;
    QProcess manager_;
    QByteArray display_;
    QString missing_;
};

QString gMissing;

} // namespace

class TFramedWindowTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!gMissing.isEmpty())
            QSKIP(qPrintable(gMissing));
        beginTest();
    }
    void cleanup() { endTest(); }

    // A place narrower than the menu groups need, away from the right edge and against it (the
    // window then also moves left): the frame's top stays where it was stored, and so does what
    // is stored again.
    void aWidenedPlaceKeepsItsTop_data()
    {
        QTest::addColumn<int>("left");
        QTest::newRow("room on the right") << 300;
        QTest::newRow("against the right edge") << 1000;
    }
    void aWidenedPlaceKeepsItsTop()
    {
        QFETCH(int, left);
        TWindowSize& stored = Config().GetWindowSize("TNmwrMain");
        stored.width = 900;
        stored.height = 600;
        stored.left = left;
        stored.top = 300;
        TNmwrMain& window = openWindow();
        // Framed: the frame's title bar lies above the client.
        QTRY_VERIFY_WITH_TIMEOUT(window.geometry().top() > window.frameGeometry().top(), 20000);
        QVERIFY2(window.width() > 900, "the menu groups did not widen the window");
        QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().top(), 300, 20000);
        TAppGuiHelper::SaveFormPlacement(window);
        QCOMPARE(Config().GetWindowSize("TNmwrMain").top, 300);
        if (left + window.frameGeometry().width() <= 1920)
            QCOMPARE(Config().GetWindowSize("TNmwrMain").left, left);
    }
};

} // namespace nmw

int main(int argc, char** argv)
{
    int result = 0;
    {
        // The server is started before the application, which connects to it.
        const nmw::TFramingServer server;
        nmw::gMissing = server.missing();
        if (nmw::gMissing.isEmpty()) {
            qputenv("DISPLAY", server.display());
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
        QApplication app(argc, argv);
        nmw::TFramedWindowTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "framed_window_test.moc"
