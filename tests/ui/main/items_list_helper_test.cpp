// The item grid's model and row operations over a real list in a real view.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "app/config.h"
#include "items/batch_list.h"
#include "items/columns.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/main_window.h"
#include "ui/thumbnails/thumbnail_manager.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Appends one item per name and leaves those already there. The folder does not exist, so a test's
// outcome rests on the list alone. Neither the model nor the view hears of it: a test has to call
// SetItems or Refresh afterwards.
void fill(TBatchList& list, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        list.Add(std::make_unique<TRenInfo>(std::string("/nonexistent-nmw/") + name, true));
}

// Joins the names in list order with nothing between them, so one string shows the whole order:
// rows A, D, C give "ADC".
std::string order(const TBatchList& list)
{
    std::string text;
    for (std::size_t i = 0; i < list.Count(); ++i)
        text += list[i].Name;
    return text;
}

} // namespace

// Each test fills list_, hands it to helper_, acts through the helper and then checks the list,
// the model or the view. The fixture object outlives the single tests, so init has to put every
// member back to a known state.
class TItemsListHelperTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;
    // Declared before view_, so it is destroyed after the view and the model that show it.
    TBatchList list_;
    TColumnList columns_ = TColumnList::CreateDefaults();
    std::unique_ptr<QTableView> view_;
    // Owned by view_, its parent, so it goes with the view and has no deletion of its own.
    TItemGridModel* model_ = nullptr;
    TItemsListHelper helper_;
    int changes_ = 0;

    // Replaces the selection with whole rows, from the first to the last grid column. The current
    // cell stays where it was, so tests that need one set it separately.
    void select(std::initializer_list<int> rows)
    {
        QItemSelection selection;
        for (int r : rows)
            selection.select(model_->index(r, 0), model_->index(r, model_->columnCount() - 1));
        view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function. The environment comes first, as the widgets are
    // made inside it.
    void init()
    {
        env_ = std::make_unique<test::TUiTestEnv>();
        list_.Clear();
        columns_ = TColumnList::CreateDefaults();
        view_ = std::make_unique<QTableView>();
        model_ = new TItemGridModel(view_.get());
        // A new helper drops the previous test's view, model and handler before the new ones are
        // set.
        helper_ = TItemsListHelper();
        helper_.SetGrid(view_.get(), model_);
        helper_.SetColumns(&columns_);
        helper_.OnChange = [this] { ++changes_; };
        // Reset last, so that changes_ counts only what the test itself causes.
        changes_ = 0;
    }

    // The view, and the model with it, is destroyed while the environment still exists.
    void cleanup()
    {
        view_.reset();
        env_.reset();
    }

    void modelPassesTheTester()
    {
        fill(list_, {"a", "b", "c"});
        helper_.SetItems(&list_);
        // The tester stays attached to the model until the test ends, so it also watches the row
        // changes made by Refresh and ClearItems below and reports broken model rules as test
        // failures.
        QAbstractItemModelTester tester(model_,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model_->rowCount(), 3);
        // Grid column 0 is the check column and the list's columns follow, so grid column n shows
        // columns_[n - 1]. The indexes in the other tests count the same way.
        QCOMPARE(model_->columnCount(), 5);
        QCOMPARE(model_->index(1, 1).data().toString(), QStringLiteral("b"));
        QCOMPARE(model_->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("New Filename"));
        fill(list_, {"d"});
        helper_.Refresh();
        QCOMPARE(model_->rowCount(), 4);
        helper_.ClearItems();
        QCOMPARE(model_->rowCount(), 0);
        // An empty list still reports the change.
        QVERIFY(changes_ >= 3);
    }

    void rowsHaveAFixedHeightAndTheCheckColumnSnapsBack()
    {
        fill(list_, {"a"});
        helper_.SetItems(&list_);
        QCOMPARE(view_->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        // The helper corrects a width only when it is told of it, so the test makes this
        // connection itself. With the view as context, the connection ends when the view does.
        QObject::connect(view_->horizontalHeader(), &QHeaderView::sectionResized, view_.get(),
                         [this](int i, int, int size) { helper_.HeaderSized(i, size); });
        // A stored narrow width is laid out as stored; only a drag is held to the minimum.
        columns_[0].SetWidth(35);
        // The resize handler is already connected here, so a helper that held its own layout to
        // the minimum would turn the stored 35 into 50.
        helper_.SetColumns(&columns_);
        QCOMPARE(columns_[0].Width(), 35);
        QCOMPARE(view_->horizontalHeader()->sectionSize(1), 35);
        // The check column has one width, 22, whatever the drag asks for. The other columns only
        // have a lower limit: 20 becomes 50 below.
        view_->horizontalHeader()->resizeSection(0, 80);
        QCOMPARE(view_->horizontalHeader()->sectionSize(0), 22);
        view_->horizontalHeader()->resizeSection(1, 20);
        QCOMPARE(view_->horizontalHeader()->sectionSize(1), 50);
    }

    void thumbnailModeShowsThePictureInTallRows()
    {
        QTemporaryDir dir;
        // Twice the thumbnail box in both directions, so the scaled picture fills 150 x 100
        // exactly and its size can be compared without rounding.
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString path = dir.filePath(QStringLiteral("red.png"));
        QVERIFY(picture.save(path, "PNG"));
        auto item = std::make_unique<TRenInfo>(path.toStdString(), true);
        item->AnalyzeFile(TAnalyzeSettings{});
        list_.Add(std::move(item));
        helper_.SetItems(&list_);
        QCOMPARE(TThumbnailManager::Instance().BoxWidth, 150);
        QCOMPARE(TThumbnailManager::Instance().BoxHeight, 100);
        int nameCol = -1;
        // Looks the column up by type, so the test does not depend on its place among the
        // defaults. The search starts at 1 to pass over the check column.
        for (int c = 1; c < model_->columnCount(); ++c)
            if (model_->columnOfGridCol(c)->ColumnType() == kColumnFilename)
                nameCol = c;
        QVERIFY(nameCol > 0);
        const QModelIndex cell = model_->index(0, nameCol);
        QCOMPARE(cell.data(Qt::DecorationRole).typeId(), int(QMetaType::QIcon));

        helper_.SetThumbnails(true);
        QCOMPARE(view_->rowHeight(0), 100);
        // The pixmap need not be there at once, so the check is repeated while events are
        // processed.
        QTRY_VERIFY(cell.data(Qt::DecorationRole).typeId() == QMetaType::QPixmap);
        QCOMPARE(cell.data(Qt::DecorationRole).value<QPixmap>().size(), QSize(150, 100));
        // The cell is made much wider than the 150 pixel picture, so the picture is not cut off in
        // the grab.
        view_->horizontalHeader()->resizeSection(nameCol, 400);
        view_->resize(800, 300);
        const QImage shot = view_->viewport()->grab().toImage();
        const QRect rect = view_->visualRect(cell);
        // Counts red pixels along the middle line of the cell, which proves that the picture is
        // really painted and not only returned by the model. 140 of the 150 possible pixels are
        // enough, which leaves room for edges.
        int red = 0;
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (shot.pixelColor(x, rect.center().y()) == QColor(Qt::red))
                ++red;
        QVERIFY2(red >= 140, qPrintable(QString::number(red)));

        helper_.SetThumbnails(false);
        QCOMPARE(view_->rowHeight(0), 21);
        QCOMPARE(cell.data(Qt::DecorationRole).typeId(), int(QMetaType::QIcon));
    }

    void cellColoursFollowTheStatus()
    {
        struct Case
        {
            int status;
            bool changed;
            std::uint8_t column;
            TCellColor expected;
        };
        // The status decides first: 128 and 130 give Note, 115 and 127 Warning, 105 Error. With
        // 100 or 0 an equal new name gives Unchanged, but only in the new name's column; the same
        // item's Filename cell stays Default.
        const Case cases[] = {
            {128, false, kColumnFilename, TCellColor::Note},
            {130, true, kColumnNewFilename, TCellColor::Note},
            {115, true, kColumnFilename, TCellColor::Warning},
            {127, true, kColumnError, TCellColor::Warning},
            {105, true, kColumnFilename, TCellColor::Error},
            {100, false, kColumnNewFilename, TCellColor::Unchanged},
            {0, false, kColumnNewFilename, TCellColor::Unchanged},
            {100, true, kColumnNewFilename, TCellColor::Default},
            {100, false, kColumnFilename, TCellColor::Default},
        };
        for (const Case& c : cases) {
            TRenInfo item("/nonexistent-nmw/a.txt", true);
            // The paths are made equal, so only the name decides whether the item counts as
            // changed.
            item.NewPath = item.Path;
            item.NewName = c.changed ? "b.txt" : "a.txt";
            item.ErrorCode = c.status;
            QCOMPARE(GetCellColor(item, c.column), c.expected);
        }
    }

    // Rows are exchanged, so a scattered selection ends as one block.
    void movesExchangeRows()
    {
        fill(list_, {"A", "B", "C", "D", "E"});
        helper_.SetItems(&list_);
        select({3});
        // D changes places with B, two rows up. Shifting the rows between would have given "ADBCE"
        // instead.
        helper_.MoveSelectedUp(2);
        QCOMPARE(order(list_), std::string("ADCBE"));
        QCOMPARE(helper_.SelectedRows(), std::vector<int>({1}));

        list_.Clear();
        fill(list_, {"A", "B", "C", "D", "E"});
        helper_.Refresh();
        select({1, 3});
        // The targets are rows 0 and 1: B changes with A, giving "BACDE", then D changes with A,
        // now in row 1, giving "BDCAE". D thus moves two rows although one was asked for.
        helper_.MoveSelectedUp(1);
        QCOMPARE(order(list_), std::string("BDCAE"));
        QCOMPARE(helper_.SelectedRows(), std::vector<int>({0, 1}));

        // The first row cannot move up: nothing changes, the selection stays.
        select({0});
        helper_.MoveSelectedUp(1);
        QCOMPARE(order(list_), std::string("BDCAE"));
        QCOMPARE(helper_.SelectedRows(), std::vector<int>({0}));

        select({1, 3});
        // The block is filled from the end: A changes with E in the last row, then D with the E
        // now in row 3, so A stays below D.
        helper_.MoveSelectedToBottom();
        QCOMPARE(order(list_), std::string("BECDA"));

        // Dragging onto a row moves the selection there; beyond the list, to the nearest row.
        select({0});
        helper_.DragDrop(2);
        QCOMPARE(order(list_), std::string("CEBDA"));
        select({4});
        helper_.DragDrop(-1);
        QCOMPARE(order(list_), std::string("AEBDC"));
        // No new selection is made: A was dropped on row 0 and is still selected there, so it now
        // changes with C in the last row.
        helper_.DragDrop(99);
        QCOMPARE(order(list_), std::string("CEBDA"));
    }

    // Marks, overrides, a sort and added items keep the selection, the current cell and the
    // scroll position with their items.
    void refreshKeepsWhatTheUserChose()
    {
        // The zero-padded numbers make name order equal to row order, so n150 is in row 150 at
        // first.
        for (int i = 0; i < 200; ++i)
            list_.Add(std::make_unique<TRenInfo>(QStringLiteral("/nonexistent-nmw/n%1")
                                                     .arg(i, 3, 10, QLatin1Char('0'))
                                                     .toStdString(),
                                                 true));
        helper_.SetItems(&list_);
        view_->resize(400, 240);
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
        select({150, 152});
        // NoUpdate moves the current cell without touching the two selected rows.
        view_->selectionModel()->setCurrentIndex(model_->index(152, 1),
                                                 QItemSelectionModel::NoUpdate);
        view_->scrollTo(model_->index(148, 1), QAbstractItemView::PositionAtTop);
        const int scroll = view_->verticalScrollBar()->value();
        // At 0 the view would not have scrolled, and the comparisons in the steps would prove
        // nothing.
        QVERIFY(scroll > 0);
        // Reads the names through the selected rows in row order, so it shows whether the
        // selection followed its items once a sort has changed their rows.
        const auto selectedNames = [this] {
            std::string names;
            for (int r : helper_.SelectedRows())
                names += list_[static_cast<std::size_t>(r)].Name + " ";
            return names;
        };
        const auto currentName = [this] {
            const TRenInfo* item = helper_.CurrentItem();
            return item != nullptr ? item->Name : std::string();
        };

        struct Step
        {
            const char* name;
            std::function<void()> run;
        };
        // The steps build on each other over the same list. None of them moves an existing row, as
        // "zz" is added at the end, so rows, current cell and scroll value must all stay equal.
        const Step steps[] = {
            {"mark selected", [this] { helper_.SetChecked(true, true); }},
            {"unmark selected", [this] { helper_.SetChecked(false, true); }},
            {"mark all", [this] { helper_.SetChecked(true, false); }},
            {"override", [this] { helper_.OverrideNewNames("x"); }},
            {"item added",
             [this] {
                 fill(list_, {"zz"});
                 helper_.Refresh();
             }},
            {"column added",
             [this] {
                 const TColumnList available = TColumnList::CreateAvailable(false);
                 columns_.Add(available[available.Count() - 1]);
                 helper_.RebuildColumns();
             }},
        };
        for (const Step& step : steps) {
            step.run();
            QVERIFY2(helper_.SelectedRows() == std::vector<int>({150, 152}), step.name);
            QVERIFY2(view_->currentIndex().row() == 152, step.name);
            QVERIFY2(view_->verticalScrollBar()->value() == scroll, step.name);
        }

        // The first click sorts ascending (no change), the second turns the list round.
        QVERIFY(helper_.SortByColumn(1));
        helper_.Refresh();
        QVERIFY(helper_.SortByColumn(1));
        helper_.Refresh();
        // With 201 items turned round, "zz" is in row 0 and item n in row 200 - n. So n152 is now
        // in row 48, before n150 in row 50, and the selected names come in that order.
        QCOMPARE(list_[0].Name, std::string("zz"));
        QCOMPARE(selectedNames(), std::string("n152 n150 "));
        QCOMPARE(currentName(), std::string("n152"));
        QVERIFY(view_->viewport()->rect().contains(view_->visualRect(view_->currentIndex())));

        // Moved rows stay selected; removing other rows leaves them so.
        select({48, 50});
        helper_.MoveSelectedToTop();
        QCOMPARE(selectedNames(), std::string("n152 n150 "));
        // After the move, rows 0 and 1 hold the selection, so row 5 is an unselected item below
        // it.
        list_[5].ErrorCode = 105;
        helper_.RemoveErrorItems();
        QCOMPARE(selectedNames(), std::string("n152 n150 "));
    }

    // Asc, desc, asc on one column; a result column sorts nothing and keeps the remembered one.
    void headerClicksSortNaturally()
    {
        fill(list_, {"img10", "img2", "img1"});
        helper_.SetItems(&list_);
        QVERIFY(helper_.SortByColumn(1));
        // Digits are compared as numbers: img2 comes before img10, where a plain text comparison
        // would put img10 first.
        QCOMPARE(order(list_), std::string("img1img2img10"));
        QVERIFY(helper_.SortByColumn(1));
        QCOMPARE(order(list_), std::string("img10img2img1"));
        QVERIFY(!helper_.SortByColumn(2));
        QCOMPARE(order(list_), std::string("img10img2img1"));
        QVERIFY(helper_.SortByColumn(1));
        QCOMPARE(order(list_), std::string("img1img2img10"));
    }

    void removesCopiesAndFinds()
    {
        fill(list_, {"a", "b", "c", "d"});
        helper_.SetItems(&list_);
        list_[1].Checked = false;
        list_[2].ErrorCode = 105;
        select({0, 3});
        // Every column is joined with a tab, also after an empty value.
        const std::string rows = helper_.CopyCells(0, model_->columnCount() - 1, true);
        QCOMPARE(QString::fromStdString(rows),
                 QStringLiteral("a\t\t/nonexistent-nmw/\t\r\nd\t\t/nonexistent-nmw/\t\r\n"));
        QVERIFY(!helper_.Find("", -1, -1));
        // Case is ignored, and a match becomes the current cell.
        QVERIFY(helper_.Find("C", -1, -1));
        QCOMPARE(view_->currentIndex().row(), 2);
        // Going on from the match in row 2, column 1 neither finds that cell again nor wraps round
        // to the top.
        QVERIFY(!helper_.Find("c", 2, 1));
        // Each removal takes its own item: c has the error, b is unchecked, and a is selected
        // last, which leaves d.
        helper_.RemoveErrorItems();
        QCOMPARE(order(list_), std::string("abd"));
        helper_.RemoveUnchecked();
        QCOMPARE(order(list_), std::string("ad"));
        select({0});
        helper_.RemoveSelected();
        QCOMPARE(order(list_), std::string("d"));
    }

    void spaceTogglesOnceAndOverrideNeedsValidTags()
    {
        fill(list_, {"a", "b"});
        helper_.SetItems(&list_);
        view_->setCurrentIndex(model_->index(1, 1));
        QVERIFY(helper_.KeyDown(Qt::Key_Space, Qt::NoModifier));
        // The item starts checked, so a second toggle by the same key press would leave it checked
        // and fail here.
        QVERIFY(!list_[1].Checked);
        select({0});
        // The unclosed tag is refused before anything is stored, so the item has no override
        // afterwards. A valid text is stored without its outer spaces.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, helper_.OverrideNewNames("<Name"));
        QVERIFY(list_[0].NewNameOverride().empty());
        helper_.OverrideNewNames(" fixed ");
        QCOMPARE(list_[0].NewNameOverride(), std::string("fixed"));
    }

    // Items not previewed yet (status 0) are no errors.
    void statusBarCountsCheckedErrors()
    {
        fill(list_, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
        for (std::size_t i = 0; i < list_.Count(); ++i)
            list_[i].Checked = i < 3;
        TStatusBarTexts texts = StatusBarTexts(list_);
        // The checked count comes first and the total in brackets; once all items are checked,
        // only the total is shown.
        QCOMPARE(texts.itemCount, std::string("   3 (10) Items"));
        QCOMPARE(texts.errors, std::string("0 Errors"));
        QCOMPARE(texts.status, std::string("Status: OK"));
        QVERIFY(!texts.hasErrors);
        list_[1].ErrorCode = 105;
        // Status 100 is no error either, so of the three codes set here only the checked item with
        // 105 is counted.
        list_[2].ErrorCode = 100;
        list_[5].ErrorCode = 105; // unchecked: not counted
        texts = StatusBarTexts(list_);
        QCOMPARE(texts.errors, std::string("1 Errors"));
        QCOMPARE(texts.status, std::string("Status: Got Errors"));
        QVERIFY(texts.hasErrors);
        for (std::size_t i = 0; i < list_.Count(); ++i)
            list_[i].Checked = true;
        QCOMPARE(StatusBarTexts(list_).itemCount, std::string("   10 Items"));
    }
};

} // namespace nmw

// Makes the application object the widgets need and runs the private slots as tests, with init and
// cleanup around each. The class is declared in a source file, so its moc output has to be
// included after it.
QTEST_MAIN(nmw::TItemsListHelperTest)
#include "items_list_helper_test.moc"
