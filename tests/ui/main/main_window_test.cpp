// The main window driven offscreen, end to end: adding items, a New name method, the live
// preview, a real batch with its progress and result windows, the hand-over socket.

#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include <atomic>
#include <cerrno>

#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/date_time.h"
#include "app/lang.h"
#include "app/platform/platform_utils.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/update_check.h"
#include "items/batch_list.h"
#include "methods/batch_method.h"
#include "metadata/exiftool_util.h"
#include "methods/new_name.h"
#include "methods/script/script.h"
#include "methods/script/script_quickjs.h"
#include "ui/dialogs/pre_renaming.h"
#include "ui/dialogs/progress.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/gui_helper.h"
#include "ui/main/hand_over.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/main_window.h"
#include "ui/main/method_list.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

constexpr int kColFilename = 1;
constexpr int kColNewFilename = 2;
constexpr int kColError = 4;

QString cell(const TNmwrMain& window, int row, int col)
{
    return window.GridModel->index(row, col).data().toString();
}

std::vector<std::string> toPaths(const QStringList& list)
{
    std::vector<std::string> paths;
    for (const QString& s : list)
        paths.push_back(test::LocalPath(s));
    return paths;
}

// One hand-over as a plain socket does it, with a message made before (so the sender adds nothing
// to this process's heap): the window's one-byte answer, or 0 when there was none.
char sendRaw(const std::string& socketPath, const QByteArray& message)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    // Long enough for a window that takes its events only between a batch's items.
    const timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char answer = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        // A busy window answers after the length and closes: sending fails, the answer waits.
        for (qsizetype sent = 0; sent < message.size();) {
            const ssize_t n = ::send(fd, message.constData() + sent,
                                     static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        if (::recv(fd, &answer, 1, 0) != 1)
            answer = 0;
    }
    ::close(fd);
    return answer;
}

} // namespace

class TMainWindowTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    TMethodFrameNewName& addNewName(TNmwrMain& window)
    {
        window.AddNewMethod("newname", true);
        auto* frame = window.findChild<TMethodFrameNewName*>();
        if (frame == nullptr)
            qFatal("no New name frame");
        return *frame;
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

    void showsTitleAndControlNames()
    {
        TNmwrMain& window = openWindow();
        QCOMPARE(window.windowTitle(), QStringLiteral("Namewright 4.24"));
        QCOMPARE(window.objectName(), QStringLiteral("TNmwrMain"));
        for (const char* name : {"lstItems", "btnStartBatch", "cbBatchMode", "edtOutputFolder",
                                 "AutoRefresh", "StartBatchTimer", "StartupTimer", "pnlLeft",
                                 "StatusBar", "lblStatusItemCount", "mnNameCollisionRule"})
            QVERIFY2(window.findChild<QObject*>(QString::fromLatin1(name)) != nullptr, name);
    }

    // At the default size every method-bar caption is shown whole and no two buttons overlap.
    void methodBarCaptionsFit()
    {
        TNmwrMain& window = openWindow();
        QApplication::processEvents();
        const QList<QToolButton*> buttons = window.findChild<QWidget*>(QStringLiteral("MethodBar"))
                                                ->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 9);
        for (QToolButton* b : buttons) {
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->objectName()));
            for (QToolButton* other : buttons)
                QVERIFY2(b == other || !b->geometry().intersects(other->geometry()),
                         qPrintable(b->objectName() + QStringLiteral(" / ") + other->objectName()));
        }
    }

    // The capability lists are loaded beside the window; closing the window waits for them.
    void loadsExifToolCapabilities()
    {
        openWindow();
        window_.reset();
        QVERIFY(TExifToolUtil::CapabilitiesLoaded());
    }

    // Three files, a New name method with a tag mask typed in, the preview, then Start.
    void previewsAndRenamesEndToEnd()
    {
        const QStringList files{env_->makeFile(QStringLiteral("a.txt")),
                                env_->makeFile(QStringLiteral("b.txt")),
                                env_->makeFile(QStringLiteral("c.txt"))};
        TNmwrMain& window = openWindow();
        window.AddItems(toPaths(files));
        QCOMPARE(window.GridModel->rowCount(), 3);
        TMethodFrameNewName& frame = addNewName(window);
        const int before = window.PreviewCount;
        QTest::keyClicks(frame.edtNewName, QStringLiteral("<Name>_new"));
        QTRY_VERIFY(window.PreviewCount > before);
        QCOMPARE(cell(window, 0, kColNewFilename), QStringLiteral("a_new.txt"));
        QCOMPARE(cell(window, 2, kColNewFilename), QStringLiteral("c_new.txt"));
        QCOMPARE(cell(window, 1, kColError), QStringLiteral("OK"));
        QCOMPARE(window.lblStatusStatus->text(), QStringLiteral("Status: OK"));

        bool summaryShown = false;
        env_->dialogAnswer = [&](QDialog& dialog) {
            summaryShown = summaryShown || qobject_cast<TPreRenaming*>(&dialog) != nullptr;
            return static_cast<int>(QDialog::Accepted);
        };
        QTest::mouseClick(window.btnStartBatch, Qt::LeftButton);
        QVERIFY(summaryShown);
        const QDir folder(env_->filesFolder());
        for (const char* name : {"a_new.txt", "b_new.txt", "c_new.txt"})
            QVERIFY2(folder.exists(QString::fromLatin1(name)), name);
        QVERIFY(!folder.exists(QStringLiteral("a.txt")));
        const QDir undo(QFile::decodeName(GetAppPath(TAppPathKind::apkUndoLists).c_str()));
        QCOMPARE(undo.entryList(QDir::Files).size(), 1);
        // The processed items left the list; the result page closed itself (no errors, no ask).
        QCOMPARE(window.GridModel->rowCount(), 0);
        QVERIFY(window.ProgressWindow() != nullptr);
        QVERIFY(!window.ProgressWindow()->isVisible());
        QVERIFY(window.pnlLastResult->isVisible());
    }

    // One preview 400 ms after the last change, however many changes come before.
    void previewWaitsForTheLastKeystroke()
    {
        const QString file = env_->makeFile(QStringLiteral("a.txt"));
        TNmwrMain& window = openWindow();
        window.AddItems(toPaths({file}));
        TMethodFrameNewName& frame = addNewName(window);
        QTRY_VERIFY(!window.StartBatchTimer->isActive());
        const int before = window.PreviewCount;
        QElapsedTimer gap;
        qint64 longestGap = 0;
        for (int i = 0; i < 5; ++i) {
            if (i > 0)
                longestGap = std::max(longestGap, gap.elapsed());
            QTest::keyClick(frame.edtNewName, Qt::Key_X);
            gap.start();
            QTest::qWait(100);
        }
        // Keystrokes 100 ms apart only stay one burst when the machine keeps the pace.
        if (longestGap >= TNmwrMain::kPreviewDelayMs - 50)
            QSKIP("too slow to keep keystrokes within the preview delay");
        QCOMPARE(window.PreviewCount, before);
        QTRY_COMPARE_WITH_TIMEOUT(window.PreviewCount, before + 1, 2000);
        QTest::qWait(TNmwrMain::kPreviewDelayMs + 200);
        QCOMPARE(window.PreviewCount, before + 1);

        // Check-box clicks re-arm the timer too (numbering may skip unchecked items).
        Config().renameIncnrSkipunchecked = true;
        window.GridModel->setData(window.GridModel->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        QCOMPARE(window.PreviewCount, before + 1);
        QVERIFY(window.StartBatchTimer->isActive());

        // With auto test off nothing previews by itself; Refresh does at once.
        QTRY_VERIFY(!window.StartBatchTimer->isActive());
        window.AutoRefresh->setChecked(false);
        const int afterToggle = window.PreviewCount;
        QTest::keyClick(frame.edtNewName, Qt::Key_Y);
        QTest::qWait(TNmwrMain::kPreviewDelayMs + 200);
        QCOMPARE(window.PreviewCount, afterToggle);
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("mniTestNames"))->isVisibleTo(&window));
    }

    void refusesMoreThanTheLimitAndRollsBackOnCancel()
    {
        Config().mainListLimit = 5000;
        TNmwrMain& window = openWindow();
        // Only paths that exist are added: the items are real (empty) files.
        const auto files = [this](const QString& stem, int count) {
            QStringList names;
            for (int i = 0; i < count; ++i)
                names << env_->makeFile(stem.arg(i), QByteArray());
            return names;
        };
        window.AddItems(toPaths(files(QStringLiteral("f%1"), 4995)));
        QCOMPARE(window.CurrentList->Count(), 4995u);

        window.AddItems(toPaths(files(QStringLiteral("x%1"), 6)));
        QCOMPARE(window.CurrentList->Count(), 4995u);
        QVERIFY(!env_->messages.empty());
        QVERIFY(env_->messages.back().text.contains(QStringLiteral("more than 5000 items")));

        // The same path twice in one call: one item, one notice with the count.
        env_->messages.clear();
        const QString twice = env_->makeFile(QStringLiteral("d"));
        window.AddItems(toPaths({twice, twice}));
        QCOMPARE(window.CurrentList->Count(), 4996u);
        QCOMPARE(env_->messages.size(), 1u);
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("1 of the items are already in the list"));

        // Cancel while 1001+ paths are added: the list is exactly as before.
        window.ItemsHelper->ClearItems();
        const QString keep = env_->makeFile(QStringLiteral("keep"));
        window.AddItems(toPaths({keep}));
        const QStringList many = files(QStringLiteral("m%1"), 2000);
        TProgressAdd& progress = window.ProgressAdd();
        bool shown = false;
        connect(progress.ProgressBar1, &QProgressBar::valueChanged, this, [&](int value) {
            shown = shown || progress.isVisible();
            if (value >= 100)
                QTest::mouseClick(progress.btnCancel, Qt::LeftButton);
        });
        window.AddItems(toPaths(many));
        QVERIFY(shown);
        QCOMPARE(window.CurrentList->Count(), 1u);
        QCOMPARE(window.CurrentList->GetItem(0).Filename, test::LocalPath(keep));
        QVERIFY(!progress.isVisible());
    }

    // Paths that are gone (the old names after an undo) are reported, never added: they would
    // preview as OK and fail only in the run. The report names at most 20 of them.
    void reportsMissingPathsInsteadOfAddingThem()
    {
        const QString real = env_->makeFile(QStringLiteral("real.txt"));
        TNmwrMain& window = openWindow();
        QStringList paths{real};
        for (int i = 0; i < 21; ++i)
            paths << QStringLiteral("/nonexistent-nmw/gone%1.txt").arg(i);
        window.AddItems(toPaths(paths));
        QCOMPARE(window.CurrentList->Count(), 1u);
        QCOMPARE(env_->messages.size(), 1u);
        const QString report = env_->messages.front().text;
        QVERIFY2(report.startsWith(QStringLiteral("21 items were not found.\n\n"
                                                  "/nonexistent-nmw/gone0.txt\n")),
                 qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("gone19.txt\n...")));
        QVERIFY(!report.contains(QStringLiteral("gone20.txt")));
        // Folders are items only in folder mode: a file path is missing there.
        window.SetFileMode(false);
        env_->messages.clear();
        window.AddItems(toPaths({real, env_->filesFolder()}));
        QCOMPARE(window.CurrentList->Count(), 1u);
        QCOMPARE(env_->messages.size(), 1u);
    }

    void receivesPathsThroughTheLocalSocket()
    {
        const QString file = env_->makeFile(QStringLiteral("given.txt"));
        TNmwrMain& window = openWindow();
        QVERIFY(window.ListenForHandOver(HandOverServerName()));
        // A second window must not take the name over.
        TNmwrMain second;
        QVERIFY(!second.ListenForHandOver(HandOverServerName()));
        // The window comes to the front with the paths.
        window.showMinimized();
        QVERIFY(window.isMinimized());

        auto sent = std::async(std::launch::async, [&] {
            return SendPathsToRunningWindow(
                {QFile::encodeName(file).toStdString(), "/nonexistent-nmw/missing"}, 5000);
        });
        QTRY_COMPARE(window.CurrentList->Count(), 1u);
        QVERIFY(sent.get());
        QVERIFY(!window.isMinimized());
        QVERIFY(window.isVisible());
        QCOMPARE(QFile::decodeName(window.CurrentList->GetItem(0).Filename.c_str()), file);

        // The file manager's helper program is a sender too.
        const QString other = env_->makeFile(QStringLiteral("from_nmwrcm.txt"));
        QProcess helper;
        helper.start(QStringLiteral(NMW_BUILD_DIR "/nmwrcm"), {other});
        QTRY_COMPARE(window.CurrentList->Count(), 2u);
        QTRY_COMPARE(helper.state(), QProcess::NotRunning);
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);

        // A message announcing more than the cap is refused without reading it.
        QLocalSocket socket;
        socket.connectToServer(HandOverServerName());
        QVERIFY(socket.waitForConnected(2000));
        socket.write(QByteArray("\x7f\xff\xff\xff", 4));
        QTRY_VERIFY(socket.state() == QLocalSocket::UnconnectedState);
        QCOMPARE(window.CurrentList->Count(), 2u);
    }

    // Senders that hand paths over without pause while a batch of 2,000 files runs, and while
    // its question is open: what waits is held in one bounded place at no cost, the batch takes
    // about as long as without them, and every message the window took is added once, after the
    // batch (each names one real file; the rest of its 4 MiB are paths of no file).
    void handOversWaitForTheBatchAtNoCost()
    {
        const QString folder = env_->filesFolder() + QStringLiteral("/batch");
        QDir().mkpath(folder);
        const auto makeFiles = [&](const QString& prefix) {
            std::vector<std::string> paths;
            for (int i = 0; i < 2000; ++i) {
                paths.push_back(
                    test::LocalPath(folder + QStringLiteral("/%1%2.txt").arg(prefix).arg(i)));
                std::ofstream(paths.back()) << "x";
            }
            return paths;
        };
        TNmwrMain& window = openWindow();
        TMethodFrameNewName& frame = addNewName(window);
        frame.edtNewName->setText(QStringLiteral("<Name>_new"));
        Config().mainSkipprerenaming = true;
        const auto timedBatch = [&] {
            QElapsedTimer clock;
            clock.start();
            window.StartBatch();
            return clock.elapsed();
        };
        window.AddItems(makeFiles(QStringLiteral("quiet")));
        QCOMPARE(window.CurrentList->Count(), 2000u);
        const qint64 quiet = timedBatch();
        QCOMPARE(window.CurrentList->Count(), 0u);
        auto* server = new THandOverServer;
        QVERIFY(server->Listen(HandOverServerName()));
        window.AdoptHandOver(server);
        const std::string socketPath = test::LocalPath(HandOverServerName());
        // Each sender's messages, made before the flood: a real file, then 4 MiB of paths of none.
        constexpr int kSenders = 6;
        constexpr int kMessages = 3;
        std::vector<std::string> filler;
        for (std::size_t size = 0; size < kMaxHandOverBytes - 5000; size += 4000)
            filler.push_back("/nonexistent-nmw/" + std::string(3983, 'p'));
        std::vector<QByteArray> messages;
        std::vector<std::string> handed;
        for (int i = 0; i < kSenders * kMessages; ++i) {
            handed.push_back(
                test::LocalPath(env_->makeFile(QStringLiteral("handed/%1.txt").arg(i))));
            filler.front() = handed.back();
            messages.push_back(EncodeHandOver(filler));
        }
        std::atomic<bool> stop = false;
        std::vector<std::vector<char>> answers(kSenders);
        const auto flood = [&](int sender) {
            for (int m = 0; m < kMessages && !stop; ++m) {
                // Busy: this message again, a moment later.
                char answer = 0;
                while (!stop && (answer = sendRaw(socketPath, messages[sender * kMessages + m])) ==
                                    kHandOverBusy)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                answers[sender].push_back(answer);
            }
        };

        window.AddItems(makeFiles(QStringLiteral("busy")));
        const qint64 base = test::HeapInUse();
        qint64 peak = 0;
        qint64 mostHeld = 0;
        bool addedEarly = false;
        qint64 questionMs = 0;
        std::vector<std::future<void>> senders;
        // However the test ends, the senders stop before their futures are waited for.
        struct TStopOnExit
        {
            std::atomic<bool>& stop;
            ~TStopOnExit() { stop = true; }
        } stopOnExit{stop};
        // The question before the batch stands open for a second while the senders start.
        Config().mainSkipprerenaming = false;
        env_->dialogAnswer = [&](QDialog& dialog) {
            if (qobject_cast<TPreRenaming*>(&dialog) == nullptr)
                return static_cast<int>(QDialog::Accepted);
            for (int i = 0; i < kSenders; ++i)
                senders.push_back(std::async(std::launch::async, flood, i));
            // A second at least, and until a message waits (the senders start slowly on a busy
            // machine).
            QElapsedTimer open;
            open.start();
            while (open.elapsed() < 1000 ||
                   (server->HeldMessages() == 0 && open.elapsed() < 30000)) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                peak = std::max(peak, test::HeapInUse() - base);
                mostHeld = std::max(mostHeld, server->HeldBytes());
                addedEarly = addedEarly || window.CurrentList->Count() != 2000u;
            }
            questionMs = open.elapsed();
            return static_cast<int>(QDialog::Accepted);
        };
        const qint64 busy = timedBatch();
        const std::size_t heldAfterBatch = static_cast<std::size_t>(server->HeldMessages());
        // Nothing came in during the question or the batch (the renamed files left the list).
        QVERIFY(!addedEarly);
        QCOMPARE(window.CurrentList->Count(), 0u);
        QVERIFY(heldAfterBatch >= 1);
        stop = true;
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(senders.begin(), senders.end(), [](auto& f) {
                                     return f.wait_for(std::chrono::seconds(0)) ==
                                            std::future_status::ready;
                                 }),
                                 20000);
        QTRY_COMPARE(server->HeldMessages(), 0);
        QTest::qWait(200);

        // The batch's own time: the question's is not counted.
        const qint64 batchMs = busy - questionMs;
        QVERIFY2(batchMs < 3 * quiet + 3000,
                 qPrintable(QStringLiteral("%1 ms against %2 ms").arg(batchMs).arg(quiet)));
        QVERIFY2(mostHeld <= kMaxHandOverHeldBytes, QByteArray::number(mostHeld).constData());
        QVERIFY2(peak < 64LL << 20, QByteArray::number(peak).constData());
        // Exactly the files of the messages the window took, each once.
        std::vector<std::string> taken;
        for (int sender = 0; sender < kSenders; ++sender)
            for (std::size_t m = 0; m < answers[sender].size(); ++m)
                if (answers[sender][m] == kHandOverTaken)
                    taken.push_back(handed[sender * kMessages + m]);
        QVERIFY(taken.size() >= heldAfterBatch);
        std::vector<std::string> listed;
        for (std::size_t i = 0; i < window.CurrentList->Count(); ++i)
            listed.push_back((*window.CurrentList)[i].Filename);
        std::sort(taken.begin(), taken.end());
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, taken);
    }

    // Paths given on the command line keep their bytes: a name that is not UTF-8 still becomes
    // an item of that very file.
    void addsCommandLinePathsByteForByte()
    {
        const QString plain = env_->makeFile(QStringLiteral("plain.txt"));
        const std::string path =
            QFile::encodeName(QFileInfo(plain).absolutePath()).toStdString() + "/caf\xE9.txt";
        std::ofstream(path) << "x";
        // Qt cannot name this file, so the temporary folder's own clean-up would leave it behind.
        struct TRemoveAtEnd {
            std::string path;
            ~TRemoveAtEnd() { ::unlink(path.c_str()); }
        } removeAtEnd{path};
        window_ = std::make_unique<TNmwrMain>(std::vector<std::string>{path});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QTRY_COMPARE(window_->CurrentList->Count(), 1u);
        QCOMPARE(window_->CurrentList->GetItem(0).Filename, path);
    }

    // A "No" to the extension question gives control back and leaves no waiting window.
    void declinedExtensionChangeClosesProgress()
    {
        const QString file = env_->makeFile(QStringLiteral("keep.txt"));
        TNmwrMain& window = openWindow();
        window.AddItems(toPaths({file}));
        TMethodFrameNewName& frame = addNewName(window);
        frame.cbApplyTo->setCurrentIndex(2);
        frame.edtNewName->setText(QStringLiteral("renamed.dat"));
        Config().mainSkipprerenaming = true;
        env_->confirmAnswer = QMessageBox::No;
        window.StartBatch();
        QVERIFY(!env_->messages.empty());
        QVERIFY(env_->messages.back().text.contains(QStringLiteral("extension will be changed")));
        QVERIFY(window.ProgressWindow() == nullptr || !window.ProgressWindow()->isVisible());
        QVERIFY(!window.BatchRunning);
        QVERIFY(QFile::exists(file));
        QCOMPARE(window.CurrentList->Count(), 1u);
    }

    // Without a language the chooser is asked once; Cancel leaves it unset for the next start.
    void asksForALanguageOnce()
    {
        Config().language.clear();
        bool asked = false;
        env_->dialogAnswer = [&](QDialog& dialog) {
            asked = asked || dialog.objectName() == QStringLiteral("TSelectLanguage");
            return static_cast<int>(QDialog::Rejected);
        };
        openWindow();
        QVERIFY(asked);
        QVERIFY(Config().language.empty());
    }

    // A check of today that found an update shows its notice again without asking the site.
    void showsAStoredUpdateNotice()
    {
        const std::string path = GetAppPath(TAppPathKind::apkUpdateStateFile);
        TUpdateState::RecordCheck(path, true, "4.25", Now());
        Config().mainCheckforupdates = true;
        TNmwrMain& window = openWindow();
        QVERIFY(window.pnlUpgrade->isVisibleTo(&window));
        QCOMPARE(window.lblUpgradeNow->toolTip(), QStringLiteral("4.24 -> 4.25"));
        QVERIFY(!TUpdateState::Load(path).Client.empty());
        window_.reset();

        Config().mainCheckforupdates = false;
        TNmwrMain& quiet = openWindow();
        QVERIFY(!quiet.pnlUpgrade->isVisibleTo(&quiet));
        QFile::remove(QFile::decodeName(path.c_str()));
    }

    void copyIsRefusedForFolders()
    {
        TNmwrMain& window = openWindow();
        window.SetFileMode(false);
        QVERIFY(!window.FileMode);
        window.cbBatchMode->setCurrentIndex(2);
        QMetaObject::invokeMethod(window.cbBatchMode, "activated", Q_ARG(int, 2));
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("The selected batch mode is not supported for use with folders."));
        QCOMPARE(window.BatchMode, TBatchMode::rename);
        QCOMPARE(window.cbBatchMode->currentIndex(), 0);

        window.SetFileMode(true);
        window.cbBatchMode->setCurrentIndex(2);
        QMetaObject::invokeMethod(window.cbBatchMode, "activated", Q_ARG(int, 2));
        QCOMPARE(window.BatchMode, TBatchMode::copy);
        QVERIFY(window.edtOutputFolder->isVisibleTo(&window));
        const std::size_t shown = env_->messages.size();
        window.SetFileMode(false);
        QVERIFY(window.FileMode);
        QCOMPARE(env_->messages.size(), shown + 1);
    }

    // The methods of one run come back at the next start; a broken list file changes nothing.
    void keepsMethodsAcrossRuns()
    {
        {
            TNmwrMain& window = openWindow();
            TMethodFrameNewName& frame = addNewName(window);
            frame.edtNewName->setText(QStringLiteral("<Name>_kept"));
            window.close();
            window_.reset();
        }
        QVERIFY(
            QFile::exists(QFile::decodeName(GetAppPath(TAppPathKind::apkLastMethodList).c_str())));
        TNmwrMain& window = openWindow();
        QTRY_COMPARE(window.MethodList->Count(), 1);
        auto* method = static_cast<TBatchMethodNewName*>(window.MethodList->Methods()[0]);
        QCOMPARE(method->Mask, std::string("<Name>_kept"));
        const TJson* defaults = Config().GetMethodDefaults("newname");
        QVERIFY(defaults != nullptr);
        QCOMPARE(defaults->value("mask", std::string()), std::string("<Name>_kept"));

        const QString broken = env_->makeFile(QStringLiteral("broken.nmwr"), "{\"methods\": [");
        QVERIFY_THROWS_EXCEPTION(
            std::exception, window.LoadMethodListFile(QFile::encodeName(broken).toStdString()));
        QCOMPARE(window.MethodList->Count(), 1);
    }

    // While a preview's script runs, the events pumped for it reach no command that changes the
    // list: the Delete key in the grid and a click on Clear List, before the wait window shows
    // and while it shows, leave every item where it is (the script reads them). A script whose
    // thrown value would hang when turned into text ends as soon as it throws, the window
    // repainting until then; one that is interrupted before it throws ends by Cancel.
    void scriptPreviewsKeepTheListAndTheWindowAnswering()
    {
        TNmwrMain& window = openWindow();
        window.AddItems(toPaths({env_->makeFile(QStringLiteral("a.txt")),
                                 env_->makeFile(QStringLiteral("b.txt")),
                                 env_->makeFile(QStringLiteral("c.txt"))}));
        QCOMPARE(window.CurrentList->Count(), std::size_t{3});
        window.AddNewMethod("script", true);
        auto* method = static_cast<TBatchMethodScript*>(window.MethodList->Methods().back());
        const std::int64_t allowance = TBatchMethod_Script_QuickJS::TimeAllowanceMs;
        TBatchMethod_Script_QuickJS::TimeAllowanceMs = 30000;
        const auto changeTheList = [&] {
            window.lstItems->selectAll();
            QTest::keyClick(window.lstItems, Qt::Key_Delete);
            QTest::mouseClick(window.btnListClear, Qt::LeftButton);
        };
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(50);
        const auto preview = [&] {
            QElapsedTimer clock;
            clock.start();
            window.RunBatch(true);
            return clock.elapsed();
        };

        method->Script = "var t = Date.now(); while (Date.now() - t < 1500);"
                         " throw {toString() { for (;;); }, get stack() { for (;;); }};";
        bool shown = false;
        QTimer::singleShot(150, [&] { changeTheList(); });
        QTimer::singleShot(900, [&] {
            shown = window.ProgressAdd().isVisible();
            changeTheList();
        });
        const qint64 thrown = preview();
        QVERIFY2(thrown < 10000, qPrintable(QString::number(thrown)));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(shown);
        QVERIFY(!window.ProgressAdd().isVisible());
        QCOMPARE(window.CurrentList->Count(), std::size_t{3});
        for (std::size_t i = 0; i < 3; ++i)
            QCOMPARE((*window.CurrentList)[i].ErrorCode, kErrInvalidScript);
        QCOMPARE(ScriptRunState().ErrorText, std::string("[object Object]"));

        method->Script = "try { for (;;); } finally { throw {toString() { for (;;); }}; }";
        shown = false;
        QTimer::singleShot(150, [&] { changeTheList(); });
        QTimer::singleShot(1000, [&] {
            TProgressAdd& wait = window.ProgressAdd();
            shown = wait.isVisible();
            changeTheList();
            QTest::mouseClick(wait.btnCancel, Qt::LeftButton);
        });
        const qint64 cancelled = preview();
        QVERIFY2(cancelled < 10000, qPrintable(QString::number(cancelled)));
        QVERIFY(shown);
        QCOMPARE(window.CurrentList->Count(), std::size_t{3});
        QVERIFY(ScriptRunState().LogLines->back().starts_with("Script cancelled: Running time: "));

        // No preview of these scripts again; without a run the same input does change the list.
        method->Script = "return;";
        window.StartBatchTimer->stop();
        TBatchMethod_Script_QuickJS::TimeAllowanceMs = allowance;
        changeTheList();
        QCOMPARE(window.CurrentList->Count(), std::size_t{0});
    }

    // A batch refused for want of its journal leaves nothing in the list reading as renamed:
    // every item it would have renamed shows in the error colour why it was not run, the files
    // keep their names and the progress window is gone.
    void aBatchRefusedForWantOfItsJournalLeavesNothingReadingAsRenamed()
    {
        QStringList files;
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            files << env_->makeFile(QString::fromLatin1(name));
        TNmwrMain& window = openWindow();
        window.AddItems(toPaths(files));
        addNewName(window).edtNewName->setText(QStringLiteral("<Name>_new"));
        window.RunBatch(true);
        QCOMPARE(cell(window, 0, kColError), QStringLiteral("OK"));
        // The undo folder's place is taken by a file: no journal can be kept there.
        std::string undo = GetAppPath(TAppPathKind::apkUndoLists);
        while (undo.size() > 1 && undo.back() == '/')
            undo.pop_back();
        QDir(toQString(undo)).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(toQString(undo)).absolutePath()));
        std::ofstream(undo) << "x";
        QVERIFY(QFileInfo(toQString(undo)).isFile());
        Config().mainSkipprerenaming = true;
        QString refusal;
        try {
            window.StartBatch();
        } catch (const std::runtime_error& e) {
            refusal = toQString(e.what());
        }
        QVERIFY2(refusal.startsWith(QStringLiteral("This batch was not run: ")),
                 qPrintable(refusal));
        QVERIFY(!window.BatchRunning);
        QVERIFY(window.ProgressWindow() == nullptr || !window.ProgressWindow()->isVisible());
        QCOMPARE(window.CurrentList->Count(), 3u);
        for (int row = 0; row < 3; ++row) {
            QVERIFY(QFile::exists(files[row]));
            QCOMPARE(cell(window, row, kColError),
                     QStringLiteral("Not run: the undo journal could not be written"));
            QCOMPARE(window.GridModel->index(row, kColNewFilename).data(Qt::ForegroundRole),
                     QVariant(TAppGuiHelper::Theme().ErrorTextColor));
        }
        QVERIFY(window.grab().save(test::ScreenshotFolder() +
                                   QStringLiteral("/main_window_journal_refused.png")));
        std::remove(undo.c_str());
    }

    // The journal's second block cannot be written (the disk is full): the batch stops after the
    // first 1,024 of 1,025 items. The list is what is on disk: the renamed items leave it as
    // after a completed batch (the result bar has them), the one not run stays with its reason
    // in the Error column, in the user's language, until a change previews it again; a second
    // batch renames it and misses nothing.
    void aBatchStoppedPartWayLeavesTheListAsTheDiskIs_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("stopped");
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("notRun");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("light")
                                 << QStringLiteral("This batch was stopped part-way: ")
                                 << QStringLiteral("Cannot write the undo journal \"")
                                 << QStringLiteral(
                                        "Not run: the undo journal could not be written");
        QTest::newRow("German")
            << QStringLiteral("de") << QStringLiteral("dark")
            << QStringLiteral("Dieser Stapel wurde unterwegs angehalten: ")
            << QStringLiteral("Das Rückgängig-Journal „")
            << QStringLiteral("Nicht ausgeführt: Das Rückgängig-Journal konnte nicht geschrieben "
                              "werden");
    }
    void aBatchStoppedPartWayLeavesTheListAsTheDiskIs()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        QFETCH(QString, stopped);
        QFETCH(QString, journal);
        QFETCH(QString, notRun);
        const test::TLookScope look(language, mode);
        constexpr int kItems = 1025;
        const QString folder = env_->filesFolder() + QStringLiteral("/many");
        QVERIFY(QDir().mkpath(folder));
        std::vector<std::string> paths;
        for (int i = 0; i < kItems; ++i) {
            paths.push_back(test::LocalPath(
                folder + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0'))));
            std::ofstream(paths.back()) << "x";
        }
        TNmwrMain& window = openWindow();
        window.resize(1212, 640);
        window.AddItems(paths);
        QCOMPARE(window.CurrentList->Count(), std::size_t{kItems});
        addNewName(window).edtNewName->setText(QStringLiteral("<Name>_x"));
        // The preview the user saw before the first run: every item OK.
        window.RunBatch(true);
        QCOMPARE(window.ResultCounters[kErrOk - kStatusFirst], kItems);
        Config().mainSkipprerenaming = true;
        struct TSeamReset
        {
            ~TSeamReset() { TPlatformUtils::testSeams().journalWriteError = nullptr; }
        } reset;
        int writes = 0;
        TPlatformUtils::testSeams().journalWriteError = [&writes] {
            return ++writes == 2 ? ENOSPC : 0;
        };
        QString why;
        try {
            window.StartBatch();
        } catch (const std::runtime_error& e) {
            why = QString::fromUtf8(e.what());
        }
        QVERIFY2(why.startsWith(stopped), qPrintable(why));
        QVERIFY2(why.contains(journal), qPrintable(why));
        QVERIFY(!window.BatchRunning);
        QVERIFY(window.ProgressWindow() == nullptr || !window.ProgressWindow()->isVisible());
        // What is on disk: the first 1,024 renamed, the last one not.
        for (int i = 0; i < kItems; ++i) {
            const QString name = folder + QStringLiteral("/f%1").arg(i, 4, 10, QLatin1Char('0'));
            QCOMPARE(QFile::exists(name + QStringLiteral("_x.txt")), i < kItems - 1);
            QCOMPARE(QFile::exists(name + QStringLiteral(".txt")), i == kItems - 1);
        }
        QCOMPARE(window.CurrentList->Count(), std::size_t{1});
        QCOMPARE(cell(window, 0, kColFilename), QStringLiteral("f1024.txt"));
        QCOMPARE(cell(window, 0, kColError), notRun);
        QVERIFY(window.GridModel->index(0, kColError)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .endsWith(notRun));
        QCOMPARE(window.GridModel->index(0, kColNewFilename).data(Qt::ForegroundRole),
                 QVariant(TAppGuiHelper::Theme().ErrorTextColor));
        QVERIFY(window.pnlLastResult->isVisible());
        // No preview takes the reason away while the user reads the message.
        QVERIFY(!window.StartBatchTimer->isActive());
        QTest::qWait(500);
        QCOMPARE(cell(window, 0, kColError), notRun);
        QVERIFY(window.grab().save(test::ScreenshotFolder() +
                                   QStringLiteral("/main_window_stopped_%1.png").arg(language)));

        // Room given back, the Start summary counts the list as it is: the one item not run,
        // under the stop's reason, and none of the OK ones of the preview before the run.
        TPlatformUtils::testSeams().journalWriteError = nullptr;
        Config().mainSkipprerenaming = false;
        QStringList summary;
        env_->dialogAnswer = [&summary, &language](QDialog& dialog) {
            if (auto* preRenaming = qobject_cast<TPreRenaming*>(&dialog)) {
                preRenaming->show();
                for (int i = 0; i < preRenaming->ListView1->topLevelItemCount(); ++i) {
                    const QTreeWidgetItem* row = preRenaming->ListView1->topLevelItem(i);
                    summary << row->text(0) + QLatin1Char('=') + row->text(1);
                }
                preRenaming->grab().save(
                    test::ScreenshotFolder() +
                    QStringLiteral("/pre_renaming_after_stop_%1.png").arg(language));
                preRenaming->hide();
            }
            return static_cast<int>(QDialog::Accepted);
        };
        window.StartBatch();
        const QString items = QLatin1Char(' ') + toQString(ResourceString("lang.txtitems"));
        QVERIFY2(summary.contains(toQString(StatusText(kStatusFirst)) + QStringLiteral("=0") + items),
                 qPrintable(summary.join(QLatin1Char('|'))));
        QVERIFY2(summary.contains(toQString(StatusText(kErrUnknown)) + QStringLiteral("=1") + items),
                 qPrintable(summary.join(QLatin1Char('|'))));
        QCOMPARE(window.ResultCounters[kErrSourceNotFound - kStatusFirst], 0);
        QCOMPARE(window.CurrentList->Count(), std::size_t{0});
        QVERIFY(QFile::exists(folder + QStringLiteral("/f1024_x.txt")));
    }

    // The undo folder's file system fills up while a batch runs: the journal's next block and
    // the undo file cannot be written. Both reasons reach the user in his language (the system's
    // own words stay as it gives them), and the list keeps only the items not run.
    void aBatchStoppedByAFullDiskSaysWhyInTheUsersLanguage()
    {
        const std::string undo = GetAppPath(TAppPathKind::apkUndoLists);
        QVERIFY(QDir().mkpath(toQString(undo)));
        if (::mount("tmpfs", undo.c_str(), "tmpfs", 0, "mode=0700,size=8m") != 0)
            QSKIP("no tmpfs can be mounted here");
        struct TUnmount
        {
            std::string path;
            ~TUnmount() { ::umount2(path.c_str(), MNT_DETACH); }
        } unmount{undo};
        const test::TLookScope look(QStringLiteral("de"), QStringLiteral("light"));
        // More items than one block of the journal holds.
        constexpr int kItems = 1100;
        const QString folder = env_->filesFolder() + QStringLiteral("/many");
        QVERIFY(QDir().mkpath(folder));
        std::vector<std::string> paths;
        for (int i = 0; i < kItems; ++i) {
            paths.push_back(test::LocalPath(folder + QStringLiteral("/f%1.txt").arg(i)));
            std::ofstream(paths.back()) << "x";
        }
        TNmwrMain& window = openWindow();
        window.AddItems(paths);
        QCOMPARE(window.CurrentList->Count(), std::size_t{kItems});
        addNewName(window).edtNewName->setText(QStringLiteral("<Name>_new"));
        Config().mainSkipprerenaming = true;
        // Another program fills the undo folder's file system once the first item is done.
        QTimer filler;
        filler.setInterval(0);
        QObject::connect(&filler, &QTimer::timeout, [&] {
            const TProgress* progress = window.ProgressWindow();
            if (progress == nullptr || progress->ProgressBar1->value() == 0)
                return;
            filler.stop();
            std::ofstream out(undo + "/filler", std::ios::binary);
            const std::string block(64 * 1024, 'x');
            while (out.write(block.data(), static_cast<std::streamsize>(block.size())))
                ;
        });
        filler.start();
        QString stopped;
        try {
            window.StartBatch();
        } catch (const std::runtime_error& e) {
            stopped = QString::fromUtf8(e.what());
        }
        filler.stop();
        QVERIFY2(stopped.startsWith(QStringLiteral("Dieser Stapel wurde unterwegs angehalten: ")),
                 qPrintable(stopped));
        QVERIFY2(stopped.contains(QStringLiteral("Das Rückgängig-Journal „")), qPrintable(stopped));
        QCOMPARE(env_->messages.size(), std::size_t{1});
        const QString saveError = env_->messages.front().text;
        QVERIFY2(saveError.startsWith(QStringLiteral("Die Datei „")), qPrintable(saveError));
        QVERIFY2(saveError.contains(QStringLiteral("kann nicht geschrieben werden: ")),
                 qPrintable(saveError));
        QVERIFY(!window.BatchRunning);
        const std::size_t left = window.CurrentList->Count();
        QVERIFY2(left > 0 && left < std::size_t{kItems}, qPrintable(QString::number(left)));
        for (std::size_t i = 0; i < left; ++i) {
            const TRenInfo& item = window.CurrentList->GetItem(i);
            QVERIFY(QFile::exists(toQString(item.Filename)));
            QCOMPARE(cell(window, static_cast<int>(i), kColError),
                     QStringLiteral("Nicht ausgeführt: Das Rückgängig-Journal konnte nicht "
                                    "geschrieben werden"));
        }
        int renamed = 0;
        for (int i = 0; i < kItems; ++i)
            renamed += QFile::exists(folder + QStringLiteral("/f%1_new.txt").arg(i));
        QCOMPARE(static_cast<std::size_t>(renamed) + left, std::size_t{kItems});
    }

    // Pictures of the window with items and of the result window, for a person to look at.
    void grabsScreenshots()
    {
        QStringList files;
        for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "notes.txt", "song.mp3"})
            files << env_->makeFile(QString::fromLatin1(name));
        files << env_->makeFile(QStringLiteral("IMG_0001b.jpg"));
        TNmwrMain& window = openWindow();
        window.resize(1212, 640);
        window.AddItems(toPaths(files));
        TMethodFrameNewName& frame = addNewName(window);
        frame.edtNewName->setText(QStringLiteral("<Name>_2024"));
        // One item collides with an existing file, to show the error colour.
        env_->makeFile(QStringLiteral("notes_2024.txt"));
        window.RunBatch(true);
        QVERIFY(window.grab().save(test::ScreenshotFolder() + QStringLiteral("/main_window.png")));

        Config().mainSkipprerenaming = true;
        Config().mainAddfilesafterbatch = 100;
        env_->dialogAnswer = [](QDialog& dialog) {
            if (auto* errors = qobject_cast<TProgressError*>(&dialog))
                errors->SkipErroneous = true;
            return static_cast<int>(QDialog::Accepted);
        };
        window.StartBatch();
        TProgress* result = window.ProgressWindow();
        QVERIFY(result != nullptr && result->isVisible());
        QVERIFY(
            result->grab().save(test::ScreenshotFolder() + QStringLiteral("/result_window.png")));
        result->ShowErrors();
        QVERIFY(
            result->grab().save(test::ScreenshotFolder() + QStringLiteral("/result_errors.png")));
        result->close();
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TMainWindowTest)
#include "main_window_test.moc"
