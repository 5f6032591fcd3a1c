// The window on a screen of 1024 x 700, narrower than what the German window needs with both
// sides open and the output folder shown: it stays inside the screen, normal and maximised, the
// sides giving way first, and opening or closing a side never changes the window's size.

#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QtTest>

#include "app/app_paths.h"
#include "app/config.h"
#include "ui/main/main_window.h"
#include "ui/main/side_panels.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

QRect globalRect(const QWidget& widget)
{
    return {widget.mapToGlobal(QPoint()), widget.size()};
}

QToolButton* button(const TNmwrMain& window, const char* name)
{
    return window.findChild<QToolButton*>(QString::fromLatin1(name));
}

// A click on a side's button, and the layout that follows it.
void click(const TNmwrMain& window, const char* name)
{
    button(window, name)->click();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

class TSmallScreenTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

    // The window inside the screen with nothing cut: its frame, the rows' least width, and the
    // button of every side (the way to open or close it).
    static void verifyInsideTheScreen(const TNmwrMain& window)
    {
        QApplication::processEvents();
        const QRect screen = window.screen()->availableGeometry();
        QVERIFY2(screen.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())));
        QVERIFY2(window.layout()->totalMinimumSize().width() <= window.width(),
                 qPrintable(QString::number(window.layout()->totalMinimumSize().width())));
        for (const char* name : {"btnLeftPanelMethods", "btnRightPanelPreview"}) {
            const QToolButton* b = button(window, name);
            QVERIFY2(b->isVisible() && screen.contains(globalRect(*b)), name);
        }
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup()
    {
        endTest();
        test::ResetLook();
    }

    // Both sides open, then the output folder shown: that needs more than the screen is wide.
    // The window stays inside it, normal and maximised, the right side having given way; that
    // side's button brings it back, the other one then giving way; closing a side of the
    // maximised window keeps it maximised and its size.
    void staysInsideTheScreenWithBothSides_data() { test::AddLookRows(); }
    void staysInsideTheScreenWithBothSides()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        const test::TLookScope look(language, mode);
        Config().mainPanellocationPreview = "right";
        TNmwrMain& window = openWindow();
        QCOMPARE(window.screen()->availableGeometry().size(), QSize(1024, 700));
        verifyInsideTheScreen(window);
        QVERIFY(window.grab().save(test::ScreenshotFolder() +
                                   QStringLiteral("/small_screen_%1_%2.png").arg(language, mode)));
        window.SetBatchMode(TBatchMode::move);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        verifyInsideTheScreen(window);
        QVERIFY(
            window.grab().save(test::ScreenshotFolder() +
                               QStringLiteral("/small_screen_move_%1_%2.png").arg(language, mode)));
        QVERIFY(window.pnlLeft->isVisible());
        QVERIFY(!window.pnlRight->isVisible());
        QVERIFY(Config().mainRightpanelCollapsed);
        // Opened again, the other side gives way.
        click(window, "btnRightPanelPreview");
        QVERIFY(window.pnlRight->isVisible());
        QVERIFY(!window.pnlLeft->isVisible());
        verifyInsideTheScreen(window);
        click(window, "btnLeftPanelMethods");
        QVERIFY(window.pnlLeft->isVisible());
        QVERIFY(!window.pnlRight->isVisible());
        verifyInsideTheScreen(window);

        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        verifyInsideTheScreen(window);
        const QSize maximised = window.size();
        click(window, "btnLeftPanelMethods");
        QVERIFY(!window.pnlLeft->isVisible());
        QVERIFY(window.isMaximized());
        QCOMPARE(window.size(), maximised);
        click(window, "btnLeftPanelMethods");
        QVERIFY(window.isMaximized());
        QCOMPARE(window.size(), maximised);
        verifyInsideTheScreen(window);
    }

    // A window placed taller and wider than the screen (a stored place from a larger one) is
    // brought inside it.
    void aStoredPlaceLargerThanTheScreenIsBroughtInside()
    {
        Config().mainPanellocationPreview = "right";
        TNmwrMain& window = openWindow();
        window.setGeometry(200, 100, 1400, 900);
        verifyInsideTheScreen(window);
    }

    // Closing and opening each side, at a width of the window's own and at its least width:
    // the window keeps its size every time.
    void openingOrClosingASideKeepsTheWindowsSize()
    {
        Config().mainPanellocationPreview = "right";
        TNmwrMain& window = openWindow();
        for (const int width : {1000, 0}) {
            window.resize(width > 0 ? width : window.minimumWidth(), 600);
            QApplication::processEvents();
            const QSize kept = window.size();
            for (int round = 0; round < 3; ++round) {
                for (const char* name : {"btnRightPanelPreview", "btnLeftPanelMethods"}) {
                    for (int twice = 0; twice < 2; ++twice) {
                        click(window, name);
                        QCOMPARE(window.size(), kept);
                    }
                    QVERIFY(window.pnlLeft->isVisible() && window.pnlRight->isVisible());
                }
            }
        }
    }
};

} // namespace nmw

// A screen of 1024 x 700 at 96 dpi for the offscreen platform.
int main(int argc, char** argv)
{
    return nmw::test::RunOnScreen<nmw::TSmallScreenTest>(argc, argv, QStringLiteral("Small"),
                                                         QSize(1024, 700));
}

#include "small_screen_test.moc"
