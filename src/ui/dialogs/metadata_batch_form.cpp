/*
 * Shows a grid of files with the old and new value of one metadata field and writes the new values
 * in a batch. The form owns Batch, which holds the rows and does the work; the table model only
 * presents them, so code that changes rows directly must then tell the model. The order is: load
 * the rows on first show, choose a field, edit values, start the run. Edits restart a timer that
 * refreshes the preview, and the run works on the GUI thread, letting events through between rows.
 */
#include "ui/dialogs/metadata_batch_form.h"

#include <exception>
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/form_translation.h"
#include "ui/gui_helper.h"
#include "ui/main/application.h"

namespace nmw {

// The rows of TMetaDataBatch as the grid shows them; only the new value can be edited.
class TMetaDataRowsModel : public QAbstractTableModel
{
public:
    // Keeps a reference to the batch, not a copy: changed rows are read at the next repaint, but
    // the view learns of them only through the signals sent below.
    TMetaDataRowsModel(TMetaDataBatch& batch, QObject* parent)
        : QAbstractTableModel(parent), batch_(batch)
    {
    }

    // Called after an edit made through setData() only; changes written straight to the batch do
    // not reach it. May be left empty.
    std::function<void()> OnEdited;

    // Zero below a valid parent marks this as a flat table, as Qt expects of a model without child
    // rows.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(batch_.Rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : TMetaDataBatchForm::colCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const TMetaDataItem& row = batch_.Rows[static_cast<std::size_t>(index.row())];
        const int column = index.column();
        switch (role) {
        // Both roles share the text, so an editor opened on the new value starts with what the
        // cell shows.
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (column) {
            case TMetaDataBatchForm::colFilename:
                return toQString(row.Item->Name + row.Item->Ext());
            case TMetaDataBatchForm::colOriginal:
                return toQString(row.StoredValue);
            case TMetaDataBatchForm::colNew:
                return toQString(row.NewValue);
            case TMetaDataBatchForm::colAction:
                // The caption is display only; the cell is no real button, and the form's clicked
                // handler opens its menu.
                return role == Qt::DisplayRole ? QVariant(ActionText) : QVariant();
            case TMetaDataBatchForm::colStatus:
                return toQString(row.StatusText);
            default:
                return {};
            }
        case Qt::DecorationRole:
            return column == TMetaDataBatchForm::colTag ? QVariant(TAppGuiHelper::TagGlyph())
                                                        : QVariant();
        case Qt::TextAlignmentRole:
            return column == TMetaDataBatchForm::colTag || column == TMetaDataBatchForm::colAction
                       ? QVariant(Qt::AlignCenter)
                       : QVariant();
        // An empty QVariant means no opinion, and the view then falls back to its own palette.
        case Qt::ForegroundRole:
            if (column == TMetaDataBatchForm::colStatus)
                return statusColor(row.StatusKind);
            return {};
        case Qt::BackgroundRole:
            // Only the new value is edited here; the cells around it take the window's colour.
            if (column != TMetaDataBatchForm::colNew && column != TMetaDataBatchForm::colStatus)
                return QApplication::palette().color(QPalette::Window);
            return {};
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case TMetaDataBatchForm::colFilename:
            return toQString(ResourceString("lang.txtfilename"));
        case TMetaDataBatchForm::colOriginal:
            return toQString(ResourceString("lang.txtoriginalvalue"));
        case TMetaDataBatchForm::colNew:
            return toQString(ResourceString("lang.txtnewvalue"));
        case TMetaDataBatchForm::colStatus:
            return toQString(ResourceString("lang.txtstatus"));
        // The tag and action columns get a blank caption.
        default:
            return QString();
        }
    }

    // The cells outside the new value stay enabled, since the view reports clicks only for enabled
    // cells and the tag and action columns rely on them. They are not selectable.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        if (index.column() == TMetaDataBatchForm::colNew)
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                   (Editable ? Qt::ItemIsEditable : Qt::NoItemFlags);
        return Qt::ItemIsEnabled;
    }

    // The value is stored before the views are told, and OnEdited comes last, so the preview is
    // requested for a batch that already holds the new text.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || index.column() != TMetaDataBatchForm::colNew)
            return false;
        batch_.Rows[static_cast<std::size_t>(index.row())].NewValue = fromQString(value.toString());
        Q_EMIT dataChanged(index, index);
        if (OnEdited)
            OnEdited();
        return true;
    }

    void rowChanged(int row) { Q_EMIT dataChanged(index(row, 0), index(row, colLast())); }
    void allChanged()
    {
        // With no rows the last index would be row -1, which is invalid, so nothing is sent.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, colLast()));
    }
    // Needed after the row list is replaced: dataChanged cannot announce a different number of
    // rows, whereas a reset makes the view ask for everything again.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

    // RunBatch() clears this, so that the grid cannot change a value while the rows are being
    // written.
    bool Editable = true;
    // The caption of the row buttons, in the user's language.
    QString ActionText = QStringLiteral("Action");

private:
    static int colLast() { return TMetaDataBatchForm::colCount - 1; }

    // Default leaves the switch and takes the theme's text colour if there is one; otherwise the
    // empty result leaves the choice to the view.
    static QVariant statusColor(TMetaDataStatusKind kind)
    {
        const TThemeColors& theme = TAppGuiHelper::Theme();
        switch (kind) {
        case TMetaDataStatusKind::Error:
            return theme.ErrorTextColor;
        case TMetaDataStatusKind::Unchanged:
            return theme.UnchangedTextColor;
        case TMetaDataStatusKind::Warning:
            return theme.WarningTextColor;
        case TMetaDataStatusKind::Success:
            return QColor(0x00, 0x80, 0x00);
        case TMetaDataStatusKind::Default:
            break;
        }
        return theme.DefaultTextColor.isValid() ? QVariant(theme.DefaultTextColor) : QVariant();
    }

    TMetaDataBatch& batch_;
};

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = Named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Builds the window in its waiting state: the grid is hidden and Start and Action are disabled
// until a field is chosen, while Close and Cancel stay hidden until a run ends or begins. The rows
// are not read here but in showEvent().
TMetaDataBatchForm::TMetaDataBatchForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMetaDataBatchForm"));
    setWindowTitle(QStringLiteral("Batch write metadata"));
    setMinimumSize(TAppGuiHelper::ScaleToScreen(800), TAppGuiHelper::ScaleToScreen(300));
    resize(TAppGuiHelper::ScaleToScreen(1000), TAppGuiHelper::ScaleToScreen(436));
    TAppGuiHelper::SetHelpKeyword(*this, "write_metadata");
    auto* layout = new QVBoxLayout(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* descLayout = new QVBoxLayout(Panel1);
    descLayout->setContentsMargins(4, 4, 4, 4);
    lblDesc = new QLabel(
        QStringLiteral(
            "Changing metadata of files can potentially corrupt files. Please make sure to backup "
            "any files before attempting to change any metadata. Also only use this "
            "functionality on files located on local hard drive. Will work with most JPEGs and "
            "many other file types."),
        Panel1);
    lblDesc->setObjectName(QStringLiteral("lblDesc"));
    lblDesc->setWordWrap(true);
    descLayout->addWidget(lblDesc);
    layout->addWidget(Panel1);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(4, 0, 4, 0);
    lblMetadataField = new QLabel(QStringLiteral("Metadata field:"), pnlTop);
    lblMetadataField->setObjectName(QStringLiteral("lblMetadataField"));
    cbMetaDataField = new QComboBox(pnlTop);
    cbMetaDataField->setObjectName(QStringLiteral("cbMetaDataField"));
    cbMetaDataField->setMaxVisibleItems(20);
    cbMetaDataField->setMinimumContentsLength(24);
    mniAction = button(pnlTop, "mniAction", QStringLiteral("Action"));
    mniAction->setEnabled(false);
    btnClose = button(pnlTop, "btnClose", QStringLiteral("Close"));
    btnClose->hide();
    btnCancelBatch = button(pnlTop, "btnCancelBatch", QStringLiteral("Cancel"));
    btnCancelBatch->hide();
    btnStart = button(pnlTop, "btnStart", QStringLiteral("START BATCH"));
    QFont bold = btnStart->font();
    bold.setBold(true);
    btnStart->setFont(bold);
    btnStart->setEnabled(false);
    top->addWidget(lblMetadataField);
    top->addWidget(cbMetaDataField);
    top->addWidget(mniAction);
    top->addStretch(1);
    top->addWidget(btnClose);
    top->addSpacing(10);
    top->addWidget(btnCancelBatch);
    top->addSpacing(10);
    top->addWidget(btnStart);
    top->addSpacing(10);
    layout->addWidget(pnlTop);

    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    auto* client = new QVBoxLayout(pnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    lstItems = new QTableView(pnlClient);
    lstItems->setObjectName(QStringLiteral("lstItems"));
    model_ = new TMetaDataRowsModel(Batch, lstItems);
    model_->OnEdited = [this] { RowEdited(); };
    lstItems->setModel(model_);
    lstItems->verticalHeader()->hide();
    lstItems->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lstItems->verticalHeader()->setDefaultSectionSize(TAppGuiHelper::ScaleToScreen(22));
    lstItems->setSelectionMode(QAbstractItemView::SingleSelection);
    lstItems->setSelectionBehavior(QAbstractItemView::SelectItems);
    lstItems->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    // Indexed by column number, so the order must follow the col constants: column 3, for example,
    // gets 24 before scaling.
    const int widths[colCount] = {220, 220, 220, 24, 60, 220};
    for (int c = 0; c < colCount; ++c)
        lstItems->setColumnWidth(c, TAppGuiHelper::ScaleToScreen(widths[c]));
    // The last column fills the remaining width, whatever its entry above says.
    lstItems->horizontalHeader()->setStretchLastSection(true);
    lstItems->hide();
    client->addWidget(lstItems);
    layout->addWidget(pnlClient, 1);

    pmAction = new QMenu(this);
    pmAction->setObjectName(QStringLiteral("pmAction"));
    QMenu* changeCase = pmAction->addMenu(QStringLiteral("Change case"));
    changeCase->menuAction()->setObjectName(QStringLiteral("mniChangeCase"));
    // The numbers are handed to Batch.ChangeCase() as they are; this menu does not offer 2.
    const std::pair<const char*, int> cases[] = {
        {"lang.txtlowercase", 0}, {"lang.txtuppercase", 1}, {"lang.txttitlecase", 3}};
    for (const auto& [name, mode] : cases) {
        QAction* item = changeCase->addAction(toQString(ResourceString(name)));
        // The mode is copied into the lambda because the loop variable is gone by the time the
        // entry is clicked.
        connect(item, &QAction::triggered, this, [this, mode = mode] { ChangeCase(mode); });
    }
    pmRowAction = new QMenu(this);
    pmRowAction->setObjectName(QStringLiteral("pmRowAction"));
    const std::pair<const char*, TMetaDataCopyScope> copies[] = {
        {"mniCopyToAll", TMetaDataCopyScope::All},
        {"mniCopyToAllAbove", TMetaDataCopyScope::Above},
        {"mniCopyToAllBelow", TMetaDataCopyScope::Below}};
    // Paired with the table above by position, so the two lists must keep the same order.
    const QString copyCaptions[] = {QStringLiteral("Copy value to all"),
                                    QStringLiteral("Copy value to all above"),
                                    QStringLiteral("Copy value to all below")};
    for (int i = 0; i < 3; ++i) {
        QAction* item = pmRowAction->addAction(copyCaptions[i]);
        item->setObjectName(QString::fromLatin1(copies[i].first));
        // The row is looked up when the entry is chosen. The clicked handler has made the clicked
        // row current before opening this menu.
        connect(item, &QAction::triggered, this,
                [this, scope = copies[i].second] { CopyValue(currentRow(), scope); });
    }

    UpdateNewValuesTimer = new QTimer(this);
    UpdateNewValuesTimer->setObjectName(QStringLiteral("UpdateNewValuesTimer"));
    UpdateNewValuesTimer->setSingleShot(true);
    UpdateNewValuesTimer->setInterval(kPreviewDelayMs);

    connect(UpdateNewValuesTimer, &QTimer::timeout, this, [this] { UpdateNewValuesTimerTimer(); });
    // activated reports choices by the user only, so filling and clearing the box in LoadRows()
    // does not select a field.
    connect(cbMetaDataField, &QComboBox::activated, this, [this] { cbMetaDataFieldSelect(); });
    connect(mniAction, &QPushButton::clicked, this,
            [this] { pmAction->popup(mniAction->mapToGlobal(QPoint(8, mniAction->height()))); });
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(btnCancelBatch, &QPushButton::clicked, this, [this] { btnCancelBatchClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { accept(); });
    // Makes the tag and action cells act as buttons. Clicks are ignored during a run and before a
    // field is chosen; clicks in other columns keep the grid's normal behaviour.
    connect(lstItems, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (running_ || Batch.SelectedField.empty() || !index.isValid())
            return;
        if (index.column() != colTag && index.column() != colAction)
            return;
        endEditing();
        // Moves the current cell to the new value of the clicked row, which is where currentRow()
        // finds the row for the copy commands.
        lstItems->setCurrentIndex(model_->index(index.row(), colNew));
        if (index.column() == colTag) {
            EditRowValue(index.row());
        } else {
            const QRect cell = lstItems->visualRect(index);
            pmRowAction->popup(lstItems->viewport()->mapToGlobal(cell.bottomLeft()));
        }
    });

    TAppGuiHelper::InstallContextHelp(*this);
    TAppGuiHelper::RestoreFormPlacement(*this);
}

TMetaDataBatchForm::~TMetaDataBatchForm() = default;

// A window can be shown more than once, but the rows are loaded only the first time. The flag is
// set before loading, so a failed load is not tried again.
void TMetaDataBatchForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TAppGuiHelper::AdjustButtonSizes(*this);
    if (loaded_)
        return;
    loaded_ = true;
    model_->ActionText = FindFormText(objectName(), model_->ActionText).value_or(model_->ActionText);
    try {
        LoadRows();
    } catch (const std::exception& e) {
        // Without ExifTool there is nothing this window can do.
        ShowErrorMessage(this, ExceptionMessageText(e.what()));
        // The dialog is still being shown at this point, so the rejection waits until control is
        // back in the event loop.
        QTimer::singleShot(0, this, [this] { reject(); });
    }
}

// Hands the batch pointers to the elements of Items, not copies, so that list must stay in place
// while the rows use it. Without a list the grid is simply empty.
void TMetaDataBatchForm::LoadRows()
{
    std::vector<TRenInfo*> items;
    if (Items != nullptr) {
        items.reserve(Items->Count());
        for (std::size_t i = 0; i < Items->Count(); ++i)
            items.push_back(&(*Items)[i]);
    }
    Batch.LoadItems(items);
    model_->reset();
    cbMetaDataField->clear();
    for (const std::string& field : Batch.Fields)
        cbMetaDataField->addItem(toQString(field));
    // Adding the first entry to an empty combo box selects it. Going back to -1 makes the user
    // choose, in step with the disabled Start button.
    cbMetaDataField->setCurrentIndex(-1);
    if (!Batch.UnsupportedExtensions.empty()) {
        QStringList extensions;
        for (const std::string& ext : Batch.UnsupportedExtensions)
            extensions << toQString(ext);
        ShowInfoMessage(this, toQString(ResourceString("lang.msg_info_extensionsnotsupported")) +
                                  QStringLiteral(":\n") + extensions.join(QLatin1Char(',')));
    }
}

// An open editor is committed first, so its text goes to the field it was typed for and not to the
// new one. An empty choice hides the grid and disables the commands again.
void TMetaDataBatchForm::cbMetaDataFieldSelect()
{
    endEditing();
    const QString field = cbMetaDataField->currentText();
    Batch.SelectField(fromQString(field));
    model_->allChanged();
    const bool chosen = !field.isEmpty();
    btnStart->setEnabled(chosen);
    mniAction->setEnabled(chosen);
    lstItems->setVisible(chosen);
    restartPreview();
}

// Stopping the timer first drops a pending timeout, so a direct call is not followed by a second
// preview.
void TMetaDataBatchForm::UpdateNewValuesTimerTimer()
{
    UpdateNewValuesTimer->stop();
    Batch.UpdatePreview();
    model_->allChanged();
}

void TMetaDataBatchForm::btnStartClick()
{
    endEditing();
    if (!AskYesNo(this, toQString(ResourceString("lang.msg_confirm_startchangingmetadata"))))
        return;
    // Stopped only after the confirmation: committing the editor may have started the timer, and a
    // timeout during the run would rebuild the preview between rows. If the user declines, the
    // pending preview still takes place.
    UpdateNewValuesTimer->stop();
    RunBatch();
}

// Locks the controls, runs the batch to its end and reports the counts. The window keeps handling
// events meanwhile, so running_ is what holds off grid clicks and closing.
void TMetaDataBatchForm::RunBatch()
{
    for (QWidget* control : std::initializer_list<QWidget*>{lblMetadataField, cbMetaDataField,
                                                            btnStart, mniAction})
        control->setEnabled(false);
    btnCancelBatch->show();
    running_ = true;
    model_->Editable = false;
    // Shared by the normal end and the failure. It does not enable the controls or editing again;
    // what it offers instead is Close.
    const auto finish = [this] {
        running_ = false;
        btnCancelBatch->hide();
        btnClose->show();
        model_->allChanged();
    };
    TMetaDataBatchCounters counters;
    try {
        // Each row blocks for two ExifTool runs; between rows the window answers, so Cancel (and
        // the grid's repainting) get through.
        counters = Batch.Run([this](std::size_t row) {
            // The change is announced first, so the event handling that follows can already
            // repaint the row.
            model_->rowChanged(static_cast<int>(row));
            QApplication::processEvents();
        });
    } catch (const std::exception& e) {
        // Called before the message so that the window has left its running state while the
        // message is open. After a failure no counts are shown.
        finish();
        ShowErrorMessage(this, ExceptionMessageText(e.what()));
        return;
    }
    finish();
    ShowInfoMessage(this, FormatResource("lang.msg_info_batchwritecompleted",
                                         {QString::number(counters.Processed),
                                          QString::number(counters.Ok),
                                          QString::number(counters.NotChanged),
                                          QString::number(counters.Errors)}));
}

// Only raises a flag. The click gets through between two rows, so a row already being written is
// not interrupted.
void TMetaDataBatchForm::btnCancelBatchClick()
{
    Batch.Cancelled = true;
}

// Committing the open editor first makes the text just typed the one that is copied. A row of -1,
// which currentRow() gives for no current cell, is turned away by the range check.
void TMetaDataBatchForm::CopyValue(int row, TMetaDataCopyScope scope)
{
    endEditing();
    if (row < 0 || row >= static_cast<int>(Batch.Rows.size()))
        return;
    Batch.CopyValue(static_cast<std::size_t>(row), scope);
    model_->allChanged();
    restartPreview();
}

// The editor is committed first so that its text is converted along with the rest.
void TMetaDataBatchForm::ChangeCase(int mode)
{
    endEditing();
    Batch.ChangeCase(mode);
    model_->allChanged();
    restartPreview();
}

void TMetaDataBatchForm::EditRowValue(int row)
{
    if (row < 0 || row >= static_cast<int>(Batch.Rows.size()))
        return;
    // This reference into the rows is held while the picker is open, so the rows must not be
    // reloaded during that time.
    TMetaDataItem& entry = Batch.Rows[static_cast<std::size_t>(row)];
    // A line edit without a parent, never shown here, that only carries the text into the picker
    // and back. If the picker is cancelled, the row stays untouched.
    QLineEdit edit(toQString(entry.NewValue));
    TInsertTagWnd picker(this);
    if (!picker.EditField(&edit, false, nullptr))
        return;
    entry.NewValue = fromQString(edit.text());
    // The value was written past setData(), so the repaint and the preview have to be requested by
    // hand.
    model_->rowChanged(row);
    restartPreview();
}

// The model has already announced the changed cell, so only the preview is left to request.
void TMetaDataBatchForm::RowEdited()
{
    restartPreview();
}

void TMetaDataBatchForm::done(int result)
{
    // The run goes on inside this window's event handling; closing waits until it stops.
    if (running_) {
        // The first attempt to close during a run only asks it to stop. The window stays open, and
        // the user closes it once the run has ended.
        Batch.Cancelled = true;
        return;
    }
    TAppGuiHelper::SaveFormPlacement(*this);
    QDialog::done(result);
}

// Leaves the same cell current, so currentRow() still answers afterwards. A committed text passes
// through setData() and so restarts the preview timer as well.
void TMetaDataBatchForm::endEditing()
{
    // Moving the current cell away commits an open editor and closes it.
    const QModelIndex current = lstItems->currentIndex();
    lstItems->setCurrentIndex(QModelIndex());
    lstItems->setCurrentIndex(current);
}

int TMetaDataBatchForm::currentRow() const
{
    const QModelIndex current = lstItems->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Starting a running timer begins its interval anew. After a second change half an interval later
// there is one preview, one and a half intervals after the first change, instead of two.
void TMetaDataBatchForm::restartPreview()
{
    UpdateNewValuesTimer->start();
}

} // namespace nmw
