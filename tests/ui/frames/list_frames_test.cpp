// The frames of the list methods: the List Replace grid and its 300 ms hand-over to the method,
// its row commands, CSV rows and find; the window copy of both frames with its find bar; and
// screenshots.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "methods/list.h"
#include "methods/list_replace.h"
#include "ui/frames/method_frame_list.h"
#include "ui/frames/method_panel_wnd.h"
#include "ui/gui_helper.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

// A grid position that was never filled has no item, so a missing item and an empty text both read
// as an empty string here.
QString cell(const QTableWidget& grid, int row, int column)
{
    const QTableWidgetItem* item = grid.item(row, column);
    return item != nullptr ? item->text() : QString();
}

// The grid takes ownership of the new item and deletes the one it replaces. The row must already
// exist, which is why tests call AddRow before they fill a new one.
void setCell(QTableWidget& grid, int row, int column, const QString& text)
{
    grid.setItem(row, column, new QTableWidgetItem(text));
}

} // namespace

// Runs each test on a new environment and List Replace method. Tests edit the frame's grid
// directly, or reach its window copy through env_->dialogAnswer, then compare what arrived in the
// method with what the grid shows. Grid edits arrive late, so a test either waits for the timer or
// calls FlushGrid before it looks at the method.
class TListFramesTest : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so even without cleanup() the frame goes before the
    // method it points to, and the environment goes last.
    std::unique_ptr<test::TUiTestEnv> env_;
    std::unique_ptr<TBatchMethodListReplace> method_;
    std::unique_ptr<TMethodFrameListReplace> replaceFrame_;

    // Fills the method before SetMethod, because binding is what loads the grid. The lists may
    // differ in length. The fixture keeps the frame, so the returned reference holds until the
    // next call or cleanup().
    TMethodFrameListReplace& replaceFrame(std::vector<std::string> replace,
                                          std::vector<std::string> with)
    {
        method_->ReplaceList = std::move(replace);
        method_->ReplaceWithList = std::move(with);
        replaceFrame_ = std::make_unique<TMethodFrameListReplace>(nullptr);
        replaceFrame_->SetMethod(method_.get());
        return *replaceFrame_;
    }

    static TPairs methodPairs(const TBatchMethodListReplace& method)
    {
        TPairs pairs;
        for (std::size_t i = 0; i < method.ReplaceList.size(); ++i)
            pairs.emplace_back(method.ReplaceList[i], i < method.ReplaceWithList.size()
                                                          ? method.ReplaceWithList[i]
                                                          : std::string("<none>"));
        return pairs;
    }

private Q_SLOTS:
    void init()
    {
        env_ = std::make_unique<test::TUiTestEnv>();
        TAppGuiHelper::SetupIconTheme();
        method_ = std::make_unique<TBatchMethodListReplace>();
    }
    void cleanup()
    {
        // The frame holds a raw pointer to the method, so it has to go first.
        replaceFrame_.reset();
        method_.reset();
        env_.reset();
    }

    // Only whole pairs are shown; edits reach the method 300 ms after the last one, a cell's
    // line break never splits its pair.
    void gridShowsPairs_AndHandsEditsOverAfterTheTimer()
    {
        // "c" has no partner in the second list, so the grid gets two rows, not three.
        TMethodFrameListReplace& frame = replaceFrame({"a", "b", "c"}, {"1", "2"});
        QTableWidget& grid = *frame.edtReplaceValues;
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(cell(grid, 1, 0), QStringLiteral("b"));
        QCOMPARE(cell(grid, 1, 1), QStringLiteral("2"));
        // Loading the grid must not count as an edit. A hand-over started by it would write only
        // the two visible pairs and drop "c" without the user having touched anything.
        QVERIFY(!frame.ValuesTimer->isActive());
        QCOMPARE(frame.ValuesTimer->interval(), 300);

        QSignalSpy changed(&frame, &TMethodFrame::changed);
        // One break sits inside a text and one at the end of a text, in both the \n and the \r\n
        // form.
        setCell(grid, 0, 0, QStringLiteral("x\ny"));
        setCell(grid, 0, 1, QStringLiteral("X\r\n"));
        frame.AddRow();
        setCell(grid, 2, 0, QStringLiteral("new"));
        QVERIFY(frame.ValuesTimer->isActive());
        QCOMPARE(method_->ReplaceList.size(), std::size_t(3));
        // QTRY_COMPARE keeps the event loop running, without which the timer could not fire. All
        // the edits above add up to a single signal.
        QTRY_COMPARE(changed.count(), 1);
        // The method now mirrors the rows: "c" was never one and is gone, and the new row's
        // unfilled second cell becomes an empty string.
        QCOMPARE(methodPairs(*method_), (TPairs{{"xy", "X"}, {"b", "2"}, {"new", ""}}));
        // The cleaned text is written back to the grid too, so both sides agree.
        QCOMPARE(cell(grid, 0, 0), QStringLiteral("xy"));

        // The check boxes go to the method at once.
        frame.chkCaseSensitive->setChecked(true);
        QVERIFY(method_->CaseSensitive);
        QCOMPARE(changed.count(), 2);
    }

    void rowCommands_MoveRemoveClearAndCsvRows()
    {
        TMethodFrameListReplace& frame = replaceFrame({"a", "b", "c"}, {"1", "2", "3"});
        QTableWidget& grid = *frame.edtReplaceValues;
        // MoveRow moves the current row to the given target, so the current cell decides which
        // pair travels.
        grid.setCurrentCell(2, 0);
        // With rows 0 to 2 and row 2 current, -1 and 3 lie outside the grid and 2 is the row's own
        // place. None of them may change anything.
        for (const int outside : {-1, 2, 3})
            frame.MoveRow(outside);
        QCOMPARE(cell(grid, 2, 0), QStringLiteral("c"));
        // "c" goes to the top, "a" and "b" slide down one, and the current cell follows the moved
        // row.
        frame.MoveRow(0);
        QCOMPARE(grid.currentRow(), 0);
        // FlushGrid hands the grid over at once, which spares the test the 300 ms wait.
        frame.FlushGrid();
        QCOMPARE(methodPairs(*method_), (TPairs{{"c", "3"}, {"a", "1"}, {"b", "2"}}));

        grid.setCurrentCell(1, 1);
        frame.RemoveRow();
        frame.FlushGrid();
        QCOMPARE(methodPairs(*method_), (TPairs{{"c", "3"}, {"b", "2"}}));

        // An empty last row takes the first CSV row; a one-value row gets an empty partner.
        frame.AddRow();
        // The rows before the call are c, b and an empty one. k1 fills the empty row and k2 is
        // appended, which makes four; the third CSV value is dropped.
        frame.AddRows({{"k1", "v1", "ignored"}, {"k2"}});
        QCOMPARE(grid.rowCount(), 4);
        frame.FlushGrid();
        QCOMPARE(methodPairs(*method_), (TPairs{{"c", "3"}, {"b", "2"}, {"k1", "v1"}, {"k2", ""}}));

        // Clear asks first, and confirmAnswer stands in for the user's reply, so No must leave all
        // four rows.
        env_->confirmAnswer = QMessageBox::No;
        frame.mniClear->trigger();
        QCOMPARE(grid.rowCount(), 4);
        env_->confirmAnswer = QMessageBox::Yes;
        frame.mniClear->trigger();
        QCOMPARE(grid.rowCount(), 0);
        // With no rows left there is no empty last row to fill, so the pair gets a new one.
        frame.AddRows({{"only", "one"}});
        QCOMPARE(grid.rowCount(), 1);

        // Tab from the last cell adds a row, but not while the last row is empty.
        grid.setFocus();
        // Column 1 of the only row is the last cell, the one place where Tab has nowhere further
        // to go.
        grid.setCurrentCell(0, 1);
        QTest::keyClick(&grid, Qt::Key_Tab);
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(grid.currentRow(), 1);
        // Down is pressed on the last row here, which Tab has just added and which is still empty,
        // so the count stays at 2.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.rowCount(), 2);
    }

    // Find scans the cells after the current one, Replace before Replace with, without wrapping.
    void gridFindGoesForwardWithoutWrapping()
    {
        TMethodFrameListReplace& frame =
            replaceFrame({"Apple", "pear", "grape"}, {"fruit", "APPLE pie", "x"});
        QTableWidget& grid = *frame.edtReplaceValues;
        frame.pnlFind->edtFind->setText(QStringLiteral("apple"));
        // Without a current cell the scan begins at the very first one, so "Apple" in row 0 can
        // match.
        grid.setCurrentCell(-1, -1);
        QVERIFY(frame.FindNext());
        QCOMPARE(grid.currentRow(), 0);
        QCOMPARE(grid.currentColumn(), 0);
        // The scan passes "fruit" and "pear" and stops at "APPLE pie": case is ignored and part of
        // a cell is enough.
        QVERIFY(frame.FindNext());
        QCOMPARE(grid.currentRow(), 1);
        QCOMPARE(grid.currentColumn(), 1);
        // Only "grape" and "x" are left. Wrapping round would find "Apple" again and return true.
        QVERIFY(!frame.FindNext());
        // The current cell itself holds "x", but the scan starts after it and this is the last
        // cell.
        grid.setCurrentCell(2, 1);
        frame.pnlFind->edtFind->setText(QStringLiteral("x"));
        QVERIFY(!frame.FindNext());
    }

    // The window copy edits a copy: Cancel leaves the method alone, OK takes the copy over
    // (an edit still waiting for its timer included) and announces the change.
    void windowCopyOfTheGrid_CancelAndOk()
    {
        TMethodFrameListReplace& frame = replaceFrame({"a"}, {"1"});
        QSignalSpy changed(&frame, &TMethodFrame::changed);
        bool sawFindAndMoves = false;
        const auto editInWindow = [&](int answer) {
            // The environment calls this with the dialog that ShowInWindow opens and uses the
            // returned code as its result. The answer is captured by value because the stored
            // function outlives the editInWindow call that made it.
            env_->dialogAnswer = [&, answer](QDialog& dialog) {
                auto* copy = dialog.findChild<TMethodFrameListReplace*>();
                if (copy == nullptr)
                    return static_cast<int>(QDialog::Rejected);
                sawFindAndMoves = copy->InWindow && copy->btnWindow->isHidden() &&
                                  !copy->pnlMoveControls->isHidden() &&
                                  copy->mniFind->isVisible() && frame.mniFind->isVisible() == false;
                copy->pnlFind->Toggle();
                sawFindAndMoves = sawFindAndMoves && !copy->pnlFind->isHidden();
                // The edit comes right before the answer, so its timer is still running when the
                // dialog closes. Accepting therefore has to flush the copy's grid first.
                setCell(*copy->edtReplaceValues, 0, 1, QStringLiteral("changed"));
                return answer;
            };
            return frame.ShowInWindow();
        };
        QVERIFY(!editInWindow(QDialog::Rejected));
        QCOMPARE(methodPairs(*method_), (TPairs{{"a", "1"}}));
        QCOMPARE(changed.count(), 0);
        QVERIFY(editInWindow(QDialog::Accepted));
        QVERIFY(sawFindAndMoves);
        QCOMPARE(methodPairs(*method_), (TPairs{{"a", "changed"}}));
        QCOMPARE(cell(*frame.edtReplaceValues, 0, 1), QStringLiteral("changed"));
        // The spy has watched both runs: none from Cancel, one from OK.
        QCOMPARE(changed.count(), 1);
    }

    // The List frame's copy: Ctrl+F shows the find bar only there; Find goes from the caret on.
    void listWindowCopyFindsInTheEditor()
    {
        // Declared before the frame so that it is destroyed after it, since the frame keeps a
        // pointer to it.
        TBatchMethodList method;
        method.NewNames = {"alpha", "Beta", "gamma beta"};
        TMethodFrameList frame(nullptr);
        frame.SetMethod(&method);
        QVERIFY(!frame.mniFind->isVisible());
        frame.mniFind->trigger();
        QVERIFY(frame.pnlFind->isHidden());

        bool found = false;
        env_->dialogAnswer = [&found](QDialog& dialog) {
            auto* copy = dialog.findChild<TMethodFrameList*>();
            if (copy == nullptr)
                return static_cast<int>(QDialog::Rejected);
            copy->mniFind->trigger();
            copy->pnlFind->edtFind->setText(QStringLiteral("BETA"));
            int line = -1;
            int index = -1;
            found = copy->FindNext();
            copy->NewNames->getCursorPosition(&line, &index);
            // Results are gathered in found because QVERIFY contains a plain return, which won't
            // compile in a function that returns int.
            found = found && line == 1;
            found = found && copy->FindNext();
            copy->NewNames->getCursorPosition(&line, &index);
            found = found && line == 2 && !copy->FindNext();
            // The last name has no line break after it, so the added text brings its own;
            // otherwise it would run on as "gamma betadelta".
            copy->NewNames->append(QStringLiteral("\ndelta"));
            return static_cast<int>(QDialog::Accepted);
        };
        QVERIFY(frame.ShowInWindow());
        QVERIFY(found);
        QCOMPARE(method.NewNames,
                 (std::vector<std::string>{"alpha", "Beta", "gamma beta", "delta"}));
        QCOMPARE(frame.EditorText(), QStringLiteral("alpha\nBeta\ngamma beta\ndelta"));
    }

    // Compares no pixels: it fails only if a window isn't exposed or a picture can't be saved.
    void screenshots()
    {
        TMethodFrameListReplace& frame =
            replaceFrame({"IMG_", "DSC", "(\\d+)"}, {"Holiday ", "Camera", "No. $1"});
        frame.resize(480, 300);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(frame.grab().save(test::ScreenshotFolder() +
                                  QStringLiteral("/list_replace_frame.png")));

        TMethodPanelWnd window(nullptr);
        // The window is the parent and deletes the copy. It is put together by hand instead of
        // through ShowInWindow, so no dialogAnswer is involved.
        auto* copy = new TMethodFrameListReplace(&window);
        copy->SetMethod(method_.get());
        window.SetFrame(copy);
        copy->SetInWindow(true);
        copy->pnlFind->Toggle();
        window.setWindowTitle(QStringLiteral("List Replace"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.grab().save(test::ScreenshotFolder() +
                                   QStringLiteral("/list_replace_window.png")));
        window.hide();

        TBatchMethodList list;
        list.NewNames = {"Holiday 01.jpg", "Holiday 02.jpg"};
        TMethodFrameList listFrame(nullptr);
        listFrame.SetMethod(&list);
        listFrame.resize(480, 260);
        listFrame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&listFrame));
        QVERIFY(
            listFrame.grab().save(test::ScreenshotFolder() + QStringLiteral("/list_frame.png")));
    }
};

} // namespace nmw

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(nmw::TListFramesTest)
#include "list_frames_test.moc"
