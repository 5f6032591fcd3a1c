// The watch-folder panel with the main window on a real folder: what Start refuses, files that
// join and leave the list, changes held back while the window is busy, files a batch produced,
// stopping and destroying the panel while events flow, and a screenshot.

#include <atomic>
#include <thread>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/config.h"
#include "app/directory_watch.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "ui/dialogs/progress.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"
#include "ui/main/side_panels.h"
#include "ui/main/watch_folder.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

// Drives TfrmWatchFolder through its own edits and buttons against a real folder on disk, so a
// click takes the path a user's click takes. init() makes the folder, startOn() builds a panel and
// clicks Start, write() causes the file events, and names() reads back what reached the window's
// list. Events arrive through the event loop, so results are polled with QTRY macros, while an
// expected absence needs a fixed wait. The panel in frame_ is separate from the one the window
// owns, and cleanup() destroys it before endTest().
class TWatchFolderTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    // Built without a parent widget, so this pointer is its owner.
    std::unique_ptr<TfrmWatchFolder> frame_;
    // Absolute path without a trailing slash; aFolderGoneStopsTheWatchAndSaysSo() relies on that
    // when it appends "-moved" to name a sibling folder.
    QString folder_;

    TNmwrMain& activeWindow()
    {
        TNmwrMain& window = openWindow();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // An inactive window only gives a warning; the test goes on and its own checks decide.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        return window;
    }

    // The returned reference is valid until frame_ is next assigned or reset. If a panel already
    // exists, the new one is built before the old one is destroyed.
    TfrmWatchFolder& startOn(TNmwrMain& window, const QString& folder, const QString& mask = {})
    {
        frame_ = std::make_unique<TfrmWatchFolder>(window, nullptr);
        // The blanks and the tab are there to be trimmed: filesJoinAndLeaveTheList() expects the
        // stored path to equal the bare folder.
        frame_->edtFolder->setText(QStringLiteral("  ") + folder + QStringLiteral("\t"));
        frame_->edtFilenameMask->setText(mask);
        frame_->btnStart->click();
        return *frame_;
    }

    QString file(const QString& name) const { return QDir(folder_).filePath(name); }

    // A failed QVERIFY here marks the test as failed but leaves only this helper; the calling test
    // runs on.
    static void write(const QString& path)
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("x");
    }

    // Sorted, because the order in the list depends on the order in which events arrive. Name and
    // Extension are joined as they are, so the dot must come from one of them.
    static QStringList names(const TNmwrMain& window)
    {
        QStringList result;
        for (std::size_t i = 0; i < window.CurrentList->Count(); ++i)
            result << QString::fromStdString((*window.CurrentList)[i].Name +
                                             (*window.CurrentList)[i].Extension);
        result.sort();
        return result;
    }

private Q_SLOTS:
    void init()
    {
        beginTest();
        TAppGuiHelper::SetupIconTheme();
        // The file is made for its folder's sake: ".../watched/.keep" gives ".../watched". Tests
        // that watch without a mask still expect a list without .keep.
        folder_ = QFileInfo(env_->makeFile(QStringLiteral("watched/.keep"))).absolutePath();
    }
    void cleanup()
    {
        frame_.reset();
        endTest();
    }

    void startRefusesRootMissingSystemFoldersAndBadExpressions()
    {
        TNmwrMain& window = openWindow();
        struct Case
        {
            QString folder;
            QString regex;
            QString message;
        };
        // The last case uses the valid folder, so only the expression can be the reason for its
        // refusal.
        const Case cases[] = {
            {QStringLiteral("/"),
             {},
             QStringLiteral("This folder cannot be used for this functionality: /")},
            {file(QStringLiteral("missing")), {}, QStringLiteral("Folder not found")},
            {QStringLiteral("/etc"), {}, QStringLiteral("Root folder \"/etc\" is not allowed")},
            {folder_, QStringLiteral("("), QStringLiteral("missing closing parenthesis")},
        };
        for (const Case& c : cases) {
            // Without this the count of one message below would include those of the cases before.
            env_->messages.clear();
            frame_ = std::make_unique<TfrmWatchFolder>(window, nullptr);
            frame_->edtFolder->setText(c.folder);
            frame_->edtRegEx->setText(c.regex);
            frame_->btnStart->click();
            QVERIFY2(!frame_->IsRunning(), qPrintable(c.folder));
            QCOMPARE(env_->messages.size(), std::size_t(1));
            QVERIFY2(env_->messages[0].text.contains(c.message),
                     qPrintable(env_->messages[0].text));
            QVERIFY(frame_->btnStart->isEnabled());
        }
        // None of the refused starts may have stored its folder in the settings.
        QCOMPARE(Config().watchfolderPath, std::string());
    }

    // Files made or moved in join the list, deleted ones leave it; the mask applies; Stop ends
    // it and Start again watches anew.
    void filesJoinAndLeaveTheList()
    {
        TNmwrMain& window = activeWindow();
        TfrmWatchFolder& frame = startOn(window, folder_, QStringLiteral("*.jpg"));
        QVERIFY(frame.IsRunning());
        QVERIFY(!frame.btnStart->isEnabled());
        QVERIFY(frame.btnStop->isEnabled());
        QVERIFY(!frame.pnlControls->isEnabled());
        QCOMPARE(Config().watchfolderPath, test::LocalPath(folder_));
        QCOMPARE(Config().watchfolderMask, std::string("*.jpg"));

        write(file(QStringLiteral("a.jpg")));
        write(file(QStringLiteral("skipped.txt")));
        // This name matches the mask, so its absence from the list shows that hidden files are
        // left out on their own account.
        write(file(QStringLiteral(".hidden.jpg")));
        // Made in another folder first, so that b.jpg arrives by a rename and not by being written
        // in place.
        const QString outside = env_->makeFile(QStringLiteral("elsewhere/b.jpg"));
        QVERIFY(QFile::rename(outside, file(QStringLiteral("b.jpg"))));
        QTRY_COMPARE(names(window),
                     (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
        QVERIFY(QFile::remove(file(QStringLiteral("a.jpg"))));
        QTRY_COMPARE(names(window), QStringList{QStringLiteral("b.jpg")});

        frame.btnStop->click();
        QVERIFY(!frame.IsRunning());
        QVERIFY(frame.pnlControls->isEnabled());
        write(file(QStringLiteral("c.jpg")));
        // Polling cannot prove that nothing happens, as it would pass at once; c.jpg gets a fixed
        // time to appear wrongly.
        QTest::qWait(200);
        QCOMPARE(names(window), QStringList{QStringLiteral("b.jpg")});
        frame.btnStart->click();
        write(file(QStringLiteral("d.jpg")));
        // c.jpg, written while stopped, must stay out: starting again does not pick up files
        // already there.
        QTRY_COMPARE(names(window),
                     (QStringList{QStringLiteral("b.jpg"), QStringLiteral("d.jpg")}));
    }

    // A watched folder that is removed or moved away ends the watch visibly: the panel stops, says
    // so, and its files leave the list; a folder made again at the path is not watched silently.
    void aFolderGoneStopsTheWatchAndSaysSo()
    {
        TNmwrMain& window = activeWindow();
        for (const bool moved : {false, true}) {
            env_->messages.clear();
            // The first pass deletes the folder, so the second has to make it again.
            QVERIFY(QDir().mkpath(folder_));
            TfrmWatchFolder& frame = startOn(window, folder_);
            // Attached after Start, so the one signal counted below is that of the stop.
            QSignalSpy running(&frame, &TfrmWatchFolder::runningChanged);
            write(file(QStringLiteral("a.jpg")));
            QTRY_COMPARE(names(window), QStringList{QStringLiteral("a.jpg")});
            if (moved)
                QVERIFY(QDir().rename(folder_, folder_ + QStringLiteral("-moved")));
            else
                QVERIFY(QDir(folder_).removeRecursively());
            QTRY_VERIFY2(!frame.IsRunning(), moved ? "moved" : "removed");
            QVERIFY(frame.btnStart->isEnabled());
            QCOMPARE(running.size(), 1);
            QCOMPARE(running[0][0].toBool(), false);
            QCOMPARE(env_->messages.size(), std::size_t(1));
            QVERIFY2(env_->messages[0].text.contains(QStringLiteral("Folder not found")),
                     qPrintable(env_->messages[0].text));
            // The next pass uses the same window; an a.jpg left over here would satisfy its first
            // list check before any event came.
            if (!moved)
                QTRY_COMPARE(names(window), QStringList{});
            QDir(folder_ + QStringLiteral("-moved")).removeRecursively();
            frame_.reset();
        }
    }

    // While the window is busy the changes wait; they arrive once it is idle again. Files the
    // running batch produced are not added back.
    void busyWindowDelaysChanges_AndBatchOutputIsNotAddedBack()
    {
        TNmwrMain& window = activeWindow();
        TfrmWatchFolder& frame = startOn(window, folder_);
        window.BatchRunning = true;
        write(file(QStringLiteral("late.txt")));
        // An active timer proves that the change was noticed, so the empty list below means held
        // back and not merely late.
        QTRY_VERIFY(frame.HandOverTimer->isActive());
        QTest::qWait(250);
        QCOMPARE(window.CurrentList->Count(), std::size_t(0));
        QVERIFY(frame.Watch()->HasPending());
        window.BatchRunning = false;
        QTRY_COMPARE(names(window), QStringList{QStringLiteral("late.txt")});

        TProgress& progress = window.NewProgressWindow();
        // Entered before the file is written, so the path is already known as batch output when
        // its event arrives.
        progress.ItemsWithoutErrors.push_back(test::LocalPath(file(QStringLiteral("renamed.txt"))));
        write(file(QStringLiteral("renamed.txt")));
        // The counterpart to renamed.txt: its arrival shows that the panel still adds files that
        // no batch produced.
        write(file(QStringLiteral("new.txt")));
        QTRY_COMPARE(names(window),
                     (QStringList{QStringLiteral("late.txt"), QStringLiteral("new.txt")}));
    }

    // Start, Stop, Start and then destroying the panel while a writer keeps making files.
    void destroyingThePanelWhileEventsFlow()
    {
        TNmwrMain& window = activeWindow();
        std::atomic<bool> writing{true};
        const std::string folder = test::LocalPath(folder_);
        std::thread writer([&writing, folder] {
            for (int i = 0; writing; ++i) {
                // Names repeat after 50 files (i = 50 writes f0.txt again), so events keep flowing
                // while the folder stays small.
                const std::string path = folder + "/f" + std::to_string(i % 50) + ".txt";
                if (FILE* f = std::fopen(path.c_str(), "w"))
                    std::fclose(f);
            }
        });
        TfrmWatchFolder& frame = startOn(window, folder_);
        QTest::qWait(50);
        frame.Stop();
        frame.btnStart->click();
        QTRY_VERIFY(window.CurrentList->Count() > 0);
        frame_.reset();
        // The writer is still running, so an event wrongly delivered to the destroyed panel would
        // surface in this wait.
        QTest::qWait(50);
        // Must come before join(), which would otherwise wait for a loop that never ends.
        writing = false;
        writer.join();
    }

    // The window makes the panel at start-up, its button shows it, and closing stops the watch.
    void theWindowHoldsThePanel_AndClosingStopsIt()
    {
        TNmwrMain& window = activeWindow();
        QVERIFY(window.WatchFolder != nullptr);
        QCOMPARE(window.SidePanels->PanelContent(TSidePanel::Watch), window.WatchFolder);
        window.SidePanels->PanelButtonClick(TSidePanel::Watch);
        QVERIFY(window.SidePanels->IsPanelShown(TSidePanel::Watch));
        // This is the window's own panel; frame_ stays empty in this test.
        window.WatchFolder->edtFolder->setText(folder_);
        window.WatchFolder->btnStart->click();
        QVERIFY(window.WatchFolder->IsRunning());
        write(file(QStringLiteral("seen.txt")));
        QTRY_COMPARE(names(window), QStringList{QStringLiteral("seen.txt")});
        QVERIFY(window.grab().save(test::ScreenshotFolder() +
                                   QStringLiteral("/watch_folder_window.png")));
        window.close();
        // Read after close(), so closing must leave the window and its panel alive.
        QVERIFY(!window.WatchFolder->IsRunning());
    }

    void screenshot()
    {
        TNmwrMain& window = openWindow();
        // Set before the panel is built. Start is never clicked, so the folder need not exist.
        Config().watchfolderPath = "/home/user/Pictures/Incoming";
        Config().watchfolderMask = "*.jpg";
        frame_ = std::make_unique<TfrmWatchFolder>(window, nullptr);
        frame_->resize(260, 330);
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
        QVERIFY(
            frame_->grab().save(test::ScreenshotFolder() + QStringLiteral("/watch_folder.png")));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TWatchFolderTest)
#include "watch_folder_test.moc"
