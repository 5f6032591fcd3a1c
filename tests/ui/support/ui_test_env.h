#pragma once

// What every window test needs: a private data folder and runtime folder (set before anything
// asks for a path), English texts, and message boxes and dialogs answered by the test.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QSize>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QTemporaryDir>

class QWidget;

namespace nmw {
class TNmwrMain;
}

namespace nmw::test {

// A new main window, shown and exposed on the offscreen screen.
std::unique_ptr<TNmwrMain> OpenMainWindow();
// A file name as the program's paths hold it (the local 8-bit encoding).
std::string LocalPath(const QString& file);
// The folder of the build tree that screenshots of windows are saved into (made when missing).
QString ScreenshotFolder();
// The bytes of the heap in use now (without memory freed and kept back by the sanitizer).
qint64 HeapInUse();
// Runs a test program's tests (run, from argc and argv) on the offscreen platform with one screen
// of the given size at 96 dpi instead of the one the test run gives; the application lives while
// run does. Named after the screen, its description is a temporary file of this process.
int RunOnScreen(int argc, char** argv, const QString& name, const QSize& size,
                const std::function<int()>& run);
// The same for the Qt Test class T, made once the application lives.
template <class T> int RunOnScreen(int argc, char** argv, const QString& name, const QSize& size)
{
    return RunOnScreen(argc, argv, name, size, [&] {
        T test;
        return QTest::qExec(&test, argc, argv);
    });
}
// The tool tip a person reads over widget at pos, asked for as the resting mouse asks: the text
// as Qt's tip window draws it (markup taken for markup, as it takes it); "" when none shows.
QString ShownToolTip(QWidget& widget, const QPoint& pos);

// English or German texts ("en", "de") and the "light" or "dark" look, for the windows made while
// it lives (the catalogues are the build's); both back to English and light afterwards. Windows
// made outside the main window are translated when shown through ExecDialog, or by TranslateForm.
// Takes the web pages the program opens (http and https) instead of a browser, while it lives.
class TPageCatcher : public QObject
{
    Q_OBJECT

public:
    TPageCatcher();
    ~TPageCatcher() override;

    QStringList urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls << url.toString(); }
};

// The shown controls of a row (the widget's own children) that are cut by the row's edge or
// overlap another of the row, or show less than their caption, by name; empty when all is whole.
QStringList CutOrOverlapping(const QWidget& row);

// Back to the look every test starts in: English, light, no program folder.
void ResetLook();

// The two looks a window is tried in, for a test's _data function: the columns "language" and
// "mode" (as TLookScope takes them), the rows English light and German dark.
void AddLookRows();

class TLookScope
{
public:
    TLookScope(const QString& language, const QString& mode);
    ~TLookScope();
    TLookScope(const TLookScope&) = delete;
    TLookScope& operator=(const TLookScope&) = delete;
};

struct TShownMessage
{
    QString text;
    QMessageBox::StandardButtons buttons;
};

class TUiTestEnv
{
public:
    TUiTestEnv();
    ~TUiTestEnv();

    // Every message box shown, in order.
    std::vector<TShownMessage> messages;
    // The answer to confirmations (Yes/No boxes).
    QMessageBox::StandardButton confirmAnswer = QMessageBox::Yes;
    // Decides a modal dialog's result; default: accept.
    std::function<int(QDialog&)> dialogAnswer;

    QString dataFolder() const { return data_.path(); }
    // Creates a file with the given bytes in a fresh temporary folder of this environment.
    QString makeFile(const QString& relativePath, const QByteArray& bytes = "x");
    QString filesFolder() const { return files_.path(); }

private:
    QTemporaryDir data_;
    QTemporaryDir runtime_;
    QTemporaryDir files_;
};

// The environment and main window of one window test. A test class derives from it beside
// QObject and calls beginTest() from init() and endTest() from cleanup().
class TWindowTestFixture
{
protected:
    TWindowTestFixture();
    ~TWindowTestFixture();

    void beginTest();
    // The window goes first: it writes its settings into the environment's folders.
    void endTest();
    // A new main window (OpenMainWindow) that lives until the test ends.
    TNmwrMain& openWindow();

    std::unique_ptr<TUiTestEnv> env_;
    std::unique_ptr<TNmwrMain> window_;
};

} // namespace nmw::test
