/*
 * Edits the value of a text field in a dialog, either as a number or as a pattern built from tags,
 * and writes the result back on OK. FormShow copies the target's value into the controls and
 * Commit copies it back, with ShowModal tying the two around the modal run. Caret moves in the
 * pattern edit select the current tag and pass it to the configuration grid; grid edits rebuild
 * the tag text and are spliced into the pattern. TagStart and TagLength count UTF-8 bytes, while
 * the Qt edits count UTF-16 units, so positions are converted in between. Validation runs on a
 * short timer after changes.
 */
#include "ui/dialogs/insert_tag_wnd.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "ui/frames/insert_tag.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// Each change restarts the wait, so the pattern is checked once typing pauses for this long and
// not at every key.
constexpr int kValidationDelayMs = 250;

QString trFrame(const char* text)
{
    return toQString(TLang::Translate("TTagConfigFrame", text));
}

QString formText(const char* text)
{
    return toQString(TLang::Translate("TInsertTagWnd", text));
}

// The number of UTF-8 bytes before a position counted in UTF-16 units, and back.
std::size_t bytesBefore(const QString& text, int units)
{
    // For "é" followed by a tag, a caret at unit 1 gives 2 bytes, since "é" takes two bytes in
    // UTF-8.
    return static_cast<std::size_t>(text.left(units).toUtf8().size());
}

// The inverse of bytesBefore: 2 bytes into the same text give unit 1. The byte count must fall on
// a character boundary, because a cut character would not decode properly.
int unitsBefore(const QString& text, std::size_t bytes)
{
    return static_cast<int>(
        QString::fromUtf8(text.toUtf8().left(static_cast<qsizetype>(bytes))).size());
}

bool isFallback(TTagRowKind kind)
{
    return kind == TTagRowKind::FallbackTag || kind == TTagRowKind::FallbackText;
}

// Whole decimal numbers only, as the numeric choice takes them.
bool isWholeNumber(const QString& text)
{
    // Nine digits fit in an int, so the later toInt cannot overflow. A longer run of digits is
    // treated as a pattern.
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Any editor other than QPlainTextEdit is read through its "text" property, which avoids tying
// this code to a widget class. A widget without that property reads as empty.
QString editorText(QWidget* editor)
{
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
        return plain->toPlainText();
    return editor->property("text").toString();
}

// Counterpart of editorText: other editors need a setText slot taking a QString, called by name.
void setEditorText(QWidget* editor, const QString& text)
{
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
        plain->setPlainText(text);
    else
        QMetaObject::invokeMethod(editor, "setText", Q_ARG(QString, text));
}

} // namespace

// --- TTagConfigFrame -----------------------------------------------------------------------------

TTagConfigFrame::TTagConfigFrame(QWidget* parent) : QWidget(parent)
{
    // The object names of this frame are set explicitly so that its widgets can be found by name.
    setObjectName(QStringLiteral("TTagConfigFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lstTagConfig = new QTableWidget(0, 2, this);
    lstTagConfig->setObjectName(QStringLiteral("lstTagConfig"));
    lstTagConfig->setHorizontalHeaderLabels({trFrame("Key"), trFrame("Value")});
    lstTagConfig->verticalHeader()->hide();
    lstTagConfig->horizontalHeader()->setStretchLastSection(true);
    lstTagConfig->setColumnWidth(0, TAppGuiHelper::ScaleToScreen(140));
    lstTagConfig->setSelectionMode(QAbstractItemView::SingleSelection);
    // One click or key press is enough to start editing a value; the key cells opt out through
    // their flags in FillGrid.
    lstTagConfig->setEditTriggers(QAbstractItemView::AllEditTriggers);
    lstTagConfig->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(lstTagConfig, 1);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 2, 0, 0);
    btnAddModifier = new QToolButton(pnlBottom);
    btnAddModifier->setObjectName(QStringLiteral("btnAddModifier"));
    btnAddModifier->setText(trFrame("Add modifier"));
    btnAddModifier->setPopupMode(QToolButton::InstantPopup);
    pmAddModifier = new QMenu(btnAddModifier);
    pmAddModifier->setObjectName(QStringLiteral("pmAddModifier"));
    // Its entries are the keywords of the tag syntax, the same in every language.
    pmAddModifier->setProperty("nmwNoTranslation", true);
    btnAddModifier->setMenu(pmAddModifier);
    btnAddFallback = new QToolButton(pnlBottom);
    btnAddFallback->setObjectName(QStringLiteral("btnAddFallback"));
    btnAddFallback->setText(trFrame("Add fallback"));
    btnAddFallback->setPopupMode(QToolButton::InstantPopup);
    pmAddFallback = new QMenu(btnAddFallback);
    pmAddFallback->setObjectName(QStringLiteral("pmAddFallback"));
    QAction* tagFallback = pmAddFallback->addAction(trFrame("Fallback tag"));
    QAction* textFallback = pmAddFallback->addAction(trFrame("Fallback text"));
    btnAddFallback->setMenu(pmAddFallback);
    bottom->addWidget(btnAddModifier);
    bottom->addWidget(btnAddFallback);
    bottom->addStretch(1);
    layout->addWidget(pnlBottom);

    pmTagConfig = new QMenu(this);
    pmTagConfig->setObjectName(QStringLiteral("pmTagConfig"));
    mniDeleteModifier = pmTagConfig->addAction(trFrame("Delete modifier"));
    mniDeleteFallback = pmTagConfig->addAction(trFrame("Delete fallback"));

    // Filled the first time it opens: the modifier table never changes.
    connect(pmAddModifier, &QMenu::aboutToShow, this, [this] {
        // Once filled, the menu is left alone, otherwise each opening would append the keywords
        // again.
        if (!pmAddModifier->isEmpty())
            return;
        for (const std::string& keyword : ModifierKeywords())
            pmAddModifier->addAction(toQString(keyword), this,
                                     [this, keyword] { AddModifier(keyword); });
    });
    connect(tagFallback, &QAction::triggered, this, [this] { AddFallback(true); });
    connect(textFallback, &QAction::triggered, this, [this] { AddFallback(false); });
    connect(lstTagConfig, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // rowAt gives -1 below the last row. The kind then defaults to Name, and both delete
        // actions are disabled.
        const int row = lstTagConfig->rowAt(pos.y());
        const TTagRowKind kind =
            row >= 0 ? rows_[static_cast<std::size_t>(row)].Kind : TTagRowKind::Name;
        mniDeleteModifier->setEnabled(row >= 0 && kind == TTagRowKind::Modifier);
        mniDeleteFallback->setEnabled(row >= 0 && isFallback(kind));
        // Dismissing the menu returns null, which matches neither action. An action can only be
        // chosen when its row test passed, so row is valid in both branches.
        QAction* chosen = pmTagConfig->exec(lstTagConfig->viewport()->mapToGlobal(pos));
        if (chosen == mniDeleteModifier)
            DeleteModifier(row);
        else if (chosen == mniDeleteFallback)
            DeleteFallback(row);
    });
    connect(lstTagConfig, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Skips the cells that FillGrid itself creates and any change in the key column.
        if (filling_ || item->column() != 1)
            return;
        const auto row = static_cast<std::size_t>(item->row());
        // The grid is not refilled after an edit: the cell already shows the new text, and
        // replacing its item inside its own change signal is avoided.
        if (row < rows_.size()) {
            rows_[row].Value = fromQString(item->text());
            Rebuild();
        }
    });
}

// Loads a tag from outside. It does not emit changed, so the dialog can call it on each caret move
// without rewriting the pattern.
void TTagConfigFrame::SetTag(const std::string& text)
{
    TagText = text;
    rows_ = TagConfigRows(text);
    FillGrid();
}

// Rebuilds all cells from rows_, which holds the real state; the grid is only its view.
void TTagConfigFrame::FillGrid()
{
    // Setting an item also raises itemChanged. Without this flag the handler would rebuild the tag
    // and emit changed for each value cell while the grid is half filled.
    const TFlagScope filling(filling_);
    lstTagConfig->setRowCount(static_cast<int>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto* key = new QTableWidgetItem(toQString(rows_[i].Key));
        // Leaving out the editable flag keeps keys read-only.
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        lstTagConfig->setItem(static_cast<int>(i), 0, key);
        lstTagConfig->setItem(static_cast<int>(i), 1,
                              new QTableWidgetItem(toQString(rows_[i].Value)));
    }
}

// The previous text goes in along with the rows, and the new text must be stored before the
// signal, because the dialog reads TagText in its slot.
void TTagConfigFrame::Rebuild()
{
    TagText = BuildTagText(rows_, TagText);
    Q_EMIT changed();
}

// Goes through the cell, so the itemChanged handler updates rows_ and rebuilds the tag just as for
// typed input. A row without a cell is ignored.
void TTagConfigFrame::SetValue(int row, const QString& value)
{
    if (QTableWidgetItem* item = lstTagConfig->item(row, 1))
        item->setText(value);
}

// Only the grid changes here; Rebuild follows when the user fills in the value. Without a current
// tag there are no rows and nothing is added.
void TTagConfigFrame::AddFallback(bool tag)
{
    if (rows_.empty())
        return;
    // Takes effect once a value is typed: an empty row adds nothing to the text.
    const std::size_t at = FallbackInsertIndex(rows_);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at),
                 TTagConfigRow{std::string(tag ? kRowFallbackTag : kRowFallbackText), {},
                               tag ? TTagRowKind::FallbackTag : TTagRowKind::FallbackText});
    FillGrid();
}

// One keyword may bring several rows, which go to the end as a block. Unlike a new fallback, a
// modifier changes the tag text at once.
void TTagConfigFrame::AddModifier(const std::string& keyword)
{
    const std::vector<TTagConfigRow> added = ModifierRows(keyword);
    if (added.empty() || rows_.empty())
        return;
    rows_.insert(rows_.end(), added.begin(), added.end());
    FillGrid();
    Rebuild();
}

// DeleteModifierRows edits rows_ itself and reports whether it did; when it returns false, grid
// and text stay as they are.
void TTagConfigFrame::DeleteModifier(int row)
{
    if (row < 0 || !DeleteModifierRows(rows_, static_cast<std::size_t>(row)))
        return;
    FillGrid();
    Rebuild();
}

// The row number and kind are checked again here, so a call that does not come from the menu
// cannot remove the name row or a modifier.
void TTagConfigFrame::DeleteFallback(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() ||
        !isFallback(rows_[static_cast<std::size_t>(row)].Kind))
        return;
    rows_.erase(rows_.begin() + row);
    FillGrid();
    Rebuild();
}

// --- TInsertTagWnd -------------------------------------------------------------------------------

TInsertTagWnd::TInsertTagWnd(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TInsertTagWnd"));
    setWindowTitle(formText("Text field value"));
    auto* layout = new QVBoxLayout(this);

    // Both radio buttons are direct children of the dialog, which makes them exclude each other.
    rbNumericValue = new QRadioButton(formText("Numeric value"), this);
    rbNumericValue->setObjectName(QStringLiteral("rbNumericValue"));
    layout->addWidget(rbNumericValue);
    pnlNumericValue = new QWidget(this);
    pnlNumericValue->setObjectName(QStringLiteral("pnlNumericValue"));
    auto* numeric = new QHBoxLayout(pnlNumericValue);
    numeric->setContentsMargins(TAppGuiHelper::ScaleToScreen(20), 0, 0, 0);
    edtNumericValue = new QSpinBox(pnlNumericValue);
    edtNumericValue->setObjectName(QStringLiteral("edtNumericValue"));
    // FormShow clamps to the same limits, so the two places must change together.
    edtNumericValue->setRange(1, 999);
    edtNumericValue->setValue(1);
    numeric->addWidget(edtNumericValue);
    numeric->addStretch(1);
    layout->addWidget(pnlNumericValue);

    rbPattern = new QRadioButton(formText("Pattern"), this);
    rbPattern->setObjectName(QStringLiteral("rbPattern"));
    layout->addWidget(rbPattern);
    pnlPattern = new QWidget(this);
    pnlPattern->setObjectName(QStringLiteral("pnlPattern"));
    auto* pattern = new QVBoxLayout(pnlPattern);
    pattern->setContentsMargins(TAppGuiHelper::ScaleToScreen(20), 0, 0, 0);
    edtPattern = new QLineEdit(pnlPattern);
    edtPattern->setObjectName(QStringLiteral("edtPattern"));
    pattern->addWidget(edtPattern);
    pnlRegex = new QWidget(pnlPattern);
    pnlRegex->setObjectName(QStringLiteral("pnlRegex"));
    auto* regex = new QHBoxLayout(pnlRegex);
    regex->setContentsMargins(0, 0, 0, 0);
    chkUseRegularExpressions = new QCheckBox(formText("Use regular expressions"), pnlRegex);
    chkUseRegularExpressions->setObjectName(QStringLiteral("chkUseRegularExpressions"));
    lblRegexHelp = new QLabel(formText("Help with regular expressions"), pnlRegex);
    lblRegexHelp->setObjectName(QStringLiteral("lblRegexHelp"));
    lblRegexHelp->setCursor(Qt::PointingHandCursor);
    QFont underlined = lblRegexHelp->font();
    underlined.setUnderline(true);
    lblRegexHelp->setFont(underlined);
    if (!TAppGuiHelper::Theme().IsDarkTheme) {
        QPalette p = lblRegexHelp->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        lblRegexHelp->setPalette(p);
    }
    // A label has no clicked signal, so eventFilter watches it for mouse releases.
    lblRegexHelp->installEventFilter(this);
    regex->addWidget(chkUseRegularExpressions);
    regex->addWidget(lblRegexHelp);
    regex->addStretch(1);
    pattern->addWidget(pnlRegex);

    pcPatterns = new QTabWidget(pnlPattern);
    pcPatterns->setObjectName(QStringLiteral("pcPatterns"));
    auto* tsTagBuilder = new QWidget(pcPatterns);
    tsTagBuilder->setObjectName(QStringLiteral("tsTagBuilder"));
    auto* builder = new QVBoxLayout(tsTagBuilder);
    lblTags = new QLabel(formText("Tags:"), tsTagBuilder);
    lblTags->setObjectName(QStringLiteral("lblTags"));
    pnlTags = new QWidget(tsTagBuilder);
    pnlTags->setObjectName(QStringLiteral("pnlTags"));
    auto* tags = new QVBoxLayout(pnlTags);
    tags->setContentsMargins(0, 0, 0, 0);
    TagPicker = new TInsertTag(pnlTags);
    // The picker gets the pattern edit as its target.
    TagPicker->TargetEdit = edtPattern;
    tags->addWidget(TagPicker);
    lblTagConfig = new QLabel(formText("Tag configuration:"), tsTagBuilder);
    lblTagConfig->setObjectName(QStringLiteral("lblTagConfig"));
    pnlTagConfig = new QWidget(tsTagBuilder);
    pnlTagConfig->setObjectName(QStringLiteral("pnlTagConfig"));
    auto* config = new QVBoxLayout(pnlTagConfig);
    config->setContentsMargins(0, 0, 0, 0);
    TagConfig = new TTagConfigFrame(pnlTagConfig);
    config->addWidget(TagConfig);
    builder->addWidget(lblTags);
    builder->addWidget(pnlTags, 3);
    builder->addWidget(lblTagConfig);
    builder->addWidget(pnlTagConfig, 2);
    // Hidden until the caret stands in a tag; FindTagAt shows them.
    lblTagConfig->hide();
    pnlTagConfig->hide();
    pcPatterns->addTab(tsTagBuilder, formText("Tag builder"));

    auto* tsSavedPatterns = new QWidget(pcPatterns);
    tsSavedPatterns->setObjectName(QStringLiteral("tsSavedPatterns"));
    auto* saved = new QVBoxLayout(tsSavedPatterns);
    btnAdd = new QPushButton(formText("Add"), tsSavedPatterns);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    // Keeps Enter from pressing Add instead of confirming the dialog.
    btnAdd->setAutoDefault(false);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(btnAdd);
    addRow->addStretch(1);
    saved->addLayout(addRow);
    lstPatterns = new QListWidget(tsSavedPatterns);
    lstPatterns->setObjectName(QStringLiteral("lstPatterns"));
    // The user can reorder patterns by dragging, and Commit saves them in the order of the rows.
    lstPatterns->setDragDropMode(QAbstractItemView::InternalMove);
    lstPatterns->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstPatterns->setContextMenuPolicy(Qt::CustomContextMenu);
    saved->addWidget(lstPatterns, 1);
    PopupSavedPatterns = new QMenu(this);
    PopupSavedPatterns->setObjectName(QStringLiteral("PopupSavedPatterns"));
    mniSavedPatternsRemove = PopupSavedPatterns->addAction(formText("Remove"));
    pcPatterns->addTab(tsSavedPatterns, formText("Saved patterns"));
    pattern->addWidget(pcPatterns, 1);
    layout->addWidget(pnlPattern, 1);

    auto* pnlStatus = new QWidget(this);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    auto* status = new QHBoxLayout(pnlStatus);
    status->setContentsMargins(0, 0, 0, 0);
    lblStatus = new QLabel(pnlStatus);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    QPalette statusPalette = lblStatus->palette();
    statusPalette.setColor(QPalette::WindowText, TAppGuiHelper::Theme().ErrorTextColor);
    lblStatus->setPalette(statusPalette);
    status->addWidget(lblStatus, 1);
    layout->addWidget(pnlStatus);
    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);

    ValidationTimer = new QTimer(this);
    ValidationTimer->setObjectName(QStringLiteral("ValidationTimer"));
    ValidationTimer->setSingleShot(true);
    ValidationTimer->setInterval(kValidationDelayMs);

    // Loaded once per dialog object and before the signals are connected.
    for (const std::string& entry : Config().patterns)
        lstPatterns->addItem(toQString(entry));

    connect(rbNumericValue, &QRadioButton::toggled, this, [this] { RadioChange(); });
    connect(rbPattern, &QRadioButton::toggled, this, [this] { RadioChange(); });
    // Typing moves the caret as well, so a single key restarts validation here and refreshes the
    // current tag through the next connection.
    connect(edtPattern, &QLineEdit::textChanged, this, [this] { RestartValidation(); });
    // Every click and key that moves the caret or changes the selection.
    connect(edtPattern, &QLineEdit::cursorPositionChanged, this, [this] { UpdateCurrentTag(); });
    connect(edtPattern, &QLineEdit::selectionChanged, this, [this] { UpdateCurrentTag(); });
    connect(chkUseRegularExpressions, &QCheckBox::toggled, this, [this](bool on) {
        lblRegexHelp->setVisible(on);
        RestartValidation();
    });
    connect(ValidationTimer, &QTimer::timeout, this, [this] { ValidationTimerTimer(); });
    connect(TagConfig, &TTagConfigFrame::changed, this, [this] { TagConfigGridChanged(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    // A single click only copies the pattern into the edit; a double click also confirms the
    // dialog.
    connect(lstPatterns, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { edtPattern->setText(item->text()); });
    connect(lstPatterns, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        edtPattern->setText(item->text());
        accept();
    });
    connect(lstPatterns, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupSavedPatterns->popup(lstPatterns->viewport()->mapToGlobal(pos));
    });
    // Deleting a list item also takes it out of its widget. The settings keep the pattern until
    // Commit runs.
    connect(mniSavedPatternsRemove, &QAction::triggered, this, [this] {
        qDeleteAll(lstPatterns->selectedItems());
    });
    TAppGuiHelper::RestoreFormPlacement(*this);
}

// Without a check box to mirror, the regex row is hidden. Returns true if the user confirmed, in
// which case the edit already holds the new value.
bool TInsertTagWnd::EditField(QLineEdit* edit, bool allowNumeric, QCheckBox* regexCheckBox)
{
    TargetEdit = edit;
    AllowNumeric = allowNumeric;
    RegexCheckBox = regexCheckBox;
    HasRegexBox = regexCheckBox != nullptr;
    return ShowModal();
}

// The way to run this dialog: FormShow must load the target first, and Commit runs only after OK,
// so Cancel changes neither the target nor the stored patterns.
bool TInsertTagWnd::ShowModal()
{
    FormShow();
    if (ExecDialog(*this) != QDialog::Accepted)
        return false;
    Commit();
    return true;
}

// TargetEdit takes precedence over TargetEditor, in the same order as in Commit. With neither set,
// the value counts as empty.
void TInsertTagWnd::FormShow()
{
    QString value;
    if (TargetEdit != nullptr)
        value = TargetEdit->text();
    else if (TargetEditor != nullptr)
        value = editorText(TargetEditor);
    rbNumericValue->setVisible(AllowNumeric);
    pnlNumericValue->setVisible(AllowNumeric);
    // Where numbers are not allowed, even "12" is opened as a pattern.
    if (AllowNumeric && isWholeNumber(value)) {
        rbNumericValue->setChecked(true);
        // "0" becomes 1 and "5000" becomes 999.
        edtNumericValue->setValue(std::clamp(value.toInt(), 1, 999));
        edtNumericValue->setFocus();
    } else {
        // An empty target leaves the pattern edit as it stands.
        rbPattern->setChecked(true);
        if (!value.isEmpty())
            edtPattern->setText(value);
        edtPattern->setFocus();
    }
    pnlRegex->setVisible(HasRegexBox);
    if (RegexCheckBox != nullptr)
        chkUseRegularExpressions->setChecked(RegexCheckBox->isChecked());
    // Set directly, because the toggled handler runs only if the box really changed state.
    lblRegexHelp->setVisible(chkUseRegularExpressions->isChecked());
    RadioChange();
}

// Switching also affects the status line, since only a pattern is validated, so the timer is
// restarted as well.
void TInsertTagWnd::RadioChange()
{
    pnlNumericValue->setEnabled(rbNumericValue->isChecked());
    pnlPattern->setEnabled(rbPattern->isChecked());
    RestartValidation();
}

// Calling start on a running timer begins the delay again.
void TInsertTagWnd::RestartValidation()
{
    ValidationTimer->start();
}

// Shows the result only: a message does not disable OK. In numeric mode the message stays empty,
// which clears an earlier one.
void TInsertTagWnd::ValidationTimerTimer()
{
    ValidationTimer->stop();
    std::string message;
    if (rbPattern->isChecked())
        message = PatternValidationMessage(fromQString(edtPattern->text()),
                                           chkUseRegularExpressions->isChecked());
    lblStatus->setText(toQString(message));
}

// A selection has no single caret position, so no tag is current while text is selected. Either
// way the grid receives CurrentTag, which is empty when there is none.
void TInsertTagWnd::UpdateCurrentTag()
{
    if (edtPattern->hasSelectedText()) {
        CurrentTag.clear();
        TagStart = 0;
        TagLength = 0;
        lblTagConfig->setVisible(false);
        pnlTagConfig->setVisible(false);
    } else {
        FindTagAt(bytesBefore(edtPattern->text(), edtPattern->cursorPosition()));
    }
    TagConfig->SetTag(CurrentTag);
}

// Stores the span and text of the tag at a byte position and shows the configuration panel only if
// there is one. It does not touch the grid, which lets TagConfigGridChanged call it in the middle
// of an edit.
void TInsertTagWnd::FindTagAt(std::size_t caretBytes)
{
    // The namespace is needed here: without it the member of the same name would hide the free
    // function.
    const TTagAtCaret found = nmw::FindTagAt(fromQString(edtPattern->text()), caretBytes);
    TagStart = found.Start;
    TagLength = found.Length;
    CurrentTag = found.Tag;
    lblTagConfig->setVisible(!CurrentTag.empty());
    pnlTagConfig->setVisible(!CurrentTag.empty());
}

void TInsertTagWnd::TagConfigGridChanged()
{
    const std::string& rebuilt = TagConfig->TagText;
    // Nothing is replaced without a current tag, with an empty rebuilt text, or when the text is
    // the same as before.
    if (edtPattern->hasSelectedText() || rebuilt.empty() || CurrentTag.empty() ||
        CurrentTag == rebuilt)
        return;
    const std::string text = SpliceTag(fromQString(edtPattern->text()), TagStart, TagLength, rebuilt);
    // With signals on, the new text and caret would run UpdateCurrentTag, which refills the grid
    // while the user is editing a cell. Blocking also silences textChanged, so validation is
    // restarted by hand below.
    const QSignalBlocker blocker(edtPattern);
    edtPattern->setText(toQString(text));
    // The caret stays inside the tag, so the grid keeps describing it.
    edtPattern->setCursorPosition(unitsBefore(edtPattern->text(), TagStart));
    RestartValidation();
    // The rebuilt tag may have another length. Looking it up again at the same start refreshes
    // TagLength and CurrentTag, so the next edit replaces the right span.
    FindTagAt(TagStart);
}

// New patterns go to the top. Empty text and exact duplicates are ignored, but "Abc" and "abc" can
// both be stored.
void TInsertTagWnd::btnAddClick()
{
    const QString text = edtPattern->text();
    if (text.isEmpty() || !lstPatterns->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        return;
    lstPatterns->insertItem(0, text);
}

QString TInsertTagWnd::Value() const
{
    if (rbNumericValue->isChecked())
        return QString::number(edtNumericValue->value());
    return edtPattern->text();
}

// Saves the pattern list even if only the field value was changed.
void TInsertTagWnd::Commit()
{
    Config().patterns.clear();
    for (int i = 0; i < lstPatterns->count(); ++i)
        Config().patterns.push_back(fromQString(lstPatterns->item(i)->text()));
    Config().Save();
    const QString value = Value();
    // Set before the text, so whatever reacts to the text change already finds the new regex
    // state.
    if (RegexCheckBox != nullptr)
        RegexCheckBox->setChecked(chkUseRegularExpressions->isChecked());
    if (TargetEdit != nullptr)
        TargetEdit->setText(value);
    else if (TargetEditor != nullptr)
        setEditorText(TargetEditor, value);
}

// Returning true ends the handling of a click on the help label; all other events take the normal
// path.
bool TInsertTagWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblRegexHelp && event->type() == QEvent::MouseButtonRelease) {
        TAppGuiHelper::OpenUserGuide("regular_expresions");
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Plain F1 opens help for the picker's active keyword and is consumed even when there is none. F1
// with a modifier goes to the base class.
void TInsertTagWnd::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        if (const std::string keyword = TagPicker->ActiveHelpKeyword(); !keyword.empty())
            TAppGuiHelper::OpenUserGuide(keyword);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Reached on OK as well as on Cancel, so the placement is kept in both cases.
void TInsertTagWnd::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    QDialog::done(result);
}

} // namespace nmw
