// What the window does while it starts: paths handed over during its first questions wait for
// it, the settings of the previous major version are offered once, and a window whose settings
// are being cleared saves nothing when it closes.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <QDir>
#include <QFile>
#include <QTableView>
#include <QWindow>
#include <QtTest>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/ini_file.h"
#include "app/platform/platform_utils.h"
#include "app/version_convert.h"
#include "batch/journal/batch_journal.h"
#include "batch/undo/undo_list.h"
#include "batch/undo_jobs/undo_job_list.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "ui/dialogs/about.h"
#include "ui/dialogs/add_dir.h"
#include "ui/gui_helper.h"
#include "ui/main/hand_over.h"
#include "ui/main/main_window.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace fs = std::filesystem;

class TStartupTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        beginTest();
        TVersionConvert::ClearOldDataFolderCache();
    }
    void cleanup()
    {
        endTest();
        SetSettingsSaving(true);
        TVersionConvert::ClearOldDataFolderCache();
    }

    // A folder named on the command line brings the add-folder choice up over the window, which
    // is already on the screen, centred on it; its files are added after the choice.
    void commandLineFolderAsksOverTheShownWindow()
    {
        env_->makeFile(QStringLiteral("photos/one.jpg"));
        env_->makeFile(QStringLiteral("photos/two.jpg"));
        const std::string folder = test::LocalPath(env_->filesFolder() + QStringLiteral("/photos"));
        bool asked = false;
        bool windowShown = false;
        QPoint dialogCentre;
        QPoint windowCentre;
        env_->dialogAnswer = [&](QDialog& dialog) {
            if (qobject_cast<TfrmAddFolderChoice*>(&dialog) == nullptr)
                return static_cast<int>(QDialog::Rejected);
            asked = true;
            QWidget* owner = dialog.parentWidget()->window();
            windowShown = owner->isVisible() && owner->windowHandle() != nullptr &&
                          owner->windowHandle()->isExposed();
            windowCentre = owner->frameGeometry().center();
            dialog.show();
            if (QTest::qWaitForWindowExposed(&dialog))
                dialogCentre = dialog.frameGeometry().center();
            dialog.hide();
            return static_cast<int>(QDialog::Accepted);
        };
        window_ = std::make_unique<TNmwrMain>(std::vector<std::string>{folder});
        window_->resize(700, 500);
        window_->show();
        QTRY_VERIFY(asked);
        QVERIFY(windowShown);
        QVERIFY2((dialogCentre - windowCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("dialog at %1,%2, window at %3,%4")
                                .arg(dialogCentre.x())
                                .arg(dialogCentre.y())
                                .arg(windowCentre.x())
                                .arg(windowCentre.y())));
        QTRY_COMPARE(window_->CurrentList->Count(), 2u);
    }

    // On the very first start the language question comes before the window is built: paths a
    // file manager hands over meanwhile reach this window, not a second one.
    void pathsHandedOverDuringTheLanguageQuestionArrive()
    {
        std::vector<std::string> files;
        for (const char* name : {"one.txt", "two.txt", "three.txt"})
            files.push_back(test::LocalPath(env_->makeFile(QString::fromLatin1(name))));
        auto* server = new THandOverServer;
        server->SetHolding(true);
        QVERIFY(server->Listen(HandOverServerName()));

        Config().language.clear();
        bool asked = false;
        bool answered = false;
        env_->dialogAnswer = [&](QDialog& dialog) {
            asked = asked || qobject_cast<TSelectLanguage*>(&dialog) != nullptr;
            auto sent = std::async(std::launch::async,
                                   [&] { return SendPathsToRunningWindow(files, 5000); });
            for (int i = 0;
                 i < 500 && sent.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
                 ++i)
                QTest::qWait(10);
            answered = sent.get();
            return static_cast<int>(QDialog::Rejected);
        };
        window_ = std::make_unique<TNmwrMain>();
        QVERIFY(asked);
        QVERIFY(answered);
        window_->show();
        window_->AdoptHandOver(server);
        QTRY_COMPARE(window_->CurrentList->Count(), 3u);
    }

    // The journal a batch killed part-way left is decided as the window starts, while its files
    // are as the batch left it: the operation it did is in its undo file, the one it never
    // reached is not.
    void aKilledBatchsJournalIsRecoveredAtStart()
    {
        env_->makeFile(QStringLiteral("a"));
        env_->makeFile(QStringLiteral("b"));
        const std::string folder = test::LocalPath(env_->filesFolder());
        const std::string undoFolder = GetAppPath(TAppPathKind::apkUndoLists);
        fs::create_directories(undoFolder);
        std::string journalName;
        {
            TBatchJournal journal;
            journal.Open(undoFolder, TUndoType::files, TBatchMode::rename);
            for (const char* name : {"a", "b"}) {
                TJournalIntent intent;
                intent.OldFilename = folder + "/" + name;
                intent.NewFilename = folder + "/n_" + name;
                intent.SetSource(*TPlatformUtils::entryStatus(intent.OldFilename));
                journal.AddIntent(intent);
            }
            journal.Write();
            QVERIFY(TPlatformUtils::renameNoReplace(folder + "/a", folder + "/n_a"));
            journalName = journal.FileName();
            journal.Close(); // killed here
        }
        window_ = std::make_unique<TNmwrMain>();
        QVERIFY(!fs::exists(journalName));
        // Later the same batch on the item left; its undo file is its own.
        QVERIFY(TPlatformUtils::renameNoReplace(folder + "/b", folder + "/n_b"));
        TUndoJobList jobs;
        jobs.Load(undoFolder);
        QCOMPARE(jobs.Jobs.size(), std::size_t(1));
        TUndoList undo;
        undo.Load(jobs.Jobs[0].JobFileName);
        QCOMPARE(undo.Count(), std::size_t(1));
        QCOMPARE(undo.UndoItems[0].OldFilename, folder + "/a");
    }

    // Found settings of version 3.95 are offered; Yes takes them over before the window is built.
    void oldSettingsAreOfferedOnce()
    {
        const std::string old =
            test::LocalPath(env_->dataFolder()) + "/Quentara/Namewright 3/Data/settings.ini";
        fs::create_directories(fs::path(old).parent_path());
        std::ofstream(old, std::ios::binary)
            << "\xFF\xFE"
            << utf8ToUtf16("[Namewright]\r\nver=3950000\r\nFileListLimit=70000\r\n"
                           "CheckForUpdatesAtStart=0\r\n[wndset-Main]\r\nShowGrid=1\r\n",
                           false);
        QStringList questions;
        UiSeams().messageBox = [&](QWidget* parent, TMessageKind, const QString& title,
                                   const QString& text, QMessageBox::StandardButtons buttons) {
            questions << text;
            // Shown for real once, to see it as a person does.
            QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
            box.show();
            (void)QTest::qWaitForWindowExposed(&box);
            box.grab().save(test::ScreenshotFolder() + QStringLiteral("/import_question.png"));
            return QMessageBox::Yes;
        };
        TNmwrMain& window = openWindow();
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions.front(), QStringLiteral("Settings from version 3.95 has been found.\n\n"
                                                   "Do you want to import these settings?"));
        QCOMPARE(Config().mainListLimit, 70000);
        QVERIFY(window.lstItems->showGrid());
        QVERIFY(fs::exists(GetAppPath(TAppPathKind::apkConfigFile)));

        // config.json exists now: the next start asks nothing.
        questions.clear();
        window_.reset();
        openWindow();
        QVERIFY(questions.isEmpty());
    }

    // A portable data folder that cannot be written ends the start with its message, before the
    // language question and before anything of the window is built. ("update" is a folder where
    // the write test writes a file: that fails for every user, root too.)
    void portableFolderWithoutWriteAccessEndsFirst()
    {
        const QString program = QDir(env_->filesFolder()).filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(program + QStringLiteral("/NmwData/update")));
        SetProgramFolder(test::LocalPath(program));
        Config().SetDataLocation(1);
        ClearDataFolderCache();
        Config().language.clear();
        QStringList dialogs;
        env_->dialogAnswer = [&](QDialog& dialog) {
            dialogs << dialog.objectName();
            return static_cast<int>(QDialog::Rejected);
        };
        window_ = std::make_unique<TNmwrMain>();
        QVERIFY(!window_->StartedOk());
        QVERIFY(dialogs.isEmpty());
        QCOMPARE(env_->messages.size(), std::size_t{1});
        QVERIFY(env_->messages.back().text.startsWith(
            QStringLiteral("Namewright is running in portable mode")));
        QVERIFY(window_->MethodList == nullptr);
        QVERIFY(window_->centralWidget() == nullptr);
        window_.reset();
        Config().SetDataLocation(0);
        SetProgramFolder("");
    }

    // Once the settings are being cleared, closing the window writes neither config.json nor
    // the last method list.
    void closingWhileSettingsAreClearedSavesNothing()
    {
        TNmwrMain& window = openWindow();
        SetSettingsSaving(false);
        fs::remove(GetAppPath(TAppPathKind::apkConfigFile));
        fs::remove(GetAppPath(TAppPathKind::apkLastMethodList));
        window.close();
        QVERIFY(!fs::exists(GetAppPath(TAppPathKind::apkConfigFile)));
        QVERIFY(!fs::exists(GetAppPath(TAppPathKind::apkLastMethodList)));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TStartupTest)
#include "startup_test.moc"
