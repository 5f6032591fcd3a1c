/*
 * Provides two editor frames, one holding a list of new names in a text editor, the other holding
 * pairs of search and replacement texts in a two-column grid. The text editor stores into its
 * method at each change, whereas grid changes restart a short timer whose end stores the whole
 * grid in one go. Code that needs the method to be current must therefore call FlushGrid first.
 * Both frames can open a larger window that edits a copy of the method, which replaces the
 * original's content on OK. Finding text is offered just in that window, through a bar shared by
 * both frames.
 */
#include "ui/frames/method_frame_list.h"

#include <filesystem>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/path_parts.h"
#include "app/platform/qt_text.h"
#include "app/platform/whole_file.h"
#include "app/resource_strings.h"
#include "items/batch_list.h"
#include "items/csv_import.h"
#include "items/ren_info.h"
#include "ui/code_editor.h"
#include "ui/dialogs/csv_import.h"
#include "ui/frames/edit_popup.h"
#include "ui/frames/method_panel_wnd.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// The pause after the last grid change before the grid is stored. Each further change starts it
// again, so fast typing leads to one update rather than one per change.
constexpr int kValuesDelayMs = 300;

QString listFilter()
{
    return toQString(ResourceString("lang.txttextlist")) + QStringLiteral(" (*.txt);;") +
           toQString(ResourceString("lang.txtall")) + QStringLiteral(" (*)");
}

// A panel of the frame laid out as one row.
QHBoxLayout* rowLayout(QWidget* panel)
{
    // A widget holds one layout at a time, and addPanel has already given the panel a form, so
    // that has to go before the row can be installed. After this the form-based builders such as
    // addEdit no longer work on the panel.
    delete panel->layout();
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

QToolButton* windowButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("btnWindow"));
    button->setAutoRaise(true);
    button->setToolTip(QStringLiteral("Show in window"));
    TAppGuiHelper::SetButtonGlyph(*button, "view-fullscreen");
    return button;
}

QAction* findAction(QWidget* frame)
{
    auto* action = new QAction(QStringLiteral("Find"), frame);
    action->setObjectName(QStringLiteral("mniFind"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The shortcut works while the focus is in the frame or in one of its children, so Ctrl+F is
    // caught from inside the editor or the grid but not from elsewhere in the program.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Starts hidden, since the frame begins outside the window; SetInWindow shows it. The handlers
    // test InWindow as well before they toggle the bar.
    action->setVisible(false);
    frame->addAction(action);
    return action;
}

// A cell holds one entry: a pasted line break would split it and shift every later pair.
QString oneLine(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// The grid of pairs: moving on past the last cell (Tab, or Down in the last row, also from a cell
// being edited) adds a row, unless the last row is still empty.
class TValueGrid : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    // Adds a row and returns true, or returns false to refuse. It may be left unset, in which case
    // the grid moves as a plain table does.
    std::function<bool()> AppendRow;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // The index is taken before a row is added, so row() + 1 below is the new row. With three
        // rows, Tab in row 2, column 1 appends row 3 and goes to its column 0. Down does the same
        // from either column.
        const QModelIndex current = currentIndex();
        const bool lastRow = current.isValid() && current.row() == rowCount() - 1;
        const bool pastEnd =
            (action == MoveNext && current.column() == columnCount() - 1) || action == MoveDown;
        if (lastRow && pastEnd && AppendRow && AppendRow())
            return model()->index(current.row() + 1, 0);
        // Reached for other moves, and also when AppendRow refuses because the last row is still
        // blank, so holding Tab does not pile up blank rows.
        return QTableWidget::moveCursor(action, modifiers);
    }
};

// Edits a copy of the frame's method in the larger window and takes it over on OK. The copy
// goes through the method's JSON, as a saved list would.
template <typename TFrame, typename TMethod> bool editCopyInWindow(TFrame& frame)
{
    if (frame.Method == nullptr)
        return false;
    // The copy outlives the window and the frame bound to it.
    TMethod copy;
    // The inner frame works on this copy alone, so a cancel has nothing to undo in the frame's own
    // method.
    copy.LoadFromJson(frame.Method->SaveToJson());
    TMethodPanelWnd window(&frame);
    auto* inner = new TFrame(&window);
    inner->SetMethod(&copy);
    window.SetFrame(inner);
    inner->SetInWindow(true);
    window.setWindowTitle(toQString(frame.Method->Caption()));
    if (ExecDialog(window) != QDialog::Accepted)
        return false;
    // Just the grid frame has FlushGrid, so the call is compiled in for that type only. An edit
    // made less than 300 ms before OK is still waiting on the inner frame's timer and would be
    // missing from the copy.
    if constexpr (requires(TFrame & f) { f.FlushGrid(); })
        inner->FlushGrid();
    frame.Method->LoadFromJson(copy.SaveToJson());
    // Binds the same method object again to refill the controls. This happens with Loading set and
    // so reports nothing, which is why changed is emitted by hand afterwards.
    frame.SetMethod(frame.Method);
    // The preview and the title follow at once rather than at the next edit.
    Q_EMIT frame.changed();
    return true;
}

} // namespace

// --- TFrameFindBar -------------------------------------------------------------------------------

TFrameFindBar::TFrameFindBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlFind"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    btnFindNext = new QPushButton(QStringLiteral("Find"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    row->addWidget(edtFind, 1);
    row->addWidget(btnFindNext);
    // The keys are caught before the line edit handles them; see eventFilter.
    edtFind->installEventFilter(this);
    connect(btnFindNext, &QPushButton::clicked, this, &TFrameFindBar::findRequested);
    hide();
}

void TFrameFindBar::Toggle()
{
    // isHidden tells whether the bar itself was hidden, whereas isVisible would also be false
    // while a parent is not on screen, and the bar would then not toggle.
    setVisible(isHidden());
    if (!isHidden())
        edtFind->setFocus();
}

bool TFrameFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtFind && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter searches and Escape closes the bar. Returning true swallows the key, or the dialog
        // around the frame would take Enter as its default button and Escape as cancel.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT findRequested();
            return true;
        }
        if (key == Qt::Key_Escape) {
            hide();
            Q_EMIT closed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- TMethodFrameList ----------------------------------------------------------------------------

TMethodFrameList::TMethodFrameList(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameList", "method_list")
{
    QWidget* top = addPanel("pnlTop");
    QHBoxLayout* topRow = rowLayout(top);
    auto* buttonPanel = new QWidget(top);
    buttonPanel->setObjectName(QStringLiteral("pnlButtons"));
    auto* buttons = new QHBoxLayout(buttonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnLoad = new QPushButton(QStringLiteral("Load list"), buttonPanel);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnSave = new QPushButton(QStringLiteral("Save list"), buttonPanel);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnPopulate = new QPushButton(QStringLiteral("Populate list"), buttonPanel);
    btnPopulate->setObjectName(QStringLiteral("btnPopulate"));
    for (QPushButton* b : {btnLoad, btnSave, btnPopulate})
        buttons->addWidget(b);
    buttons->addStretch(1);
    topRow->addWidget(buttonPanel, 1);
    btnWindow = windowButton(top);
    topRow->addWidget(btnWindow);

    QWidget* findPanel = addPanel("pnlFindHost");
    pnlFind = new TFrameFindBar(findPanel);
    rowLayout(findPanel)->addWidget(pnlFind);

    QWidget* editor = addPanel("pnlEditor");
    NewNames = new QsciScintilla(editor);
    NewNames->setObjectName(QStringLiteral("NewNames"));
    TCodeEditorSetup::SetupCodeEditor(*NewNames, false);
    NewNames->setEolMode(QsciScintilla::EolUnix);
    NewNames->setMinimumHeight(TAppGuiHelper::ScaleToScreen(120));
    NewNames->setContextMenuPolicy(Qt::CustomContextMenu);
    rowLayout(editor)->addWidget(NewNames);
    mniFind = findAction(this);

    // Built with true for belowApplyTo, so the note stands under the apply-to row. It stays hidden
    // until UpdateAfterBatch has a text for it.
    pnlMsg = addNote(addPanel("pnlMsg", true), QString(), "pnlMsg");
    pnlMsg->setWordWrap(true);
    pnlMsg->hide();

    // Stores at each change without a timer. This also covers LoadList and PopulateList, which
    // merely set the editor's text.
    connect(NewNames, &QsciScintilla::textChanged, this, &TMethodFrameList::ControlChanged);
    connect(NewNames, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The editor's own menu, with Find in the window copy.
        QMenu* menu = NewNames->createStandardContextMenu();
        menu->setObjectName(QStringLiteral("EditorPopup"));
        // The lines may hold tags: one goes in at the caret.
        AddInsertTag(*menu, *NewNames);
        if (InWindow) {
            menu->addSeparator();
            menu->addAction(mniFind);
        }
        menu->exec(NewNames->mapToGlobal(at));
        // The caller owns the standard menu, and exec returns once it is closed, so it can go at
        // once. mniFind belongs to the frame and survives.
        delete menu;
    });
    connect(mniFind, &QAction::triggered, this, [this] {
        if (InWindow)
            pnlFind->Toggle();
    });
    connect(pnlFind, &TFrameFindBar::findRequested, this, [this] { FindNext(); });
    connect(pnlFind, &TFrameFindBar::closed, this, [this] { NewNames->setFocus(); });
    connect(btnWindow, &QToolButton::clicked, this, [this] { ShowInWindow(); });
    connect(btnLoad, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, toQString(ResourceString("lang.txtloadlist")), QString(), listFilter());
        if (!file.isEmpty())
            LoadList(fromQString(file));
    });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        // The file dialog's own overwrite question is switched off because the handler asks with
        // the program's translated text below.
        const QString file = QFileDialog::getSaveFileName(
            this, QString(), QString(), listFilter(), nullptr, QFileDialog::DontConfirmOverwrite);
        if (file.isEmpty())
            return;
        // The error code keeps exists from throwing. If the check fails it counts as "not there",
        // no question is asked, and SaveList reports whatever goes wrong on writing.
        std::error_code ec;
        if (std::filesystem::exists(fromQString(file), ec) &&
            !AskYesNo(this, FormatResource("lang.msg_confirm_overwritefile", {file})))
            return;
        SaveList(fromQString(file));
    });
    connect(btnPopulate, &QPushButton::clicked, this, [this] {
        // An editor that is empty or holds just white space is filled without asking, as there is
        // nothing to lose.
        if (EditorText().trimmed().isEmpty() ||
            AskYesNo(this, toQString(ResourceString("lang.msg_confirm_populatelist"))))
            PopulateList();
    });
}

std::string TMethodFrameList::SummaryText() const
{
    return {};
}

QString TMethodFrameList::EditorText() const
{
    // Pasted text can bring in carriage returns whatever the editor's line end mode is. They are
    // dropped here, so storing and saving both see plain line feeds.
    QString text = NewNames->text();
    text.remove(QLatin1Char('\r'));
    return text;
}

void TMethodFrameList::readMethod()
{
    QStringList lines;
    for (const std::string& name : Method->NewNames)
        lines << toQString(name);
    // Setting the text fires textChanged; the Loading flag held by bindMethod keeps that from
    // being written straight back.
    NewNames->setText(lines.join(QLatin1Char('\n')));
}

void TMethodFrameList::writeMethod()
{
    Method->SetNewNamesText(fromQString(EditorText()));
}

void TMethodFrameList::SetInWindow(bool inWindow)
{
    InWindow = inWindow;
    // The copy in the window offers no button to open yet another window.
    btnWindow->setVisible(!inWindow);
    mniFind->setVisible(inWindow);
}

bool TMethodFrameList::ShowInWindow()
{
    return editCopyInWindow<TMethodFrameList, TBatchMethodList>(*this);
}

bool TMethodFrameList::FindNext()
{
    const QString text = pnlFind->edtFind->text();
    if (text.isEmpty())
        return false;
    // From the caret on, no expression, any case, whole text, no wrap.
    const bool found = NewNames->findFirst(text, false, false, false, false, true);
    if (found)
        NewNames->setFocus();
    return found;
}

void TMethodFrameList::LoadList(const std::string& path)
{
    std::string text;
    try {
        // The read is limited in size and throws on failure. The editor is not touched until it
        // has succeeded, so an unreadable file leaves the current list as it was.
        text = readWholeFileCapped(path, kMaxCsvFileBytes);
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
        return;
    }
    // A final line break ends the last line and does not start another: "a\nb\n" splits into "a",
    // "b" and "", and the empty last part is dropped. Just one is removed, so a blank line before
    // it stays as an empty name and an empty file gives an empty list.
    QStringList lines = toQString(text).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Runs after the carriage return of a Windows line end is cut off, so that it does not end
        // up in the name.
        line = toQString(fileNamePart(fromQString(line)));
    }
    NewNames->setText(lines.join(QLatin1Char('\n')));
}

void TMethodFrameList::SaveList(const std::string& path) const
{
    try {
        writeWholeFileReplacing(path, fromQString(EditorText()));
    } catch (const std::exception& e) {
        // The method is const, but the message box wants a parent it may change, hence the cast. A
        // failed write is shown to the user and not passed on to the caller.
        ShowErrorMessage(const_cast<TMethodFrameList*>(this), toQString(e.what()));
    }
}

void TMethodFrameList::PopulateList()
{
    // CurrentItems may be unset or may return null when there is no list; then the editor is left
    // alone.
    TBatchList* items = CurrentItems ? CurrentItems() : nullptr;
    if (items == nullptr || Method == nullptr)
        return;
    QStringList lines;
    for (std::size_t i = 0; i < items->Count(); ++i) {
        const TRenInfo& item = (*items)[i];
        std::string name = item.Name;
        // For an item that is not a file, Name is taken whole whatever the apply-to choice is. For
        // a file the choice decides: Name, Extension, or one directly after the other with nothing
        // put between them.
        if (item.isFile) {
            if (Method->ApplyTo == TApplyTo::extension)
                name = item.Extension;
            else if (Method->ApplyTo == TApplyTo::nameandextension)
                name += item.Extension;
        }
        // Each item gives a line even if its text is empty, such as a file without extension, so
        // line n still belongs to item n.
        lines << toQString(name);
    }
    NewNames->setText(lines.join(QLatin1Char('\n')));
}

void TMethodFrameList::UpdateAfterBatch()
{
    const QString text = Config().renamePairrename
                             ? toQString(ResourceString("lang.msg_info_pairrenamingnotrecommened"))
                             : QString();
    // The note depends on the setting alone. If pair renaming is off, the text is empty and the
    // label is hidden, so it takes no room.
    pnlMsg->setText(text);
    pnlMsg->setVisible(!text.isEmpty());
}

// --- TMethodFrameListReplace ---------------------------------------------------------------------

TMethodFrameListReplace::TMethodFrameListReplace(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameListReplace", "method_listreplace")
{
    QWidget* findPanel = addPanel("pnlFindHost");
    pnlFind = new TFrameFindBar(findPanel);
    rowLayout(findPanel)->addWidget(pnlFind);

    QWidget* gridPanel = addPanel("pnlGrid");
    auto* grid = new TValueGrid(0, 2, gridPanel);
    // The grid decides when a row is due, and the frame decides whether one may be added.
    grid->AppendRow = [this] { return appendRowAtEnd(); };
    edtReplaceValues = grid;
    edtReplaceValues->setObjectName(QStringLiteral("edtReplaceValues"));
    edtReplaceValues->setHorizontalHeaderLabels({toQString(ResourceString("lang.txtreplace")),
                                                 toQString(ResourceString("lang.txtreplacewith"))});
    edtReplaceValues->horizontalHeader()->resizeSection(0, TAppGuiHelper::ScaleToScreen(140));
    edtReplaceValues->horizontalHeader()->setStretchLastSection(true);
    edtReplaceValues->verticalHeader()->hide();
    edtReplaceValues->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any way of reaching a cell starts editing it, so the user can type from cell to cell without
    // a double click.
    edtReplaceValues->setEditTriggers(QAbstractItemView::AllEditTriggers);
    edtReplaceValues->setTabKeyNavigation(true);
    edtReplaceValues->setMinimumHeight(TAppGuiHelper::ScaleToScreen(120));
    edtReplaceValues->setContextMenuPolicy(Qt::CustomContextMenu);
    rowLayout(gridPanel)->addWidget(edtReplaceValues);

    pmReplaceValues = new QMenu(this);
    pmReplaceValues->setObjectName(QStringLiteral("pmReplaceValues"));
    mniRemoveRow = pmReplaceValues->addAction(QStringLiteral("Remove row"));
    mniRemoveRow->setObjectName(QStringLiteral("mniRemoveRow"));
    mniClear = pmReplaceValues->addAction(QStringLiteral("Clear"));
    mniClear->setObjectName(QStringLiteral("mniClear"));
    pmReplaceValues->addSeparator();
    mniAddCSV = pmReplaceValues->addAction(QStringLiteral("Add from CSV file..."));
    mniAddCSV->setObjectName(QStringLiteral("mniAddCSV"));
    pmReplaceValues->addSeparator();
    mniFind = findAction(this);
    pmReplaceValues->addAction(mniFind);

    QWidget* controls = addPanel("pnlControls");
    // The form is replaced by a column of rows here, so these controls are created by hand and
    // need their own connections further down.
    delete controls->layout();
    auto* controlRows = new QVBoxLayout(controls);
    controlRows->setContentsMargins(0, 0, 0, 0);
    controlRows->setSpacing(0);
    chkRegularExpressions = new QCheckBox(QStringLiteral("Use regular expressions"), controls);
    chkRegularExpressions->setObjectName(QStringLiteral("chkRegularExpressions"));
    chkCaseSensitive = new QCheckBox(QStringLiteral("Case sensitive"), controls);
    chkCaseSensitive->setObjectName(QStringLiteral("chkCaseSensitive"));
    btnAdd = new QPushButton(QStringLiteral("Add"), controls);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnRemove = new QPushButton(QStringLiteral("Remove"), controls);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnWindow = windowButton(controls);
    pnlMoveControls = new QWidget(controls);
    pnlMoveControls->setObjectName(QStringLiteral("pnlMoveControls"));
    auto* moveRow = new QHBoxLayout(pnlMoveControls);
    moveRow->setContentsMargins(0, 0, 0, 0);
    const auto moveButton = [this, moveRow](const char* name, const char* hint, const char* icon) {
        auto* button = new QToolButton(pnlMoveControls);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(QString::fromLatin1(hint));
        button->setAutoRaise(true);
        TAppGuiHelper::SetButtonGlyph(*button, icon);
        moveRow->addWidget(button);
        return button;
    };
    mniListTop = moveButton("mniListTop", "Top", "go-top");
    mniListUp = moveButton("mniListUp", "Up", "go-up");
    mniListDown = moveButton("mniListDown", "Down", "go-down");
    mniListBottom = moveButton("mniListBottom", "Bottom", "go-bottom");
    // Moving rows is offered in the window; SetInWindow shows this panel there.
    pnlMoveControls->hide();
    // The two switches stand one above the other and the buttons below them: in one row with the
    // buttons, the switches' captions (longer still in translations) made the frame wider than
    // the panel at its default width.
    controlRows->addWidget(chkRegularExpressions);
    controlRows->addWidget(chkCaseSensitive);
    auto* controlRow = new QHBoxLayout;
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRows->addLayout(controlRow);
    controlRow->addWidget(btnAdd);
    controlRow->addSpacing(TAppGuiHelper::ScaleToScreen(8));
    controlRow->addWidget(btnRemove);
    controlRow->addStretch(1);
    controlRow->addWidget(pnlMoveControls);
    controlRow->addWidget(btnWindow);

    bind(chkRegularExpressions, &TBatchMethodListReplace::RegularExpressions);
    bind(chkCaseSensitive, &TBatchMethodListReplace::CaseSensitive);
    // Both boxes bypass addCheck, which would have made this connection. They store at once, and
    // as ControlChanged writes the whole frame, grid edits still waiting on the timer are stored
    // along with them.
    for (QCheckBox* check : {chkRegularExpressions, chkCaseSensitive})
        connect(check, &QCheckBox::toggled, this, [this] { ControlChanged(); });

    ValuesTimer = new QTimer(this);
    ValuesTimer->setObjectName(QStringLiteral("ValuesTimer"));
    ValuesTimer->setSingleShot(true);
    ValuesTimer->setInterval(kValuesDelayMs);
    connect(ValuesTimer, &QTimer::timeout, this, &TMethodFrameListReplace::ControlChanged);

    connect(edtReplaceValues, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        const QString clean = oneLine(item->text());
        if (clean != item->text()) {
            // Setting the cleaned text would fire itemChanged again from inside its own handler,
            // so the grid's signals are held back for that one call.
            const QSignalBlocker blocker(edtReplaceValues);
            item->setText(clean);
        }
        gridChanged();
    });
    QAbstractItemModel* model = edtReplaceValues->model();
    // Adding or removing rows does not count as a change of an item, so the model is watched as
    // well. Without this a removed pair would remain in the method until some cell was edited.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { gridChanged(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { gridChanged(); });
    connect(edtReplaceValues, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Set anew at each opening, as the menu is built once and used both in the panel and in
        // the window.
        mniFind->setVisible(InWindow);
        pmReplaceValues->popup(edtReplaceValues->viewport()->mapToGlobal(at));
    });
    connect(mniRemoveRow, &QAction::triggered, this, [this] { RemoveRow(); });
    connect(mniClear, &QAction::triggered, this, [this] {
        if (AskYesNo(this, toQString(ResourceString("lang.msg_confirm_clearrows"))))
            ClearRows();
    });
    connect(mniAddCSV, &QAction::triggered, this, [this] { AddFromCsv(); });
    connect(mniFind, &QAction::triggered, this, [this] {
        if (InWindow)
            pnlFind->Toggle();
    });
    connect(pnlFind, &TFrameFindBar::findRequested, this, [this] { FindNext(); });
    connect(pnlFind, &TFrameFindBar::closed, this, [this] { edtReplaceValues->setFocus(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddRow(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveRow(); });
    connect(btnWindow, &QToolButton::clicked, this, [this] { ShowInWindow(); });
    // The four handlers just compute a target row. MoveRow rejects one outside the grid, so Up in
    // the first row, which asks for -1, does nothing.
    connect(mniListTop, &QToolButton::clicked, this, [this] { MoveRow(0); });
    connect(mniListUp, &QToolButton::clicked, this,
            [this] { MoveRow(edtReplaceValues->currentRow() - 1); });
    connect(mniListDown, &QToolButton::clicked, this,
            [this] { MoveRow(edtReplaceValues->currentRow() + 1); });
    connect(mniListBottom, &QToolButton::clicked, this,
            [this] { MoveRow(edtReplaceValues->rowCount() - 1); });
}

std::string TMethodFrameListReplace::SummaryText() const
{
    return {};
}

void TMethodFrameListReplace::readMethod()
{
    // Pairs beyond the shorter list have no partner and are not shown.
    const std::size_t count = std::min(Method->ReplaceList.size(), Method->ReplaceWithList.size());
    // This holds back the grid's own signals while the cells are filled. The model's row signals
    // still come through, and those are stopped by the Loading test in gridChanged.
    const QSignalBlocker blocker(edtReplaceValues);
    // Emptied first so that no old cell outlives the refill. With three search texts and two
    // replacements, two rows are shown.
    edtReplaceValues->setRowCount(0);
    edtReplaceValues->setRowCount(static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const int row = static_cast<int>(i);
        edtReplaceValues->setItem(row, 0, new QTableWidgetItem(toQString(Method->ReplaceList[i])));
        edtReplaceValues->setItem(row, 1,
                                  new QTableWidgetItem(toQString(Method->ReplaceWithList[i])));
    }
    edtReplaceValues->viewport()->update();
}

void TMethodFrameListReplace::writeMethod()
{
    // Both lists are rebuilt from the grid and so end up equally long, with entry n of one
    // belonging to entry n of the other. Appending without clearing would double the pairs at each
    // store.
    Method->ReplaceList.clear();
    Method->ReplaceWithList.clear();
    for (auto& [replace, with] : GridPairs()) {
        Method->ReplaceList.push_back(std::move(replace));
        Method->ReplaceWithList.push_back(std::move(with));
    }
}

std::vector<std::pair<std::string, std::string>> TMethodFrameListReplace::GridPairs() const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto cell = [this](int row, int column) {
        const QTableWidgetItem* item = edtReplaceValues->item(row, column);
        // A row made by setRowCount has no items until something is put into them, so a missing
        // item reads as an empty text. Blank rows are returned too, as pairs of empty strings.
        return item != nullptr ? fromQString(oneLine(item->text())) : std::string();
    };
    for (int row = 0; row < edtReplaceValues->rowCount(); ++row)
        pairs.emplace_back(cell(row, 0), cell(row, 1));
    return pairs;
}

void TMethodFrameListReplace::gridChanged()
{
    // Starting a running timer restarts it, which joins a burst of changes into one update. While
    // a method is being loaded the grid merely repeats what the method holds, so nothing is
    // scheduled.
    if (!Loading)
        ValuesTimer->start();
}

void TMethodFrameListReplace::FlushGrid()
{
    // Does nothing when no edit is waiting, so calling it freely causes no extra changed signal.
    // The timer is stopped first, or it would store and report the same edit a second time.
    if (ValuesTimer->isActive()) {
        ValuesTimer->stop();
        ControlChanged();
    }
}

void TMethodFrameListReplace::SetInWindow(bool inWindow)
{
    InWindow = inWindow;
    btnWindow->setVisible(!inWindow);
    mniFind->setVisible(inWindow);
    pnlMoveControls->setVisible(inWindow);
}

bool TMethodFrameListReplace::ShowInWindow()
{
    // The window copies the method and not the grid, so edits of the last 300 ms have to reach the
    // method before the copy is taken.
    FlushGrid();
    return editCopyInWindow<TMethodFrameListReplace, TBatchMethodListReplace>(*this);
}

void TMethodFrameListReplace::AddRow()
{
    // Adds a row even if the last one is blank, unlike appendRowAtEnd.
    edtReplaceValues->setRowCount(edtReplaceValues->rowCount() + 1);
    // Scrolls towards the new row: with 12 rows the bar is set to 7, and with fewer than five the
    // max keeps the value at 0.
    edtReplaceValues->verticalScrollBar()->setValue(std::max(edtReplaceValues->rowCount() - 5, 0));
}

void TMethodFrameListReplace::RemoveRow()
{
    const int row = edtReplaceValues->currentRow();
    // The current row is -1 when no cell is current, for instance in an empty grid, and then
    // nothing is removed.
    if (row >= 0 && row < edtReplaceValues->rowCount())
        edtReplaceValues->removeRow(row);
}

void TMethodFrameListReplace::ClearRows()
{
    // The columns and their headings stay. The question to the user is asked by the menu handler
    // and not here.
    edtReplaceValues->setRowCount(0);
}

void TMethodFrameListReplace::MoveRow(int to)
{
    const int from = edtReplaceValues->currentRow();
    if (from < 0 || to < 0 || to == from || to >= edtReplaceValues->rowCount())
        return;
    // Leave the cell editor first, so what is being typed moves with its row.
    if (QWidget* editor = edtReplaceValues->focusWidget();
        editor != nullptr && editor != edtReplaceValues)
        edtReplaceValues->setFocus();
    // Noted before the row is removed, since removing it makes another cell current. With no
    // current column the value is -1 and column 0 is used.
    const int column = std::max(edtReplaceValues->currentColumn(), 0);
    // takeItem passes ownership to this method, so removeRow below does not delete the two items.
    // setItem then gives them back to the grid.
    QTableWidgetItem* replace = edtReplaceValues->takeItem(from, 0);
    QTableWidgetItem* with = edtReplaceValues->takeItem(from, 1);
    // Every step restarts the timer: the move is one update of the method.
    edtReplaceValues->removeRow(from);
    // The target needs no correction for the removed row, as it names the final position. In A B C
    // D E, moving row 1 to 3 first leaves A C D E, and inserting at 3 gives A C D B E.
    edtReplaceValues->insertRow(to);
    // A cell that had no item gets an empty one, so the moved row has both cells filled.
    edtReplaceValues->setItem(to, 0, replace != nullptr ? replace : new QTableWidgetItem);
    edtReplaceValues->setItem(to, 1, with != nullptr ? with : new QTableWidgetItem);
    edtReplaceValues->setCurrentCell(to, column);
}

bool TMethodFrameListReplace::appendRowAtEnd()
{
    // This is -1 for an empty grid; the blank test is then skipped and the row count becomes last
    // + 2, that is 1.
    const int last = edtReplaceValues->rowCount() - 1;
    if (last >= 0) {
        const auto empty = [this, last](int column) {
            const QTableWidgetItem* item = edtReplaceValues->item(last, column);
            return item == nullptr || item->text().isEmpty();
        };
        if (empty(0) && empty(1))
            return false;
    }
    edtReplaceValues->setRowCount(last + 2);
    return true;
}

void TMethodFrameListReplace::AddRows(const std::vector<std::vector<std::string>>& rows)
{
    for (const std::vector<std::string>& values : rows) {
        // The result can be ignored: either a row was added or the last one was blank already, so
        // the last row is free in both cases. Imported pairs thus begin in a blank last row
        // instead of leaving it as a gap.
        appendRowAtEnd();
        const int last = edtReplaceValues->rowCount() - 1;
        // A short row is filled up with empty texts, so {"a"} becomes "a" and "". Values after the
        // second are ignored.
        const QString key = values.empty() ? QString() : toQString(values[0]);
        const QString value = values.size() < 2 ? QString() : toQString(values[1]);
        edtReplaceValues->setItem(last, 0, new QTableWidgetItem(oneLine(key)));
        edtReplaceValues->setItem(last, 1, new QTableWidgetItem(oneLine(value)));
    }
}

void TMethodFrameListReplace::AddFromCsv()
{
    TfrmCSVImportData dialog(this, nullptr);
    dialog.lblDesc->hide();
    // The imported rows are added behind the existing pairs, and a cancelled dialog changes
    // nothing.
    if (ExecDialog(dialog) == QDialog::Accepted)
        AddRows(dialog.Rows());
}

bool TMethodFrameListReplace::FindNext()
{
    const QString text = pnlFind->edtFind->text();
    if (text.isEmpty())
        return false;
    // The search starts behind the current cell, and a hit becomes the current cell, so repeated
    // calls walk through the hits. From row 2, column 0 it starts at column 1 of that row, and
    // from column 1 at row 3, column 0.
    int row = edtReplaceValues->currentRow();
    int column = edtReplaceValues->currentColumn();
    // The cell after the current one: the next column of this row, else the first of the next.
    if (row < 0) {
        row = 0;
        column = 0;
    } else if (column <= 0) {
        column = 1;
    } else {
        ++row;
        column = 0;
    }
    // The column is reset as each row is finished, so just the first row can start in the middle.
    // The search does not wrap: at the end it returns false and leaves the current cell in place.
    for (; row < edtReplaceValues->rowCount(); ++row, column = 0)
        for (; column < 2; ++column) {
            const QTableWidgetItem* item = edtReplaceValues->item(row, column);
            if (item != nullptr && item->text().contains(text, Qt::CaseInsensitive)) {
                edtReplaceValues->setCurrentCell(row, column);
                edtReplaceValues->setFocus();
                return true;
            }
        }
    return false;
}

} // namespace nmw
