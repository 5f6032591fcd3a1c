// The windows in German: every caption, tool tip and menu entry of the main window, of every method
// frame and of the dialogs goes through the catalogue, and the German catalogue covers them all.

#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "methods/method_index.h"
#include "items/batch_list.h"
#include "ui/dialogs/about.h"
#include "ui/dialogs/add_dir.h"
#include "ui/dialogs/customize_columns.h"
#include "ui/dialogs/export_list_dialog.h"
#include "ui/dialogs/gps_values.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/dialogs/js_console.h"
#include "ui/dialogs/js_script.h"
#include "ui/dialogs/load_script.h"
#include "ui/dialogs/target_files_action.h"
#include "ui/frames/method_panel_wnd.h"
#include "ui/panels/folder_panel.h"
#include "ui/dialogs/command_line_config.h"
#include "ui/dialogs/csv_import.h"
#include "ui/dialogs/csv_settings.h"
#include "ui/dialogs/metadata_batch_form.h"
#include "ui/dialogs/keyboard_shortcut.h"
#include "ui/dialogs/method_condition.h"
#include "ui/dialogs/name_collision_rule.h"
#include "ui/dialogs/pre_renaming.h"
#include "ui/dialogs/progress.h"
#include "ui/dialogs/settings.h"
#include "ui/dialogs/undo_batch.h"
#include "ui/form_translation.h"
#include "ui/frames/method_frame.h"
#include "ui/main/batch_result_frames.h"
#include "ui/main/item_details.h"
#include "ui/main/main_window.h"
#include "ui/main/watch_folder.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Texts that are the same in German or are no words of ours: the program's name and Qt's own.
const QStringList kSameInEveryLanguage{QStringLiteral("Namewright 4.24"),
                                       QStringLiteral("Namewright"), QStringLiteral("OK"),
                                       QStringLiteral("...")};

struct TCollected
{
    QString context;
    QString text;
};
using TTexts = std::map<QString, TCollected>;

void collect(QWidget& form, TTexts& texts)
{
    ForEachFormText(form, [&texts](const TFormText& t) {
        texts[t.path] = {t.context, t.text};
    });
}

// True when the catalogue says the text stays as it is (a resource string or a form text).
bool catalogueKeeps(const TCollected& t)
{
    if (const auto found = FindFormText(t.context, t.text); found && *found == t.text)
        return true;
    const std::string english = fromQString(t.text);
    for (const TResourceString& entry : ResourceStringTable())
        if (entry.english == english)
            if (const auto found = TLang::Find(entry.name, english); found && *found == english)
                return true;
    return false;
}

} // namespace

class TFormTranslationTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    // The main window with one method of every kind and a collision rule that shows its edits,
    // beside every dialog and bar built so far, each shown once.
    TTexts everyWindow()
    {
        TNmwrMain& window = openWindow();
        for (const TMethodIndexEntry& kind : GetMethodIndexList())
            if (kind.Create && HasMethodFrame(kind.MethodName))
                window.AddNewMethod(kind.MethodName, false);
        window.ShowErrorsFrame(true);
        window.ShowLastResult(*new TProgress(&window));
        QApplication::processEvents();
        const auto openMenus = [](QWidget& form) {
            for (QMenu* menu : form.findChildren<QMenu*>()) {
                menu->popup(QPoint(0, 0));
                QApplication::processEvents();
                menu->hide();
            }
        };
        openMenus(window);
        TTexts texts;
        collect(window, texts);
        // Every dialog the program can show; the main window above holds every frame and panel.
        // A popup menu is collected with the form it belongs to, after it opened once (some
        // fill their entries only then).
        TBatchList exported;
        std::vector<std::unique_ptr<QWidget>> dialogs;
        dialogs.push_back(std::make_unique<TAbout>(&window));
        dialogs.push_back(std::make_unique<TAddDir>(&window));
        dialogs.push_back(std::unique_ptr<QWidget>(TAddDir::CreateFolderPicker(&window)));
        dialogs.push_back(std::make_unique<TfrmAddFolderChoice>(&window));
        dialogs.push_back(std::make_unique<TfrmCommandLine>(&window));
        dialogs.push_back(std::make_unique<TSelectLanguage>(&window));
        dialogs.push_back(std::make_unique<TfrmBatchMethodCondition>(&window));
        dialogs.push_back(std::make_unique<TfrmNameCollisionRule>(&window));
        dialogs.push_back(std::make_unique<TPreRenaming>(&window, TPreRenamingInput{}));
        dialogs.push_back(std::make_unique<TUndoBatchForm>(&window, env_->dataFolder().toStdString()));
        dialogs.push_back(std::make_unique<TProgress>(&window));
        dialogs.push_back(std::make_unique<TProgressError>(&window));
        dialogs.push_back(std::make_unique<TProgressAdd>(&window));
        dialogs.push_back(std::make_unique<TMetaDataBatchForm>(&window));
        dialogs.push_back(std::make_unique<TSettings>(&window));
        dialogs.push_back(std::make_unique<TfrmCSVImport>(&window));
        dialogs.push_back(std::make_unique<TfrmCSVImportData>(&window, nullptr));
        dialogs.push_back(std::make_unique<TfrmCSVSettings>(&window));
        dialogs.push_back(std::make_unique<TfrmExport>(&window, exported, Config().columnsFiles, true));
        dialogs.push_back(std::make_unique<TCustomizeCols>(&window, Config().columnsFiles, true));
        dialogs.push_back(std::make_unique<TGPSValuesForm>(&window));
        dialogs.push_back(std::make_unique<TInsertTagWnd>(&window));
        dialogs.push_back(std::make_unique<TfrmTargetFilesAction>(&window, &window));
        dialogs.push_back(std::make_unique<TfrmJSConsole>(&window));
        dialogs.push_back(std::make_unique<TfrmJSScript>(&window));
        dialogs.push_back(std::make_unique<TfrmLoadScript>(&window));
        dialogs.push_back(std::make_unique<TMethodPanelWnd>(&window));
        dialogs.push_back(std::make_unique<TfrmWatchFolder>(window, &window));
        dialogs.back()->setWindowFlag(Qt::Window);
        dialogs.push_back(std::make_unique<TfrmKeyboardShortcut>(&window));
        dialogs.push_back(std::make_unique<TfrmItemDetails>(&window));
        for (auto& dialog : dialogs) {
            dialog->show();
            QApplication::processEvents();
            openMenus(*dialog);
            collect(*dialog, texts);
            dialog->hide();
        }
        return texts;
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup()
    {
        endTest();
        TLang::Reset();
        LoadQtTranslation("en");
        SetProgramFolder("");
    }

    void formNamesAndLookup()
    {
        for (const char* name : {"TNmwrMain", "TfrmNameCollisionRule", "TMethodFrameAdd"})
            QVERIFY2(IsFormName(QString::fromLatin1(name)), name);
        for (const char* name : {"TabSheet1", "Timer1", "T", "lstItems", ""})
            QVERIFY2(!IsFormName(QString::fromLatin1(name)), name);
        // English has no catalogue: nothing is looked up.
        QVERIFY(!FindFormText(QStringLiteral("TNmwrMain"), QStringLiteral("Start batch")));
    }

    void germanLeavesNoEnglishCaption()
    {
        const TTexts english = everyWindow();
        endTest();
        beginTest();
        SetProgramFolder(NMW_BUILD_DIR);
        Config().language = "de";
        const TTexts german = everyWindow();

        QStringList left;
        // NMW_DUMP_TEXTS=1 lists every caption with its German text, for whoever adds a form.
        if (qEnvironmentVariableIsSet("NMW_DUMP_TEXTS"))
            for (const auto& [path, en] : english)
                qInfo().noquote() << en.context << "|" << path << "|" << en.text << "|"
                                  << (german.count(path) ? german.at(path).text : QString());
        for (const auto& [path, en] : english) {
            const auto de = german.find(path);
            // A text that became letters-free ("1st" is "1.") is no caption left behind.
            if (de == german.end() || de->second.text != en.text)
                continue;
            if (kSameInEveryLanguage.contains(en.text) || catalogueKeeps(de->second))
                continue;
            left << QStringLiteral("%1 | %2").arg(en.context, en.text);
        }
        left.removeDuplicates();
        for (const QString& line : left)
            qWarning().noquote() << "English left:" << line;
        QVERIFY2(english.size() > 100, "too few captions found");
        QVERIFY2(left.isEmpty(), "captions left in English (listed above as context | text)");
    }

    // The prompts built where they are asked (a new folder's name in "Add Folder", a favourite's
    // name in the folder panel) are German too, their Qt buttons included.
    void promptsBuiltInPlaceAreGerman()
    {
        SetProgramFolder(NMW_BUILD_DIR);
        Config().language = "de";
        TNmwrMain& window = openWindow();
        QStringList titles;
        QStringList buttons;
        env_->dialogAnswer = [&](QDialog& prompt) {
            prompt.show();
            QApplication::processEvents();
            titles << prompt.windowTitle();
            for (QAbstractButton* b : prompt.findChildren<QAbstractButton*>())
                buttons << b->text().remove(QLatin1Char('&'));
            return static_cast<int>(QDialog::Rejected);
        };
        const std::string folder = test::LocalPath(env_->filesFolder());
        TAddDir addDir(&window);
        addDir.OpenFolder(folder);
        addDir.btnNewFolderClick();
        window.FolderPanel->SetFolderPanelPath(folder);
        window.FolderPanel->mniFolderPanelAddFavClick();
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles[0], QStringLiteral("Neuer Ordner"));
        QVERIFY2(!buttons.contains(QStringLiteral("Cancel")), qPrintable(buttons.join(QLatin1Char(','))));
        QCOMPARE(buttons.count(QStringLiteral("Abbrechen")), 2);
    }

    // A form shown after the language was set is translated when it appears, once.
    void formsAreTranslatedWhenShown()
    {
        SetProgramFolder(NMW_BUILD_DIR);
        Config().language = "de";
        TNmwrMain& window = openWindow();
        QCOMPARE(window.btnStartBatch->text(), QStringLiteral("Stapel starten"));
        TAbout about(&window);
        about.show();
        QApplication::processEvents();
        QCOMPARE(about.windowTitle(), QStringLiteral("Über"));

        // Qt's own texts come from Qt's German catalogue: the standard buttons of a message box.
        QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &window);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ja"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nein"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Abbrechen"));
        QVERIFY(!LoadQtTranslation("en"));
        QCOMPARE(QMessageBox(QMessageBox::Question, QString(), QString(), QMessageBox::No)
                     .button(QMessageBox::No)
                     ->text()
                     .remove(QLatin1Char('&')),
                 QStringLiteral("No"));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TFormTranslationTest)
#include "form_translation_test.moc"
