#pragma once

// The item grid: a QTableView over TItemGridModel, a model that looks straight at the current
// TBatchList and TColumnList and copies nothing, and TItemsListHelper, which carries out every
// list operation that works on grid rows (checking, moving, removing, copying, finding).
//
// Model row i is item i; model column 0 is the check box, column c >= 1 is list column c - 1.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>

class QComboBox;
class QMenu;
class QTableView;

namespace nmw {

class TBatchList;
class TColumn;
class TColumnList;
class TRenInfo;

// An item's status is an error: neither a success nor 0 (not previewed yet).
bool IsErrorStatus(int code);

// How the grid colours an item's text.
enum class TCellColor { Default, Note, Warning, Error, Unchanged };

// The colour class of an item's cell in a column of the given type.
TCellColor GetCellColor(const TRenInfo& item, std::uint8_t columnType);

// Icons by MIME type name from the desktop's icon theme, loaded once per type.
class TMimeIconCache
{
public:
    const QIcon& iconFor(const std::string& mimeType, bool isFile);

private:
    QHash<QString, QIcon> icons_;
};

class TItemGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The raw value of a cell (the Size column's byte count), for sorting.
    static constexpr int kRawValueRole = Qt::UserRole + 1;

    explicit TItemGridModel(QObject* parent = nullptr);

    // Neither is owned; both must outlive their use here. Both reset the model.
    void setItems(TBatchList* items);
    void setColumns(const TColumnList* columns);
    TBatchList* items() const { return items_; }
    const TColumnList* columns() const { return columns_; }

    // The whole grid again (row count or order changed).
    void reset();
    // Every cell again, for the same rows: the view keeps its selection, current cell and scroll.
    void invalidateAll();
    // While items are added and analysed on other threads, the grid must not read the new rows:
    // it shows at most limit rows until the limit is lifted (-1) and the grid reset.
    void setRowLimit(int limit) { rowLimit_ = limit; }
    // One dataChanged over the columns that show run results (all rows).
    void invalidateResultColumns();
    void invalidateRow(int row);

    // Thumbnail mode: the Filename cell shows the item's thumbnail in place of its icon.
    bool thumbnails = false;

    // Called when the user changes a check box (not for programmatic changes).
    std::function<void()> onCheckboxChanged;

    TRenInfo* itemOfRow(int row) const;
    const TColumn* columnOfGridCol(int col) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    TBatchList* items_ = nullptr;
    const TColumnList* columns_ = nullptr;
    int rowLimit_ = -1;
    mutable TMimeIconCache icons_;
};

class TItemsListHelper
{
public:
    TItemsListHelper() = default;

    // Binds the view: model, fixed row height, check-box column width. The helper must stay at
    // its address afterwards (the model calls back into it).
    void SetGrid(QTableView* grid, TItemGridModel* model);
    void SetColumns(TColumnList* columns);
    void SetItems(TBatchList* items);
    void SetSearchColumnBox(QComboBox* box) { SearchColumnBox = box; }
    // Tall rows with a thumbnail in the Filename column, or normal rows with an icon.
    void SetThumbnails(bool on);
    bool Thumbnails() const { return Model != nullptr && Model->thumbnails; }

    // The list changed (values, marks, row count or order): the grid follows, then OnChange. The
    // selection, the current cell and the scroll position stay with their items.
    void Refresh();
    // The grid columns follow the column list; the search box is refilled.
    void RebuildColumns();
    void InvalidateResultColumns();

    TRenInfo* CurrentItem() const;
    // Selected model rows, ascending.
    std::vector<int> SelectedRows() const;

    void SelectAll();
    void SetChecked(bool value, bool selectedOnly);
    void SetCheckedOfErrorItems(bool value);
    void MoveSelectedUp(int n);
    void MoveSelectedDown(int n);
    // The selected rows dragged onto a row; a drop below the last row or on the header lands on
    // the nearest row.
    void DragDrop(int targetRow);
    void MoveSelectedToTop();
    void MoveSelectedToBottom();
    void RemoveSelected();
    void RemoveChecked();
    void RemoveWhere(const std::function<bool(const TRenInfo&)>& pred) { removeWhere(pred); }
    void RemoveUnchecked();
    void RemoveUnchanged();
    void RemoveErrorItems();
    void ClearItems();
    // A header click: sorts by the column, ascending, then descending on the next click on the
    // same column. A column that cannot be sorted changes nothing. Returns whether it sorted.
    bool SortByColumn(int gridColumn);
    // Every grid column of a row joined by tabs, rows ending in CR LF.
    std::string CopyCells(int firstCol, int lastCol, bool selectedOnly) const;
    void CopyValue() const;
    // Shares the grid's width among the list columns, then rebuilds them.
    void FitColumns();
    void CopyRows() const;
    void CopyColumn() const;
    void CopyTable() const;
    // The first cell after afterRow (a model row, -1 = from the top) whose value holds the text,
    // letter case ignored; column -1 searches every list column. Becomes the current cell.
    bool Find(const std::string& text, int afterRow, int column);
    // Gives every selected item the evaluated tag text as its name override. Throws "Invalid tag"
    // before any item changes when the text cannot be parsed.
    void OverrideNewNames(const std::string& tagText);
    // Enter, Space, Delete, Ctrl+A; true when the key was handled.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void OpenCurrentItem() const;
    // The stored width of a list column after the user resized its grid column.
    void HeaderSized(int index, int newSize);

    QTableView* Grid = nullptr;
    TItemGridModel* Model = nullptr;
    TColumnList* Columns = nullptr;
    TBatchList* Items = nullptr;
    QComboBox* SearchColumnBox = nullptr;
    // The user changed a check box in the grid (SetGrid routes the model's report here).
    std::function<void()> OnCheckboxChanged;
    std::function<void()> OnChange;

private:
    // The items of the grid's rows as the view last saw them (filled at every model reset). A
    // refresh compares the list with it to tell an update in place from a new set or order, and
    // maps the view's selected rows back to their items. The pointers are compared, never
    // followed: an item in it may have been deleted since.
    std::vector<const TRenInfo*> shownItems_;
    // Columns are being laid out from the stored widths, not resized by the user.
    bool rebuildingColumns_ = false;

    // What the user chose in the grid, by item.
    struct TGridMemo
    {
        std::unordered_set<const TRenInfo*> selected;
        const TRenInfo* current = nullptr;
        int currentColumn = 0;
        int vertical = 0;
        int horizontal = 0;
    };

    std::vector<const TRenInfo*> rowItems() const;
    TGridMemo memo() const;
    void restore(const TGridMemo& m);
    void resetKeepingSelection();
    void selectRows(int first, int last, int current);
    void afterRemoval();
    void removeWhere(const std::function<bool(const TRenInfo&)>& pred);
};

} // namespace nmw
