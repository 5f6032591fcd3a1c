// The target-files tool on real files: its preview, the three actions, unchecked rows, the result
// counts and the undo files, and the list's life after the tool.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/config.h"
#include "app/lang.h"
#include "batch/undo/undo_list.h"
#include "batch/undo/undo_record.h"
#include "batch/undo_jobs/undo_revert.h"
#include "batch/undo_jobs/undo_job_list.h"
#include "items/batch_list.h"
#include "items/batch_state.h"
#include "items/ren_info.h"
#include "ui/dialogs/target_files_action.h"
#include "ui/main/batch_result_frames.h"
#include "ui/main/main_window.h"
#include "ui/form_translation.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Builds the list the tool works on, with each file analyzed. The tool keeps a plain pointer to
// it, so a test declares the list before the tool and thereby destroys it after.
std::unique_ptr<TBatchList> targetList(const std::vector<QString>& paths)
{
    auto list = std::make_unique<TBatchList>();
    for (const QString& path : paths)
        list->Add(std::make_unique<TRenInfo>(test::LocalPath(path), true)).AnalyzeFile();
    return list;
}

// The name is UTF-8 and may lead into a subfolder, as "moved/a1.txt" does.
bool exists(const QString& folder, const char* name)
{
    return QFileInfo::exists(QDir(folder).filePath(QString::fromUtf8(name)));
}

} // namespace

// Most tests build a target list, let openTool() preview an action on it, press OK through
// btnOKClick() and then look at the disk, the recorded messages and the undo files.
// RunTargetAction(true) is the preview, and the actions are 1 for move, 2 for trash and 3 for
// rename. The fixture supplies env_, the main window and the begin and end of each test. QObject
// has to stay the first base class, as moc requires.
class TTargetFilesActionTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    QString folder() const { return env_->filesFolder(); }

    // Loads the job list anew at each call, so the result follows the undo files as they are at
    // that moment.
    QStringList undoFiles() const
    {
        TUndoJobList jobs;
        jobs.Load();
        QStringList names;
        for (const TUndoJob& job : jobs.Jobs)
            names << QString::fromStdString(job.JobFileName);
        return names;
    }

    // The dialog over the list, previewed, with the given rows unchecked.
    std::unique_ptr<TfrmTargetFilesAction> openTool(std::uint8_t action, TBatchList& list,
                                                    std::vector<int> unchecked = {})
    {
        auto tool = std::make_unique<TfrmTargetFilesAction>(nullptr, nullptr);
        tool->SetAction(action);
        tool->TargetItems = &list;
        // The first preview creates the rows, without which there would be no check boxes to
        // clear.
        tool->RunTargetAction(true);
        for (int row : unchecked)
            tool->listFiles->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
        // Previewed again so that the rows reflect the boxes just cleared.
        tool->RunTargetAction(true);
        return tool;
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

    // The suffix "_old" renames photo.jpg to photo_old.jpg, with one undo file that reverts it;
    // when photo_old.jpg exists too, the preview says 105 and OK asks first.
    void suffixRenamesAndRevertsOrCollides()
    {
        const QString photo = env_->makeFile(QStringLiteral("photo.jpg"));
        auto list = targetList({photo});
        auto tool = openTool(3, *list);
        // Nothing is chosen or typed here: action 3 starts with the suffix option and "_old"
        // filled in.
        QVERIFY(tool->rbRenameAddSurfix->isChecked());
        QCOMPARE(tool->edtRenameNewName->text(), QStringLiteral("_old"));
        QCOMPARE(tool->lblRenameNewName->text(), QStringLiteral("Add surfix:"));
        QTreeWidgetItem* row = tool->listFiles->topLevelItem(0);
        // Column 1 holds the new name and column 4 the status.
        QCOMPARE(row->text(1), QStringLiteral("photo_old.jpg"));
        QCOMPARE(row->text(4), QStringLiteral("OK"));
        tool->resize(640, 360);
        tool->show();
        QVERIFY(QTest::qWaitForWindowExposed(tool.get()));
        QVERIFY(tool->grab().save(test::ScreenshotFolder() +
                                  QStringLiteral("/target_files_action.png")));

        tool->btnOKClick();
        QVERIFY(exists(folder(), "photo_old.jpg"));
        QVERIFY(!exists(folder(), "photo.jpg"));
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("1 files was successfully renamed.\n0 files could not be renamed."));
        const QStringList undo = undoFiles();
        QCOMPARE(undo.size(), 1);
        // The undo file is read back from disk and reverted by its record ids, so this covers what
        // was saved and not just what the tool had in memory.
        TUndoList revert;
        revert.Load(undo.front().toStdString());
        std::vector<std::uint64_t> ids;
        for (const TUndoItem& item : revert.UndoItems)
            ids.push_back(item.Id);
        QCOMPARE(RevertUndoRecords(revert, ids).Reverted.size(), std::size_t(1));
        QVERIFY(exists(folder(), "photo.jpg"));

        // The revert brought photo.jpg back; this file now occupies the one name it could be
        // renamed to.
        env_->makeFile(QStringLiteral("photo_old.jpg"));
        auto again = targetList({photo});
        auto blocked = openTool(3, *again);
        QCOMPARE(blocked->listFiles->topLevelItem(0)->text(4),
                 QString::fromStdString(StatusText(kErrFileExists)));
        // Emptied so that front() is the question asked by this OK and not the result of the
        // earlier rename.
        env_->messages.clear();
        blocked->btnOKClick();
        QCOMPARE(env_->messages.front().text,
                 QStringLiteral("Some files cannot be renamed. Continue and skip files with "
                                "errors?"));
        // Still there after OK, since a file whose new name is taken is skipped and not written
        // over the other.
        QVERIFY(exists(folder(), "photo.jpg"));
    }

    // An unchecked row is left alone by each of the three actions; the trash keeps no undo
    // file, a move keeps one.
    void uncheckedRowsAreUntouched()
    {
        const QString target = QDir(folder()).filePath(QStringLiteral("moved"));
        QDir().mkpath(target);
        struct Case
        {
            std::uint8_t action;
            const char* gone;
            const char* arrived;
            const char* previewName;
            int undoFiles;
        };
        // The cases share one environment, so the undo count is a running total: the move brings
        // it to 1, the trash leaves it at 1, and the rename makes it 2. For the trash there is no
        // arrived name, because the place a trashed file goes to is not checked.
        const Case cases[] = {
            {1, "a1.txt", "moved/a1.txt", "a1.txt", 1},
            {2, "a2.txt", nullptr, "a2.txt", 1},
            {3, "a3.txt", "a3_old.txt", "a3_old.txt", 2},
        };
        for (const Case& c : cases) {
            const QString a = env_->makeFile(QString::fromUtf8(c.gone));
            const QString b = env_->makeFile(QStringLiteral("keep%1.txt").arg(c.action));
            auto list = targetList({a, b});
            // Set before the tool is opened, because OK stays disabled for a move without a
            // folder.
            Config().targetfileactionsMoveFolder = test::LocalPath(target);
            // Row 1, the keep file, is the unchecked one.
            auto tool = openTool(c.action, *list, {1});
            QVERIFY(tool->btnOK->isEnabled());
            // An unchecked row shows no new name in the preview, while the checked one shows the
            // name it will have, unchanged for a move or the trash.
            QCOMPARE(tool->listFiles->topLevelItem(1)->text(1), QString());
            QCOMPARE(tool->listFiles->topLevelItem(0)->text(1), QString::fromUtf8(c.previewName));
            tool->btnOKClick();
            QVERIFY2(!QFileInfo::exists(a), c.gone);
            if (c.arrived != nullptr)
                QVERIFY2(exists(folder(), c.arrived), c.arrived);
            // The file of the unchecked row is still at its place, whichever action ran.
            QVERIFY(QFileInfo::exists(b));
            QCOMPARE(undoFiles().size(), c.undoFiles);
        }
    }

    // Ten targets, two unchecked, one whose new name is taken: 7 renamed and 1 not.
    void resultCountsCheckedItemsOnly()
    {
        std::vector<QString> paths;
        for (int i = 0; i < 10; ++i)
            paths.push_back(env_->makeFile(QStringLiteral("f%1.txt").arg(i)));
        // Takes the new name of f9.txt, which makes that rename fail.
        env_->makeFile(QStringLiteral("f9_old.txt"));
        auto list = targetList(paths);
        // Rows 0 and 1 are unchecked, which leaves 8 of the 10. With f9.txt blocked, 7 are renamed
        // and 1 is counted as failed; the unchecked two appear in neither number.
        auto tool = openTool(3, *list, {0, 1});
        tool->btnOKClick();
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("7 files was successfully renamed.\n1 files could not be renamed."));
        // One file of each kind: f0 was unchecked, f2 renamed, and f9 blocked and therefore left
        // under its old name.
        QVERIFY(exists(folder(), "f0.txt"));
        QVERIFY(exists(folder(), "f2_old.txt"));
        QVERIFY(exists(folder(), "f9.txt"));
    }

    // Without a stored size the tool opens showing every column of its list.
    void opensShowingEveryColumn_data()
    {
        // Qt Test calls this function first and then runs the test of the same name once for each
        // row.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("mode");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("light");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("dark");
    }

    void opensShowingEveryColumn()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        // Holds the language and the colours for this run. It is declared before the tools, so
        // they are destroyed while it is still in force.
        const test::TLookScope look(language, mode);
        const QString photo = env_->makeFile(QStringLiteral("Holiday 01.jpg"));
        auto list = targetList({photo});
        for (std::uint8_t action : {1, 2, 3}) {
            auto tool = openTool(action, *list);
            // Translated before it is shown, because the texts of the other language can need
            // wider columns.
            TranslateForm(*tool);
            tool->show();
            QVERIFY(QTest::qWaitForWindowExposed(tool.get()));
            const QHeaderView* header = tool->listFiles->header();
            const int last = header->count() - 1;
            // No header text is cut: each section is at least as wide as its own size hint.
            for (int column = 0; column <= last; ++column)
                QVERIFY(header->sectionSize(column) >= header->sectionSizeHint(column));
            // The right edge of the last column has to lie within the viewport, so that no
            // sideways scrolling is needed. On failure the width of the tool is printed.
            QVERIFY2(header->sectionViewportPosition(last) + header->sectionSize(last) <=
                         tool->listFiles->viewport()->width(),
                     qPrintable(QStringLiteral("%1 wide").arg(tool->width())));
            QVERIFY(tool->grab().save(
                test::ScreenshotFolder() +
                QStringLiteral("/target_files_%1_%2_%3.png").arg(language, mode).arg(action)));
        }
    }

    // OK waits for a folder or a text; the trash always allows it.
    void okNeedsItsField()
    {
        // An empty list, so the state of OK below follows from the action and its field and not
        // from any files.
        TBatchList list;
        TfrmTargetFilesAction tool(nullptr, nullptr);
        tool.TargetItems = &list;
        // Emptied by hand, so that the test does not depend on a folder the field may start with.
        tool.edtOutputFolder->clear();
        tool.SetAction(1);
        QVERIFY(!tool.btnOK->isEnabled());
        tool.SetAction(2);
        QVERIFY(tool.btnOK->isEnabled());
        tool.SetAction(3);
        // Cleared after SetAction(3), since choosing the rename fills in "_old".
        tool.edtRenameNewName->clear();
        // Brings the buttons up to date with the field just cleared.
        tool.UpdateTargetControls();
        QVERIFY(!tool.btnOK->isEnabled());
    }

    // From the errors bar: the tool gets the existing target, keeps the main window from
    // previewing while it runs, and its list is gone from the batch-wide state afterwards.
    void openedFromTheErrorsBar()
    {
        const QString a = env_->makeFile(QStringLiteral("a.txt"));
        // The file in the way: a.txt is to be renamed to x.txt.
        env_->makeFile(QStringLiteral("x.txt"));
        TNmwrMain& window = openWindow();
        // The errors frame reaches the tool through this static hook. It outlives the test, which
        // is why it is set back to null after the call.
        TErrorsFrame::TargetFilesAction() = &RunTargetFilesTool;
        window.AddItems({test::LocalPath(a)});
        window.AddNewMethod("newname", true);
        window.findChild<QLineEdit*>(QStringLiteral("edtNewName"))->setText(QStringLiteral("x"));
        // A preview is enough to find the clash and bring up the errors frame; nothing is renamed.
        window.RunBatch(true);
        QVERIFY(window.ErrorsFrame != nullptr);
        QStringList offered;
        bool runningInside = false;
        // Runs while the tool is open, the one moment at which its rows and the batch-wide state
        // can be looked at.
        env_->dialogAnswer = [&](QDialog& d) {
            auto& tool = dynamic_cast<TfrmTargetFilesAction&>(d);
            // Previews from inside the tool so that its list has rows to read.
            tool.RunTargetAction(true);
            for (int i = 0; i < tool.listFiles->topLevelItemCount(); ++i)
                offered << tool.listFiles->topLevelItem(i)->text(0);
            // While the tool is open, the batch-wide list has to be the tool's own and not that of
            // the main window.
            runningInside = BatchState().BatchItemList == tool.TargetItems;
            return static_cast<int>(QDialog::Rejected);
        };
        // The dialog is answered with Rejected, so the action reports false.
        QVERIFY(!window.ErrorsFrame->RunTargetFileAction(3));
        TErrorsFrame::TargetFilesAction() = nullptr;
        // The tool is offered x.txt, the existing file that blocks the rename, and not a.txt from
        // the main list.
        QCOMPARE(offered, QStringList({QStringLiteral("x.txt")}));
        QVERIFY(runningInside);
        QVERIFY(!window.BatchRunning);
        // The tool's list is gone, and with it its place in the batch-wide state: nothing
        // evaluated from now on can reach its items.
        QVERIFY(BatchState().BatchItemList == nullptr);
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TTargetFilesActionTest)
#include "target_files_action_test.moc"
