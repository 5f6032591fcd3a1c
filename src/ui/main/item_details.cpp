/*
 * Shows the details of one selected item in a side panel: its name, folder, type and icon, and a
 * table of metadata values for a chosen group. SetItem takes the item and either fills the panel
 * or clears it; filling builds the group list, then ShowGroup loads the group's values into
 * values_ and ApplyFilter copies the matching ones into shown_ and the table. Table rows are
 * indexes into shown_, and combo box entries are indexes into groups_, so each pair must be
 * refilled together. ExifTool values are read only when their group is shown, and one of them can
 * be changed from the table's menu, after which the item is read again.
 */
#include "ui/main/item_details.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/path_parts.h"
#include "app/platform/qt_text.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "items/exiftool_items.h"
#include "items/ren_info.h"
#include "metadata/exiftool_util.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// These three sizes are unscaled; each use passes them through ScaleToScreen.
constexpr int kImageSize = 40;
constexpr int kRowHeight = 21;
constexpr int kTagColumnWidth = 130;
const char* const kExifToolWebsite = "https://exiftool.org/";

QString rs(const char* name)
{
    return toQString(ResourceString(name));
}

// The parent owns the label, so no caller deletes it. The object name is how a style sheet or
// findChild can reach the widget.
QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Changes the look only; the click itself is handled in eventFilter. Call it with false when the
// text no longer leads anywhere, or the hand cursor stays.
void setLinkLook(QLabel& label, bool link)
{
    QFont font = label.font();
    font.setUnderline(link);
    label.setFont(font);
    label.setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace

// buildForm must come first, since clearDetails writes to the widgets it creates.
TfrmItemDetails::TfrmItemDetails(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrmItemDetails"));
    buildForm();
    clearDetails();
}

// Creates all widgets once; later calls only fill, show or hide them. The signals are connected at
// the end, when the widgets, the timer and the menu entries they name all exist.
void TfrmItemDetails::buildForm()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    pnlFileInfoDetails = new QWidget(this);
    pnlFileInfoDetails->setObjectName(QStringLiteral("pnlFileInfoDetails"));
    auto* top = new QHBoxLayout(pnlFileInfoDetails);
    top->setContentsMargins(4, 4, 4, 4);
    auto* texts = new QVBoxLayout;
    FileInfoFilename = label(pnlFileInfoDetails, "FileInfoFilename");
    QFont bold = FileInfoFilename->font();
    bold.setBold(true);
    FileInfoFilename->setFont(bold);
    FileInfoDirectory = label(pnlFileInfoDetails, "FileInfoDirectory");
    FileInfoFiletype = label(pnlFileInfoDetails, "FileInfoFiletype");
    for (QLabel* l : {FileInfoFilename, FileInfoDirectory, FileInfoFiletype}) {
        l->setWordWrap(true);
        // Long names must not widen the side panel.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // QLabel has no click signal, so mouse releases on these labels are caught in eventFilter.
        l->installEventFilter(this);
        texts->addWidget(l);
    }
    top->addLayout(texts, 1);
    Image2 = label(pnlFileInfoDetails, "Image2");
    Image2->setFixedSize(TAppGuiHelper::ScaleToScreen(kImageSize),
                         TAppGuiHelper::ScaleToScreen(kImageSize));
    top->addWidget(Image2, 0, Qt::AlignTop);
    layout->addWidget(pnlFileInfoDetails);

    pnlFileInfoMetdata = new QWidget(this);
    pnlFileInfoMetdata->setObjectName(QStringLiteral("pnlFileInfoMetdata"));
    auto* data = new QVBoxLayout(pnlFileInfoMetdata);
    data->setContentsMargins(0, 0, 0, 0);
    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(4, 0, 4, 0);
    lblGroup = label(pnlFileInfoMetdata, "lblGroup", QStringLiteral("Group:"));
    cbGroup = new QComboBox(pnlFileInfoMetdata);
    cbGroup->setObjectName(QStringLiteral("cbGroup"));
    // The width follows the minimum of 12 characters instead of the longest entry, so a long group
    // caption cannot widen the panel.
    cbGroup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbGroup->setMinimumContentsLength(12);
    lblFilter = label(pnlFileInfoMetdata, "lblFilter", QStringLiteral("Filter:"));
    edtFilter = new QLineEdit(pnlFileInfoMetdata);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setClearButtonEnabled(true);
    choices->addWidget(lblGroup);
    choices->addWidget(cbGroup, 1);
    choices->addWidget(lblFilter);
    choices->addWidget(edtFilter, 1);
    data->addLayout(choices);

    lstMetadata = new QTableWidget(0, 2, pnlFileInfoMetdata);
    lstMetadata->setObjectName(QStringLiteral("lstMetadata"));
    lstMetadata->setHorizontalHeaderLabels({rs("lang.txttag"), rs("lang.txtvalue")});
    lstMetadata->verticalHeader()->hide();
    lstMetadata->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lstMetadata->verticalHeader()->setDefaultSectionSize(TAppGuiHelper::ScaleToScreen(kRowHeight));
    lstMetadata->horizontalHeader()->setDefaultSectionSize(
        TAppGuiHelper::ScaleToScreen(kTagColumnWidth));
    // The values take the panel's remaining width, however wide the side is.
    lstMetadata->horizontalHeader()->setStretchLastSection(true);
    lstMetadata->setColumnWidth(0, TAppGuiHelper::ScaleToScreen(kTagColumnWidth));
    lstMetadata->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstMetadata->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstMetadata->setSelectionMode(QAbstractItemView::SingleSelection);
    lstMetadata->setWordWrap(false);
    lstMetadata->setContextMenuPolicy(Qt::CustomContextMenu);
    data->addWidget(lstMetadata, 1);

    // Shares the place of the table: both have stretch 1 in the same layout, and ApplyFilter shows
    // exactly one of them.
    pnlMsg = new QWidget(pnlFileInfoMetdata);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    auto* msg = new QVBoxLayout(pnlMsg);
    lblMsg = label(pnlMsg, "lblMsg");
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    msg->addWidget(lblMsg);
    pnlMsg->hide();
    data->addWidget(pnlMsg, 1);
    layout->addWidget(pnlFileInfoMetdata, 1);

    pnlTag = new QWidget(this);
    pnlTag->setObjectName(QStringLiteral("pnlTag"));
    auto* tag = new QHBoxLayout(pnlTag);
    tag->setContentsMargins(4, 0, 4, 0);
    edtTag = new QLineEdit(pnlTag);
    edtTag->setObjectName(QStringLiteral("edtTag"));
    edtTag->setReadOnly(true);
    btnCopyTag = new QPushButton(QStringLiteral("Copy"), pnlTag);
    btnCopyTag->setObjectName(QStringLiteral("btnCopyTag"));
    btnCopyTag->setEnabled(false);
    tag->addWidget(edtTag, 1);
    tag->addWidget(btnCopyTag);
    layout->addWidget(pnlTag);

    pnlExifTool = new QWidget(this);
    pnlExifTool->setObjectName(QStringLiteral("pnlExifTool"));
    auto* exifTool = new QVBoxLayout(pnlExifTool);
    exifTool->setContentsMargins(4, 0, 4, 4);
    lblExifToolWebsite =
        label(pnlExifTool, "lblExifToolWebsite", QStringLiteral("ExifTool website"));
    setLinkLook(*lblExifToolWebsite, true);
    lblExifToolWebsite->installEventFilter(this);
    lblExifToolDescription =
        label(pnlExifTool, "lblExifToolDescription",
              QStringLiteral("ExifTool is an external program with support for more file formats."));
    lblExifToolDescription->setWordWrap(true);
    exifTool->addWidget(lblExifToolWebsite);
    exifTool->addWidget(lblExifToolDescription);
    pnlExifTool->hide();
    layout->addWidget(pnlExifTool);

    FilterTimer = new QTimer(this);
    FilterTimer->setObjectName(QStringLiteral("FilterTimer"));
    // Single shot, so one pause in typing gives one refill; starting it again while it runs begins
    // the delay anew.
    FilterTimer->setSingleShot(true);
    FilterTimer->setInterval(kFilterDelayMs);

    PopupList = new QMenu(this);
    PopupList->setObjectName(QStringLiteral("PopupList"));
    mniCopy = PopupList->addAction(QStringLiteral("Copy"));
    mniCopy->setObjectName(QStringLiteral("mniCopy"));
    mniCopyTag = PopupList->addAction(QStringLiteral("Copy tag"));
    mniCopyTag->setObjectName(QStringLiteral("mniCopyTag"));
    mniCopyTable = PopupList->addAction(QStringLiteral("Copy table"));
    mniCopyTable->setObjectName(QStringLiteral("mniCopyTable"));
    PopupList->addSeparator();
    mniChangeValue = PopupList->addAction(QStringLiteral("Change Exiftool value..."));
    mniChangeValue->setObjectName(QStringLiteral("mniChangeValue"));

    // The activated signal comes only from a choice by the user, not from code that sets the
    // index, so chosenGroup_ never takes on the fallback group that fillGroups selects.
    connect(cbGroup, &QComboBox::activated, this, [this] {
        chosenGroup_ = cbGroup->currentText();
        ShowGroup();
    });
    // Every change of the text waits for the next: typing refills the table once.
    connect(edtFilter, &QLineEdit::textEdited, FilterTimer, qOverload<>(&QTimer::start));
    connect(FilterTimer, &QTimer::timeout, this, [this] { ApplyFilter(); });
    connect(lstMetadata, &QTableWidget::currentCellChanged, this,
            [this](int row) { lstMetadataSelectCell(row); });
    // The position is in viewport coordinates, which suits both indexAt and mapToGlobal. The
    // clicked cell becomes current before the menu opens, because the menu's actions work on the
    // current row; a click below the last row leaves the current row as it was. popupListPopup
    // then needs that row to enable the change entry.
    connect(lstMetadata, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex cell = lstMetadata->indexAt(at);
        if (cell.isValid())
            lstMetadata->setCurrentCell(cell.row(), cell.column());
        popupListPopup();
        PopupList->popup(lstMetadata->viewport()->mapToGlobal(at));
    });
    connect(btnCopyTag, &QPushButton::clicked, this, [this] { copyTag(); });
    connect(mniCopyTag, &QAction::triggered, this, [this] {
        copyTag();
        lstMetadata->setFocus();
    });
    connect(mniCopy, &QAction::triggered, this, [this] {
        if (const QTableWidgetItem* cell = lstMetadata->currentItem())
            QApplication::clipboard()->setText(cell->text().trimmed());
    });
    // Takes values_, not shown_, so the whole group is copied even while a filter hides some of
    // its rows.
    connect(mniCopyTable, &QAction::triggered, this, [this] {
        QApplication::clipboard()->setText(toQString(DetailsTableText(values_)));
    });
    connect(mniChangeValue, &QAction::triggered, this, [this] { mniChangeValueClick(); });
}

// Acts on the release of a mouse button and passes on whatever it does not handle. The web site
// link is tested before item_ because it needs no item, while the tests after it read item_ and
// must not run with null.
bool TfrmItemDetails::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    if (watched == lblExifToolWebsite) {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(kExifToolWebsite)));
        return true;
    }
    if (item_ == nullptr)
        return QWidget::eventFilter(watched, event);
    if (watched == FileInfoFilename) {
        TAppGuiHelper::OpenLocalPath(item_->Filename);
        return true;
    }
    // The root folder is not opened: a click there is more likely a slip than a wish.
    if ((watched == FileInfoDirectory && item_->Path != "/") || watched == FileInfoFiletype) {
        TAppGuiHelper::OpenLocalPath(item_->Path);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The panel keeps the bare pointer and does not own the item, so pass null before the item is
// destroyed. Passing the item already shown does nothing, which keeps the selected row and scroll
// position but also means that changes to that item are not picked up this way. Null always clears
// again.
void TfrmItemDetails::SetItem(TRenInfo* item)
{
    if (item != nullptr && item == item_)
        return;
    item_ = item;
    if (item_ != nullptr)
        showItem();
    else
        clearDetails();
    // clearDetails hides these two and showItem does not bring them back, so their visibility is
    // set here for both cases.
    pnlFileInfoMetdata->setVisible(item_ != nullptr);
    Image2->setVisible(item_ != nullptr);
}

// Leaves chosenGroup_ and the filter text alone, so both still apply to the next item. A filter
// delay may still run out after this; ApplyFilter then finds values_ empty and keeps the tag line
// hidden.
void TfrmItemDetails::clearDetails()
{
    FileInfoFilename->setText(rs("itemdetailsu.nofileselected"));
    FileInfoDirectory->clear();
    FileInfoFiletype->clear();
    setLinkLook(*FileInfoFilename, false);
    setLinkLook(*FileInfoDirectory, false);
    Image2->clear();
    groups_.clear();
    values_.clear();
    shown_.clear();
    {
        const QSignalBlocker blocker(cbGroup);
        cbGroup->clear();
    }
    lstMetadata->setRowCount(0);
    pnlTag->hide();
    pnlExifTool->hide();
    pnlFileInfoMetdata->hide();
    Image2->hide();
}

// Needs a non-null item_. fillGroups must run before ShowGroup, which reads the group that is
// selected there.
void TfrmItemDetails::showItem()
{
    FileInfoFilename->setText(toQString(fileNamePart(item_->Filename)));
    FileInfoDirectory->setText(toQString(item_->Path));
    FileInfoFiletype->setText(toQString(item_->FileTypeDescription()));
    setLinkLook(*FileInfoFilename, true);
    setLinkLook(*FileInfoDirectory, true);
    const int size = TAppGuiHelper::ScaleToScreen(kImageSize);
    Image2->setPixmap(icons_.iconFor(item_->MimeType(), item_->isFile).pixmap(size, size));
    fillGroups();
    ShowGroup();
}

// Rebuilds groups_ and the combo box in the same order, which SelectedGroup relies on.
void TfrmItemDetails::fillGroups()
{
    // The group the user chose, even when items without it (or no item) came between.
    const QString& remembered = chosenGroup_;
    groups_ = DetailsGroups(*item_, item_->isFile && CanReadItem(*item_));
    const QSignalBlocker blocker(cbGroup);
    cbGroup->clear();
    for (const TDetailsGroup& group : groups_)
        cbGroup->addItem(toQString(group.Caption));
    // findText gives -1 when this item lacks the remembered group. With four groups the first one,
    // index 0, is then selected; with none the index stays -1 and SelectedGroup returns null.
    // chosenGroup_ is not changed, so a later item that has the group gets it back.
    const int index = cbGroup->findText(remembered, Qt::MatchExactly);
    cbGroup->setCurrentIndex(index >= 0 ? index : (cbGroup->count() > 0 ? 0 : -1));
}

// The pointer leads into groups_ and is valid only until the next fillGroups or clearDetails. Null
// means that no group is selected.
const TDetailsGroup* TfrmItemDetails::SelectedGroup() const
{
    const int index = cbGroup->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= groups_.size())
        return nullptr;
    return &groups_[static_cast<std::size_t>(index)];
}

bool TfrmItemDetails::exifToolGroupSelected() const
{
    const TDetailsGroup* group = SelectedGroup();
    return group != nullptr && group->Kind == TDetailsGroupKind::ExifTool;
}

// Needs a non-null item_, which ShowGroup checks. An item already marked as read is not read
// again, so switching between groups does not start ExifTool each time.
void TfrmItemDetails::readExifToolValues()
{
    if (item_->ExifToolRead)
        return;
    try {
        TExifToolUtil exifTool;
        ReadItem(exifTool, *item_);
    } catch (const EExifToolError&) {
        // ExifTool is not installed: the group shows "No data" and the link to its web site.
    }
}

void TfrmItemDetails::ShowGroup()
{
    const bool exifTool = exifToolGroupSelected();
    pnlExifTool->setVisible(exifTool);
    // Set on each call, so a changed theme shows the next time a group is shown. Plain blue is
    // hard to read on a dark background, so the dark theme uses the normal text colour.
    QPalette palette = lblExifToolWebsite->palette();
    palette.setColor(QPalette::WindowText, TAppGuiHelper::Theme().IsDarkTheme
                                               ? this->palette().color(QPalette::WindowText)
                                               : QColor(Qt::blue));
    lblExifToolWebsite->setPalette(palette);
    // Emptied first, so that without a group or an item ApplyFilter shows its message instead of
    // the previous group's values.
    values_.clear();
    if (const TDetailsGroup* group = SelectedGroup(); group != nullptr && item_ != nullptr) {
        if (exifTool)
            readExifToolValues();
        values_ = GroupValues(*group, tagParser_, *item_);
    }
    ApplyFilter();
}

// Refills the table from values_ without reading the item's values again, so it is cheap enough to
// run while the user types. The choice between table and message depends on values_, not shown_:
// with 12 values and a filter that matches none, the table stays visible with 0 rows and no
// message appears.
void TfrmItemDetails::ApplyFilter()
{
    // ShowGroup also calls this directly. A delay still running from earlier typing would
    // otherwise refill the table a second time and lose the selected row.
    FilterTimer->stop();
    lstMetadata->setUpdatesEnabled(false);
    lstMetadata->setRowCount(0);
    if (values_.empty()) {
        lblMsg->setText(item_ != nullptr && MetadataSwitchedOff(*item_, TAnalyzeSettings::fromConfig())
                            ? rs("lang.txtmetadataoff")
                            : rs("lang.txtnodata"));
        shown_.clear();
    } else {
        shown_ = FilterDetailsValues(values_, fromQString(edtFilter->text()));
        lstMetadata->setRowCount(static_cast<int>(shown_.size()));
        for (std::size_t i = 0; i < shown_.size(); ++i) {
            const int row = static_cast<int>(i);
            // The table owns its cells and deletes the old ones when the row count is set to 0.
            // Row i must stay shown_[i], so sorting in the table itself would make the tag line
            // and the change command use the wrong value.
            lstMetadata->setItem(row, 0, new QTableWidgetItem(toQString(shown_[i].name)));
            lstMetadata->setItem(row, 1, new QTableWidgetItem(toQString(shown_[i].value)));
        }
    }
    lstMetadata->scrollToTop();
    lstMetadata->setUpdatesEnabled(true);
    const bool any = !values_.empty();
    lstMetadata->setVisible(any);
    pnlTag->setVisible(any && item_ != nullptr);
    pnlMsg->setVisible(!any);
    // The refill leaves no current row, so this call with -1 updates the tag line and its button
    // instead of leaving the tag of a row that is gone.
    lstMetadataSelectCell(lstMetadata->currentRow());
}

QString TfrmItemDetails::currentKey() const
{
    const int row = lstMetadata->currentRow();
    const QTableWidgetItem* cell = row >= 0 ? lstMetadata->item(row, 0) : nullptr;
    return cell != nullptr ? cell->text() : QString();
}

// Row -1, or one past the end of shown_, gives an empty name and value instead of reading outside
// the vector.
void TfrmItemDetails::lstMetadataSelectCell(int row)
{
    std::string key;
    std::string value;
    if (row >= 0 && static_cast<std::size_t>(row) < shown_.size()) {
        key = shown_[static_cast<std::size_t>(row)].name;
        value = shown_[static_cast<std::size_t>(row)].value;
    }
    const QString tag = toQString(DetailsTagText(key, value, exifToolGroupSelected()));
    edtTag->setText(tag);
    btnCopyTag->setEnabled(!tag.isEmpty());
}

void TfrmItemDetails::copyTag()
{
    QApplication::clipboard()->setText(edtTag->text());
}

// Must run just before the menu opens, since the result depends on the current row and group. Only
// a tag of the ExifTool group can be changed, and its name is matched against the writable fields
// without regard to ASCII case.
void TfrmItemDetails::popupListPopup()
{
    bool writable = false;
    if (exifToolGroupSelected()) {
        const std::string key = fromQString(currentKey());
        const std::vector<std::string> fields = TExifToolUtil::GetWritableFields();
        writable = !key.empty() &&
                   std::any_of(fields.begin(), fields.end(), [&key](const std::string& field) {
                       return asciiEqualsIgnoreCase(field, key);
                   });
    }
    mniChangeValue->setEnabled(writable);
}

// The value is both the text offered at first and the result; it is left untouched when the dialog
// is cancelled.
bool TfrmItemDetails::askValue(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("TfrmItemDetailsValue"));
    input.setWindowTitle(caption);
    input.setLabelText(prompt);
    input.setTextValue(value);
    if (ExecDialog(input) != QDialog::Accepted)
        return false;
    value = input.textValue();
    return true;
}

void TfrmItemDetails::mniChangeValueClick()
{
    const int row = lstMetadata->currentRow();
    if (item_ == nullptr || row < 0 || static_cast<std::size_t>(row) >= shown_.size())
        return;
    // Copies, not references: the filter delay can run out while the dialog is open, and
    // ApplyFilter then replaces shown_.
    const std::string key = shown_[static_cast<std::size_t>(row)].name;
    const std::string oldValue = shown_[static_cast<std::size_t>(row)].value;
    if (key.empty() || oldValue.empty())
        return;
    QString text = toQString(oldValue);
    // Removing the dots turns the menu text "Change Exiftool value..." into the title "Change
    // Exiftool value"; text() returns a copy, so the menu entry keeps its dots. A cancel or an
    // unchanged text ends here, before ExifTool is started.
    if (!askValue(mniChangeValue->text().remove(QLatin1Char('.')), toQString(key) + QLatin1Char(':'), text) ||
        fromQString(text) == oldValue)
        return;

    bool written = false;
    // Starts equal to the old value, so an exception before the value is read back counts as no
    // change.
    std::string newValue = oldValue;
    try {
        TExifToolUtil exifTool;
        written = exifTool.WriteTag(item_->Filename, key, fromQString(text));
        // The tag is read back from the file instead of trusting the typed text, as ExifTool may
        // store it in another form. With "A" changed to "B" and "A" read back, written can be true
        // while changed is false, and the second message below is shown.
        item_->ReloadExifToolData();
        newValue = item_->ExifToolValue(key);
    } catch (const EExifToolError&) {
        // ExifTool went missing: reported below as a failed write.
    }
    const bool changed = newValue != oldValue;
    if (changed) {
        // The file changed: its own readers see the new value too.
        item_->ReloadMetaData();
        item_->AnalyzeFile();
        // Both rows are noted before ShowGroup empties the table. With row 12 selected and row 5
        // at the top, those same row numbers are restored afterwards; they are positions, not
        // tags, so another tag may stand there if the number of rows changed. The selection comes
        // first because it can scroll the table, and the scroll after it then settles the top row.
        const int current = lstMetadata->currentRow();
        const int top = lstMetadata->rowAt(0);
        ShowGroup();
        if (current < lstMetadata->rowCount())
            lstMetadata->setCurrentCell(current, 0);
        if (top >= 0 && top < lstMetadata->rowCount())
            lstMetadata->scrollToItem(lstMetadata->item(top, 0), QAbstractItemView::PositionAtTop);
    }
    // A failed write is reported even when the value read back differs: an empty read after a
    // failure must not pass for a success.
    if (!written)
        ShowErrorMessage(this, rs("lang.err_fieldwritefailed"));
    else if (!changed)
        ShowErrorMessage(this, rs("lang.err_fieldwriteerror"));
}

} // namespace nmw
