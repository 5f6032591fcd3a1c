// The settings window: a shortcut edited then Cancel, "Default" then Cancel, refused word
// separators keeping the window open, the shortcut CSV, the settings-folder switch with Yes and
// with No, the folder choice hidden without portable mode, and a screenshot of every page.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/platform/qt_text.h"
#include "items/csv_import.h"
#include "ui/dialogs/csv_settings.h"
#include "ui/dialogs/settings.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// A file that cannot be opened reads as empty, just like an empty file; where the difference
// matters a test asks QFile::exists() as well.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ctrl+S and nothing: the values the shortcut table stores (0x4000 Ctrl, then the virtual key).
constexpr std::uint16_t kCtrlS = 0x4000 | 'S';

} // namespace

// Each test opens TSettings on a fresh environment, changes its widgets, ends it with OK or
// Cancel, and compares Config(), the config file on disk and the values handed to the commands.
// Dialogs opened on the way are answered by env_, with confirmAnswer for questions and
// dialogAnswer for whole dialogs. The program folder, the data location and the data folder cache
// live outside env_, so tests that change them have to set them up and put them back themselves.
class TSettingsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;
    // Values the command callbacks received, in the order of the calls. The callbacks capture
    // this, so the vector has to be emptied before a dialog whose calls are to be checked.
    std::vector<std::uint16_t> applied_;

    // Two commands: one with Ctrl+S, and one without a shortcut whose name holds a semicolon, a
    // space and double quotes, so that the CSV export has something to quote and to escape.
    std::vector<TCommandCopy> commands()
    {
        std::vector<TCommandCopy> rows;
        rows.push_back({"Save list", kCtrlS, kCtrlS, [this](std::uint16_t v) { applied_.push_back(v); }});
        rows.push_back({"Rename; \"all\"", 0, 0, [this](std::uint16_t v) { applied_.push_back(v); }});
        return rows;
    }

    QString configFile() const { return toQString(GetAppPath(TAppPathKind::apkConfigFile)); }

private Q_SLOTS:
    void init()
    {
        env_ = std::make_unique<test::TUiTestEnv>();
        applied_.clear();
    }
    void cleanup()
    {
        env_.reset();
        // Two tests point the program folder into their own files folder; this takes that back,
        // since resetting env_ alone would leave the setting for the next test.
        SetProgramFolder("");
    }

    void shortcutEditedThenCancel_CommandsUnchanged()
    {
        // The same edit is made twice, ended by Cancel in the first pass and by OK in the second.
        for (const bool ok : {false, true}) {
            applied_.clear();
            TSettings dialog(nullptr);
            dialog.Commands = commands();
            // Takes the place of the shortcut editor. It answers 0, no shortcut, when it is given
            // the name and current value of the first row; any other arguments give nullopt, and
            // the check of the row's text below would fail.
            dialog.EditShortcut = [](QWidget*, const std::string& name, std::uint16_t current,
                                     std::uint16_t) -> std::optional<std::uint16_t> {
                return name == "Save list" && current == kCtrlS ? std::optional<std::uint16_t>(0)
                                                                : std::nullopt;
            };
            dialog.show();
            dialog.lstCommandPalette->setCurrentItem(dialog.lstCommandPalette->topLevelItem(0));
            dialog.lstCommandPaletteDblClick();
            // The row shows the cleared shortcut at once, before OK or Cancel decides whether the
            // command gets it.
            QCOMPARE(dialog.lstCommandPalette->topLevelItem(0)->text(1), QString());
            (ok ? dialog.btnOK : dialog.btnCancel)->click();
            // OK hands both commands their value, the unedited one too: 0 for the shortcut just
            // cleared and 0 for the one that never had any. The extra parentheses keep the commas
            // of the braced list from splitting the macro's arguments.
            if (ok)
                QCOMPARE(applied_, (std::vector<std::uint16_t>{0, 0}));
            else
                QVERIFY(applied_.empty());
        }
    }

    void defaultThenCancel_ChangesNothing()
    {
        // Both values differ from the defaults, so a reset that leaked into Config() or into the
        // file would show.
        Config().mainListGrid = true;
        Config().mainListLimit = 500;
        // Saved first so that there is a file whose bytes can be compared after Cancel.
        Config().Save();
        const QByteArray before = readAll(configFile());
        TSettings dialog(nullptr);
        dialog.show();
        QVERIFY(dialog.chkShowGrid->isChecked());
        env_->confirmAnswer = QMessageBox::No;
        dialog.btnSetDefault->click();
        QVERIFY(dialog.chkShowGrid->isChecked());
        env_->confirmAnswer = QMessageBox::Yes;
        dialog.btnSetDefault->click();
        // After Yes the widgets show the defaults, grid off and a limit of 30000, while Config()
        // still holds true and 500, as the checks after Cancel confirm.
        QVERIFY(!dialog.chkShowGrid->isChecked());
        QCOMPARE(dialog.edtItemLimit->text(), QStringLiteral("30000"));
        dialog.btnCancel->click();
        QVERIFY(Config().mainListGrid);
        QCOMPARE(Config().mainListLimit, 500);
        QCOMPARE(readAll(configFile()), before);
    }

    void invalidWordSeparators_RefusedAndTheWindowStaysOpen()
    {
        TSettings dialog(nullptr);
        dialog.show();
        // A valid change made next to the invalid one: if OK stored settings before checking the
        // separators, the grid would be on below.
        dialog.chkShowGrid->setChecked(true);
        dialog.edtWordSeparator->setText(QStringLiteral(" é"));
        dialog.btnOK->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("Word separator list has invalid characters"));
        QVERIFY(!Config().mainListGrid);
        // Nothing was saved in this environment before, so a missing file shows that the refused
        // OK wrote none.
        QVERIFY(!QFile::exists(configFile()));

        dialog.edtWordSeparator->setText(QStringLiteral(" #"));
        // A limit that is not a number does not keep the window open as the separators did; 30000
        // is stored instead.
        dialog.edtItemLimit->setText(QStringLiteral("abc"));
        // The first sizing entry switches the group names box off, and on OK it is stored as two
        // settings, "supercompact" and "compact".
        dialog.cbMenuSizing->setCurrentIndex(0);
        QVERIFY(!dialog.chkMenuGroupNames->isEnabled());
        dialog.btnOK->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(Config().mainListGrid);
        QCOMPARE(Config().mainListLimit, 30000);
        QCOMPARE(Config().mainMenuSizing, std::string("supercompact"));
        QCOMPARE(Config().mainMenuSizing2, std::string("compact"));
        // Matched as text, so the spacing around the colon in the written JSON counts too.
        QVERIFY(readAll(configFile()).contains("\"main.list.limit\" : 30000"));
    }

    void shortcutCsv()
    {
        TSettings dialog(nullptr);
        dialog.Commands = commands();
        dialog.show();
        // All cases write to this one file, so an export also has to replace what the case before
        // it left.
        const QString file = QDir(env_->filesFolder()).filePath(QStringLiteral("keys.csv"));
        struct Case
        {
            const char* name;
            char separator;
            char quote;
            bool quoteAll;
            bool header;
            int encoding;
            QByteArray expected;
        };
        // With quoting where needed, "Save list" is quoted although it holds no separator, Ctrl+S
        // and the empty shortcut are not, and quotes inside a name are doubled. With ' as the
        // quote character the double quotes stay single, and quoting all turns the empty shortcut
        // into ''. Without a quote character the semicolon in the name is written bare. The UTF-16
        // text is the first row alone: 18 characters of two bytes make 36, a length given
        // explicitly because the literal is full of zero bytes.
        const Case cases[] = {
            {"header, quoting where needed", ';', '"', false, true, kCsvEncodingUtf8,
             "Command;Shortcut\r\n\"Save list\";Ctrl+S\r\n\"Rename; \"\"all\"\"\";\r\n"},
            {"quote all, no header", ',', '\'', true, false, kCsvEncodingUtf8,
             "'Save list','Ctrl+S'\r\n'Rename; \"all\"',''\r\n"},
            {"no quote character", ';', '\0', false, false, kCsvEncodingUtf8,
             "Save list;Ctrl+S\r\nRename; \"all\";\r\n"},
            {"UTF-16 without byte-order mark", ';', '\0', false, false, kCsvEncodingUtf16,
             QByteArray("S\0a\0v\0e\0 \0l\0i\0s\0t\0;\0C\0t\0r\0l\0+\0S\0\r\0\n\0", 36)},
        };
        for (const Case& c : cases) {
            dialog.ExportShortcuts(test::LocalPath(file), c.separator, c.quote, c.quoteAll, c.header,
                                   c.encoding);
            const QByteArray written = readAll(file);
            // A prefix is enough for the UTF-16 case, which lists one row of two; the UTF-8 cases
            // are then compared whole.
            QVERIFY2(written.startsWith(c.expected), c.name);
            if (c.encoding == kCsvEncodingUtf8)
                QCOMPARE(written, c.expected);
        }
    }

    // Through the button: the file, then the CSV options, each dialog answered as a user would.
    void shortcutExportAsksFileThenOptions()
    {
        TSettings dialog(nullptr);
        dialog.Commands = commands();
        dialog.show();
        // Given without an extension: the export is read back below from keys.csv.
        const QString file = QDir(env_->filesFolder()).filePath(QStringLiteral("keys"));
        QStringList asked;
        // Called for each dialog in place of a user. The object names record the order, and the
        // casts pick what to fill in; both dialogs are accepted.
        env_->dialogAnswer = [&](QDialog& shown) {
            asked << shown.objectName();
            if (auto* files = qobject_cast<QFileDialog*>(&shown))
                files->selectFile(file);
            if (auto* options = qobject_cast<TfrmCSVSettings*>(&shown)) {
                options->cbEncoding->setCurrentIndex(0);
                options->edtDelimiter->setText(QStringLiteral(","));
                options->edtQuote->clear();
                options->chkHeaderRow->setChecked(false);
                options->chkQuoteAll->setChecked(false);
            }
            return static_cast<int>(QDialog::Accepted);
        };
        dialog.btnCommandPaletteExport->click();
        QCOMPARE(asked, QStringList({QStringLiteral("dlgSaveCSV"), QStringLiteral("TfrmCSVSettings")}));
        // With a comma as delimiter and the quote field empty, the semicolon and the quotes of the
        // second name go out as they are, and its missing shortcut leaves the line ending in a
        // comma.
        QCOMPARE(readAll(file + QStringLiteral(".csv")),
                 QByteArray("Save list,Ctrl+S\r\nRename; \"all\",\r\n"));
    }

    void settingsFolder_SwitchWithYesAndNo_HiddenWithoutPortableMode()
    {
        // Without a "globalsettings" file portable mode is not allowed: no choice to make.
        {
            TSettings dialog(nullptr);
            dialog.show();
            QVERIFY(dialog.rbProgramFolder->isHidden());
            QVERIFY(dialog.rbPersonalFolder->isHidden());
            // With the choice hidden, OK must leave the data location at 0.
            dialog.btnOK->click();
            QCOMPARE(Config().GetDataLocation(), 0);
        }

        const QString program = QDir(env_->filesFolder()).filePath(QStringLiteral("program"));
        QDir().mkpath(program);
        SetProgramFolder(test::LocalPath(program));
        Config().SetDataLocation(0);
        // The data folder is remembered once it has been looked up, so the cache is cleared after
        // each change of location; otherwise the next lookup could still give the old folder.
        ClearDataFolderCache();
        Config().mainListGrid = true;
        // Puts a config file in the personal folder, so that there are settings to copy when the
        // answer is Yes.
        Config().Save();
        const QString portableConfig = program + QStringLiteral("/NmwData/config.json");
        for (const bool copy : {false, true}) {
            Config().SetDataLocation(0);
            ClearDataFolderCache();
            // Each pass starts from location 0 without a portable config, so a file found at the
            // end can only come from that pass.
            QFile::remove(portableConfig);
            TSettings dialog(nullptr);
            dialog.show();
            QVERIFY(!dialog.rbProgramFolder->isHidden());
            QVERIFY(dialog.rbPersonalFolder->isChecked());
            dialog.rbProgramFolder->setChecked(true);
            env_->confirmAnswer = copy ? QMessageBox::Yes : QMessageBox::No;
            env_->messages.clear();
            dialog.btnOK->click();
            // The location changes to 1 with either answer; Yes or No decides just whether the
            // config file is copied to the program folder.
            QCOMPARE(Config().GetDataLocation(), 1);
            QVERIFY(env_->messages.back().text.startsWith(
                QStringLiteral("You have changed the settings folder.")));
            QCOMPARE(QFile::exists(portableConfig), copy);
        }
        // The last pass ended with the data folder inside this test's own files folder, which must
        // not be remembered for the next test.
        ClearDataFolderCache();
    }

    // Typing in the population field: more digits than the highest value has are refused, and a
    // number outside the range becomes its nearest end when the field is left.
    void gpsPopulationField_KeepsToTheLoadersRange()
    {
        TSettings dialog(nullptr);
        dialog.show();
        QLineEdit* field = dialog.edtGpsPopulationMinimum;
        // Typed text and what it becomes: of 12345678 the field takes seven digits, 1234567, which
        // is above the range and becomes 1000000; 5 is below it and becomes 1000.
        const std::pair<const char*, const char*> cases[] = {
            {"12345678", "1000000"},
            {"5", "1000"},
        };
        for (const auto& [typed, left] : cases) {
            field->clear();
            // Real key presses, because setText() would bypass the validator.
            QTest::keyClicks(field, QString::fromLatin1(typed));
            QCOMPARE(field->text(), QString::fromLatin1(typed).left(7));
            QVERIFY(!field->hasAcceptableInput());
            QString text = field->text();
            // Qt calls fixup() when a field with unacceptable text loses the focus; calling it
            // directly spares the test from moving the focus.
            field->validator()->fixup(text);
            QCOMPARE(text, QString::fromLatin1(left));
        }
    }

    // The boxes show the per-user files under the (temporary) XDG folders and change them on OK.
    void registrationBoxes_ReadAndChangeTheDesktopFiles()
    {
        QTemporaryDir configHome;
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        // Set before the first question about registration, so that neither the checks nor the
        // dialogs touch the user's own configuration.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
        const QString program = QDir(env_->filesFolder()).filePath(QStringLiteral("program"));
        QDir().mkpath(program);
        SetProgramFolder(test::LocalPath(program));
        QVERIFY(!TConfig::IsContextMenuRegistered());
        QVERIFY(!TConfig::IsFileAssociated());
        // The first pass registers and the second takes it back. Each dialog opens on the state
        // left before it, so its boxes start as the opposite of on.
        for (const bool on : {true, false}) {
            TSettings dialog(nullptr);
            dialog.show();
            QCOMPARE(dialog.chkExplorerContextMenu->isChecked(), !on);
            QCOMPARE(dialog.chkNmwrFileAssociation->isChecked(), !on);
            dialog.chkExplorerContextMenu->setChecked(on);
            dialog.chkNmwrFileAssociation->setChecked(on);
            dialog.btnOK->click();
            QCOMPARE(TConfig::IsContextMenuRegistered(), on);
            QCOMPARE(TConfig::IsFileAssociated(), on);
        }
        // Shows that the desktop files went into the environment's data folder.
        QVERIFY(QDir(env_->dataFolder()).exists(QStringLiteral("applications")));
        qputenv("XDG_CONFIG_HOME", previous);
    }

    void screenshotsOfEveryPage()
    {
        TSettings dialog(nullptr);
        dialog.Commands = commands();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // File names for the screenshots, in tab order. The loop runs over the tabs and indexes
        // this array, so a new tab needs a name here at its place.
        const char* pages[] = {"environment", "program", "renaming", "media", "script", "shortcuts"};
        for (int i = 0; i < dialog.PageControl1->count(); ++i) {
            dialog.PageControl1->setCurrentIndex(i);
            QVERIFY(dialog.grab().save(test::ScreenshotFolder() +
                                       QStringLiteral("/settings_%1.png").arg(QLatin1String(pages[i]))));
        }
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TSettingsTest)
#include "settings_test.moc"
