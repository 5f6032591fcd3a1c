/*
 * Puts a window test into an environment of its own: temporary XDG folders, default settings, and
 * hooks that answer message boxes and dialogs without a user. TUiTestEnv has to exist before a
 * main window is opened and has to outlive it, which is the order TWindowTestFixture keeps. The
 * other helpers set the look, replace the screen, catch opened web pages, or read back what a
 * window shows. Config, the language and the colour mode are shared by the whole process, so a
 * test that changes them has to put them back.
 */
#include "ui/support/ui_test_env.h"

#include <malloc.h>

#include <algorithm>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime (its header comes with clang only).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/lang.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"

namespace nmw::test {

TUiTestEnv::TUiTestEnv()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
    // The XDG rules want the runtime folder open to its owner alone, and Qt checks its permissions
    // when it looks the folder up.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    // Each test decides the data folder again, inside its own temporary folder.
    ClearDataFolderCache();
    // Settings changed by an earlier test in the same process must not reach this one, so the
    // defaults come first and the fixed values after them.
    Config().SetDefaults();
    Config().language = "en";
    Config().mainCheckforupdates = false;
    InstallPlainTextGuard();
    InstallDialogPlacement();
    InstallWheelGuard();
    // Both hooks capture this, so a window that may still ask something has to be destroyed before
    // the environment.
    UiSeams().messageBox = [this](QWidget*, TMessageKind, const QString&, const QString& text,
                                  QMessageBox::StandardButtons buttons) {
        messages.push_back({text, buttons});
        // A box counts as a confirmation as soon as it offers Yes: Yes|No gets confirmAnswer,
        // while a plain notice gets Ok.
        if (buttons.testFlag(QMessageBox::Yes))
            return confirmAnswer;
        return QMessageBox::Ok;
    };
    UiSeams().execDialog = [this](QDialog& dialog) {
        // The dialog's own event loop is not entered here. dialogAnswer can work on the controls
        // and then return the result code; when it is empty, the dialog counts as accepted.
        return dialogAnswer ? dialogAnswer(dialog) : static_cast<int>(QDialog::Accepted);
    };
}

TUiTestEnv::~TUiTestEnv()
{
    // The folder goes away with this object: nothing may be created there afterwards.
    ClearDataFolderCache();
}

std::unique_ptr<TNmwrMain> OpenMainWindow()
{
    auto window = std::make_unique<TNmwrMain>();
    window->show();
    // QVERIFY expands to a plain return and cannot stand in a function with a result, so a window
    // that never appears ends the program.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("window not exposed");
    return window;
}

std::string LocalPath(const QString& file)
{
    return QFile::encodeName(file).toStdString();
}

TLookScope::TLookScope(const QString& language, const QString& mode)
{
    // The order matters: the catalogues come from the program folder, so it is set before
    // SetLanguage, and ApplyColorMode has no argument, so Config must hold the mode by then.
    SetProgramFolder(NMW_BUILD_DIR);
    Config().language = language.toStdString();
    Config().colormode = mode.toStdString();
    TLang::SetLanguage(Config().language);
    TAppGuiHelper::ApplyColorMode();
}

TPageCatcher::TPageCatcher()
{
    // Qt calls the handler by its name, so open has to stay a slot that takes one QUrl.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
}

TPageCatcher::~TPageCatcher()
{
    // Without this, QDesktopServices would keep handing addresses to an object that is gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void ResetLook()
{
    TLang::Reset();
    SetProgramFolder("");
    Config().language = "en";
    Config().colormode = "light";
    TAppGuiHelper::ApplyColorMode();
}

TLookScope::~TLookScope()
{
    ResetLook();
}

qint64 HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
    // uordblks counts the bytes in allocated blocks. Compare only readings of the same build, as
    // the sanitizer counts differently.
    return static_cast<qint64>(mallinfo2().uordblks);
#endif
}

int RunOnScreen(int argc, char** argv, const QString& name, const QSize& size,
                const std::function<int()>& run)
{
    // The process id keeps test programs that run side by side from sharing a file: "Small" in
    // process 1234 gives nmw-small-screen-1234.json.
    const QString config = QDir::temp().filePath(QStringLiteral("nmw-%1-screen-%2.json")
                                                     .arg(name.toLower())
                                                     .arg(QCoreApplication::applicationPid()));
    {
        // The inner block closes the file, so its text is on disk before Qt reads it.
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QStringLiteral(R"({"screens": [{"name": "%1", "x": 0, "y": 0, "width": %2, )"
                                  R"("height": %3, "logicalDpi": 96, "logicalBaseDpi": 96, )"
                                  R"("dpr": 1}]})")
                       .arg(name)
                       .arg(size.width())
                       .arg(size.height())
                       .toUtf8());
    }
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    int result = 0;
    {
        // The application ends with this block, before the description is removed; run must leave
        // no widget behind.
        QApplication app(argc, argv);
        result = run();
    }
    QFile::remove(config);
    return result;
}

// Takes the children in order and compares each with the visible ones before it, so a pair is
// reported once. Geometry is in the row's coordinates: a control at x 90 that is 20 wide lies
// outside a row 100 wide. A label wide enough for its text still goes through the least size
// check.
QStringList CutOrOverlapping(const QWidget& row)
{
    QStringList bad;
    std::vector<const QWidget*> shown;
    for (const QObject* child : row.children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // A child that is a window has its geometry in screen coordinates, so it cannot be
        // compared with the row.
        if (w == nullptr || !w->isVisible() || w->isWindow())
            continue;
        if (!row.rect().contains(w->geometry()))
            bad << QStringLiteral("%1 outside its row").arg(w->objectName());
        for (const QWidget* other : shown)
            if (other->geometry().intersects(w->geometry()))
                bad << QStringLiteral("%1 over %2").arg(w->objectName(), other->objectName());
        shown.push_back(w);
        // A label shows all of its caption; a button or edit at least its least size.
        if (const auto* l = qobject_cast<const QLabel*>(w);
            l != nullptr && l->width() < l->fontMetrics().horizontalAdvance(l->text()))
            bad << QStringLiteral("%1 \"%2\" %3 wide")
                       .arg(l->objectName(), l->text())
                       .arg(l->width());
        else if (w->width() < w->minimumSizeHint().width() || w->width() < w->minimumWidth())
            bad << QStringLiteral("%1 %2 < %3")
                       .arg(w->objectName())
                       .arg(w->width())
                       .arg(std::max(w->minimumSizeHint().width(), w->minimumWidth()));
    }
    return bad;
}

void AddLookRows()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("mode");
    QTest::newRow("English light") << QStringLiteral("en") << QStringLiteral("light");
    QTest::newRow("German dark") << QStringLiteral("de") << QStringLiteral("dark");
}

QString ScreenshotFolder()
{
    const QString folder = QStringLiteral(NMW_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}

namespace {

// Qt's tip windows (one at a time, kept for reuse while shown).
QList<QLabel*> tipLabels()
{
    QList<QLabel*> tips;
    // QTipLabel is private to Qt, so the tips can only be found by class name among the top-level
    // widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* tip = qobject_cast<QLabel*>(top); tip != nullptr && tip->inherits("QTipLabel"))
            tips << tip;
    return tips;
}

// Gone at once (hideText lets a shown tip linger, and a lingering one would be reused).
void closeTips()
{
    for (QLabel* tip : tipLabels())
        tip->hide();
}

} // namespace

QString ShownToolTip(QWidget& widget, const QPoint& pos)
{
    // A tip left from an earlier call would otherwise be taken for this widget's answer.
    closeTips();
    QHelpEvent event(QEvent::ToolTip, pos, widget.mapToGlobal(pos));
    QApplication::sendEvent(&widget, &event);
    QString shown;
    for (const QLabel* tip : tipLabels()) {
        if (!tip->isVisible())
            continue;
        // Follows QLabel's own rule for AutoText, so that a plain text such as "a < b" is not
        // parsed as HTML.
        const bool rich = tip->textFormat() == Qt::RichText ||
                          (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(tip->text()));
        if (rich) {
            QTextDocument document;
            document.setHtml(tip->text());
            // Drops the tags and resolves the entities: "<b>A</b> &amp; B" becomes "A & B".
            shown = document.toPlainText();
        } else {
            shown = tip->text();
        }
    }
    closeTips();
    return shown;
}

TWindowTestFixture::TWindowTestFixture() = default;

TWindowTestFixture::~TWindowTestFixture() = default;

void TWindowTestFixture::beginTest()
{
    env_ = std::make_unique<TUiTestEnv>();
}

void TWindowTestFixture::endTest()
{
    window_.reset();
    env_.reset();
}

TNmwrMain& TWindowTestFixture::openWindow()
{
    // In a second call the new window is already open when the old one is destroyed, and
    // references to the old one end here.
    window_ = OpenMainWindow();
    return *window_;
}

QString TUiTestEnv::makeFile(const QString& relativePath, const QByteArray& bytes)
{
    const QString path = QDir(files_.path()).filePath(relativePath);
    // Makes the folders in between, so "a/b/c.txt" works in an empty environment. Opening for
    // writing truncates, so a repeated name replaces the earlier bytes.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace nmw::test
