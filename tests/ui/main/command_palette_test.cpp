// The command palette and the keyboard shortcuts in the main window: the commands its menus and
// buttons give, Ctrl+P with a few letters and Enter, and a shortcut set in the shortcut dialog
// that runs its command once and only where it belongs.

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "app/command_palette.h"
#include "app/config.h"
#include "app/shortcut_keys.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "ui/dialogs/csv_import.h"
#include "ui/dialogs/export_list_dialog.h"
#include "ui/dialogs/gps_values.h"
#include "ui/dialogs/keyboard_shortcut.h"
#include "ui/dialogs/settings.h"
#include "ui/main/command_palette_box.h"
#include "ui/main/main_window.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

class TCommandPaletteTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    TNmwrMain& windowWithItems()
    {
        std::vector<std::string> paths;
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            paths.push_back(test::LocalPath(env_->makeFile(QString::fromLatin1(name))));
        TNmwrMain& window = openWindow();
        window.AddItems(paths);
        return window;
    }

    static int checkedCount(const TNmwrMain& window)
    {
        int count = 0;
        for (std::size_t i = 0; i < window.CurrentList->Count(); ++i)
            count += (*window.CurrentList)[i].Checked ? 1 : 0;
        return count;
    }

    // The shortcut dialog as a person uses it: the modifier boxes ticked, then the key typed.
    static std::uint16_t shortcutFromDialog(TNmwrMain& window, const TCommand& command,
                                            bool shift, Qt::Key key)
    {
        TfrmKeyboardShortcut dialog(&window);
        dialog.SetDescription(QString::fromStdString(command.Name));
        dialog.DefaultShortcut = command.DefaultShortcut;
        dialog.SetShortcut(command.Shortcut);
        dialog.show();
        QTest::mouseClick(dialog.chkCtrl, Qt::LeftButton);
        if (shift)
            QTest::mouseClick(dialog.chkShift, Qt::LeftButton);
        // Held modifiers are not used: only the boxes give them.
        QTest::keyClick(dialog.edtKey, key, Qt::AltModifier);
        return dialog.Shortcut;
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

    void registersTheWindowsCommands()
    {
        TNmwrMain& window = openWindow();
        const TCommandPalette& palette = *window.CommandPalette;
        for (const char* name :
             {"List > Mark by pattern", "List > Copy > Table", "List > Clear", "Start batch",
              "Methods > Clear", "Load Method List > Load method list",
              "Options > Toggle pair renaming", "Options > Toggle auto test", "Add > Files",
              "Show > Item details", "Command palette", "Tools > GPS Values", "List > Load",
              "List > Export", "Import > Files from CSV", "Import > Data from CSV"})
            QVERIFY2(palette.FindCommand(name) != nullptr, name);
        // The list popup's entries that stand for other commands give none.
        for (const char* name : {"List > Clear List", "List > Load List", "List > Pair renaming",
                                 "List > Sort by > Column"})
            QVERIFY2(palette.FindCommand(name) == nullptr, name);
        QCOMPARE(palette.FindCommand("Start batch")->DefaultShortcut, std::uint16_t{0x78});
        QCOMPARE(palette.FindCommand("List > Select all")->DefaultShortcut,
                 std::uint16_t{kShortcutCtrl | 'A'});
        QCOMPARE(palette.FindCommand("List > Find")->DefaultShortcut,
                 std::uint16_t{kShortcutCtrl | 'F'});
        // Recent method lists have no name while there is no such file.
        QVERIFY(!window.CommandPaletteLines(QString()).join(QLatin1Char('\n')).contains(QStringLiteral("Recent")));
    }

    // The compact menu's Tools, Import and List entries are commands that open their buttons'
    // dialogs; the list popup's own Load and Export give no second command of the same name.
    void compactMenuEntriesRunTheirButtons()
    {
        TNmwrMain& window = openWindow();
        const TCommandPalette& palette = *window.CommandPalette;
        const QMetaObject* opened = nullptr;
        env_->dialogAnswer = [&](QDialog& dialog) {
            opened = dialog.metaObject();
            return static_cast<int>(QDialog::Rejected);
        };
        const std::pair<const char*, const QMetaObject*> cases[] = {
            {"Tools > GPS Values", &TGPSValuesForm::staticMetaObject},
            {"List > Export", &TfrmExport::staticMetaObject},
            {"Import > Files from CSV", &TfrmCSVImport::staticMetaObject},
            {"Import > Data from CSV", &TfrmCSVImportData::staticMetaObject}};
        for (const auto& [name, dialog] : cases) {
            opened = nullptr;
            TCommand* command = palette.FindCommand(name);
            QVERIFY2(command != nullptr, name);
            command->Execute();
            QVERIFY2(opened == dialog, name);
        }
        for (const char* name : {"List > Load", "List > Export"})
            QCOMPARE(static_cast<int>(std::count_if(
                         palette.Commands().begin(), palette.Commands().end(),
                         [name](const auto& c) { return c->Name == name; })),
                     1);
    }

    // The settings dialog lists the commands, edits one in the shortcut dialog and stores it.
    void settingsDialogEditsAndStoresShortcuts()
    {
        TNmwrMain& window = openWindow();
        TSettings settings(&window);
        window.prepareShortcutPage(settings);
        const auto row = std::find_if(settings.Commands.begin(), settings.Commands.end(),
                                      [](const TCommandCopy& c) { return c.Name == "Start batch"; });
        QVERIFY(row != settings.Commands.end());
        QCOMPARE(row->Shortcut, std::uint16_t{0x78});
        env_->dialogAnswer = [](QDialog& dialog) {
            auto& editor = dynamic_cast<TfrmKeyboardShortcut&>(dialog);
            QTest::keyClick(editor.edtKey, Qt::Key_F8);
            return static_cast<int>(QDialog::Accepted);
        };
        const auto edited = settings.EditShortcut(&settings, row->Name, row->Shortcut,
                                                  row->DefaultShortcut);
        QCOMPARE(edited, std::optional<std::uint16_t>{0x77});
        row->Apply(*edited);
        settings.StoreShortcuts(Config());
        QCOMPARE(Config().keyboardShortcuts->value("Start batch", 0), 0x77);
        QVERIFY(window.btnStartBatch->toolTip().endsWith(QStringLiteral(" (F8)")));
    }

    void ctrlPLettersAndEnterRunACommand()
    {
        TNmwrMain& window = windowWithItems();
        QCOMPARE(checkedCount(window), 3);
        window.lstItems->setFocus();
        QTest::keyClick(window.lstItems, Qt::Key_P, Qt::ControlModifier);
        TCommandPaletteBox& box = *window.CommandPaletteBox;
        QVERIFY(box.IsOpen());
        QTRY_VERIFY(box.edtCommandPalette->hasFocus());
        QTest::keyClicks(box.edtCommandPalette, QStringLiteral("invmarks"));
        QCOMPARE(box.lstCommandPalette->currentItem()->text(),
                 QStringLiteral("List > Inverse marks"));
        QVERIFY(window.grab().save(test::ScreenshotFolder() +
                                               QStringLiteral("/command_palette_open.png")));
        QTest::keyClick(box.edtCommandPalette, Qt::Key_Return);
        QVERIFY(!box.IsOpen());
        QCOMPARE(checkedCount(window), 0);
        QVERIFY(window.lstItems->hasFocus());
        // The empty box at rest shows its whole placeholder, with no clear button over it.
        QVERIFY(box.edtCommandPalette->text().isEmpty());
        const auto clearButtonShown = [&box] {
            const QList<QToolButton*> buttons = box.edtCommandPalette->findChildren<QToolButton*>();
            return std::any_of(buttons.begin(), buttons.end(),
                               [](const QToolButton* b) { return b->isVisible(); });
        };
        QTRY_VERIFY(!clearButtonShown());

        // The command is offered first next time, and stays first after the window closes.
        QTest::keyClick(window.lstItems, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(box.lstCommandPalette->item(0)->text(), QStringLiteral("List > Inverse marks"));
        QCOMPARE(box.lstCommandPalette->item(1)->text(), QStringLiteral("--"));
        // The separator runs nothing; Escape closes the box.
        box.lstCommandPalette->setCurrentRow(1);
        QTest::keyClick(box.edtCommandPalette, Qt::Key_Return);
        QCOMPARE(checkedCount(window), 0);
        QTest::keyClick(window.lstItems, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(box.edtCommandPalette, Qt::Key_Escape);
        QVERIFY(!box.IsOpen());
        window.close();
        QCOMPARE(Config().commandPaletteRecent,
                 std::vector<std::string>{"List > Inverse marks"});
    }

    void shortcutFromTheDialogRunsOnceInItsScope()
    {
        TNmwrMain& window = windowWithItems();
        TCommandPalette& palette = *window.CommandPalette;
        TCommand& inverse = *palette.FindCommand("List > Inverse marks");
        TCommand& toggle = *palette.FindCommand("Options > Toggle pair renaming");
        inverse.Shortcut = shortcutFromDialog(window, inverse, false, Qt::Key_M);
        toggle.Shortcut = shortcutFromDialog(window, toggle, true, Qt::Key_T);
        QCOMPARE(inverse.Shortcut, std::uint16_t{kShortcutCtrl | 'M'});
        QCOMPARE(toggle.Shortcut, std::uint16_t{kShortcutCtrl | kShortcutShift | 'T'});
        palette.StoreShortcuts(Config().keyboardShortcuts);
        window.ApplyCommandShortcuts();
        QCOMPARE(Config().keyboardShortcuts->value("List > Inverse marks", 0), 0x404D);

        // A grid command: once in the grid (an inversion run twice would change nothing), never
        // in another field.
        window.lstItems->setFocus();
        QTest::keyClick(window.lstItems, Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(checkedCount(window), 0);
        window.cbBatchMode->setFocus();
        QVERIFY(window.cbBatchMode->hasFocus());
        QTest::keyClick(window.cbBatchMode, Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(checkedCount(window), 0);

        // A window command: once from anywhere in the window.
        const bool pair = window.mniPairRenaming->isChecked();
        QTest::keyClick(window.cbBatchMode, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(window.mniPairRenaming->isChecked(), !pair);
        window.lstItems->setFocus();
        QTest::keyClick(window.lstItems, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(window.mniPairRenaming->isChecked(), pair);
        QVERIFY(window.mniPairRenaming->toolTip().endsWith(QStringLiteral(" (Ctrl+Shift+T)")));

        // Back to the default removes the stored member; Clear stores 0 and the key does nothing.
        TCommand& find = *palette.FindCommand("List > Find");
        {
            TfrmKeyboardShortcut dialog(&window);
            dialog.DefaultShortcut = inverse.DefaultShortcut;
            dialog.SetShortcut(inverse.Shortcut);
            QTest::mouseClick(dialog.btnDefault, Qt::LeftButton);
            inverse.Shortcut = dialog.Shortcut;
            dialog.DefaultShortcut = find.DefaultShortcut;
            dialog.SetShortcut(find.Shortcut);
            QVERIFY(dialog.chkCtrl->isChecked());
            QTest::mouseClick(dialog.btnClear, Qt::LeftButton);
            QCOMPARE(dialog.Shortcut, std::uint16_t{0});
            QVERIFY(!dialog.chkCtrl->isChecked());
            find.Shortcut = dialog.Shortcut;
        }
        palette.StoreShortcuts(Config().keyboardShortcuts);
        window.ApplyCommandShortcuts();
        QVERIFY(!Config().keyboardShortcuts->contains("List > Inverse marks"));
        QCOMPARE(Config().keyboardShortcuts->value("List > Find", -1), 0);
        QTest::keyClick(window.lstItems, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(window.pnlSearch->isHidden());
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TCommandPaletteTest)
#include "command_palette_test.moc"
