// The window with the keyboard alone: Tab and Shift+Tab go round the whole window in the order
// it shows, each stop drawing its focus and coming into sight; Tab leaves the item grid; the
// method's title-bar check box, its tag-picker button and the picker's tag links are Tab stops
// that act on Return or Space; and the whole walk (add a folder, add a method, type a pattern,
// run, undo) by keys only.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "items/batch_list.h"
#include "methods/batch_method.h"
#include "ui/dialogs/add_dir.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/dialogs/pre_renaming.h"
#include "ui/dialogs/progress.h"
#include "ui/dialogs/undo_batch.h"
#include "ui/frames/insert_tag.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/focus_order.h"
#include "ui/main/batch_result_frames.h"
#include "ui/main/command_palette_box.h"
#include "ui/main/main_window.h"
#include "ui/main/method_list.h"
#include "ui/main/side_panels.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

// Keys go to whatever has the focus, as a person's would; each is written down for the log.
class TKeys
{
public:
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = focused();
        if (target == nullptr)
            QFAIL("nothing has the focus");
        log << QKeySequence(key | modifiers).toString();
        QTest::keyClick(target, key, modifiers);
    }

    // Each character to the control that has the focus when it is typed.
    void type(const QString& text)
    {
        log << QLatin1Char('"') + text + QLatin1Char('"');
        for (const QChar c : text) {
            if (focused() == nullptr)
                QFAIL("nothing has the focus");
            QTest::keyClicks(focused(), QString(c));
        }
    }

    // Tab (or Shift+Tab) until the widget has the focus: how many it took, -1 when it never
    // came.
    int tabTo(const QWidget* target, bool back = false)
    {
        int count = 0;
        for (; focused() != nullptr && focused() != target && count < 400; ++count)
            QTest::keyClick(focused(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                            back ? Qt::ShiftModifier : Qt::NoModifier);
        if (count > 0)
            log << (back ? QStringLiteral("Shift+Tab x") : QStringLiteral("Tab x")) +
                       QString::number(count);
        return focused() == target ? count : -1;
    }

    QStringList log;
};

// Shows a dialog the window asks the seam to run, makes it the active window and lets `keys`
// answer it; its result is what the keys chose.
int answerByKeys(QDialog& dialog, const std::function<void()>& keys)
{
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    if (!QTest::qWaitForWindowActive(&dialog))
        return QDialog::Rejected;
    keys();
    // The desktop gives the focus back to the window the dialog belongs to.
    if (!dialog.isVisible() && dialog.parentWidget() != nullptr)
        QApplication::setActiveWindow(dialog.parentWidget()->window());
    return dialog.result();
}

// The widget's whole rectangle (or, when larger, a part of it) shows in every scroll area around
// it and in its window.
bool inSight(const QWidget& w)
{
    for (QWidget* p = w.parentWidget(); p != nullptr; p = p->parentWidget()) {
        QWidget* view = p;
        if (auto* area = qobject_cast<QScrollArea*>(p))
            view = area->viewport();
        else if (!p->isWindow())
            continue;
        const QRect shown(w.mapTo(view, QPoint()), w.size());
        const bool fits = w.width() <= view->width() && w.height() <= view->height();
        if (fits ? !view->rect().contains(shown) : !view->rect().intersects(shown))
            return false;
        if (p->isWindow())
            break;
    }
    return true;
}

QString describe(const QWidget* w)
{
    if (w == nullptr)
        return QStringLiteral("(none)");
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (const auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() +
           (text.isEmpty() ? QString() : QStringLiteral(" \"") + text + QLatin1Char('"'));
}

// One round of Tab (or Shift+Tab) from the focused control back to it: the stops in the order
// reached, the start last. Every stop is checked on the way: no container, in sight, and drawn
// otherwise with the focus than without it. Empty when the round does not close.
std::vector<QWidget*> tabRound(bool back)
{
    std::vector<QWidget*> stops;
    QWidget* start = focused();
    if (start == nullptr)
        return stops;
    // As after any Tab: the window shows the focus (a start set by the program may not yet).
    start->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    for (int i = 0; i < 300; ++i) {
        QWidget* before = focused();
        const QImage withFocus = before->grab().toImage();
        QTest::keyClick(before, back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        if (before->grab().toImage() == withFocus) {
            qWarning().noquote() << "draws no focus:" << describe(before);
            return {};
        }
        QWidget* now = focused();
        if (now == nullptr || now == before || IsFocusContainer(*now) || !inSight(*now)) {
            qWarning().noquote() << "stop after" << describe(before) << "is" << describe(now)
                                 << (now != nullptr && !inSight(*now) ? "(out of sight)" : "");
            return {};
        }
        stops.push_back(now);
        if (now == start)
            return stops;
    }
    qWarning() << "Tab never came back to" << describe(start);
    return {};
}

// Tab round the window and Shift+Tab round it from the focused control: both rounds close, and
// Shift+Tab visits Tab's stops in the opposite order. The stops, from the one after the start.
std::vector<QWidget*> tabBothWays()
{
    const std::vector<QWidget*> forward = tabRound(false);
    if (forward.empty())
        return {};
    const std::vector<QWidget*> backward = tabRound(true);
    std::vector<QWidget*> expected(forward.rbegin() + 1, forward.rend());
    expected.push_back(forward.back());
    if (backward != expected) {
        qWarning() << "Shift+Tab goes another way";
        for (std::size_t i = 0; i < std::max(backward.size(), expected.size()); ++i)
            qWarning().noquote() << "  " << describe(i < backward.size() ? backward[i] : nullptr)
                                 << "/" << describe(i < expected.size() ? expected[i] : nullptr);
        return {};
    }
    return forward;
}

// Whether the widgets come in this order among the stops.
bool inOrder(const std::vector<QWidget*>& stops, const std::vector<QWidget*>& expected)
{
    auto at = stops.begin();
    for (QWidget* w : expected) {
        at = std::find(at, stops.end(), w);
        if (at == stops.end()) {
            qWarning().noquote() << "not in order:" << describe(w);
            return false;
        }
    }
    return true;
}

// The stops rotated so that the first is `first`.
std::vector<QWidget*> from(std::vector<QWidget*> stops, QWidget* first)
{
    const auto at = std::find(stops.begin(), stops.end(), first);
    if (at != stops.end())
        std::rotate(stops.begin(), at, stops.end());
    return stops;
}

} // namespace

class TKeyboardTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    TNmwrMain& activeWindow()
    {
        TNmwrMain& window = openWindow();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("window not active");
        return window;
    }

private Q_SLOTS:
    void init() { beginTest(); }
    // What a keyboard user sees, in English light and German dark: the focus on a tag link and
    // on the title-bar check box, and the folder dialog with its path field.
    void looksWithTheFocus_data() { test::AddLookRows(); }

    void looksWithTheFocus()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        const test::TLookScope look(language, mode);
        const QString suffix = QLatin1Char('_') + language + QLatin1Char('_') + mode;
        TNmwrMain& window = activeWindow();
        window.resize(1212, 772);
        window.AddNewMethod("newname", true);
        QCoreApplication::processEvents();
        auto& frame = *window.findChild<TMethodFrameNewName*>();
        TMethodUI& entry = (*window.MethodList)[0];
        QWidget* panel = entry.Panel;
        TKeys keys;
        frame.edtNewName->setFocus();
        QVERIFY(keys.tabTo(frame.TagPicker->TabLabels(kDefaultTabIndex)[2]) > 0);
        QApplication::processEvents();
        QVERIFY(panel->grab().save(test::ScreenshotFolder() + QStringLiteral("/keyboard_tag_link") +
                                   suffix + QStringLiteral(".png")));
        entry.Header->btnChecked->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QVERIFY(entry.Header->grab().save(test::ScreenshotFolder() +
                                          QStringLiteral("/keyboard_method_check") + suffix +
                                          QStringLiteral(".png")));

        // Stops of the list area as Tab reaches them: a mode button, the grid's first cell, a
        // link of the last-result bar, and Undo batch brought into the groups row.
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("a.txt"))),
                         test::LocalPath(env_->makeFile(QStringLiteral("b.txt")))});
        TProgress progress(&window);
        progress.AllItems = {"/gone/a.txt", "/gone/b.txt"};
        progress.ItemsWithErrors = {"/gone/b.txt"};
        window.ShowLastResult(progress);
        QCoreApplication::processEvents();
        const std::pair<QWidget*, const char*> stops[] = {
            {window.btnFolderMode, "mode"},
            {window.lstItems, "grid"},
            {window.BatchResultFrame->btnUndoBatch, "result_link"},
            {window.mniUndoBatch, "undo_batch"},
        };
        for (const auto& [stop, name] : stops) {
            QVERIFY(keys.tabTo(stop) >= 0);
            // The palette's list, opened on the way past its box, closes once the box is left.
            QTRY_VERIFY(!window.CommandPaletteBox->lstCommandPalette->isVisible());
            const QString file = test::ScreenshotFolder() + QStringLiteral("/keyboard_") +
                                 QString::fromLatin1(name) + suffix;
            QVERIFY(window.grab().save(file + QStringLiteral(".png")));
            // The stop alone, where its focus shows at full size.
            QVERIFY(stop->grab().save(file + QStringLiteral("_stop.png")));
        }

        TAddDir picker(&window);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.lblPath->text(), language == QStringLiteral("de")
                                             ? QStringLiteral("&Ordner:")
                                             : QStringLiteral("&Folder:"));
        QApplication::processEvents();
        QVERIFY(picker.grab().save(test::ScreenshotFolder() + QStringLiteral("/add_folder") +
                                   suffix + QStringLiteral(".png")));
        picker.reject();
    }

    // The whole window by Tab and Shift+Tab, at the design size in English light and a larger
    // size in German dark, with two methods stacked (the first open), items in the grid and the
    // last-result bar: both rounds close through every part of the window, in opposite orders,
    // in the order the layout shows the controls; each stop is a control that draws its focus
    // and comes into sight.
    void tabGoesRoundTheWholeWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("colours");
        QTest::newRow("1212x772 English light")
            << QSize(1212, 772) << QStringLiteral("en") << QStringLiteral("light");
        QTest::newRow("1600x1000 German dark")
            << QSize(1600, 1000) << QStringLiteral("de") << QStringLiteral("dark");
    }

    void tabGoesRoundTheWholeWindow()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        QFETCH(QString, colours);
        const test::TLookScope look(language, colours);
        TNmwrMain& window = activeWindow();
        window.resize(size);
        // The first control in reading order has the focus as the window opens.
        QCOMPARE(describe(focused()),
                 describe(window.findChild<QWidget*>(QStringLiteral("btnLeftPanelMethods"))));
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("a.txt"))),
                         test::LocalPath(env_->makeFile(QStringLiteral("b.txt")))});
        window.AddNewMethod("newcase", false);
        window.AddNewMethod("newname", true);
        window.MethodList->Move(1, 0);
        TProgress progress(&window);
        progress.AllItems = {"/gone/a.txt", "/gone/b.txt"};
        progress.ItemsWithErrors = {"/gone/b.txt"};
        window.ShowLastResult(progress);
        QCoreApplication::processEvents();
        auto& frame = *window.findChild<TMethodFrameNewName*>();
        TMethodUI& first = (*window.MethodList)[0];
        TMethodUI& second = (*window.MethodList)[1];
        QCOMPARE(first.Frame, static_cast<TMethodFrame*>(&frame));
        QTableView* grid = window.lstItems;
        QVERIFY(!grid->currentIndex().isValid());

        frame.edtNewName->setFocus(Qt::TabFocusReason);
        const std::vector<QWidget*> stops = from(tabBothWays(), window.btnStartBatch);
        QVERIFY(!stops.empty());
        const TBatchResultFrame* bar = window.BatchResultFrame.data();
        const auto named = [&window](const char* name) {
            return window.findChild<QWidget*>(QString::fromLatin1(name));
        };
        const std::vector<QWidget*> expected{window.btnStartBatch,
                                             window.cbBatchMode,
                                             window.btnAddFiles,
                                             window.btnAddFolders,
                                             window.btnImport,
                                             window.btnListLoad,
                                             window.btnListExport,
                                             window.btnListClear,
                                             window.mniPairRenaming,
                                             window.mniSettings,
                                             window.AutoRefresh,
                                             window.mnNameCollisionRule,
                                             window.mniUndoBatch,
                                             window.mniCommandLineConfig,
                                             window.mniGPSValues,
                                             window.mniMetadata,
                                             window.btnHelp,
                                             window.btnFileMode,
                                             window.btnFolderMode,
                                             grid,
                                             bar->linkAddAll,
                                             bar->btnUndoBatch,
                                             bar->linkAddSuccessfulItems,
                                             bar->linkAddErrors,
                                             bar->btnShowErrors,
                                             bar->linkAddUnchangedItems,
                                             bar->btnClose,
                                             named("btnLeftPanelMethods"),
                                             window.btnAddMethod,
                                             window.btnRemoveMethod,
                                             window.btnClearMethods,
                                             first.Header->btnChecked,
                                             first.Header->btnDelete,
                                             frame.edtNewName,
                                             frame.btnPatterns,
                                             frame.TagPicker->TabLabels(kDefaultTabIndex).front(),
                                             frame.cbApplyTo,
                                             second.Header->btnChecked,
                                             second.Header->btnDelete,
                                             named("btnAddMethod_newname"),
                                             named("btnAddMethod_script")};
        QVERIFY(inOrder(stops, expected));
        // Tab entered the grid: it shows the cell the arrows start from.
        QVERIFY(grid->currentIndex().isValid());
    }

    // The order follows the stack as it changes and the panels as they show: a method moved,
    // one deleted, each other panel shown in place of the methods, the side collapsed.
    void tabOrderFollowsTheStackAndThePanels()
    {
        TNmwrMain& window = activeWindow();
        window.resize(1212, 772);
        for (const char* kind : {"newname", "newcase", "replace"})
            window.AddNewMethod(kind, false);
        QCoreApplication::processEvents();
        const auto checks = [&window] {
            std::vector<QWidget*> boxes;
            for (int i = 0; i < window.MethodList->Count(); ++i)
                boxes.push_back((*window.MethodList)[i].Header->btnChecked);
            return boxes;
        };
        window.btnStartBatch->setFocus(Qt::TabFocusReason);
        QVERIFY(inOrder(from(tabBothWays(), window.btnAddMethod), checks()));

        window.MethodList->Move(2, 0);
        QCoreApplication::processEvents();
        QVERIFY(inOrder(from(tabBothWays(), window.btnAddMethod), checks()));
        QWidget* deleted = (*window.MethodList)[1].Header->btnChecked;
        window.DeleteMethod(1);
        QCoreApplication::processEvents();
        std::vector<QWidget*> stops = from(tabBothWays(), window.btnAddMethod);
        QVERIFY(inOrder(stops, checks()));
        QVERIFY(std::find(stops.begin(), stops.end(), deleted) == stops.end());

        for (const TSidePanel panel :
             {TSidePanel::Details, TSidePanel::Preview, TSidePanel::Folders, TSidePanel::Watch}) {
            window.SidePanels->Button(panel)->click();
            QCoreApplication::processEvents();
            stops = tabBothWays();
            QVERIFY(!stops.empty());
            QVERIFY(std::find(stops.begin(), stops.end(), window.btnAddMethod) == stops.end());
        }
        // The panel shown last, clicked again, collapses its side.
        window.SidePanels->Button(TSidePanel::Watch)->click();
        QCoreApplication::processEvents();
        QVERIFY(!window.SidePanels->pnlLeft->isVisible());
        QVERIFY(!tabBothWays().empty());
    }

    // A control that takes the focus inside a scrolled area comes into sight, whatever gave it
    // the focus, and stays in sight while a layout moves it: the window turning active again
    // after a dialog, a row growing in front of it, a narrower window, a method added at the
    // foot of a long stack.
    void focusComesIntoSight()
    {
        TNmwrMain& window = activeWindow();
        window.resize(1212, 772);
        QCoreApplication::processEvents();
        QScrollBar* row = window.pnlListMenuScrollBox->horizontalScrollBar();
        QVERIFY(row->maximum() > 0);

        // The new method's first control, at the foot of a stack taller than its area.
        for (int i = 0; i < 12; ++i)
            window.AddNewMethod("newname", true);
        QTRY_VERIFY(window.scrMethods->verticalScrollBar()->maximum() > 0);
        window.scrMethods->verticalScrollBar()->setValue(0);
        window.findChild<QToolButton*>(QStringLiteral("btnAddMethod_replace"))->click();
        QWidget* edit = focused();
        QVERIFY(edit != nullptr && window.scrMethods->widget()->isAncestorOf(edit));
        QTRY_VERIFY(inSight(*edit));

        // Reached from the left, the button stands at the right edge; a button shown before it
        // or a narrower window would push it out.
        row->setValue(0);
        window.mniGPSValues->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.mniGPSValues, Qt::Key_Tab);
        QCOMPARE(focused(), window.mniMetadata);
        QVERIFY(inSight(*window.mniMetadata));
        window.mniTestNames->show();
        QTRY_VERIFY(inSight(*window.mniMetadata));
        window.resize(1100, 772);
        QTRY_VERIFY(inSight(*window.mniMetadata));

        // Given the focus while a dialog is active (as the undo window leaves it on the button
        // that opened it), in sight when the window is active again.
        row->setValue(0);
        QVERIFY(!inSight(*window.mniThumbnails));
        {
            QDialog dialog(&window);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            window.mniThumbnails->setFocus(Qt::OtherFocusReason);
            dialog.hide();
            QApplication::setActiveWindow(&window);
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        QCOMPARE(focused(), window.mniThumbnails);
        QTRY_VERIFY(inSight(*window.mniThumbnails));
    }

    // Tab, Shift+Tab and their Ctrl forms go on to the controls beside the grid; the arrows
    // still move within it.
    void gridTabLeavesTheGrid()
    {
        TNmwrMain& window = activeWindow();
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("a.txt"))),
                         test::LocalPath(env_->makeFile(QStringLiteral("b.txt")))});
        QTableView* grid = window.lstItems;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 1));
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentIndex().row(), 1);
        QCOMPARE(focused(), grid);

        const std::vector<QWidget*> stops = TabStops(window);
        const auto at = std::find(stops.begin(), stops.end(), grid);
        QVERIFY(at != stops.end() && at != stops.begin());
        QWidget* next = at + 1 != stops.end() ? *(at + 1) : stops.front();
        QWidget* previous = *(at - 1);
        struct Case
        {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            QWidget* expected;
        };
        const Case cases[] = {
            {"Tab", Qt::Key_Tab, Qt::NoModifier, next},
            {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, next},
            {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, previous},
            {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier, previous},
        };
        for (const Case& c : cases) {
            grid->setFocus();
            QTest::keyClick(grid, c.key, c.modifiers);
            QVERIFY2(focused() == c.expected, c.name);
            QCOMPARE(grid->currentIndex().row(), 1);
        }
    }

    // The method's controls follow the method bar in the order they show: the title bar's check
    // box (Space and Return switch it, the focus stays on it), then the name edit, the
    // tag-picker button (Return opens the dialog) and the picker's links (Return and Space
    // insert their tag).
    void methodControlsAreTabStops()
    {
        TNmwrMain& window = activeWindow();
        window.AddNewMethod("newname", true);
        // The picker opens its stored tab once it is placed.
        QCoreApplication::processEvents();
        TMethodUI& entry = (*window.MethodList)[0];
        auto& frame = *window.findChild<TMethodFrameNewName*>();
        TKeys keys;
        window.scrMethods->setFocus();

        keys.press(Qt::Key_Tab);
        QCOMPARE(focused(), entry.Header->btnChecked);
        keys.press(Qt::Key_Space);
        QVERIFY(!entry.Method()->Active);
        QCOMPARE(focused(), entry.Header->btnUnchecked);
        keys.press(Qt::Key_Return);
        QVERIFY(entry.Method()->Active);
        QCOMPARE(focused(), entry.Header->btnChecked);

        keys.press(Qt::Key_Tab);
        QCOMPARE(focused(), entry.Header->btnDelete);
        keys.press(Qt::Key_Tab);
        QCOMPARE(focused(), frame.edtNewName);
        keys.type(QStringLiteral("x"));
        keys.press(Qt::Key_Tab);
        QCOMPARE(focused(), frame.btnPatterns);
        bool pickerOpened = false;
        env_->dialogAnswer = [&](QDialog& d) {
            pickerOpened = qobject_cast<TInsertTagWnd*>(&d) != nullptr;
            return static_cast<int>(QDialog::Rejected);
        };
        keys.press(Qt::Key_Return);
        QVERIFY(pickerOpened);

        // On through the picker's tab bar to its first link.
        const std::vector<TBLabel*> links = frame.TagPicker->TabLabels(kDefaultTabIndex);
        const int tabs = keys.tabTo(links.front());
        QVERIFY2(tabs > 0 && tabs <= 4, qPrintable(QString::number(tabs)));
        keys.press(Qt::Key_Return);
        QCOMPARE(frame.edtNewName->text(), QStringLiteral("x") +
                                               QString::fromStdString(links.front()->TagText));
        // The tag went in and the edit has the focus again, ready for more text.
        QCOMPARE(focused(), frame.edtNewName);
        QVERIFY(0 <= keys.tabTo(links[1]));
        keys.press(Qt::Key_Space);
        QVERIFY(frame.edtNewName->text().endsWith(QString::fromStdString(links[1]->TagText)));

        // After the picker's help link come the apply-to row and then the bar's file buttons.
        QVERIFY(0 <= keys.tabTo(frame.TagPicker->lblLinkTagHelp));
        keys.press(Qt::Key_Tab);
        QCOMPARE(focused(), frame.cbApplyTo);
    }

    // Add a folder, add a New name method, type a pattern, run, undo: keys only, from the
    // window's first control. The keys are logged for the record.
    void keyboardOnlyWalk()
    {
        for (const char* name : {"walk/a.txt", "walk/b.txt", "walk/c.txt"})
            env_->makeFile(QString::fromLatin1(name));
        const QString folder = QDir(env_->filesFolder()).filePath(QStringLiteral("walk"));
        TNmwrMain& window = activeWindow();
        TKeys keys;
        bool undoShown = false;
        env_->dialogAnswer = [&](QDialog& d) -> int {
            if (qobject_cast<TAddDir*>(&d) != nullptr) {
                return answerByKeys(d, [&] {
                    // The tree has the focus; "/" starts a path in the field above it.
                    keys.type(folder);
                    keys.press(Qt::Key_Return);
                });
            }
            if (qobject_cast<TPreRenaming*>(&d) != nullptr)
                return answerByKeys(d, [&] { keys.press(Qt::Key_Return); });
            if (auto* undo = qobject_cast<TUndoBatchForm*>(&d)) {
                undoShown = true;
                return answerByKeys(d, [&] {
                    // The job list has the focus on its first job; Space picks it.
                    keys.press(Qt::Key_Space);
                    if (keys.tabTo(undo->btnUndoList) < 0)
                        return;
                    keys.press(Qt::Key_Space);
                    keys.press(Qt::Key_Escape);
                });
            }
            return static_cast<int>(QDialog::Rejected);
        };

        QVERIFY(0 <= keys.tabTo(window.btnAddFolders));
        keys.press(Qt::Key_Space);
        QTRY_COMPARE(window.CurrentList->Count(), std::size_t(3));

        QVERIFY(0 <= keys.tabTo(
            window.findChild<QToolButton*>(QStringLiteral("btnAddMethod_newname")), true));
        keys.press(Qt::Key_Space);
        QCOMPARE(window.MethodList->Count(), 1);
        auto& frame = *window.findChild<TMethodFrameNewName*>();
        QCOMPARE(focused(), frame.edtNewName);
        keys.type(QStringLiteral("<Name>_new"));

        keys.press(Qt::Key_F9);
        const QDir files(folder);
        QTRY_COMPARE(files.entryList(QDir::Files, QDir::Name).join(QLatin1Char('|')),
                     QStringLiteral("a_new.txt|b_new.txt|c_new.txt"));

        // The progress window has closed; the desktop makes the main window active again.
        if (QApplication::activeWindow() == nullptr)
            QApplication::setActiveWindow(&window);
        QVERIFY(0 <= keys.tabTo(window.mniUndoBatch));
        keys.press(Qt::Key_Space);
        QVERIFY(undoShown);
        QCOMPARE(files.entryList(QDir::Files, QDir::Name).join(QLatin1Char('|')),
                 QStringLiteral("a.txt|b.txt|c.txt"));
        qInfo().noquote() << "keys:" << keys.log.join(QStringLiteral(", "));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TKeyboardTest)
#include "keyboard_test.moc"
