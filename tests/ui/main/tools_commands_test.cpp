// The main window's tools and help: Settings applied with OK (every item read again and previewed,
// also with the automatic test off), Clear settings starting the verb and leaving nothing saved,
// "Metadata" with an empty list, at its capacity and one item past it, and the manual update check
// against a loopback HTTPS server (a newer version asks, none informs, a failure errs). The
// getting-started bar in light and dark mode.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "support/https_test_server.h"
#include "app/app_paths.h"
#include "ui/dialogs/metadata_batch_form.h"
#include "ui/dialogs/settings.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

class TToolsCommandsTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    static void fill(TNmwrMain& window, std::size_t count)
    {
        for (std::size_t i = window.CurrentList->Count(); i < count; ++i)
            window.CurrentList->Add(
                std::make_unique<TRenInfo>("/nowhere/" + std::to_string(i) + ".jpg", true));
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup()
    {
        endTest();
        SetSettingsSaving(true);
        SetProgramFolder("");
        Config().colormode = "light";
        TAppGuiHelper::ApplyColorMode();
    }

    void settingsOk_ReadsEveryItemAgainAndPreviews()
    {
        TNmwrMain& window = openWindow();
        const QString file = env_->makeFile(QStringLiteral("a.txt"), "12");
        window.AddItems({test::LocalPath(file)});
        window.AutoRefresh->setChecked(false);
        QFile grown(file);
        QVERIFY(grown.open(QIODevice::Append));
        grown.write("34567");
        grown.close();
        const int previews = window.PreviewCount;
        env_->dialogAnswer = [](QDialog& dialog) {
            auto& settings = dynamic_cast<TSettings&>(dialog);
            settings.chkShowGrid->setChecked(true);
            settings.btnOKClick();
            return dialog.result();
        };
        window.mniSettings->click();
        QVERIFY(Config().mainListGrid);
        QVERIFY(window.lstItems->showGrid());
        QCOMPARE(window.CurrentList->GetItem(0).Size(), std::int64_t(7));
        QVERIFY(window.PreviewCount > previews);
    }

    // The getting-started bar shows on a fresh start, goes away once items are added, and
    // "Don't show this again" turns it off in the saved settings.
    void gettingStartedBar_HidesOnAddAndCanBeTurnedOff()
    {
        TNmwrMain& window = openWindow();
        QVERIFY(window.pnlHelpGettingStarted->isVisible());
        QVERIFY(window.grab().save(test::ScreenshotFolder() + QStringLiteral("/getting_started.png")));
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("a.txt")))});
        QVERIFY(!window.pnlHelpGettingStarted->isVisible());
        QVERIFY(Config().mainHelpgettingstarted);

        window.ApplySettings();
        QVERIFY(window.pnlHelpGettingStarted->isVisible());
        window.chkHelpGettingStartedFilesSkip->click();
        QVERIFY(!window.pnlHelpGettingStarted->isVisible());
        QVERIFY(!Config().mainHelpgettingstarted);
        TConfig saved;
        saved.Load();
        QVERIFY(!saved.mainHelpgettingstarted);
        window.ApplySettings();
        QVERIFY(!window.pnlHelpGettingStarted->isVisible());
    }

    void gettingStartedBar_FollowsTheColourMode_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Light: the bar is painted in a fill of its own, its link text blue. Dark: no fill of its
    // own, the window's colour shows through, the link text is white. The update bar's links
    // follow the same way.
    void gettingStartedBar_FollowsTheColourMode()
    {
        QFETCH(bool, dark);
        Config().colormode = dark ? "dark" : "light";
        TNmwrMain& window = openWindow();
        QApplication::processEvents();
        QCOMPARE(TAppGuiHelper::Theme().IsDarkTheme, dark);
        const QColor link = dark ? QColor(Qt::white) : QColor(Qt::blue);
        QCOMPARE(window.btnHelpGettingStarted->palette().color(QPalette::ButtonText), link);
        QCOMPARE(window.lblUpgradeNow->palette().color(QPalette::Link), link);
        QCOMPARE(window.lblUpdateCloseBtn->palette().color(QPalette::Link), link);

        // What is painted beside the bar's controls, with the window behind it.
        QWidget* bar = window.pnlHelpGettingStarted;
        const QPoint at = bar->mapTo(&window, QPoint(bar->width() - 3, bar->height() / 2));
        const QColor painted = window.grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
        const QColor windowColour = QApplication::palette().color(QPalette::Window);
        if (dark)
            QCOMPARE(painted, windowColour);
        else
            QVERIFY2(painted != windowColour && painted.lightness() > 200,
                     qPrintable(painted.name()));
        QVERIFY(bar->grab().save(test::ScreenshotFolder() +
                                 QStringLiteral("/getting_started_bar_%1.png")
                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

    void clearSettings_StartsTheVerbAndSavesNothing()
    {
        // A stand-in program beside which the verb is started: it notes its arguments.
        const QString program = QDir(env_->filesFolder()).filePath(QStringLiteral("program"));
        QDir().mkpath(program);
        const QString script = program + QStringLiteral("/namewright");
        const QString noted = program + QStringLiteral("/started.txt");
        {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started.tmp\"\n"
                       "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started.txt\"\n");
        }
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetProgramFolder(test::LocalPath(program));
        TNmwrMain& window = openWindow();
        env_->dialogAnswer = [](QDialog& dialog) {
            auto& settings = dynamic_cast<TSettings&>(dialog);
            settings.show();
            if (settings.btnClearSettings->isEnabled())
                settings.btnClearSettings->click();
            return dialog.result();
        };
        const QString config = toQString(GetAppPath(TAppPathKind::apkConfigFile));
        window.mniSettings->click();
        QVERIFY(!window.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(noted), 5000);
        QFile file(noted);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("clearsettings\n"));
        // Nothing was written at exit, nor can it be by this process any more.
        QVERIFY(!QFile::exists(config));
        QVERIFY(!QFile::exists(toQString(GetAppPath(TAppPathKind::apkLastMethodList))));
        Config().Save();
        QVERIFY(!QFile::exists(config));
        SetSettingsSaving(true);
        SetProgramFolder("");
    }

    void metadataChecksTheListFirst()
    {
        TNmwrMain& window = openWindow();
        TBatchList* handed = nullptr;
        int opened = 0;
        env_->dialogAnswer = [&](QDialog& dialog) {
            if (auto* form = qobject_cast<TMetaDataBatchForm*>(&dialog)) {
                ++opened;
                handed = form->Items;
            }
            return static_cast<int>(QDialog::Rejected);
        };
        window.mniMetadata->click();
        QCOMPARE(opened, 0);
        QCOMPARE(env_->messages.back().text, QStringLiteral("List is empty"));

        fill(window, 10000);
        window.mniMetadata->click();
        QCOMPARE(opened, 1);
        QCOMPARE(handed, window.CurrentList);

        fill(window, 10001);
        env_->messages.clear();
        window.mniMetadata->click();
        QCOMPARE(opened, 1);
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("This functionality has a maximum capacity of 10000 items"));
    }

    void manualUpdateCheck_AsksInformsOrErrs()
    {
        test::THttpsTestServer server;
        test::TScopedWebTransport transport(server.transport());
        Config().mainWebsite = "https://localhost";
        // With the automatic check off, the manual one still sends an id, made as that one does.
        Config().mainCheckforupdates = false;
        TNmwrMain& window = openWindow();
        QAction* check = window.PopupHelp->findChild<QAction*>(QStringLiteral("mniCheckNewVersion"));
        QVERIFY(check != nullptr);

        struct Case
        {
            const char* name;
            int status;
            const char* body;
            QString message;
            bool question;
        };
        const Case cases[] = {
            {"newer", 200, "[UPDATE][04250000]",
             QStringLiteral("A new version of Namewright is available.\n4.24 -> 4.25\n\nWould you "
                            "like to download the new version?"),
             true},
            {"none", 200, "[NOUPDATE]",
             QStringLiteral("There are no new version of Namewright at this time."), false},
            {"failure", 500, "", QStringLiteral("Error\n\nCould not check for updates."), false},
        };
        for (const Case& c : cases) {
            server.setReply({c.status, c.body, {}, {}});
            server.clearRequests();
            env_->messages.clear();
            // No keeps the test's browser closed.
            env_->confirmAnswer = QMessageBox::No;
            check->trigger();
            QVERIFY2(env_->messages.size() == 1, c.name);
            QCOMPARE(env_->messages[0].text, c.message);
            QCOMPARE(env_->messages[0].buttons.testFlag(QMessageBox::Yes), c.question);
            QCOMPARE(server.requests().size(), std::size_t(1));
            QVERIFY(server.requests()[0].target.starts_with("/softwareupdate?"));
            const QString target = QString::fromStdString(server.requests()[0].target);
            QVERIFY2(QRegularExpression(QStringLiteral("&cli=[0-9A-F]{32}&")).match(target).hasMatch(),
                     qPrintable(target));
        }
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TToolsCommandsTest)
#include "tools_commands_test.moc"
