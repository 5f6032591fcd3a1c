// The "Last result" bar after a real batch and the existing-targets bar after a preview.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QTimer>
#include <QtTest>

#include "items/batch_list.h"
#include "batch/run/name_collision.h"
#include "items/ren_info.h"
#include "ui/dialogs/name_collision_rule.h"
#include "ui/dialogs/undo_batch.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/gui_helper.h"
#include "ui/main/batch_result_frames.h"
#include "ui/main/main_window.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Reads the colour from the label's own palette, so a test can compare it with the theme's error
// colour without showing or rendering the label.
QColor textColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

// QtTest runs each private slot as a test, with init() before it and cleanup() after it, so no
// test relies on the window or files of another. The fixture base supplies env_ and openWindow().
class TBatchResultFramesTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    // Gives the window one new-name method with this mask and runs the preview at once, so callers
    // can read statuses and new names straight after. The frame is looked up only after
    // AddNewMethod, because the result of findChild is dereferenced without a check.
    void newName(TNmwrMain& window, const QString& mask)
    {
        window.AddNewMethod("newname", true);
        window.findChild<TMethodFrameNewName*>()->edtNewName->setText(mask);
        window.RunBatch(true);
    }

private Q_SLOTS:
    void init() { beginTest(); }

    void cleanup()
    {
        // The action is reached through a static function and so outlasts the window. A handler
        // left in place would hold a reference to a finished test's local vector, and the check
        // that linkRenameFiles is hidden needs the action to be empty.
        TErrorsFrame::TargetFilesAction() = nullptr;
        endTest();
    }

    // Totals, colours, hints and the error link follow the lists.
    void resultFrameShowsTotals()
    {
        // The four lists hold 2, 0, 3 and 3 paths. The total is 3 and not their sum of 8, since
        // the same path may stand in several lists: "/a" is in the first and the third.
        TBatchResultFrame clean(nullptr, nullptr, {"/a", "/b"}, {}, {"/a", "/b", "/c"},
                                {"/c", "/d", "/e"});
        QCOMPARE(clean.lblTotalNumber->text(), QStringLiteral("3"));
        QCOMPARE(clean.lblNumberErrors->text(), QStringLiteral("0"));
        QVERIFY(textColour(clean.lblNumberErrors) != TAppGuiHelper::Theme().ErrorTextColor);
        // The frame is never shown, so isVisible() would be false for every child. isVisibleTo()
        // asks whether the button would appear if the frame did.
        QVERIFY(!clean.btnShowErrors->isVisibleTo(&clean));
        QCOMPARE(clean.linkAddUnchangedItems->toolTip(), QStringLiteral("3 Items"));
        QCOMPARE(clean.linkAddSuccessfulItems->toolTip(), QStringLiteral("2 Items"));

        TBatchResultFrame failed(nullptr, nullptr, {}, {"/x"}, {"/x"}, {});
        QCOMPARE(failed.lblNumberErrors->text(), QStringLiteral("1"));
        QCOMPARE(textColour(failed.lblNumberErrors), TAppGuiHelper::Theme().ErrorTextColor);
        QCOMPARE(textColour(failed.lblErrorsFound), TAppGuiHelper::Theme().ErrorTextColor);
        QVERIFY(failed.btnShowErrors->isVisibleTo(&failed));
    }

    // After a real batch: "Add all items" puts the renamed items back, a second time they are
    // reported as already there; the undo link opens the undo window; X hides the bar.
    void resultFrameAfterARealBatch()
    {
        const QString a = env_->makeFile(QStringLiteral("a.txt"));
        const QString b = env_->makeFile(QStringLiteral("b.txt"));
        TNmwrMain& window = openWindow();
        window.AddItems({test::LocalPath(a), test::LocalPath(b)});
        newName(window, QStringLiteral("<Name>_1"));
        window.StartBatch();
        // QVERIFY leaves the test on failure, so the dereference below is never reached with a
        // null frame.
        QVERIFY(window.BatchResultFrame != nullptr);
        TBatchResultFrame& frame = *window.BatchResultFrame;
        QVERIFY(window.pnlLastResult->isVisible());
        QCOMPARE(frame.lblTotalNumber->text(), QStringLiteral("2"));
        QCOMPARE(frame.AllItems.size(), std::size_t(2));

        // The list is emptied first so that the first click has something to put back; the second
        // click then meets only duplicates.
        window.CurrentList->Clear();
        QTest::mouseClick(frame.linkAddAll, Qt::LeftButton);
        QCOMPARE(window.CurrentList->Count(), std::size_t(2));
        QCOMPARE(window.CurrentList->GetItem(0).Filename, frame.AllItems[0]);
        // Earlier steps may have recorded messages too, so the second click is measured against
        // this count and must add exactly one.
        const std::size_t messages = env_->messages.size();
        QTest::mouseClick(frame.linkAddAll, Qt::LeftButton);
        QCOMPARE(window.CurrentList->Count(), std::size_t(2));
        QCOMPARE(env_->messages.size(), messages + 1);

        bool undoShown = false;
        // Stands in for the user. Another kind of dialog makes the cast null and leaves undoShown
        // false; the single batch run above must give one job. Rejecting closes the window without
        // choosing an undo.
        env_->dialogAnswer = [&](QDialog& dialog) {
            auto* undo = qobject_cast<TUndoBatchForm*>(&dialog);
            undoShown = undo != nullptr && undo->listUndoJobs->count() == 1;
            return int(QDialog::Rejected);
        };
        // Adding items hides the bar, so it is brought back before its undo link is clicked.
        window.SetLastResultVisible(true);
        QTest::mouseClick(frame.btnUndoBatch, Qt::LeftButton);
        QVERIFY(undoShown);
        frame.btnClose->click();
        QVERIFY(!window.pnlLastResult->isVisible());
        // The status-bar link stays after the bar is closed or an add hid it, and reopens it.
        for (QWidget* hider :
             {static_cast<QWidget*>(frame.btnClose), static_cast<QWidget*>(frame.linkAddAll)}) {
            // The first pass starts with the bar hidden by the close click above, so it must be
            // shown before a hider can prove anything.
            window.SetLastResultVisible(true);
            QTest::mouseClick(hider, Qt::LeftButton);
            QVERIFY(!window.pnlLastResult->isVisible());
            QVERIFY(window.lblStatusLastResult->isVisible());
            QTest::mouseClick(window.lblStatusLastResult, Qt::LeftButton);
            QVERIFY(window.pnlLastResult->isVisible());
        }
    }

    // Only checked items whose target exists are offered, each target once.
    void existingTargetsAreCheckedItemsWithStatus105()
    {
        TBatchList list;
        const auto add = [&](const char* name, int status, bool checked, const char* newName) {
            auto item = std::make_unique<TRenInfo>(std::string("/nmw-none/") + name, true);
            // The target is NewPath plus NewName, so keeping the item's own folder makes "x.txt"
            // into "/nmw-none/x.txt".
            item->NewPath = item->Path;
            item->NewName = newName;
            item->ErrorCode = status;
            item->Checked = checked;
            list.Add(std::move(item));
        };
        // The first and last items share x.txt and give one entry, the second is unchecked, and
        // the third has another status, so one path remains of four items.
        add("a.txt", kErrFileExists, true, "x.txt");
        add("b.txt", kErrFileExists, false, "y.txt");
        add("c.txt", 100, true, "z.txt");
        add("d.txt", kErrFileExists, true, "x.txt");
        QCOMPARE(ExistingTargets(list), std::vector<std::string>({"/nmw-none/x.txt"}));
    }

    // A preview aiming at an existing file shows the bar; its links reach the target-files
    // tool with the existing targets and the rule dialog.
    void errorsFrameAfterAPreview()
    {
        const QString a = env_->makeFile(QStringLiteral("a.txt"));
        // This file is not added to the list, so the collision is with a file on disk and not with
        // another item.
        env_->makeFile(QStringLiteral("x.txt"));
        TNmwrMain& window = openWindow();
        window.AddItems({test::LocalPath(a)});
        newName(window, QStringLiteral("x"));
        QCOMPARE(window.CurrentList->GetItem(0).ErrorCode, kErrFileExists);
        QVERIFY(window.ErrorsFrame != nullptr);
        TErrorsFrame& frame = *window.ErrorsFrame;
        QVERIFY(window.pnlErrors->isVisible());
        // Without the target-files tool only the rule and refresh are offered.
        QVERIFY(!frame.linkRenameFiles->isVisibleTo(&frame));
        QVERIFY(frame.linkNameCollisionRule->isVisibleTo(&frame));

        std::vector<std::string> offered;
        // Returning true for action 3 alone shows both that the number arrives unchanged and that
        // the handler's answer comes back from RunTargetFileAction.
        TErrorsFrame::TargetFilesAction() = [&](TNmwrMain&, int action,
                                                const std::vector<std::string>& paths) {
            offered = paths;
            return action == 3;
        };
        QVERIFY(frame.RunTargetFileAction(3));
        QCOMPARE(offered, std::vector<std::string>({test::LocalPath(env_->filesFolder() +
                                                         QStringLiteral("/x.txt"))}));
        QVERIFY(window.StartBatchTimer->isActive());

        env_->dialogAnswer = [](QDialog& dialog) {
            // A cast to a reference throws if another dialog opens, so the wrong dialog cannot
            // pass unnoticed.
            auto& rule = dynamic_cast<TfrmNameCollisionRule&>(dialog);
            rule.mnNameCollisionRule->setCurrentIndex(2);
            rule.mnuNameCollisionRuleSeparator->setText(QStringLiteral("_"));
            rule.mnuNameCollisionRuleStart->setText(QStringLiteral("7"));
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(frame.linkNameCollisionRule, Qt::LeftButton);
        // The dialog's values must reach the window's own controls as well as the rule manager,
        // where the start value is kept as text.
        QCOMPARE(window.mnNameCollisionRule->currentIndex(), 2);
        QCOMPARE(window.mnuNameCollisionRuleStart->text(), QStringLiteral("7"));
        QCOMPARE(window.CollisionRuleManager->StartValue, std::string("7"));
        // The preview is run directly, so the test need not wait for the timer.
        window.RunBatch(true);
        // The mask gives x.txt, which is taken, so the separator "_" and the start value 7 go
        // before the extension: x_7.txt.
        QCOMPARE(QString::fromStdString(window.CurrentList->GetItem(0).NewName),
                 QStringLiteral("x_7.txt"));
        // The window has dropped its errors frame, so the reference taken earlier must not be used
        // from here on.
        QVERIFY(window.ErrorsFrame == nullptr);
        QVERIFY(!window.pnlErrors->isVisible());
    }
};

} // namespace nmw

// Supplies main(), which creates the application object and runs the slots. The .moc include after
// it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(nmw::TBatchResultFramesTest)
#include "batch_result_frames_test.moc"
