// The undo window on real files: a batch run from the main window and undone, a partial revert
// followed by a second pass, the erroneous rows, and deleting an undo file only after asking.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include <time.h>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/date_time.h"
#include "batch/undo/undo_file_limit.h"
#include "batch/undo/undo_list.h"
#include "batch/undo_jobs/undo_job_list.h"
#include "ui/dialogs/undo_batch.h"
#include "ui/form_translation.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

QVariant cell(const QTreeView& list, int row, int col, int role = Qt::DisplayRole)
{
    const QAbstractItemModel& model = *list.model();
    return model.data(model.index(row, col), role);
}

// The column's texts joined by "|".
QString column(const QTreeView& list, int col)
{
    QStringList texts;
    for (int i = 0; i < list.model()->rowCount(); ++i)
        texts << cell(list, i, col).toString();
    return texts.join(QLatin1Char('|'));
}

QList<bool> checks(const QTreeView& list)
{
    QList<bool> result;
    for (int i = 0; i < list.model()->rowCount(); ++i)
        result << (cell(list, i, 0, Qt::CheckStateRole).toInt() == Qt::Checked);
    return result;
}

// A file of the test's own making (a journal, a cut undo file), whole.
bool writeFile(const QString& path, const std::string& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
}

} // namespace

class TUndoBatchTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;

    // Renames each name to name + "2" on disk and saves the undo file in its own folder.
    QString renameAndRecord(const QStringList& names)
    {
        const QString undoFolder = env_->dataFolder() + QStringLiteral("/undo");
        QDir().mkpath(undoFolder);
        TUndoList list;
        for (const QString& name : names) {
            const QString old = env_->makeFile(name);
            const QString renamed = old + QStringLiteral("2");
            if (!QFile::rename(old, renamed))
                qFatal("rename failed");
            list.Add(test::LocalPath(old), test::LocalPath(renamed));
        }
        list.Save(NewUndoFileName(test::LocalPath(undoFolder)));
        return undoFolder;
    }

private Q_SLOTS:
    void init()
    {
        env_ = std::make_unique<test::TUiTestEnv>();
    }

    void cleanup()
    {
        env_.reset();
    }

    // Rename from the main window, open the undo window, undo: the files are back and the job
    // is gone.
    void renameThenUndoFromTheWindow()
    {
        const QStringList files{env_->makeFile(QStringLiteral("a.txt")),
                                env_->makeFile(QStringLiteral("b.txt"))};
        std::unique_ptr<TNmwrMain> owner = test::OpenMainWindow();
        TNmwrMain& window = *owner;
        window.AddItems({test::LocalPath(files[0]), test::LocalPath(files[1])});
        window.AddNewMethod("newname", true);
        auto* frame = window.findChild<TMethodFrameNewName*>();
        frame->edtNewName->setText(QStringLiteral("<Name>_new"));
        window.RunBatch(true);
        window.StartBatch();
        const QDir folder(env_->filesFolder());
        QVERIFY(folder.exists(QStringLiteral("a_new.txt")));

        TUndoBatchForm form(&window);
        QCOMPARE(form.listUndoJobs->count(), 1);
        QVERIFY(form.lblSelectUndoJob->isVisibleTo(&form));
        QVERIFY(!form.btnUndoList->isEnabled());
        form.listUndoJobs->setCurrentRow(0);
        QVERIFY(form.listUndoFiles->isVisibleTo(&form));
        QCOMPARE(column(*form.listUndoFiles, 0), QStringLiteral("a.txt|b.txt"));
        QCOMPARE(column(*form.listUndoFiles, 1), QStringLiteral("a_new.txt|b_new.txt"));
        QCOMPARE(column(*form.listUndoFiles, 2), QStringLiteral("OK|OK"));
        QCOMPARE(form.listUndoFiles->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Renamed item"));
        QTest::mouseClick(form.btnUndoList, Qt::LeftButton);
        QVERIFY(folder.exists(QStringLiteral("a.txt")));
        QVERIFY(folder.exists(QStringLiteral("b.txt")));
        QVERIFY(!folder.exists(QStringLiteral("a_new.txt")));
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("The batch has been successfully reverted."));
        QCOMPARE(form.listUndoJobs->count(), 0);
        const QDir undo(QFile::decodeName(GetAppPath(TAppPathKind::apkUndoLists).c_str()));
        QCOMPARE(undo.entryList(QDir::Files).size(), 0);
    }

    // The middle record is blocked: the others revert, its row says why and stays checked, the
    // file keeps only it; once unblocked, a second pass reverts exactly that record.
    void partialRevertThenSecondPass()
    {
        const QString undoFolder = renameAndRecord(
            {QStringLiteral("x.txt"), QStringLiteral("y.txt"), QStringLiteral("z.txt")});
        const QString blocker = env_->makeFile(QStringLiteral("y.txt"), "someone else");
        TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
        form.SelectJob(0);
        QTreeView& rows = *form.listUndoFiles;
        QCOMPARE(column(rows, 2),
                 QStringLiteral("OK|Original file still exists|OK"));
        QVERIFY(form.IsErroneous(1));
        QCOMPARE(cell(rows, 1, 0, Qt::ForegroundRole).value<QColor>(),
                 TAppGuiHelper::Theme().ErrorTextColor);
        form.UncheckErroneous();
        QCOMPARE(checks(rows), QList<bool>({true, false, true}));
        form.CheckAll(true);

        form.UndoList();
        QCOMPARE(env_->messages.back().text, QStringLiteral("Undo batch has ended with 1 errors."));
        QCOMPARE(column(rows, 2),
                 QStringLiteral("Item reverted OK|Could not revert item: Original file still "
                                "exists|Item reverted OK"));
        QCOMPARE(checks(rows), QList<bool>({false, true, false}));
        QCOMPARE(form.Undo().Count(), std::size_t(1));
        TUndoList onDisk;
        onDisk.Load(form.Jobs().Jobs[0].JobFileName);
        QCOMPARE(onDisk.Count(), std::size_t(1));
        QVERIFY(onDisk.GetItem(0).OldFilename.ends_with("y.txt"));
        // Reverted rows cannot be chosen again.
        form.CheckAll(true);
        QCOMPARE(checks(rows), QList<bool>({false, true, false}));

        QVERIFY(QFile::remove(blocker));
        form.UndoList();
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("The batch has been successfully reverted."));
        const QDir files(env_->filesFolder());
        QCOMPARE(files.entryList(QDir::Files, QDir::Name).join(QLatin1Char('|')),
                 QStringLiteral("x.txt|y.txt|z.txt"));
        QCOMPARE(form.listUndoJobs->count(), 0);
        QVERIFY(QDir(undoFolder).entryList(QDir::Files).isEmpty());
    }

    // The undo file cannot be rewritten after a partial revert: the error goes on to the
    // application, and the rows still show each record, the reverted ones as reverted.
    void rowsFollowARevertWhoseFileCannotBeRewritten()
    {
        const QString undoFolder = renameAndRecord(
            {QStringLiteral("x.txt"), QStringLiteral("y.txt"), QStringLiteral("z.txt")});
        env_->makeFile(QStringLiteral("y.txt"), "someone else");
        TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
        form.SelectJob(0);
        const TUndoFileLimitForTests limit(16);
        QVERIFY_THROWS_EXCEPTION(std::exception, form.UndoList());
        QCOMPARE(column(*form.listUndoFiles, 0), QStringLiteral("x.txt|y.txt|z.txt"));
        QCOMPARE(column(*form.listUndoFiles, 2),
                 QStringLiteral("Item reverted OK|Original file still exists|Item reverted OK"));
        QCOMPARE(checks(*form.listUndoFiles), QList<bool>({false, true, false}));
        QCOMPARE(form.Undo().Count(), std::size_t(1));
    }

    // An item renamed again since shows as not found and is unchecked as erroneous; with no
    // records loaded the button says so.
    void missingItemsAndNoList()
    {
        const QString undoFolder = renameAndRecord({QStringLiteral("p.txt")});
        QFile::rename(env_->filesFolder() + QStringLiteral("/p.txt2"),
                      env_->filesFolder() + QStringLiteral("/q.txt"));
        TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
        form.SelectJob(0);
        QCOMPARE(column(*form.listUndoFiles, 2),
                 QStringLiteral("Renamed file could not be found"));
        form.UncheckErroneous();
        QCOMPARE(checks(*form.listUndoFiles), QList<bool>({false}));

        TUndoBatchForm empty(nullptr, test::LocalPath(env_->dataFolder() + QStringLiteral("/none")));
        empty.UndoList();
        QCOMPARE(env_->messages.back().text, QStringLiteral("No undo list has been selected."));
    }

    // "Delete..." asks first: No keeps the file, Yes deletes it.
    void deleteAsksBeforeDeleting()
    {
        const QString undoFolder = renameAndRecord({QStringLiteral("d.txt")});
        TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
        form.listUndoJobs->setCurrentRow(0);
        env_->confirmAnswer = QMessageBox::No;
        form.mniDeleteUndoJob->trigger();
        QCOMPARE(env_->messages.size(), std::size_t(1));
        QVERIFY(env_->messages[0].text.startsWith(QStringLiteral("Delete the undo list")));
        QCOMPARE(QDir(undoFolder).entryList(QDir::Files).size(), 1);
        QCOMPARE(form.listUndoJobs->count(), 1);
        env_->confirmAnswer = QMessageBox::Yes;
        form.mniDeleteUndoJob->trigger();
        QCOMPARE(QDir(undoFolder).entryList(QDir::Files).size(), 0);
        QCOMPARE(form.listUndoJobs->count(), 0);
    }

    // The names take the room and show whole; the error column fits its short text; the
    // folders follow to the right.
    void nameColumnsTakeTheRoom()
    {
        const QString undoFolder =
            renameAndRecord({QStringLiteral("Canon_PowerShot_G7X_Mark_II_0001.JPG"),
                             QStringLiteral("Canon_PowerShot_G7X_Mark_II_0002.JPG")});
        TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
        form.resize(900, 420);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.listUndoJobs->setCurrentRow(0);
        QApplication::processEvents();
        const QAbstractItemView& view = *form.listUndoFiles;
        const QHeaderView& header = *form.listUndoFiles->header();
        for (int column : {0, 1})
            QVERIFY2(header.sectionSize(column) >= view.sizeHintForColumn(column),
                     qPrintable(QString::number(column)));
        QCOMPARE(header.sectionSize(2),
                 std::max(view.sizeHintForColumn(2), header.sectionSizeHint(2)));
        QCOMPARE(header.sectionSize(0) + header.sectionSize(1) + header.sectionSize(2),
                 form.listUndoFiles->viewport()->width());
    }

    // A journal the program cannot recover (its first line damaged, its operation a copy or a
    // move) and an undo file cut short are listed with the rest, marked, and picking one says
    // which file and why instead of showing records; nothing can be undone from it. In English
    // and in German.
    void unreadableJournalsAndUndoFilesAreListedWithTheReason_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("mark");
        // Parts of the reasons: of the damaged journal, and of an undo file cut short.
        QTest::addColumn<QString>("journalWhy");
        QTest::addColumn<QString>("cutWhy");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("(cannot be read)")
                            << QStringLiteral("its operations may be copies or moves")
                            << QStringLiteral("\" at byte ");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("(nicht lesbar)")
                            << QStringLiteral(
                                   "seine Vorgänge könnten Kopien oder Verschiebungen sein")
                            << QStringLiteral("\" kann ab Byte ");
    }
    void unreadableJournalsAndUndoFilesAreListedWithTheReason()
    {
        QFETCH(QString, language);
        QFETCH(QString, mark);
        QFETCH(QString, journalWhy);
        QFETCH(QString, cutWhy);
        const test::TLookScope look(language, language == QStringLiteral("de")
                                                  ? QStringLiteral("dark")
                                                  : QStringLiteral("light"));
        const QString undoFolder = renameAndRecord({QStringLiteral("kept.txt")});
        const std::string source = test::LocalPath(env_->makeFile(QStringLiteral("a.txt")));
        const std::string copies = test::LocalPath(env_->filesFolder()) + "/copies";
        QDir().mkpath(QString::fromStdString(copies));
        const QString journal = undoFolder + QStringLiteral("/batch-0123456789ab.undojournal");
        // One byte of the first line damaged.
        QVERIFY(writeFile(journal,
                          "{\"type\":\"undo\x01ournal\",\"version\":3,\"datetime\":\"2026-12-01 "
                          "10:00:00\",\"undotype\":\"files\",\"batchmode\":\"Copy\"}\n"
                          "{\"oldfilename\":\"" +
                              source + "\",\"newfilename\":\"" + copies +
                              "/a.txt\",\"device\":1,\"inode\":2,\"size\":1,\"mtime\":3,"
                              "\"tempname\":\"" +
                              copies + "/.nmw-0123456789ab\"}\n"));
        const QString cut = undoFolder + QStringLiteral("/1700000000.json");
        QVERIFY(writeFile(cut, "{\"datetime\":\"2026-"));
        // Dated, but cut short further on: found out when it is picked.
        const QString damaged = undoFolder + QStringLiteral("/1700000001.json");
        {
            TUndoList list;
            list.Add(source, source + "2");
            list.Save(test::LocalPath(damaged));
            QFile file(damaged);
            QVERIFY(file.resize(file.size() - 4));
        }
        TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
        TranslateForm(form);
        form.resize(820, 440);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.listUndoJobs->count(), 4);
        int journalRow = -1;
        int damagedRow = -1;
        int cutRow = -1;
        int marked = 0;
        for (int i = 0; i < form.listUndoJobs->count(); ++i) {
            const QListWidgetItem& row = *form.listUndoJobs->item(i);
            marked += row.text().endsWith(mark) ? 1 : 0;
            if (row.toolTip().startsWith(journal + QLatin1Char('\n')))
                journalRow = i;
            if (row.toolTip() == damaged)
                damagedRow = i;
            if (row.toolTip().startsWith(cut + QLatin1Char('\n')))
                cutRow = i;
        }
        // The reason of a file that cannot even be dated, in the row's tip and when picked.
        QVERIFY(cutRow >= 0);
        QVERIFY2(form.listUndoJobs->item(cutRow)->toolTip().contains(cutWhy),
                 qPrintable(form.listUndoJobs->item(cutRow)->toolTip()));
        form.listUndoJobs->setCurrentRow(cutRow);
        QVERIFY2(form.lblUnreadableJob->text().contains(cutWhy),
                 qPrintable(form.lblUnreadableJob->text()));
        QVERIFY(damagedRow >= 0);
        form.listUndoJobs->setCurrentRow(damagedRow);
        QVERIFY(form.lblUnreadableJob->isVisible());
        QVERIFY(!form.btnUndoList->isEnabled());
        QVERIFY2(form.lblUnreadableJob->text().contains(damaged),
                 qPrintable(form.lblUnreadableJob->text()));
        QVERIFY2(form.lblUnreadableJob->text().contains(cutWhy),
                 qPrintable(form.lblUnreadableJob->text()));
        QCOMPARE(marked, 2);
        QVERIFY(journalRow >= 0);
        QVERIFY(form.listUndoJobs->item(journalRow)->text().endsWith(mark));
        form.listUndoJobs->setCurrentRow(journalRow);
        QApplication::processEvents();
        QVERIFY(form.lblUnreadableJob->isVisible());
        QVERIFY(form.listUndoFiles->isHidden());
        QVERIFY(form.lblSelectUndoJob->isHidden());
        QVERIFY(!form.btnUndoList->isEnabled());
        const QString text = form.lblUnreadableJob->text();
        QVERIFY2(text.contains(journal), qPrintable(text));
        QVERIFY2(text.contains(journalWhy), qPrintable(text));
        if (language == QStringLiteral("de"))
            QVERIFY2(text.startsWith(QStringLiteral("Die Rückgängig-Datei")), qPrintable(text));
        QVERIFY(form.grab().save(test::ScreenshotFolder() +
                                 QStringLiteral("/undo_window_unreadable_") + language +
                                 QStringLiteral(".png")));
        // The journal stays for whoever can still use it; the cut file is not deleted either.
        QVERIFY(QFile::exists(journal));
        QVERIFY(QFile::exists(cut));
        // A readable job picked after it shows its records again.
        for (int i = 0; i < form.listUndoJobs->count(); ++i)
            if (!form.listUndoJobs->item(i)->text().endsWith(mark) && i != damagedRow)
                form.listUndoJobs->setCurrentRow(i);
        QVERIFY(form.listUndoFiles->isVisible());
        QVERIFY(form.lblUnreadableJob->isHidden());
        QCOMPARE(column(*form.listUndoFiles, 0), QStringLiteral("kept.txt"));
    }

    // The journal of a killed batch whose files are on a card not mounted now waits for them:
    // listed as waiting, not as a fault, and picking it says which folder it waits for. In
    // English and in German.
    void aJournalWaitingForItsFilesSaysSo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("why");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("(waiting for its files)")
                            << QStringLiteral("waits for its files");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("(wartet auf seine Dateien)")
                            << QStringLiteral("wartet auf seine Dateien");
    }
    void aJournalWaitingForItsFilesSaysSo()
    {
        QFETCH(QString, language);
        QFETCH(QString, mark);
        QFETCH(QString, why);
        const test::TLookScope look(language, language == QStringLiteral("de")
                                                  ? QStringLiteral("dark")
                                                  : QStringLiteral("light"));
        const QString undoFolder = renameAndRecord({QStringLiteral("kept.txt")});
        const std::string card = test::LocalPath(env_->filesFolder()) + "/card/DCIM";
        const QString journal = undoFolder + QStringLiteral("/batch-0123456789ab.undojournal");
        QVERIFY(writeFile(journal,
                          "{\"type\":\"undojournal\",\"version\":4,\"datetime\":\"2026-12-01 "
                          "10:00:00\",\"undotype\":\"files\",\"batchmode\":\"Rename\"}\n"
                          "{\"oldfilename\":\"" +
                              card + "/a.jpg\",\"newfilename\":\"" + card +
                              "/n_a.jpg\",\"device\":1,\"inode\":2,\"volume\":0,\"ino\":0,"
                              "\"size\":1,\"mtime\":3}\n"));
        TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
        TranslateForm(form);
        form.resize(820, 440);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.listUndoJobs->count(), 2);
        int waitingRow = -1;
        for (int i = 0; i < form.listUndoJobs->count(); ++i)
            if (form.listUndoJobs->item(i)->text().endsWith(mark))
                waitingRow = i;
        QVERIFY(waitingRow >= 0);
        form.listUndoJobs->setCurrentRow(waitingRow);
        QApplication::processEvents();
        QVERIFY(form.lblUnreadableJob->isVisible());
        QVERIFY(!form.btnUndoList->isEnabled());
        const QString text = form.lblUnreadableJob->text();
        QVERIFY2(text.contains(why), qPrintable(text));
        QVERIFY2(text.contains(QString::fromStdString(card)), qPrintable(text));
        QVERIFY(form.grab().save(test::ScreenshotFolder() +
                                 QStringLiteral("/undo_window_waiting_") + language +
                                 QStringLiteral(".png")));
        QVERIFY(QFile::exists(journal));
    }

    void failedRowsSayWhy_data() { test::AddLookRows(); }

    // A record that cannot be reverted says why in its row, in the user's language; the status
    // cell's tool tip holds the whole reason where the column is too narrow for it.
    void failedRowsSayWhy()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        const test::TLookScope look(language, mode);
        const QString undoFolder =
            renameAndRecord({QStringLiteral("holiday 01.jpg"), QStringLiteral("holiday 02.jpg")});
        env_->makeFile(QStringLiteral("holiday 02.jpg"), "taken");
        TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
        TranslateForm(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SelectJob(0);
        form.UndoList();
        const QString expected =
            language == QStringLiteral("de")
                ? QStringLiteral("Element konnte nicht rückgängig gemacht werden: "
                                 "Originaldatei existiert noch")
                : QStringLiteral("Could not revert item: Original file still exists");
        QCOMPARE(cell(*form.listUndoFiles, 1, 2).toString(), expected);
        QCOMPARE(cell(*form.listUndoFiles, 1, 2, Qt::ToolTipRole).toString(), expected);
        QVERIFY(form.IsErroneous(1));
        QVERIFY(
            form.grab().save(test::ScreenshotFolder() +
                             QStringLiteral("/undo_window_failed_%1_%2.png").arg(language, mode)));
    }

    // A large undo file shows as rows read from its records, the first screen's statuses looked
    // up as they are shown. Escape while a file is read closes the window and stops the reading
    // long before its end (in CPU time, which load does not change); picking another job while
    // one is read shows that job, never the one it took over from.
    void largeFileShowsAndEscapeStopsItsReading()
    {
        const QString undoFolder = env_->dataFolder() + QStringLiteral("/undo");
        QDir().mkpath(undoFolder);
        const std::string files = test::LocalPath(env_->filesFolder());
        constexpr int kRecords = 50000;
        {
            TUndoList list;
            for (int i = 0; i < kRecords; ++i) {
                const std::string number = std::to_string(100000 + i);
                list.Add(files + "/IMG_" + number + ".jpg", files + "/holiday " + number + ".jpg");
            }
            list.Save(test::LocalPath(undoFolder) + "/1700000000.json", Now() - 1.0 / 24);
        }
        // One record, on disk, and newer: listed first.
        renameAndRecord({QStringLiteral("small.txt")});
        const auto cpuSeconds = [] {
            timespec ts{};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
            return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
        };
        double whole = 0;
        {
            TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
            form.resize(900, 440);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.listUndoJobs->count(), 2);
            const double start = cpuSeconds();
            form.SelectJob(1);
            whole = cpuSeconds() - start;
            QApplication::processEvents();
            QVERIFY(!form.IsLoading());
            QVERIFY(form.btnUndoList->isEnabled());
            QCOMPARE(form.Rows->rowCount(), kRecords);
            QCOMPARE(cell(*form.listUndoFiles, kRecords - 1, 0).toString(),
                     QStringLiteral("IMG_149999.jpg"));
            QCOMPARE(cell(*form.listUndoFiles, kRecords - 1, 1).toString(),
                     QStringLiteral("holiday 149999.jpg"));
            QCOMPARE(cell(*form.listUndoFiles, 0, 2).toString(),
                     QStringLiteral("Renamed file could not be found"));
            QCOMPARE(cell(*form.listUndoFiles, 0, 0, Qt::ForegroundRole).value<QColor>(),
                     TAppGuiHelper::Theme().ErrorTextColor);
            QVERIFY(form.grab().save(test::ScreenshotFolder() +
                                     QStringLiteral("/undo_window_large.png")));

            // Another job picked while this one is read.
            QMetaObject::invokeMethod(
                &form, [&form] { form.SelectJob(0); }, Qt::QueuedConnection);
            form.SelectJob(1);
            QApplication::processEvents();
            QVERIFY(!form.IsLoading());
            QCOMPARE(column(*form.listUndoFiles, 0), QStringLiteral("small.txt"));
            QVERIFY(form.btnUndoList->isEnabled());
        }
        TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::postEvent(
            &form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        const double start = cpuSeconds();
        form.SelectJob(1);
        const double stopped = cpuSeconds() - start;
        QVERIFY(form.isHidden());
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!form.IsLoading());
        QCOMPARE(form.Rows->rowCount(), 0);
        QCOMPARE(form.Undo().Count(), std::size_t(0));
        QVERIFY2(stopped < whole / 2,
                 qPrintable(QStringLiteral("%1 s of %2 s").arg(stopped).arg(whole)));
    }

    void screenshot()
    {
        const QString undoFolder = renameAndRecord(
            {QStringLiteral("holiday 01.jpg"), QStringLiteral("holiday 02.jpg")});
        env_->makeFile(QStringLiteral("holiday 02.jpg"), "taken");
        TUndoBatchForm form(nullptr, test::LocalPath(undoFolder));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The list taking the focus waits for the user's choice.
        form.activateWindow();
        form.listUndoJobs->setFocus();
        QTRY_VERIFY(form.listUndoJobs->hasFocus());
        QVERIFY(form.lblSelectUndoJob->isVisible());
        QVERIFY(form.listUndoFiles->isHidden());
        form.listUndoJobs->setCurrentRow(0);
        QVERIFY(form.listUndoFiles->isVisible());
        const QString folder = QStringLiteral(NMW_BUILD_DIR "/screenshots");
        QDir().mkpath(folder);
        QVERIFY(form.grab().save(folder + QStringLiteral("/undo_window.png")));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TUndoBatchTest)
#include "undo_batch_test.moc"
