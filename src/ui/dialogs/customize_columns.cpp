/*
 * Lets the user choose, order and size columns by moving items between and within two lists. The
 * columns themselves are copied into store_, and an item carries just its index there, so a move
 * leaves the column and its width intact. The constructor connects the signals and fills the
 * lists; after that the buttons move items and the width edit changes the stored columns of the
 * selection. The caller's columns_ is rewritten only in accept(), so it must outlive the dialog,
 * and cancelling leaves it as it was.
 */
#include "ui/dialogs/customize_columns.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include "app/platform/qt_text.h"
#include "app/platform/unicode_case.h"
#include "metadata/meta_data.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

QPushButton* button(QWidget* parent, const QString& caption, const char* name)
{
    auto* result = new QPushButton(caption, parent);
    result->setObjectName(QString::fromLatin1(name));
    return result;
}

QListWidget* columnList(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

// Returns the rows in ascending order. selectedItems() promises no row order, while moveSelected()
// corrects its indexes on the assumption that rows ascend and moveSelection() takes the first one
// as the topmost.
std::vector<int> selectedRows(const QListWidget& list)
{
    std::vector<int> rows;
    for (const QListWidgetItem* item : list.selectedItems())
        rows.push_back(list.row(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

TCustomizeCols::TCustomizeCols(QWidget* parent, TColumnList& columns, bool filesMode)
    : QDialog(parent), columns_(columns), filesMode_(filesMode)
{
    setObjectName(QStringLiteral("TCustomizeCols"));
    setWindowTitle(QStringLiteral("Columns"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid, 1);

    grid->addWidget(new QLabel(QStringLiteral("Available columns:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Selected columns:"), this), 0, 2);
    lstUnselected = columnList(this, "lstUnselected");
    lstColumns = columnList(this, "lstColumns");
    grid->addWidget(lstUnselected, 1, 0);
    grid->addWidget(lstColumns, 1, 2);

    auto* middle = new QVBoxLayout;
    btnAdd = button(this, QStringLiteral(">"), "btnAdd");
    btnRemove = button(this, QStringLiteral("<"), "btnRemove");
    btnRemoveAll = button(this, QStringLiteral("<<"), "btnRemoveAll");
    btnDefault = button(this, QStringLiteral("Default"), "btnDefault");
    middle->addStretch(1);
    for (QPushButton* b : {btnAdd, btnRemove, btnRemoveAll, btnDefault})
        middle->addWidget(b);
    middle->addStretch(1);
    grid->addLayout(middle, 1, 1);

    auto* right = new QVBoxLayout;
    btnTop = button(this, QStringLiteral("&Top"), "btnTop");
    btnUp = button(this, QStringLiteral("&Up"), "btnUp");
    btnDown = button(this, QStringLiteral("&Down"), "btnDown");
    btnBottom = button(this, QStringLiteral("&Bottom"), "btnBottom");
    for (QPushButton* b : {btnTop, btnUp, btnDown, btnBottom}) {
        // Nothing is selected at the start; selectionChanged() enables them later.
        b->setEnabled(false);
        right->addWidget(b);
        // One handler serves all four buttons and tells them apart by the pointer it is given.
        connect(b, &QPushButton::clicked, this, [this, b] { moveSelection(b); });
    }
    right->addStretch(1);
    grid->addLayout(right, 1, 3);

    auto* width = new QHBoxLayout;
    auto* widthLabel = new QLabel(QStringLiteral("Column &Width:"), this);
    edtColumnWidth = new QLineEdit(this);
    edtColumnWidth->setObjectName(QStringLiteral("edtColumnWidth"));
    edtColumnWidth->setMaxLength(3);
    // Lets through digits alone, and also an empty text, so that the edit can be cleared before a
    // new number is typed.
    edtColumnWidth->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,3}")), edtColumnWidth));
    edtColumnWidth->setContextMenuPolicy(Qt::NoContextMenu);
    edtColumnWidth->setMaximumWidth(edtColumnWidth->fontMetrics().horizontalAdvance(
                                        QStringLiteral("00000")) +
                                    12);
    widthLabel->setBuddy(edtColumnWidth);
    width->addStretch(1);
    width->addWidget(widthLabel);
    width->addWidget(edtColumnWidth);
    grid->addLayout(width, 2, 2);

    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);

    connect(btnAdd, &QPushButton::clicked, this,
            [this] { moveSelected(*lstUnselected, *lstColumns); });
    connect(btnRemove, &QPushButton::clicked, this,
            [this] { moveSelected(*lstColumns, *lstUnselected); });
    connect(btnRemoveAll, &QPushButton::clicked, this, &TCustomizeCols::removeAll);
    connect(btnDefault, &QPushButton::clicked, this, &TCustomizeCols::setDefaults);
    connect(lstColumns, &QListWidget::itemSelectionChanged, this,
            &TCustomizeCols::selectionChanged);
    // textEdited reports the user's typing but not setText(). With textChanged, showing the first
    // selected column's width in selectionChanged() would write that width to all selected
    // columns.
    connect(edtColumnWidth, &QLineEdit::textEdited, this, &TCustomizeCols::widthEdited);

    // The lists must be filled before fitCaptions(), which measures their items.
    fill();
    fitCaptions();
    resize(TAppGuiHelper::ScaleToScreen(520), TAppGuiHelper::ScaleToScreen(420));
    TAppGuiHelper::RestoreFormPlacement(*this);
}

TColumn& TCustomizeCols::columnOf(const QListWidgetItem& item)
{
    return store_.at(item.data(Qt::UserRole).toULongLong());
}

const TColumn& TCustomizeCols::ColumnOf(const QListWidgetItem& item) const
{
    return store_.at(item.data(Qt::UserRole).toULongLong());
}

// Appends an item to the list and its column to store_. The index is the size of store_ before the
// push, so the first column gets 0; swapping the two steps would make each item point one entry
// too far. Nothing here removes entries from store_, which keeps the indexes valid.
QListWidgetItem* TCustomizeCols::addItem(QListWidget& list, TColumn column)
{
    auto* item = new QListWidgetItem(toQString(column.Caption()), &list);
    item->setData(Qt::UserRole, static_cast<qulonglong>(store_.size()));
    store_.push_back(std::move(column));
    return item;
}

// Gives the first row with this type and field, or -1. Fields are compared without regard to ASCII
// case, and an empty field matches on the type alone.
int TCustomizeCols::findColumnItem(const QListWidget& list, std::uint8_t type,
                                   const std::string& field) const
{
    const std::string lowerField = asciiLower(field);
    for (int i = 0; i < list.count(); ++i) {
        const TColumn& column = ColumnOf(*list.item(i));
        if (column.ColumnType() == type &&
            (field.empty() || asciiLower(column.Field()) == lowerField))
            return i;
    }
    return -1;
}

// takeItem() hands the item over without deleting it and addItem() gives it to the other list, at
// the end. It is the same object, so its index into store_ goes with it.
void TCustomizeCols::moveItem(int index, QListWidget& from, QListWidget& to)
{
    to.addItem(from.takeItem(index));
}

// Everything available starts on the left, then the caller's columns move to the right in their
// own order, taking their widths along.
void TCustomizeCols::fill()
{
    for (const TColumn& column : TColumnList::CreateAvailable(!filesMode_))
        addItem(*lstUnselected, column);
    if (filesMode_)
        for (const std::string& name : TMetaDataDictionary::GetAllKeyNames())
            addItem(*lstUnselected, TColumn(kColumnCustom, name));
    for (const TColumn& column : columns_) {
        const int index = findColumnItem(*lstUnselected, column.ColumnType(), column.Field());
        // A column that is not on the left, for instance the second of two equal ones whose first
        // has already moved, gets an entry of its own so that it isn't lost.
        if (index < 0) {
            addItem(*lstColumns, column);
            continue;
        }
        columnOf(*lstUnselected->item(index)).SetWidth(column.Width());
        moveItem(index, *lstUnselected, *lstColumns);
    }
}

void TCustomizeCols::fitCaptions()
{
    // Either list may come to hold every column: both are as wide as the widest caption of the
    // program's own columns needs (in German "Neues Erstellungsdatum"), the vertical scroll bar
    // beside it. Metadata names come from files and may still need the sideways scroll bar.
    int widest = 0;
    for (QListWidget* list : {lstUnselected, lstColumns})
        for (int i = 0; i < list->count(); ++i)
            if (ColumnOf(*list->item(i)).ColumnType() != kColumnCustom)
                widest = std::max(widest,
                                  list->sizeHintForIndex(list->model()->index(i, 0)).width());
    // Frame on both sides plus scroll bar: a widest caption of 180, a frame of 1 and a bar of 16
    // give 180 + 2 + 16 = 198.
    for (QListWidget* list : {lstUnselected, lstColumns})
        list->setMinimumWidth(widest + 2 * list->frameWidth() +
                              list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
}

void TCustomizeCols::moveSelected(QListWidget& from, QListWidget& to)
{
    const std::vector<int> rows = selectedRows(from);
    from.clearSelection();
    int moved = 0;
    int last = -1;
    for (const int row : rows) {
        // Each item taken shifts the later ones up by one. Rows 2, 4 and 5 are therefore taken at
        // 2, 3 and 3.
        last = row - moved;
        moveItem(last, from, to);
        ++moved;
    }
    // Selects the item that followed the last one moved, so that repeated clicks walk down the
    // list. In the example above that is old row 6, now at 3; if the last row was moved, nothing
    // is selected.
    if (last >= 0 && last < from.count())
        from.item(last)->setSelected(true);
}

void TCustomizeCols::removeAll()
{
    while (lstColumns->count() > 0)
        moveItem(0, *lstColumns, *lstUnselected);
}

void TCustomizeCols::setDefaults()
{
    // With the right list emptied first, the search on the left covers all columns and the
    // defaults end up in their own order. Only type and field are taken from a default; the width
    // stays the one in store_.
    removeAll();
    for (const TColumn& column : TColumnList::CreateDefaults()) {
        const int index = findColumnItem(*lstUnselected, column.ColumnType(), column.Field());
        if (index >= 0)
            moveItem(index, *lstUnselected, *lstColumns);
    }
}

void TCustomizeCols::moveSelection(QPushButton* sender)
{
    const std::vector<int> rows = selectedRows(*lstColumns);
    if (rows.empty())
        return;
    const int count = lstColumns->count();
    int target = 0;
    if (sender == btnUp)
        target = rows.front() - 1;
    else if (sender == btnDown)
        target = rows.front() + 1;
    else if (sender == btnBottom)
        target = count - 1;
    // Stops Up on the first row (target -1) and Down on the last (target count). Top keeps target
    // 0 and always passes.
    if (target < 0 || target >= count)
        return;
    // Holds pointers because the row numbers change with every move below.
    std::vector<QListWidgetItem*> items;
    for (const int row : rows)
        items.push_back(lstColumns->item(row));
    if (sender == btnTop) {
        // Going forwards keeps the order: selected rows 2 and 4 land at 0 and 1.
        for (std::size_t i = 0; i < items.size(); ++i) {
            lstColumns->takeItem(lstColumns->row(items[i]));
            lstColumns->insertItem(static_cast<int>(i), items[i]);
        }
    } else if (sender == btnBottom) {
        // Going backwards keeps the order at the end: with 6 rows, selected rows 1 and 3, row 3
        // goes to 5 first and row 1 then to 4. The list is one item short at each insert, so count
        // - 1 is its end.
        for (std::size_t i = 0; i < items.size(); ++i) {
            QListWidgetItem* item = items[items.size() - 1 - i];
            lstColumns->takeItem(lstColumns->row(item));
            lstColumns->insertItem(count - 1 - static_cast<int>(i), item);
        }
    } else {
        // Moves just one item, as Up and Down are enabled only for a single selected row.
        lstColumns->takeItem(rows.front());
        lstColumns->insertItem(target, items.front());
        lstColumns->setCurrentItem(items.front());
    }
    // A taken item loses its selection, so it is set again once all items are back in the list.
    for (QListWidgetItem* item : items)
        item->setSelected(true);
    lstColumns->setFocus();
    selectionChanged();
}

void TCustomizeCols::selectionChanged()
{
    const QList<QListWidgetItem*> selected = lstColumns->selectedItems();
    // With nothing selected the old number stays in the edit; typing there then changes no column,
    // since widthEdited() goes through the selection.
    if (!selected.isEmpty())
        edtColumnWidth->setText(QString::number(columnOf(*selected.constFirst()).Width()));
    btnTop->setEnabled(!selected.isEmpty());
    btnBottom->setEnabled(!selected.isEmpty());
    btnUp->setEnabled(selected.size() == 1);
    btnDown->setEnabled(selected.size() == 1);
}

// An empty edit changes nothing; the column keeps any number within 30..1000.
void TCustomizeCols::widthEdited()
{
    bool ok = false;
    const int width = edtColumnWidth->text().toInt(&ok);
    if (!ok)
        return;
    // Runs at every keystroke: typing 120 passes 1, 12 and 120 in turn to each selected column.
    for (const QListWidgetItem* item : lstColumns->selectedItems())
        columnOf(*item).SetWidth(width);
}

void TCustomizeCols::accept()
{
    columns_.Clear();
    // The result always holds a file name column: if the user moved it out, it is put back in
    // front of the others. The empty field makes the search go by type alone.
    if (findColumnItem(*lstColumns, kColumnFilename, {}) < 0)
        columns_.Add(TColumn(kColumnFilename));
    for (int i = 0; i < lstColumns->count(); ++i)
        columns_.Add(ColumnOf(*lstColumns->item(i)));
    QDialog::accept();
}

// Reached through accept() as well as reject(), so the placement is saved either way, unlike the
// columns.
void TCustomizeCols::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    QDialog::done(result);
}

} // namespace nmw
