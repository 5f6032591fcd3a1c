// The window with the keyboard alone: Tab leaves the item grid, the method's title-bar check box,
// its tag-picker button and the picker's tag links are Tab stops that act on Return or Space,
// and the whole walk (add a folder, add a method, type a pattern, run, undo) by keys only.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "items/batch_list.h"
#include "methods/batch_method.h"
#include "ui/dialogs/add_dir.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/dialogs/pre_renaming.h"
#include "ui/dialogs/undo_batch.h"
#include "ui/frames/insert_tag.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/main/main_window.h"
#include "ui/main/method_list.h"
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
    void cleanup() { endTest(); }

    // What a keyboard user sees, in English light and German dark: the focus on a tag link and
    // on the title-bar check box, and the folder dialog with its path field.
    void looksWithTheFocus_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("colours");
        QTest::newRow("English light") << QStringLiteral("en") << QStringLiteral("light");
        QTest::newRow("German dark") << QStringLiteral("de") << QStringLiteral("dark");
    }

    void looksWithTheFocus()
    {
        QFETCH(QString, language);
        QFETCH(QString, colours);
        const test::TLookScope look(language, colours);
        const QString suffix = QLatin1Char('_') + language + QLatin1Char('_') + colours;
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

        QWidget* next = grid->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() || !next->isEnabled())
            next = next->nextInFocusChain();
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
            {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, window.btnFolderMode},
            {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier,
             window.btnFolderMode},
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
