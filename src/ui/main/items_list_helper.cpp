/*
 * Turns grid actions into edits of the batch list and brings the view back in step afterwards.
 * Commands that check, move or remove items change the list directly and then call Refresh, which
 * compares item pointers with shownItems_ to choose between a repaint in place and a reset. A
 * reset runs memo, model reset and restore in that order, and the modelReset handler refills
 * shownItems_ in the middle. Painting goes the other way: the view asks data(), which takes text
 * from ColumnValue and colour from GetCellColor. SetGrid binds view and model and has to come
 * before anything that works on the selection.
 */
#include "ui/main/items_list_helper.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <unordered_map>
#include <unordered_set>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>

#include "app/file_listing.h"
#include "app/platform/mime_type.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/lang.h"
#include "app/text_utils.h"
#include "app/trim.h"
#include "app/value_format.h"
#include "items/batch_list.h"
#include "items/columns.h"
#include "items/item_sorting.h"
#include "items/ren_info.h"
#include "tags/prepared_tags.h"
#include "ui/gui_helper.h"
#include "ui/thumbnails/thumbnail_manager.h"

namespace nmw {

namespace {

constexpr int kCheckColumnWidth = 22;
// Compared in HeaderSized with the on-screen section size, before that size is converted for
// storage.
constexpr int kMinColumnWidth = 50;
// Row and thumbnail sizes are design units: SetGrid and SetThumbnails pass them through
// ScaleToScreen before the view sees them.
constexpr int kRowHeight = 21;
constexpr int kThumbnailRowHeight = 100;
constexpr int kThumbnailWidth = 150;
constexpr int kThumbnailHeight = 100;

// Picks the columns whose text invalidateResultColumns repaints. A column type that a run can
// alter must be listed here, or its cells keep their old text on screen until something else
// repaints them.
bool isResultColumn(std::uint8_t type)
{
    return type == kColumnError || type == kColumnFilename || type == kColumnNewFilename ||
           type == kColumnNewPath || type == kColumnNewCreatedDate ||
           type == kColumnNewModifiedDate;
}

// The switch has no default label, so a compiler that checks enum switches can report a new
// TCellColor that has no colour yet. An invalid theme colour is acceptable: data() then returns no
// colour and the view uses its own.
QColor colorOf(TCellColor color)
{
    const TThemeColors& theme = TAppGuiHelper::Theme();
    switch (color) {
    case TCellColor::Note:
        return theme.NoteTextColor;
    case TCellColor::Warning:
        return theme.WarningTextColor;
    case TCellColor::Error:
        return theme.ErrorTextColor;
    case TCellColor::Unchanged:
        return theme.UnchangedTextColor;
    case TCellColor::Default:
        break;
    }
    return theme.DefaultTextColor;
}

} // namespace

bool IsErrorStatus(int code)
{
    // Status 0 means the item has not been previewed yet: that is no error either.
    return code != 0 && !IsSuccessCode(code);
}

// The status is looked at first and decides for the whole row, whatever the column. With status 0
// or kErrOk the cell's column type matters, and a new value equal to the old one gives Unchanged.
TCellColor GetCellColor(const TRenInfo& item, std::uint8_t columnType)
{
    const int status = item.ErrorCode;
    if (status != kErrOk && IsSuccessCode(status))
        return IsNoteSuccessCode(status) ? TCellColor::Note : TCellColor::Warning;
    // Success codes other than kErrOk have returned above, so what is left here besides 0 is a
    // failure.
    if (status != kErrOk && status != 0)
        return TCellColor::Error;
    bool unchanged = false;
    switch (columnType) {
    case kColumnNewFilename:
        unchanged = item.GetNewFullName() == item.Filename;
        break;
    case kColumnNewPath:
        unchanged = item.NewPath == item.Path;
        break;
    case kColumnNewModifiedDate:
        unchanged = item.NewModifiedDate() == item.ModifiedDate();
        break;
    case kColumnNewCreatedDate:
        unchanged = item.NewCreatedDate() == item.CreatedDate();
        break;
    default:
        break;
    }
    return unchanged ? TCellColor::Unchanged : TCellColor::Default;
}

// Looks the icon up by type name and loads it on the first miss. An empty type becomes the generic
// file type or the folder type, so such items share one cache entry. isFile is not part of the
// key: for a given name, the first caller's value picks the fallback. The returned reference
// points into the hash and a later insertion may move it, so copy the icon at once, as data()
// does.
const QIcon& TMimeIconCache::iconFor(const std::string& mimeType, bool isFile)
{
    const QString key = toQString(
        mimeType.empty() ? (isFile ? "application/octet-stream" : std::string(kFolderMimeType))
                         : mimeType);
    auto it = icons_.find(key);
    if (it != icons_.end())
        return *it;
    // Static, so the MIME database and the icon provider are set up once, on the first miss, and
    // not for every new type.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(key);
    static const QFileIconProvider provider;
    const QIcon fallback =
        provider.icon(isFile ? QAbstractFileIconProvider::File : QAbstractFileIconProvider::Folder);
    // Tries the theme's icon for the exact type, then the icon of its generic family, then the
    // plain file or folder icon. A type name the database does not know goes straight to the last.
    QIcon icon =
        type.isValid()
            ? QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback))
            : fallback;
    return *icons_.insert(key, icon);
}

// --- TItemGridModel ---------------------------------------------------------------------------

TItemGridModel::TItemGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// The pointer changes between the begin and end calls, so the view drops its indexes into the old
// list before it reads the new one. The end call emits modelReset, on which the helper refills
// shownItems_.
void TItemGridModel::setItems(TBatchList* items)
{
    beginResetModel();
    items_ = items;
    endResetModel();
}

void TItemGridModel::setColumns(const TColumnList* columns)
{
    beginResetModel();
    columns_ = columns;
    endResetModel();
}

// The list has already been changed by the time this is called, so there is nothing to do between
// the two calls; they just make the view discard its indexes, selection and current cell. Use
// resetKeepingSelection when those must survive.
void TItemGridModel::reset()
{
    beginResetModel();
    endResetModel();
}

void TItemGridModel::invalidateAll()
{
    // Without rows there is no valid index to name, so no signal is sent. Leaving out the role
    // list tells the view that every role may have changed.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TItemGridModel::invalidateResultColumns()
{
    if (columns_ == nullptr || rowCount() == 0)
        return;
    // Finds the first and last result column as grid columns; -1 means none found yet. With result
    // columns at list positions 1 and 4, first becomes 2 and last 5, and the unaffected columns 3
    // and 4 are simply included in the span.
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < columns_->Count(); ++i) {
        if (!isResultColumn((*columns_)[i].ColumnType()))
            continue;
        const int col = static_cast<int>(i) + 1;
        first = first < 0 ? col : first;
        last = col;
    }
    // One signal over the span: the view repaints only what is on screen either way.
    if (first > 0)
        Q_EMIT dataChanged(index(0, first), index(rowCount() - 1, last),
                           {Qt::DisplayRole, Qt::ForegroundRole});
    // Status colours apply to the whole row.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
}

void TItemGridModel::invalidateRow(int row)
{
    // A row outside the grid is ignored, so a caller may pass the row of an invalid index, which
    // is -1.
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// The bound is rowCount(), not the list's size, so rows hidden by the row limit give null here and
// every reader that goes through this method stays off them. The pointer leads to the list's own
// item, and writing through it changes the batch.
TRenInfo* TItemGridModel::itemOfRow(int row) const
{
    if (items_ == nullptr || row < 0 || row >= rowCount())
        return nullptr;
    return &items_->GetItem(static_cast<std::size_t>(row));
}

// Grid column 1 is list column 0. Column 0 (the check box), -1 (no current cell) and columns past
// the end give null, which callers use as their test for a column that has a value.
const TColumn* TItemGridModel::columnOfGridCol(int col) const
{
    if (columns_ == nullptr || col < 1 || static_cast<std::size_t>(col) > columns_->Count())
        return nullptr;
    return &(*columns_)[static_cast<std::size_t>(col - 1)];
}

// A table's cells have no children, hence 0 for a valid parent. With 500 items and a limit of 200
// the grid has 200 rows, with a limit of -1 it has 500; a limit above the count has no effect.
int TItemGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || items_ == nullptr)
        return 0;
    const int count = static_cast<int>(items_->Count());
    return rowLimit_ < 0 ? count : std::min(count, rowLimit_);
}

// The check-box column exists even before any column list is set, so a top-level count is at least
// 1.
int TItemGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0
                            : 1 + (columns_ == nullptr ? 0 : static_cast<int>(columns_->Count()));
}

// Rules out missing rows, then the check-box column, then missing columns, so the role switch can
// rely on both an item and a list column. Text is produced anew on each request and not stored,
// which is why a repaint is enough to show a changed item.
QVariant TItemGridModel::data(const QModelIndex& index, int role) const
{
    const TRenInfo* item = itemOfRow(index.row());
    if (item == nullptr)
        return {};
    if (index.column() == 0)
        return role == Qt::CheckStateRole ? QVariant(item->Checked ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    const TColumn* column = columnOfGridCol(index.column());
    if (column == nullptr)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // "Unknown error" says nothing where the item carries its reason ("Not run: the undo
        // journal could not be written"): the narrow column shows the reason, the tip both.
        if (column->ColumnType() == kColumnError && item->ErrorCode == kErrUnknown &&
            !item->ErrorMessage.empty())
            return toQString(item->ErrorMessage.str());
        return toQString(ColumnValue(*column, *item));
    case Qt::ToolTipRole:
        return toQString(ColumnValue(*column, *item));
    case kRawValueRole:
        return toQString(ColumnRawValue(*column, *item));
    case Qt::ForegroundRole: {
        const QColor color = colorOf(GetCellColor(*item, column->ColumnType()));
        // An empty answer makes the view draw the text in its palette colour.
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::AlignVCenter |
            (column->Alignment() == TColumnAlignment::right ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::DecorationRole:
        // An empty cell shows no icon either.
        if (column->ColumnType() != kColumnFilename || ColumnValue(*column, *item).empty())
            return {};
        if (thumbnails) {
            // Built on first use and cached in the item (hence the mutable item); an item
            // without a picture shows nothing.
            const QImage* thumb =
                TThumbnailManager::Instance().GetThumbnail(*itemOfRow(index.row()));
            return thumb != nullptr ? QVariant(QPixmap::fromImage(*thumb)) : QVariant();
        }
        // The QVariant takes its own copy of the icon, so the reference into the cache is not
        // kept.
        return icons_.iconFor(item->MimeType(), item->isFile);
    default:
        return {};
    }
}

// Accepts a check state for column 0 and nothing else. Setting the state the item already has
// counts as success but sends no signal and no callback, so listeners hear about real changes.
// Anything other than Qt::Checked, a partial state included, unchecks the item.
bool TItemGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TRenInfo* item = itemOfRow(index.row());
    if (item == nullptr || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    if (checked == item->Checked)
        return true;
    // The item is changed before the repaint and the callback, so both find the new state.
    item->Checked = checked;
    invalidateRow(index.row());
    if (onCheckboxChanged)
        onCheckboxChanged();
    return true;
}

QVariant TItemGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Roles other than the caption get no answer, which lets the default alignment that SetGrid
    // gives the header take effect.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const TColumn* column = columnOfGridCol(section);
    // The check-box column has no list column behind it and gets an empty caption.
    return column != nullptr ? QVariant(toQString(column->Caption())) : QVariant(QString());
}

Qt::ItemFlags TItemGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
    // Without this flag the view would not pass clicks on the check box to setData. No cell is
    // editable, so column 0 is the one place where the view itself changes an item.
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// --- TItemsListHelper -------------------------------------------------------------------------

void TItemsListHelper::SetGrid(QTableView* grid, TItemGridModel* model)
{
    Grid = grid;
    Model = model;
    // The grid is the context object, so the connection ends when the grid is destroyed. Every
    // model reset, whoever starts it, passes through here and keeps shownItems_ equal to the rows
    // the view has just been told about.
    QObject::connect(model, &QAbstractItemModel::modelReset, grid,
                     [this] { shownItems_ = rowItems(); });
    // The model may have been given its items before the connection existed, so the first snapshot
    // is taken by hand.
    shownItems_ = rowItems();
    // OnCheckboxChanged is looked up when the report arrives, so it may be assigned or replaced
    // after SetGrid.
    model->onCheckboxChanged = [this] {
        if (OnCheckboxChanged)
            OnCheckboxChanged();
    };
    // The view gets a new selection model here. Code that connects to selectionModel() or keeps a
    // pointer to it has to fetch it after this call.
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab go on to the next and previous control, as in every other list of the
    // window; the arrows move within the grid.
    grid->setTabKeyNavigation(false);
    // The list order is the batch order: the view never sorts by itself.
    grid->setSortingEnabled(false);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight);
    QHeaderView* rows = grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(TAppGuiHelper::ScaleToScreen(kRowHeight));
    rows->hide();
    TThumbnailManager& thumbs = TThumbnailManager::Instance();
    // The box is set here because SetThumbnails reads it back for the view's icon size.
    thumbs.BoxWidth = TAppGuiHelper::ScaleToScreen(kThumbnailWidth);
    thumbs.BoxHeight = TAppGuiHelper::ScaleToScreen(kThumbnailHeight);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setHighlightSections(false);
    // Rows are dragged within the grid to reorder the batch; the window handles the drop.
    grid->setDragEnabled(true);
    grid->setDragDropMode(QAbstractItemView::DragDrop);
    grid->setDefaultDropAction(Qt::MoveAction);
}

void TItemsListHelper::SetThumbnails(bool on)
{
    if (Model == nullptr || Grid == nullptr)
        return;
    Model->thumbnails = on;
    Grid->verticalHeader()->setDefaultSectionSize(
        TAppGuiHelper::ScaleToScreen(on ? kThumbnailRowHeight : kRowHeight));
    // The view draws the decoration at its icon size: the whole thumbnail box when on.
    const TThumbnailManager& thumbs = TThumbnailManager::Instance();
    // An invalid QSize puts the view back to the style's own icon size.
    Grid->setIconSize(on ? QSize(thumbs.BoxWidth, thumbs.BoxHeight) : QSize());
    // The filename cells now answer with another kind of decoration, so the view has to ask for
    // them again under the new row height.
    resetKeepingSelection();
}

void TItemsListHelper::SetColumns(TColumnList* columns)
{
    // The model needs the new columns before RebuildColumns runs, because that addresses header
    // sections by number and the sections come from the model's column count.
    Columns = columns;
    if (Model != nullptr)
        Model->setColumns(columns);
    RebuildColumns();
}

void TItemsListHelper::SetItems(TBatchList* items)
{
    // With a grid bound, setItems resets the model and so refills shownItems_ from the new list.
    // Refresh then finds both equal, repaints in place and reports OnChange.
    Items = items;
    if (Model != nullptr)
        Model->setItems(items);
    Refresh();
}

// Asks the model and not Items, so the result respects the row limit and lines up with what the
// view can show. Without a model it is empty.
std::vector<const TRenInfo*> TItemsListHelper::rowItems() const
{
    std::vector<const TRenInfo*> rows;
    if (Model == nullptr)
        return rows;
    const int count = Model->rowCount();
    rows.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r)
        rows.push_back(Model->itemOfRow(r));
    return rows;
}

// Turns the view's selected row numbers into items. It reads shownItems_ because the list may
// already be reordered or shortened, while the view's rows still refer to the old order. It has to
// run before the model reset, which clears the selection and refills shownItems_.
TItemsListHelper::TGridMemo TItemsListHelper::memo() const
{
    TGridMemo m;
    const QItemSelectionModel* selection = Grid->selectionModel();
    for (const QItemSelectionRange& range : selection->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (static_cast<std::size_t>(r) < shownItems_.size())
                m.selected.insert(shownItems_[static_cast<std::size_t>(r)]);
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && static_cast<std::size_t>(current.row()) < shownItems_.size()) {
        m.current = shownItems_[static_cast<std::size_t>(current.row())];
        m.currentColumn = current.column();
    }
    m.vertical = Grid->verticalScrollBar()->value();
    m.horizontal = Grid->horizontalScrollBar()->value();
    return m;
}

// Finds the remembered items in their new rows, so it has to run after the reset, when shownItems_
// holds the new order. Items that are gone match no row and drop out of the selection.
void TItemsListHelper::restore(const TGridMemo& m)
{
    // One pass over the rows, joining neighbours into ranges: linear in the list, however
    // scattered the selection.
    QItemSelection restored;
    int currentRow = -1;
    const int lastCol = Model->columnCount() - 1;
    const int count = static_cast<int>(shownItems_.size());
    const auto itemAt = [this](int r) { return shownItems_[static_cast<std::size_t>(r)]; };
    for (int r = 0; r < count; ++r) {
        if (itemAt(r) == m.current)
            currentRow = r;
        if (!m.selected.contains(itemAt(r)))
            continue;
        // Extends the range while the next row is selected too. If B and D were selected in A B C
        // D and the order is now A B D C, one range covering rows 1 to 2 results.
        int last = r;
        while (last + 1 < count && m.selected.contains(itemAt(last + 1))) {
            ++last;
            // The outer loop jumps over the rows joined here, so the current item has to be looked
            // for in them as well.
            if (itemAt(last) == m.current)
                currentRow = last;
        }
        restored.append(QItemSelectionRange(Model->index(r, 0), Model->index(last, lastCol)));
        r = last;
    }
    // The scroll bars get their new range from the layout, which a reset only schedules.
    Grid->doItemsLayout();
    Grid->verticalScrollBar()->setValue(m.vertical);
    Grid->horizontalScrollBar()->setValue(m.horizontal);
    QItemSelectionModel* selection = Grid->selectionModel();
    // NoUpdate moves the current cell without touching the selection, which is put back separately
    // below. The column is clamped because the column list may have shrunk: column 6 becomes 4
    // when the last one is 4.
    if (currentRow >= 0)
        selection->setCurrentIndex(
            Model->index(currentRow, std::clamp(m.currentColumn, 0, std::max(lastCol, 0))),
            QItemSelectionModel::NoUpdate);
    if (!restored.isEmpty())
        selection->select(restored, QItemSelectionModel::Select);
}

// Needs both Grid and Model. The three steps cannot change places: memo reads the old rows, the
// reset fills in the new ones, and restore matches the two by item pointer.
void TItemsListHelper::resetKeepingSelection()
{
    const TGridMemo m = memo();
    Model->reset();
    restore(m);
}

// Call this after any direct change to the list. The in-place branch can leave shownItems_ as it
// is, since the comparison has just shown it to be right. OnChange comes last and is reported even
// when no grid or model is bound.
void TItemsListHelper::Refresh()
{
    if (Model != nullptr && Grid != nullptr) {
        // Same items in the same order (marks, name overrides): the rows are repainted in place
        // and the view keeps everything. Rows that came, went or moved need a reset, and what
        // the user chose follows its items.
        if (rowItems() == shownItems_)
            Model->invalidateAll();
        else
            resetKeepingSelection();
    } else if (Model != nullptr) {
        // There is no view here, so there is no selection to carry over.
        Model->reset();
    }
    if (OnChange)
        OnChange();
}

void TItemsListHelper::RebuildColumns()
{
    if (Grid == nullptr || Columns == nullptr)
        return;
    resetKeepingSelection();
    QString remembered;
    if (SearchColumnBox != nullptr) {
        // The choice is kept by caption, since a column's position in the box may be different
        // after the rebuild.
        remembered = SearchColumnBox->currentText();
        SearchColumnBox->clear();
        // The entry for all columns comes first, so the box index of every later entry equals its
        // grid column number.
        SearchColumnBox->addItem(toQString(ResourceString("lang.txtallcolumns")));
    }
    QHeaderView* header = Grid->horizontalHeader();
    // A stored width is shown as stored: the minimum applies to what the user drags.
    const bool wasRebuilding = std::exchange(rebuildingColumns_, true);
    header->setMinimumSectionSize(kCheckColumnWidth);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, kCheckColumnWidth);
    for (std::size_t i = 0; i < Columns->Count(); ++i) {
        const TColumn& column = (*Columns)[i];
        header->setSectionResizeMode(static_cast<int>(i) + 1, QHeaderView::Interactive);
        header->resizeSection(static_cast<int>(i) + 1,
                              TAppGuiHelper::ScaleToScreen(column.Width()));
        if (SearchColumnBox != nullptr)
            SearchColumnBox->addItem(toQString(column.Caption()));
    }
    rebuildingColumns_ = wasRebuilding;
    if (SearchColumnBox != nullptr) {
        // A caption that is no longer listed falls back to the entry for all columns.
        const int found = SearchColumnBox->findText(remembered);
        SearchColumnBox->setCurrentIndex(found >= 0 ? found : 0);
    }
}

void TItemsListHelper::InvalidateResultColumns()
{
    if (Model != nullptr)
        Model->invalidateResultColumns();
}

TRenInfo* TItemsListHelper::CurrentItem() const
{
    // Without a current cell the row is -1, for which itemOfRow returns null.
    return Grid != nullptr && Model != nullptr ? Model->itemOfRow(Grid->currentIndex().row())
                                               : nullptr;
}

// The selection model keeps ranges in no useful order, and they may touch the same row twice, so
// the rows are sorted and made unique. Ranges 5-6 and 2-2 give 2, 5, 6. The move and remove
// methods depend on this order.
std::vector<int> TItemsListHelper::SelectedRows() const
{
    std::vector<int> rows;
    if (Grid == nullptr || Grid->selectionModel() == nullptr)
        return rows;
    for (const QItemSelectionRange& range : Grid->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Replaces the selection with one block of whole rows. All three arguments are clamped to the
// grid, and an empty grid is left alone, as it has no row to clamp to.
void TItemsListHelper::selectRows(int first, int last, int current)
{
    if (Grid == nullptr || Model == nullptr || Model->rowCount() == 0)
        return;
    const int maxRow = Model->rowCount() - 1;
    first = std::clamp(first, 0, maxRow);
    last = std::clamp(last, 0, maxRow);
    QItemSelectionModel* selection = Grid->selectionModel();
    selection->setCurrentIndex(Model->index(std::clamp(current, 0, maxRow), 0),
                               QItemSelectionModel::NoUpdate);
    selection->select(
        QItemSelection(Model->index(first, 0), Model->index(last, Model->columnCount() - 1)),
        QItemSelectionModel::ClearAndSelect);
}

void TItemsListHelper::SelectAll()
{
    if (Grid != nullptr)
        Grid->selectAll();
}

// Writes the marks directly and not through setData, so OnCheckboxChanged does not fire for each
// item; the single Refresh reports OnChange once. Without selectedOnly the loop covers the whole
// list, including rows the row limit hides.
void TItemsListHelper::SetChecked(bool value, bool selectedOnly)
{
    if (Items == nullptr)
        return;
    if (selectedOnly) {
        for (int row : SelectedRows())
            if (TRenInfo* item = Model->itemOfRow(row))
                item->Checked = value;
    } else {
        for (std::size_t i = 0; i < Items->Count(); ++i)
            Items->GetItem(i).Checked = value;
    }
    Refresh();
}

void TItemsListHelper::SetCheckedOfErrorItems(bool value)
{
    if (Items == nullptr)
        return;
    // The test comes before the decrement, so the unsigned index stops at 0 and an empty list is
    // not entered.
    for (std::size_t i = Items->Count(); i-- > 0;)
        if (IsErrorStatus(Items->GetItem(i).ErrorCode))
            Items->GetItem(i).Checked = value;
    Refresh();
}

// Rows are exchanged, not shifted: a scattered selection ends as one block, and each item that
// made room takes the place the selected one left.
void TItemsListHelper::MoveSelectedUp(int n)
{
    if (Items == nullptr || n <= 0)
        return;
    std::vector<int> rows;
    // Row 0 has nothing above it to change places with.
    for (int r : SelectedRows())
        if (r >= 1)
            rows.push_back(r);
    if (rows.empty())
        return;
    const int first = rows.front();
    const int count = static_cast<int>(rows.size());
    int target = first - n;
    // Rows go in ascending order and each target lies above its row, so an exchange cannot disturb
    // a selected row still waiting. With A B C D E, rows 2 and 4 selected and n = 1, exchanging 2
    // with 1 and then 4 with 2 gives A C E D B, the selected pair now in rows 1 and 2.
    for (int r : rows) {
        if (target >= 0)
            Items->Exchange(r, target);
        ++target;
    }
    // Refresh has to come before selectRows. The other way round, memo would look up the new row
    // numbers in the old shownItems_ and carry the selection to the wrong items.
    Refresh();
    selectRows(first - n, first + count - 1 - n, first - n);
}

void TItemsListHelper::MoveSelectedDown(int n)
{
    if (Items == nullptr || n <= 0)
        return;
    const int rowCount = static_cast<int>(Items->Count());
    std::vector<int> rows;
    // The last row has nothing below it to change places with.
    for (int r : SelectedRows())
        if (r < rowCount - 1)
            rows.push_back(r);
    if (rows.empty())
        return;
    // The mirror image of moving up: the lowest row goes first, so the targets below stay clear of
    // rows still waiting. With A B C D E, rows 0 and 2 selected and n = 1, exchanging 2 with 3 and
    // then 0 with 2 gives D B A C E, the selected pair now in rows 2 and 3.
    std::reverse(rows.begin(), rows.end());
    const int first = rows.front();
    const int count = static_cast<int>(rows.size());
    int target = first + n;
    for (int r : rows) {
        if (target < rowCount)
            Items->Exchange(r, target);
        --target;
    }
    Refresh();
    selectRows(first - count + 1 + n, first + n, first + n);
}

// Turns the drop row into a distance. Above the selection, the first selected row lands on the
// target: rows 4 and 6 dropped on 1 move up by 3 and end in rows 1 and 2. Below it, the last one
// does: rows 1 and 2 dropped on 5 move down by 3 and end in rows 4 and 5. A drop from the first to
// the last selected row changes nothing.
void TItemsListHelper::DragDrop(int targetRow)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || Items == nullptr || Items->Count() == 0)
        return;
    targetRow = std::clamp(targetRow, 0, static_cast<int>(Items->Count()) - 1);
    if (targetRow < rows.front())
        MoveSelectedUp(rows.front() - targetRow);
    else if (targetRow > rows.back())
        MoveSelectedDown(targetRow - rows.back());
}

// The distance is the first selected row's number, so rows 3 and 7 move up by 3 and end in rows 0
// and 1.
void TItemsListHelper::MoveSelectedToTop()
{
    const std::vector<int> rows = SelectedRows();
    if (!rows.empty())
        MoveSelectedUp(rows.front());
}

void TItemsListHelper::MoveSelectedToBottom()
{
    const std::vector<int> rows = SelectedRows();
    // With 10 items and rows 3 and 7 selected the distance is 10 - 7 - 1 = 2, and the pair ends in
    // rows 8 and 9.
    if (!rows.empty() && Items != nullptr)
        MoveSelectedDown(static_cast<int>(Items->Count()) - rows.back() - 1);
}

// The counts are cleared before Refresh, so that has been done by the time OnChange is reported.
void TItemsListHelper::afterRemoval()
{
    ClearItemCounts();
    Refresh();
}

// Tests the whole list, not just the rows shown, and refreshes once at the end however many items
// go.
void TItemsListHelper::removeWhere(const std::function<bool(const TRenInfo&)>& pred)
{
    if (Items == nullptr)
        return;
    Items->DeleteIf(pred);
    afterRemoval();
}

void TItemsListHelper::RemoveSelected()
{
    if (Items == nullptr)
        return;
    const std::vector<int> rows = SelectedRows();
    // Deletes from the bottom up, so the row numbers still to come stay valid. With rows 2 and 5
    // selected, deleting 2 first would shift the items and make row 5 name the one that had been
    // in row 6.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        Items->Delete(static_cast<std::size_t>(*it));
    afterRemoval();
}

void TItemsListHelper::RemoveChecked()
{
    removeWhere([](const TRenInfo& item) { return item.Checked; });
}

void TItemsListHelper::RemoveUnchecked()
{
    removeWhere([](const TRenInfo& item) { return !item.Checked; });
}

void TItemsListHelper::RemoveUnchanged()
{
    removeWhere([](const TRenInfo& item) { return !item.HasChanges(); });
}

void TItemsListHelper::RemoveErrorItems()
{
    // Status 0 is not an error, so items that have not been previewed stay in the list.
    removeWhere([](const TRenInfo& item) { return IsErrorStatus(item.ErrorCode); });
}

void TItemsListHelper::ClearItems()
{
    if (Items != nullptr)
        Items->Clear();
    afterRemoval();
}

// The check-box column has no list column and cannot be sorted by. This method does not call
// Refresh itself.
bool TItemsListHelper::SortByColumn(int gridColumn)
{
    const TColumn* column = Model != nullptr ? Model->columnOfGridCol(gridColumn) : nullptr;
    if (column == nullptr || Items == nullptr)
        return false;
    // A second click on the same column turns the order round.
    const TItemSortState& last = ItemSortState();
    // Descending results when the last sort was ascending on this same column. A click on another
    // column, or a third click on the same one, sorts ascending.
    const bool descending = last.Column == *column && !last.Descending;
    return SortItemsByColumn(*Items, *column, descending);
}

// Every mapped column is joined with a tab, empty values included, so that pasted rows keep their
// columns in a spreadsheet.
std::string TItemsListHelper::CopyCells(int firstCol, int lastCol, bool selectedOnly) const
{
    std::string text;
    if (Model == nullptr)
        return text;
    std::vector<int> rows;
    if (selectedOnly) {
        rows = SelectedRows();
    } else {
        for (int r = 0; r < Model->rowCount(); ++r)
            rows.push_back(r);
    }
    for (int r : rows) {
        const TRenInfo* item = Model->itemOfRow(r);
        if (item == nullptr)
            continue;
        std::string line;
        bool firstValue = true;
        // The check-box column has no value and is skipped, so callers can pass 0 as the first
        // column. The separator therefore depends on whether a value has been written, not on the
        // column number: columns 0 to 3 give three values and two tabs, with no tab in front.
        for (int c = firstCol; c <= lastCol; ++c) {
            const TColumn* column = Model->columnOfGridCol(c);
            if (column == nullptr)
                continue;
            if (!firstValue)
                line += '\t';
            firstValue = false;
            line += ColumnValue(*column, *item);
        }
        text += line + "\r\n";
    }
    return text;
}

void TItemsListHelper::CopyValue() const
{
    if (Grid == nullptr)
        return;
    const QModelIndex current = Grid->currentIndex();
    const TRenInfo* item = Model->itemOfRow(current.row());
    const TColumn* column = Model->columnOfGridCol(current.column());
    // With no current cell, or with the check box as the current one, the clipboard keeps what it
    // had.
    if (item != nullptr && column != nullptr)
        QGuiApplication::clipboard()->setText(toQString(ColumnValue(*column, *item)));
}

void TItemsListHelper::CopyRows() const
{
    if (Model != nullptr)
        QGuiApplication::clipboard()->setText(
            toQString(CopyCells(0, Model->columnCount() - 1, true)));
}

void TItemsListHelper::CopyColumn() const
{
    if (Grid != nullptr) {
        // The same column as first and last gives one value per line, taken from every row and not
        // just the selected ones.
        const int col = Grid->currentIndex().column();
        QGuiApplication::clipboard()->setText(toQString(CopyCells(col, col, false)));
    }
}

void TItemsListHelper::CopyTable() const
{
    if (Model != nullptr)
        QGuiApplication::clipboard()->setText(
            toQString(CopyCells(0, Model->columnCount() - 1, false)));
}

bool TItemsListHelper::Find(const std::string& text, int afterRow, int column)
{
    // Every text contains the empty text; an empty search finds nothing instead.
    if (text.empty() || Model == nullptr)
        return false;
    const QString needle = toQString(text);
    // Grid columns are meant here: 1 is the first with text, and the last is one less than the
    // column count because column 0 is counted too.
    const int firstCol = column < 0 ? 1 : column;
    const int lastCol = column < 0 ? Model->columnCount() - 1 : column;
    // Goes row by row and left to right within a row, and does not wrap round at the end. With
    // afterRow 4 the search starts in row 5, so passing the row of the last hit continues to the
    // next matching row.
    for (int r = std::max(afterRow + 1, 0); r < Model->rowCount(); ++r) {
        const TRenInfo* item = Model->itemOfRow(r);
        for (int c = firstCol; c <= lastCol; ++c) {
            const TColumn* col = Model->columnOfGridCol(c);
            if (item == nullptr || col == nullptr)
                continue;
            const QString value = toQString(ColumnValue(*col, *item));
            if (!value.isEmpty() && value.contains(needle, Qt::CaseInsensitive)) {
                if (Grid != nullptr)
                    Grid->setCurrentIndex(Model->index(r, c));
                return true;
            }
        }
    }
    return false;
}

void TItemsListHelper::OverrideNewNames(const std::string& tagText)
{
    // The text is parsed once and the result is evaluated for each selected item, so one tag text
    // can give every item a different name.
    const auto prepared = TPreparedTags::GetPreparedTags(tagText);
    if (prepared == nullptr)
        throw std::runtime_error(StatusText(kErrInvalidTag));
    for (int r : SelectedRows()) {
        TRenInfo* item = Model->itemOfRow(r);
        if (item == nullptr)
            continue;
        item->SetNewNameOverride(std::string(trimSpacesAndControls(prepared->Execute(*item, 0))));
    }
    Refresh();
}

// Divides the width right of the check-box column evenly. A viewport of 1022 with 4 columns gives
// (1022 - 22) / 4 = 250 each; the remainder of an uneven division stays unused. Column widths are
// stored in design units, and RebuildColumns scales them back to the screen. The early return also
// prevents a division by zero.
void TItemsListHelper::FitColumns()
{
    if (Grid == nullptr || Columns == nullptr || Columns->empty())
        return;
    const int available = Grid->viewport()->width() - Grid->horizontalHeader()->sectionSize(0);
    const int each = available / static_cast<int>(Columns->Count());
    const int designWidth = TAppGuiHelper::ScaleFromScreen(each);
    for (std::size_t i = 0; i < Columns->Count(); ++i)
        (*Columns)[i].SetWidth(designWidth);
    RebuildColumns();
}

void TItemsListHelper::OpenCurrentItem() const
{
    if (const TRenInfo* item = CurrentItem())
        TAppGuiHelper::OpenLocalPath(item->Filename);
}

// Enter, Space, Delete and Ctrl+A count as handled even when there is no item to act on, so the
// view's own reaction to the key does not follow.
bool TItemsListHelper::KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Keys on the numeric keypad carry an extra modifier; without removing it, the keypad's Enter
    // would fail the test for no modifiers.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        OpenCurrentItem();
        return true;
    }
    if (key == Qt::Key_Space && mods == Qt::NoModifier) {
        // One inversion per key press; the view's own check-box toggling is not reached.
        if (TRenInfo* item = CurrentItem()) {
            item->Checked = !item->Checked;
            Model->invalidateRow(Grid->currentIndex().row());
        }
        return true;
    }
    if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
        RemoveSelected();
        return true;
    }
    if (key == Qt::Key_A && mods == Qt::ControlModifier) {
        SelectAll();
        return true;
    }
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && mods.testFlag(Qt::ControlModifier) &&
        Grid != nullptr) {
        // Ctrl+Tab is the way out of controls that keep Tab for themselves; here it leaves the
        // grid as Tab does, in place of the view's own move to the next cell.
        QKeyEvent plain(QEvent::KeyPress, key, mods & Qt::ShiftModifier);
        QCoreApplication::sendEvent(Grid, &plain);
        return true;
    }
    return false;
}

void TItemsListHelper::HeaderSized(int index, int newSize)
{
    if (Grid == nullptr)
        return;
    QHeaderView* header = Grid->horizontalHeader();
    if (index == 0) {
        // resizeSection reports the size again and so leads back here; the comparison ends that
        // second round.
        if (newSize != kCheckColumnWidth)
            header->resizeSection(0, kCheckColumnWidth);
        return;
    }
    // Sizes set by RebuildColumns came from the stored widths and must not be written back. The
    // upper bound covers header sections that have no list column.
    if (rebuildingColumns_ || Columns == nullptr || index > static_cast<int>(Columns->Count()))
        return;
    // Pushes the section back to the minimum and stores that: a drag to 30 shows 50 and stores 50
    // converted to design units.
    if (newSize < kMinColumnWidth) {
        newSize = kMinColumnWidth;
        header->resizeSection(index, newSize);
    }
    const int designWidth = TAppGuiHelper::ScaleFromScreen(newSize);
    (*Columns)[static_cast<std::size_t>(index - 1)].SetWidth(designWidth);
}

} // namespace nmw
