// The main window's commands on its item list: the list popup, the column popup, the search bar,
// marks and removal by pattern, the sort menus, the override of a new name, loading a list of
// paths and the export.

#include "ui/main/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/file_listing.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/platform/whole_file.h"
#include "app/resource_strings.h"
#include "items/batch_list.h"
#include "items/csv_import.h"
#include "items/item_sorting.h"
#include "tags/tag_sorting.h"
#include "ui/dialogs/customize_columns.h"
#include "ui/dialogs/export_list_dialog.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/gui_helper.h"
#include "ui/main/items_list_helper.h"

namespace nmw {

namespace {

// Puts a search bar above the grid, fills the popup menus of the grid and its header, and carries
// out their entries. Simple entries call ItemsHelper directly. Those that need a text ask for it
// through PromptText, work on CurrentList and then have the grid or the preview updated, because
// changing the list does not by itself redraw the grid. The menus that list columns are refilled
// on opening, so they follow ItemsHelper->Columns. SearchRow joins the search functions: 0 means a
// search from the top, otherwise it is the row after the last hit.
QAction* addItem(QMenu* menu, const QString& caption, const char* name)
{
    // The menu owns the action, so clearing a refilled menu also deletes its old entries and their
    // connections.
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

// Meant to run once, after lstItems, ItemsHelper, btnListLoad and btnListExport have been made,
// since their signals are connected or their methods called here. The grid must already be in the
// given layout, because the search bar is placed by the grid's position in it.
void TNmwrMain::buildItemListCommands(QWidget* area, QBoxLayout* layout)
{
    // The search bar, above the grid.
    pnlSearch = new QWidget(area);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    auto* search = new QHBoxLayout(pnlSearch);
    search->setContentsMargins(0, 0, 0, 0);
    edtSearch = new QLineEdit(pnlSearch);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    cbSearchColumn = new QComboBox(pnlSearch);
    cbSearchColumn->setObjectName(QStringLiteral("cbSearchColumn"));
    btnSearch = new QPushButton(QStringLiteral("Find"), pnlSearch);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    lblSearchNoResults = new QLabel(QStringLiteral("No more results"), pnlSearch);
    lblSearchNoResults->setObjectName(QStringLiteral("lblSearchNoResults"));
    lblSearchNoResults->hide();
    btnSearchClose = new QToolButton(pnlSearch);
    btnSearchClose->setObjectName(QStringLiteral("btnSearchClose"));
    btnSearchClose->setText(QStringLiteral("x"));
    search->addWidget(edtSearch, 1);
    search->addWidget(cbSearchColumn);
    search->addWidget(btnSearch);
    search->addWidget(lblSearchNoResults);
    search->addStretch(0);
    search->addWidget(btnSearchClose);
    pnlSearch->hide();
    // Inserting at the grid's own index pushes the grid down one place. If the grid were not in
    // this layout, indexOf would give -1 and the bar would land at the end instead.
    layout->insertWidget(layout->indexOf(lstItems), pnlSearch);
    // The box gets no entries here. SearchNext reads its index as a column number, with entry 0
    // for every column, so whatever fills the box has to keep that order.
    ItemsHelper->SetSearchColumnBox(cbSearchColumn);
    // The window sees the edit's events before the edit does, which lets Enter and Escape be used
    // up before they reach it.
    edtSearch->installEventFilter(this);
    connect(btnSearch, &QPushButton::clicked, this, [this] { SearchNext(); });
    connect(btnSearchClose, &QToolButton::clicked, this, [this] {
        pnlSearch->hide();
        lstItems->setFocus();
    });
    // The activated signal comes only from a choice by the user, so refilling the box in code does
    // not reset the search. A newly chosen column is searched from the top.
    connect(cbSearchColumn, &QComboBox::activated, this, [this] { SearchRow = 0; });

    // The list popup.
    PopupList = new QMenu(this);
    PopupList->setObjectName(QStringLiteral("PopupList"));
    QMenu* marks = PopupList;
    // The first argument is the mark to set, the second limits it to the selected rows: "Mark all"
    // passes true, false and "Unmark selected" passes false, true.
    connect(addItem(marks, QStringLiteral("Mark selected"), "mniMarkSelected"),
            &QAction::triggered, this, [this] { ItemsHelper->SetChecked(true, true); });
    connect(addItem(marks, QStringLiteral("Unmark selected"), "mniUnmarkSelected"),
            &QAction::triggered, this, [this] { ItemsHelper->SetChecked(false, true); });
    connect(addItem(marks, QStringLiteral("Mark all"), "mniMarkAll"), &QAction::triggered, this,
            [this] { ItemsHelper->SetChecked(true, false); });
    connect(addItem(marks, QStringLiteral("Mark none"), "mniMarkNone"), &QAction::triggered, this,
            [this] { ItemsHelper->SetChecked(false, false); });
    connect(addItem(marks, QStringLiteral("Inverse marks"), "mniInverseMarks"),
            &QAction::triggered, this, [this] { InverseMarks(); });
    connect(addItem(marks, QStringLiteral("Unmark items with errors"), "mniUnmarkItemsErrors"),
            &QAction::triggered, this, [this] { ItemsHelper->SetCheckedOfErrorItems(false); });
    // The arguments are unmark and notMatching. The three pattern entries use false/false,
    // true/false and false/true; no entry sets both.
    connect(addItem(marks, QStringLiteral("Mark by pattern..."), "mniMarkByPattern"),
            &QAction::triggered, this, [this] { MarkByPattern(false, false); });
    connect(addItem(marks, QStringLiteral("Unmark by pattern..."), "mniUnmarkByPattern"),
            &QAction::triggered, this, [this] { MarkByPattern(true, false); });
    connect(addItem(marks, QStringLiteral("Mark not matching pattern..."),
                    "mniMarkNotMatchingPattern"),
            &QAction::triggered, this, [this] { MarkByPattern(false, true); });
    PopupList->addSeparator();
    connect(addItem(PopupList, QStringLiteral("Remove"), "mniRemove"), &QAction::triggered, this,
            [this] { ItemsHelper->RemoveSelected(); });
    connect(addItem(PopupList, QStringLiteral("Remove items with errors"), "mniRemoveErrors"),
            &QAction::triggered, this, [this] { ItemsHelper->RemoveErrorItems(); });
    connect(addItem(PopupList, QStringLiteral("Remove unchanged items"),
                    "mniRemoveUnchangedItems"),
            &QAction::triggered, this, [this] { ItemsHelper->RemoveUnchanged(); });
    connect(addItem(PopupList, QStringLiteral("Remove unmarked items"), "mniRemoveUnmarked"),
            &QAction::triggered, this, [this] { ItemsHelper->RemoveUnchecked(); });
    connect(addItem(PopupList, QStringLiteral("Remove by pattern..."), "mniRemoveByPattern"),
            &QAction::triggered, this, [this] { RemoveByPattern(); });
    PopupList->addSeparator();
    connect(addItem(PopupList, QStringLiteral("Select all"), "mniSelectAll"),
            &QAction::triggered, this, [this] { ItemsHelper->SelectAll(); });
    connect(addItem(PopupList, QStringLiteral("Select none"), "mniSelectNone"),
            &QAction::triggered, this, [this] { lstItems->clearSelection(); });
    connect(addItem(PopupList, QStringLiteral("Move Top"), "mniListTop"), &QAction::triggered,
            this, [this] { ItemsHelper->MoveSelectedToTop(); });
    connect(addItem(PopupList, QStringLiteral("Move Up"), "mniListUp"), &QAction::triggered, this,
            [this] { ItemsHelper->MoveSelectedUp(1); });
    connect(addItem(PopupList, QStringLiteral("Move Down"), "mniListDown"), &QAction::triggered,
            this, [this] { ItemsHelper->MoveSelectedDown(1); });
    connect(addItem(PopupList, QStringLiteral("Move Bottom"), "mniListBottom"),
            &QAction::triggered, this, [this] { ItemsHelper->MoveSelectedToBottom(); });
    QMenu* copy = PopupList->addMenu(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("mniListCopy"));
    connect(addItem(copy, QStringLiteral("Value"), "mniListCopyValue"), &QAction::triggered, this,
            [this] { ItemsHelper->CopyValue(); });
    connect(addItem(copy, QStringLiteral("Selected rows"), "mniListCopyRows"),
            &QAction::triggered, this, [this] { ItemsHelper->CopyRows(); });
    connect(addItem(copy, QStringLiteral("Column"), "mniListCopyColumn"), &QAction::triggered,
            this, [this] { ItemsHelper->CopyColumn(); });
    connect(addItem(copy, QStringLiteral("Table"), "mniListCopyTable"), &QAction::triggered, this,
            [this] { ItemsHelper->CopyTable(); });
    QMenu* sortBy = PopupList->addMenu(QStringLiteral("Sort by"));
    sortBy->setObjectName(QStringLiteral("mniSortBy"));
    // Stays empty until PopupList is about to show, when it is filled from the current columns.
    mniSortByColumn = sortBy->addMenu(QStringLiteral("Column"));
    mniSortByColumn->setObjectName(QStringLiteral("mniSortByColumn"));
    connect(addItem(sortBy, QStringLiteral("Random"), "mniRandomizeSorting"), &QAction::triggered,
            this, [this] { RandomizeSorting(); });
    connect(addItem(sortBy, QStringLiteral("Pattern..."), "mniSortByPattern"),
            &QAction::triggered, this, [this] { SortByPattern(); });
    PopupList->addSeparator();
    QAction* override = addItem(PopupList, QStringLiteral("Override new filename..."),
                                "mniOverrideNewName");
    override->setShortcut(QKeySequence(Qt::Key_F2));
    // With this context F2 works only while a widget that holds the action has the focus. That is
    // why the action is added to the grid as well as to the popup; without it the key would do
    // nothing in the grid.
    override->setShortcutContext(Qt::WidgetShortcut);
    lstItems->addAction(override);
    connect(override, &QAction::triggered, this, [this] { OverrideNewName(); });
    connect(addItem(PopupList, QStringLiteral("Run"), "mniRun"), &QAction::triggered, this,
            [this] { ItemsHelper->OpenCurrentItem(); });
    connect(addItem(PopupList, QStringLiteral("Open containing folder"),
                    "mniOpenContainingFolder"),
            &QAction::triggered, this, [this] {
                // There may be no current item, in which case the entry does nothing.
                if (const TRenInfo* item = ItemsHelper->CurrentItem())
                    TAppGuiHelper::OpenLocalPath(item->Path);
            });
    connect(addItem(PopupList, QStringLiteral("Fit Columns"), "mniFitColumns"),
            &QAction::triggered, this, [this] { ItemsHelper->FitColumns(); });
    PopupList->addSeparator();
    QAction* find = addItem(PopupList, QStringLiteral("Find"), "mniSearch");
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Ctrl+F should work wherever the focus is in the window, so the action is also added to the
    // window itself and not only to the popup.
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] { ToggleSearch(); });
    connect(addItem(PopupList, QStringLiteral("Refresh"), "mniRefresh"), &QAction::triggered,
            this, [this] { RefreshItemFacts(); });
    connect(addItem(PopupList, QStringLiteral("Load List..."), "mniListLoad"),
            &QAction::triggered, this, [this] { ListLoadClick(); });
    connect(addItem(PopupList, QStringLiteral("Export..."), "mniListSave"), &QAction::triggered,
            this, [this] { ListExportClick(); });
    connect(addItem(PopupList, QStringLiteral("Clear List"), "mniListClear"),
            &QAction::triggered, this, [this] { ItemsHelper->ClearItems(); });
    // Rebuilds the column submenu on each opening. With no column list it is left empty.
    connect(PopupList, &QMenu::aboutToShow, this, [this] {
        mniSortByColumn->clear();
        const TColumnList* columns = ItemsHelper->Columns;
        if (columns == nullptr)
            return;
        for (std::size_t i = 0; i < columns->Count(); ++i) {
            const TColumn column = (*columns)[i];
            QAction* item = mniSortByColumn->addAction(toQString(column.Caption()));
            // A column that cannot be sorted stays in the menu, greyed out.
            item->setEnabled(column.Sortable());
            connect(item, &QAction::triggered, this, [this, i] {
                // Grid column 0 does not belong to the column list, so list column i is grid
                // column i + 1: the first list column, i = 0, sorts by grid column 1. The index is
                // captured by value and is renewed with the menu on the next opening.
                ItemsHelper->SortByColumn(static_cast<int>(i) + 1);
                ItemsHelper->Refresh();
            });
        }
    });
    lstItems->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstItems, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        // columnAt gives 0 for the leading column and -1 to the right of the last one, and neither
        // opens the popup. Only x is tested, so a click below the last row still opens it. The
        // position is in viewport coordinates, hence the mapping through the viewport.
        if (lstItems->columnAt(at.x()) > 0)
            PopupList->popup(lstItems->viewport()->mapToGlobal(at));
    });

    // The column popup, on the header.
    PopupColumns = new QMenu(this);
    PopupColumns->setObjectName(QStringLiteral("PopupColumns"));
    connect(PopupColumns, &QMenu::aboutToShow, this, [this] { buildColumnPopup(); });
    QHeaderView* header = lstItems->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupColumns->popup(lstItems->horizontalHeader()->mapToGlobal(at));
    });

    connect(btnListLoad, &QToolButton::clicked, this, [this] { ListLoadClick(); });
    connect(btnListExport, &QToolButton::clicked, this, [this] { ListExportClick(); });
}

// Refills the header's popup from scratch, so that the check marks show which columns the list
// holds now.
void TNmwrMain::buildColumnPopup()
{
    PopupColumns->clear();
    connect(addItem(PopupColumns, QStringLiteral("Fit Columns"), "mniFitColumns"),
            &QAction::triggered, this, [this] { ItemsHelper->FitColumns(); });
    PopupColumns->addSeparator();
    connect(addItem(PopupColumns, QStringLiteral("More..."), "mniMoreColumns"),
            &QAction::triggered, this, [this] { MoreColumnsClick(); });
    TColumnList* columns = ItemsHelper->Columns;
    // Without a column list the popup offers just the fixed entries above.
    if (columns == nullptr)
        return;
    for (const TColumn& column : TColumnList::CreateAvailable(!FileMode)) {
        QAction* item = PopupColumns->addAction(toQString(column.Caption()));
        item->setCheckable(true);
        item->setData(static_cast<int>(column.ColumnType()));
        // A column is identified by its type together with its field, and a negative index means
        // that the list does not hold it.
        const int index = columns->IndexOfColumn(column.ColumnType(), column.Field());
        item->setChecked(index >= 0);
        // The handler captures its own copy of the column, because the loop's reference is gone by
        // the time the entry is clicked.
        connect(item, &QAction::triggered, this, [this, column](bool checked) {
            TColumnList& list = *ItemsHelper->Columns;
            // The position is looked up again at the click, since an index kept from the menu's
            // making would be wrong once the list had changed. Together with the tests below this
            // prevents adding a column twice or deleting one that is not there.
            const int at = list.IndexOfColumn(column.ColumnType(), column.Field());
            if (checked && at < 0)
                list.Add(column);
            else if (!checked && at >= 0)
                list.Delete(static_cast<std::size_t>(at));
            ItemsHelper->RebuildColumns();
        });
    }
    PopupColumns->addSeparator();
}

void TNmwrMain::MoreColumnsClick()
{
    TColumnList* columns = ItemsHelper->Columns;
    if (columns == nullptr)
        return;
    TCustomizeCols dialog(this, *columns, FileMode);
    if (ExecDialog(dialog) == QDialog::Accepted)
        ItemsHelper->RebuildColumns();
    // Runs however the dialog was closed; only the rebuild of the grid's columns depends on its
    // being accepted.
    Config().Save();
}

// Asks for a text, starting with the one passed in. Returns false on Cancel and then leaves text
// and isRegex untouched. A null isRegex means that no expression switch is offered. The caption is
// also the key for the translation, so callers pass the untranslated menu caption.
bool TNmwrMain::PromptText(const QString& caption, QString& text, bool* isRegex)
{
    // The "Text field value" dialog edits a stand-in field, so that it starts with the text and
    // mirrors the expression switch as it does for a method's fields.
    QLineEdit target(text);
    // Like target, this is declared before the dialog, so both outlive it: locals are destroyed in
    // reverse order, and the dialog is given pointers to them.
    QCheckBox regexBox;
    if (isRegex != nullptr)
        regexBox.setChecked(*isRegex);
    TInsertTagWnd dialog(this);
    // Menu captions may carry an ampersand as a mnemonic mark, which a window title would show as
    // it is: "&Find" becomes "Find".
    dialog.setWindowTitle(
        toQString(TLang::Translate("TNmwrMain", fromQString(caption))).remove(QLatin1Char('&')));
    if (!dialog.EditField(&target, false, isRegex != nullptr ? &regexBox : nullptr))
        return false;
    text = target.text();
    if (isRegex != nullptr)
        *isRegex = regexBox.isChecked();
    return true;
}

// Marks or unmarks items by a pattern the user enters. Cancel changes nothing, and an error is
// shown without refreshing the grid.
void TNmwrMain::MarkByPattern(bool unmark, bool notMatching)
{
    // unmark is tested first, so it would decide the caption if both flags were set. The texts
    // equal those of the menu entries, which lets PromptText look up the same translations.
    const QString caption = unmark       ? QStringLiteral("Unmark by pattern...")
                            : notMatching ? QStringLiteral("Mark not matching pattern...")
                                          : QStringLiteral("Mark by pattern...");
    QString pattern;
    bool isRegex = false;
    if (!PromptText(caption, pattern, &isRegex))
        return;
    try {
        CurrentList->MarkByPattern(unmark, notMatching, fromQString(pattern), isRegex);
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
        return;
    }
    ItemsHelper->Refresh();
}

// Removes items by a pattern the user enters; an empty list returns before anything is asked.
void TNmwrMain::RemoveByPattern()
{
    if (CurrentList->Count() == 0)
        return;
    QString pattern;
    bool isRegex = false;
    if (!PromptText(QStringLiteral("Remove by pattern..."), pattern, &isRegex))
        return;
    try {
        CurrentList->DeleteByPattern(fromQString(pattern), isRegex);
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
    }
    // Reached after an error too, as the catch block does not return. If some items had gone
    // before the exception, the counts and the grid would otherwise still describe the old list.
    ClearItemCounts();
    ItemsHelper->Refresh();
}

void TNmwrMain::InverseMarks()
{
    // The test compares i before lowering it, so three items are visited as 2, 1, 0. With an empty
    // list the first test, 0 > 0, fails and the body never sees the wrapped index.
    for (std::size_t i = CurrentList->Count(); i-- > 0;)
        (*CurrentList)[i].Checked = !(*CurrentList)[i].Checked;
    ItemsHelper->Refresh();
}

void TNmwrMain::RandomizeSorting()
{
    // The selection belongs to rows, not items: kept through the shuffle, it would cover whatever
    // items had landed on those rows.
    lstItems->clearSelection();
    ShuffleItems(*CurrentList);
    ItemsHelper->Refresh();
}

void TNmwrMain::SortByPattern()
{
    QString pattern;
    // Cancel and an empty pattern both leave the order as it is. The null argument leaves out the
    // expression switch, as the text is a tag pattern here.
    if (!PromptText(QStringLiteral("Pattern..."), pattern, nullptr) || pattern.isEmpty())
        return;
    try {
        SortItemsByTags(*CurrentList, fromQString(pattern));
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
        return;
    }
    ItemsHelper->Refresh();
}

// Needs a current item, whose new name is the starting text, and at least one selected row. The
// item is not used after the dialog has been shown, only the copied name.
void TNmwrMain::OverrideNewName()
{
    const TRenInfo* item = ItemsHelper->CurrentItem();
    if (item == nullptr || ItemsHelper->SelectedRows().empty())
        return;
    QString name = toQString(item->NewName);
    if (!PromptText(QStringLiteral("Override new filename..."), name, nullptr))
        return;
    try {
        ItemsHelper->OverrideNewNames(fromQString(name));
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
        return;
    }
    // The other list commands refresh the grid directly; this one starts the preview timer again
    // and leaves the update to it.
    RestartPreviewTimer();
}

// Adds the paths listed in a file, either all together or none: a read error or too many lines
// ends with a message before AddItems is reached.
void TNmwrMain::LoadListFile(const std::string& path)
{
    // The paths are counted before they are made: more than the list can take are refused
    // before they cost memory, as the CSV imports do.
    const std::size_t limit = static_cast<std::size_t>(std::max(0, Config().GetListLimit()));
    // Taking the smaller value first keeps the unsigned subtraction from wrapping. With a limit of
    // 1000 and 400 items the room is 600; with 1200 items it is 1000 - 1000 = 0. A negative limit
    // was already raised to 0, which leaves no room either.
    const std::size_t room = limit - std::min(limit, CurrentList->Count());
    std::vector<std::string> lines;
    std::size_t count = 0;
    try {
        // The size cap applies to the file as a whole, before it is split into lines. The count
        // comes back separately, so the check and the message below do not rely on the size of
        // lines.
        lines = ListFileLines(readWholeFileCapped(path, kMaxCsvFileBytes), room, &count);
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
        return;
    }
    // An exact fit is accepted: with room for 600, 600 lines load and 601 are refused as a whole,
    // not cut short.
    if (count > room) {
        ShowErrorMessage(this, FormatResource("lang.msg_error_listtoomanylines",
                                              {QString::number(count), QString::number(room)}));
        return;
    }
    AddItems(lines, kAddFromFile);
}

void TNmwrMain::ListLoadClick()
{
    const QString file = QFileDialog::getOpenFileName(
        this, toQString(ResourceString("lang.txtloadlist")), QString(),
        toQString(ResourceString("lang.txttextlist")) + QStringLiteral(" (*.txt);;All (*)"));
    // The file dialog gives an empty name on Cancel.
    if (!file.isEmpty())
        LoadListFile(fromQString(file));
}

void TNmwrMain::ListExportClick()
{
    // An empty list for the case that the helper has no columns. As it is a named object of the
    // same type, the conditional below picks one of the two lists without copying either.
    static TColumnList noColumns;
    TfrmExport dialog(this, *CurrentList,
                      ItemsHelper->Columns != nullptr ? *ItemsHelper->Columns : noColumns,
                      FileMode);
    ExecDialog(dialog);
}

// Shows or hides the search bar. The position is reset both ways, so a bar closed by its button or
// by Escape, which leave SearchRow alone, still starts from the top when it is opened again here.
void TNmwrMain::ToggleSearch()
{
    SearchRow = 0;
    lblSearchNoResults->hide();
    pnlSearch->setVisible(!pnlSearch->isVisible());
    if (pnlSearch->isVisible())
        edtSearch->setFocus();
}

void TNmwrMain::SearchNext()
{
    // Entry 0 is every column; entry k is list column k, grid column k.
    const int column = cbSearchColumn->currentIndex() <= 0 ? -1 : cbSearchColumn->currentIndex();
    // Find is given the row of the last hit, or -1 for a fresh search. SearchRow 0 passes -1;
    // after a hit in row 4 it is 5, and the next call passes 4.
    const bool found = ItemsHelper->Find(fromQString(edtSearch->text()), SearchRow - 1, column);
    lblSearchNoResults->setVisible(!found);
    // The hit is read back from the grid's current index, so Find has to make the found row
    // current. After a failure SearchRow keeps its value, and pressing Find again repeats the
    // search from the same place.
    if (found)
        SearchRow = lstItems->currentIndex().row() + 1;
}

// Handles a key meant for the search edit. True means the key has been used up, false that the
// edit should still get it. The "no more results" note goes away with any key, and SearchNext may
// show it again.
bool TNmwrMain::searchKey(QKeyEvent& key)
{
    lblSearchNoResults->hide();
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        SearchNext();
        return true;
    }
    if (key.key() == Qt::Key_Escape) {
        pnlSearch->hide();
        lstItems->setFocus();
        return true;
    }
    // A plain key starts the next search from the top, as the text may be changing. The keypad
    // flag is masked out, so a digit from the numeric keypad counts as plain, while Ctrl+C keeps
    // the position.
    if ((key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
        SearchRow = 0;
    return false;
}

// Reads the facts of the listed items again and then redraws the grid. An empty list returns
// early, since it would give the range 0 to -1.
void TNmwrMain::RefreshItemFacts()
{
    if (CurrentList->Count() == 0)
        return;
    // Both ends are included: five items are analyzed as 0 to 4.
    AnalyzeItems(0, static_cast<int>(CurrentList->Count()) - 1);
    // The batch is run from here only while AutoRefresh is off.
    if (!AutoRefresh->isChecked())
        RunBatch(true);
    ItemsHelper->Refresh();
}

} // namespace nmw
