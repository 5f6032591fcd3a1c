// The window on screens narrower than what it needs: 1024 x 700, narrower than the German
// window with both sides open and the output folder shown, and 800 x 600, where the batch row
// does not fit one line even with both sides closed. The window stays inside the screen, normal
// and maximised, the sides giving way first; opening or closing a side never changes the
// window's size; the batch row and the palette box show their captions whole.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QtTest>

#include "app/app_paths.h"
#include "app/config.h"
#include "ui/main/command_palette_box.h"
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

// The layouts that follow a change, and the window's fit after them (each may post the next).
void settle()
{
    QTest::qWait(50);
}

// The screen the tests run on holds the German window with one side open in every mode.
bool holdsASide(const QWidget& window)
{
    return window.screen()->availableGeometry().width() >= 1024;
}

// What is cut, overlapped or out of the screen's reach in the batch row, by name; empty when
// every caption and control is whole and on the screen.
QStringList batchRowFaults(const TNmwrMain& window)
{
    const QWidget* row = window.findChild<QWidget*>(QStringLiteral("pnlBatchMode"));
    QStringList bad = test::CutOrOverlapping(*row);
    const QRect screen = window.screen()->availableGeometry();
    for (const QObject* child : row->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (w != nullptr && w->isVisible() && !screen.contains(globalRect(*w)))
            bad << QStringLiteral("%1 off the screen").arg(w->objectName());
    }
    return bad;
}

// The output folder stands on a line below the Start button.
bool folded(const TNmwrMain& window)
{
    return window.edtOutputFolder->isVisible() &&
           window.edtOutputFolder->mapTo(&window, QPoint()).y() >=
               window.btnStartBatch->mapTo(&window, QPoint()).y() + window.btnStartBatch->height();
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
        if (!holdsASide(window))
            QSKIP("the screen holds no side beside the German batch row");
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
        if (!holdsASide(window))
            QSKIP("the screen holds no two sides");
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

    // A side opened by its button, then the modes one after the other: in every state the
    // batch row shows its captions and controls whole and on the screen. A change of mode that
    // needs a side's room closes it, also the one opened last; the row folds only when no side
    // is left to give way, or for the side a button has just opened.
    void theBatchRowIsWholeInEveryMode_data() { test::AddLookRows(); }
    void theBatchRowIsWholeInEveryMode()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        const test::TLookScope look(language, mode);
        Config().mainPanellocationPreview = "right";
        Config().mainLeftpanelCollapsed = true;
        Config().mainRightpanelCollapsed = true;
        TNmwrMain& window = openWindow();
        const QSize screen = window.screen()->availableGeometry().size();
        const QString where = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        const auto verifyWhole = [&window](const QString& state) {
            settle();
            const QStringList bad = batchRowFaults(window);
            QVERIFY2(bad.isEmpty(),
                     qPrintable(state + QStringLiteral(": ") + bad.join(QStringLiteral(", "))));
        };
        const std::pair<TBatchMode, const char*> modes[] = {{TBatchMode::move, "move"},
                                                            {TBatchMode::copy, "copy"},
                                                            {TBatchMode::rename, "rename"},
                                                            {TBatchMode::move, "move again"}};
        for (const char* side : {"btnLeftPanelMethods", "btnRightPanelPreview"}) {
            const bool right = QByteArray(side).startsWith("btnRight");
            QWidget* pane = right ? window.pnlRight : window.pnlLeft;
            window.SetBatchMode(TBatchMode::rename);
            verifyWhole(QStringLiteral("rename"));
            if (!pane->isVisible())
                click(window, side);
            QVERIFY2(pane->isVisible(), side);
            verifyWhole(QString::fromLatin1(side));
            for (const auto& [batchMode, name] : modes) {
                window.SetBatchMode(batchMode);
                const QString state =
                    QStringLiteral("%1 after %2").arg(QLatin1String(name), QLatin1String(side));
                verifyWhole(state);
                QVERIFY2(!folded(window) ||
                             (!window.pnlLeft->isVisible() && !window.pnlRight->isVisible()),
                         qPrintable(state + QStringLiteral(": folded beside a side")));
            }
            QVERIFY(window.grab().save(test::ScreenshotFolder() +
                                       QStringLiteral("/small_screen_%1_%2_move_%3_%4.png")
                                           .arg(where, QLatin1String(side), language, mode)));
            // Opened by its button in move mode, the side stays, the row folding for it where
            // the screen has not the room; maximised, the same holds.
            if (!pane->isVisible())
                click(window, side);
            QVERIFY2(pane->isVisible(), side);
            verifyWhole(QStringLiteral("move, %1 opened").arg(QLatin1String(side)));
            QVERIFY(window.grab().save(test::ScreenshotFolder() +
                                       QStringLiteral("/small_screen_%1_%2_opened_%3_%4.png")
                                           .arg(where, QLatin1String(side), language, mode)));
            window.showMaximized();
            QTRY_VERIFY(window.isMaximized());
            verifyWhole(QStringLiteral("maximised, %1 opened").arg(QLatin1String(side)));
            window.showNormal();
            QTRY_VERIFY(!window.isMaximized());
            click(window, side);
        }
    }

    // The output folder box and its two buttons, folded onto their own line or not, are reached
    // with Tab in their order and with Shift+Tab back, and Return on a button does what a click
    // does (the folder picker, the tag window). Each button has its tool tip.
    void theBatchRowIsReachedByKeyboard_data() { test::AddLookRows(); }
    void theBatchRowIsReachedByKeyboard()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        const test::TLookScope look(language, mode);
        Config().mainLeftpanelCollapsed = true;
        Config().mainRightpanelCollapsed = true;
        TNmwrMain& window = openWindow();
        window.SetBatchMode(TBatchMode::move);
        settle();
        QVERIFY(window.edtOutputFolder->isVisible());
        QVERIFY(window.grab().save(
            test::ScreenshotFolder() +
            QStringLiteral("/small_screen_%1x%2_batch_row_%3_%4.png")
                .arg(window.screen()->availableGeometry().width())
                .arg(window.screen()->availableGeometry().height())
                .arg(language, mode)));
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());
        const QList<QWidget*> chain = {window.edtOutputFolder, window.btnOutputFolderSelect,
                                       window.btnOutputFolderTags};
        // In the window's language, as their neighbours' are.
        for (QWidget* w : chain.mid(1))
            QVERIFY2(!w->toolTip().isEmpty() &&
                         (language == QStringLiteral("en") ||
                          !QStringList{QStringLiteral("Select folder"), QStringLiteral("Insert tag")}
                               .contains(w->toolTip())),
                     qPrintable(w->objectName() + QStringLiteral(": ") + w->toolTip()));
        window.edtOutputFolder->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), window.edtOutputFolder);
        const auto name = [](const QWidget* w) {
            return w != nullptr ? w->objectName() : QStringLiteral("nothing");
        };
        for (qsizetype i = 1; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == chain[i],
                     qPrintable(QStringLiteral("Tab reached %1").arg(name(QApplication::focusWidget()))));
        }
        for (qsizetype i = chain.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            QVERIFY2(QApplication::focusWidget() == chain[i],
                     qPrintable(QStringLiteral("Shift+Tab reached %1")
                                    .arg(name(QApplication::focusWidget()))));
        }
        QStringList shown;
        env_->dialogAnswer = [&shown](QDialog& dialog) {
            shown << QString::fromLatin1(dialog.metaObject()->className());
            return static_cast<int>(QDialog::Rejected);
        };
        for (QWidget* b : chain.mid(1)) {
            b->setFocus(Qt::TabFocusReason);
            const qsizetype before = shown.size();
            QTest::keyClick(b, Qt::Key_Return);
            QVERIFY2(shown.size() == before + 1, qPrintable(b->objectName()));
        }
    }

    // The palette box shows its whole placeholder at rest, in the window's language and font,
    // before and after it was used.
    void thePaletteBoxShowsItsWholePlaceholder_data() { test::AddLookRows(); }
    void thePaletteBoxShowsItsWholePlaceholder()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        const test::TLookScope look(language, mode);
        TNmwrMain& window = openWindow();
        TCommandPaletteBox& box = *window.CommandPaletteBox;
        // The placeholder as the box draws it at rest, and as a box wide enough draws it: the
        // same ink from its first letter to its last (an elided one ends sooner).
        const auto inkWidth = [](QLineEdit& edit) {
            const QImage image = edit.grab().toImage();
            const QColor base = edit.palette().color(QPalette::Base);
            int first = image.width();
            int last = -1;
            for (int y = 4; y < image.height() - 4; ++y)
                for (int x = 4; x < image.width() - 4; ++x)
                    if (image.pixelColor(x, y) != base) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            return last - first;
        };
        const auto verifyWhole = [&box, &inkWidth](const char* when) {
            settle();
            QVERIFY(!box.IsOpen());
            QLineEdit& edit = *box.edtCommandPalette;
            const QString placeholder = edit.placeholderText();
            QVERIFY(!placeholder.isEmpty());
            QLineEdit wide;
            wide.setFont(edit.font());
            wide.setPlaceholderText(placeholder);
            wide.setFixedWidth(edit.width() * 3);
            wide.show();
            QVERIFY(QTest::qWaitForWindowExposed(&wide));
            QVERIFY2(inkWidth(edit) >= inkWidth(wide),
                     qPrintable(QStringLiteral("%1: \"%2\" in %3 pixels")
                                    .arg(QLatin1String(when), placeholder)
                                    .arg(edit.width())));
        };
        verifyWhole("at rest");
        QVERIFY(window.grab().save(
            test::ScreenshotFolder() +
            QStringLiteral("/small_screen_palette_%1_%2.png").arg(language, mode)));
        box.Open();
        QVERIFY(box.IsOpen());
        QTest::keyClick(box.edtCommandPalette, Qt::Key_Escape);
        verifyWhole("after use");
    }
};

} // namespace nmw

// The screens of the table in turn, each at 96 dpi for the offscreen platform, the application
// made anew for each.
int main(int argc, char** argv)
{
    const std::pair<const char*, QSize> screens[] = {{"Small", QSize(1024, 700)},
                                                     {"Smallest", QSize(800, 600)}};
    int failed = 0;
    for (const auto& [name, size] : screens)
        failed += nmw::test::RunOnScreen<nmw::TSmallScreenTest>(argc, argv,
                                                                QString::fromLatin1(name), size);
    return failed;
}

#include "small_screen_test.moc"
