/*
 * Carries out one action on a list of target files (move to a folder, recycle or rename) from a
 * dialog that previews the outcome first. A changed control or tick restarts a timer, and its
 * timeout calls RunTargetAction as a test, which fills the list; OK calls the same method for
 * real. Both runs work on the caller's TargetItems, which must be set before the dialog is shown,
 * and list row i stands for item i. RunTargetFilesTool builds that list from paths, sets the
 * action and executes the dialog. The inputs and column widths pass to the next dialog through the
 * configuration.
 */
#include "ui/dialogs/target_files_action.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/lang.h"
#include "app/platform/platform_utils.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "batch/run/batch_runner.h"
#include "batch/run/name_collision.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "methods/new_name.h"
#include "methods/output_folder.h"
#include "ui/dialogs/add_dir.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/gui_helper.h"
#include "ui/main/batch_runner_gui.h"
#include "ui/main/main_window.h"

namespace nmw {

namespace {

// Counted from the last change, because every restart begins the wait again: fast typing leads to
// one preview, 400 ms after the final key.
constexpr int kPreviewDelayMs = 400;
// The height of a dialog that shows a handful of rows, in 96-dpi units.
constexpr int kDefaultHeight = 380;
// The order must match the header labels set in the constructor and the stored width list, which
// is read and written by position. kColumnCount stays last, as it bounds the loops over columns.
enum TColumn { kColName, kColNewName, kColPath, kColNewPath, kColError, kColumnCount };

QString formText(const char* text)
{
    return toQString(TLang::Translate("TfrmTargetFilesAction", text));
}

QString rs(std::string_view name)
{
    return toQString(ResourceString(name));
}

// The part after the last "/".
std::string fileNamePart(const std::string& path)
{
    // A path without a slash comes back whole, and one that ends in a slash gives an empty string.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

TfrmTargetFilesAction::TfrmTargetFilesAction(QWidget* parent, TNmwrMain* main)
    : QDialog(parent), main_(main)
{
    setObjectName(QStringLiteral("TfrmTargetFilesAction"));
    setWindowTitle(formText("Target files action"));
    auto* layout = new QVBoxLayout(this);

    pnlMoveToFolder = new QWidget(this);
    pnlMoveToFolder->setObjectName(QStringLiteral("pnlMoveToFolder"));
    auto* move = new QVBoxLayout(pnlMoveToFolder);
    move->setContentsMargins(0, 0, 0, 0);
    move->addWidget(heading(formText("Move files to this folder:"), pnlMoveToFolder));
    auto* folderRow = new QHBoxLayout;
    edtOutputFolder = new QLineEdit(pnlMoveToFolder);
    edtOutputFolder->setObjectName(QStringLiteral("edtOutputFolder"));
    btnOutputFolderSelect = new QToolButton(pnlMoveToFolder);
    btnOutputFolderSelect->setObjectName(QStringLiteral("btnOutputFolderSelect"));
    btnOutputFolderSelect->setText(QStringLiteral("..."));
    btnOutputFolderSelect->setToolTip(formText("Select folder"));
    btnOutputFolderTags = new QToolButton(pnlMoveToFolder);
    btnOutputFolderTags->setObjectName(QStringLiteral("btnOutputFolderTags"));
    TAppGuiHelper::SetTagButtonGlyph(*btnOutputFolderTags);
    folderRow->addWidget(edtOutputFolder, 1);
    folderRow->addWidget(btnOutputFolderSelect);
    folderRow->addWidget(btnOutputFolderTags);
    move->addLayout(folderRow);
    layout->addWidget(pnlMoveToFolder);

    pnlMoveToRecycleBin = new QWidget(this);
    pnlMoveToRecycleBin->setObjectName(QStringLiteral("pnlMoveToRecycleBin"));
    auto* recycle = new QVBoxLayout(pnlMoveToRecycleBin);
    recycle->setContentsMargins(0, 0, 0, 0);
    recycle->addWidget(heading(formText("Move files to recycle bin"), pnlMoveToRecycleBin));
    layout->addWidget(pnlMoveToRecycleBin);

    pnlRename = new QWidget(this);
    pnlRename->setObjectName(QStringLiteral("pnlRename"));
    auto* rename = new QVBoxLayout(pnlRename);
    rename->setContentsMargins(0, 0, 0, 0);
    rename->addWidget(heading(formText("Rename files"), pnlRename));
    auto* radios = new QHBoxLayout;
    rbRenameAddPrefix = new QRadioButton(formText("Add prefix"), pnlRename);
    rbRenameAddPrefix->setObjectName(QStringLiteral("rbRenameAddPrefix"));
    rbRenameAddSurfix = new QRadioButton(formText("Add surfix"), pnlRename);
    rbRenameAddSurfix->setObjectName(QStringLiteral("rbRenameAddSurfix"));
    rbRenameNewName = new QRadioButton(formText("New name"), pnlRename);
    rbRenameNewName->setObjectName(QStringLiteral("rbRenameNewName"));
    for (QRadioButton* r : {rbRenameAddPrefix, rbRenameAddSurfix, rbRenameNewName})
        radios->addWidget(r);
    radios->addStretch(1);
    rename->addLayout(radios);
    auto* nameRow = new QHBoxLayout;
    lblRenameNewName = new QLabel(pnlRename);
    lblRenameNewName->setObjectName(QStringLiteral("lblRenameNewName"));
    edtRenameNewName = new QLineEdit(pnlRename);
    edtRenameNewName->setObjectName(QStringLiteral("edtRenameNewName"));
    nameRow->addWidget(lblRenameNewName);
    nameRow->addWidget(edtRenameNewName, 1);
    rename->addLayout(nameRow);
    layout->addWidget(pnlRename);

    listFiles = new QTreeWidget(this);
    listFiles->setObjectName(QStringLiteral("listFiles"));
    listFiles->setRootIsDecorated(false);
    listFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listFiles->setHeaderLabels({rs("column.columnnamename"), rs("column.columnnamenewname"),
                                rs("column.columnnamepath"), rs("column.columnnamenewpath"),
                                rs("column.columnnameerror")});
    layout->addWidget(listFiles, 1);
    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);
    // Drops the connections from OK to this dialog, so that a click reaches only btnOKClick,
    // connected below. Otherwise the dialog could close although the action was cancelled.
    disconnect(btnOK, nullptr, this, nullptr);

    StartBatchTimer = new QTimer(this);
    StartBatchTimer->setObjectName(QStringLiteral("StartBatchTimer"));
    StartBatchTimer->setSingleShot(true);
    StartBatchTimer->setInterval(kPreviewDelayMs);

    // All three panels start hidden; SetAction shows the one that belongs to its action.
    pnlMoveToFolder->hide();
    pnlMoveToRecycleBin->hide();
    pnlRename->hide();
    // The default size is set before the stored placement is restored, so that a stored one can
    // replace it.
    resize(sizeHint().width(),
           std::max(sizeHint().height(), TAppGuiHelper::ScaleToScreen(kDefaultHeight)));
    TAppGuiHelper::RestoreFormPlacement(*this);
    const TConfig& c = Config();
    int column = 0;
    // Empty parts are skipped and do not use up a column, but an invalid number does: "120,x,80"
    // sets columns 0 and 2 and leaves column 1 as it is. Entries past the last column are ignored.
    for (const QString& width : toQString(c.targetfileactionsListviewColumnsWidth)
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int w = width.trimmed().toInt(&ok);
        if (ok && w > 0 && column < kColumnCount)
            listFiles->setColumnWidth(column, w);
        ++column;
    }
    edtOutputFolder->setText(toQString(c.targetfileactionsMoveFolder));
    // Any value other than the two tested, including an empty one, selects the suffix, so one
    // radio button is checked from the start.
    if (c.targetfileactionsRenameOption == "prefix")
        rbRenameAddPrefix->setChecked(true);
    else if (c.targetfileactionsRenameOption == "newname")
        rbRenameNewName->setChecked(true);
    else
        rbRenameAddSurfix->setChecked(true);
    edtRenameNewName->setText(toQString(c.targetfileactionsRenamePattern));
    UpdateTargetControls();

    // Connected only after the stored values are in the controls, so loading them starts no
    // preview; showEvent starts the first one.
    for (QLineEdit* edit : {edtOutputFolder, edtRenameNewName})
        connect(edit, &QLineEdit::textChanged, this, [this] { ControlChange(); });
    // Switching the choice raises toggled twice, once for the button going off and once for the
    // one going on. Only the second is acted on.
    for (QRadioButton* r : {rbRenameAddPrefix, rbRenameAddSurfix, rbRenameNewName})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                ControlChange();
        });
    connect(listFiles, &QTreeWidget::itemChanged, this, [this] {
        if (!filling_)
            RestartPreview();
    });
    connect(StartBatchTimer, &QTimer::timeout, this, [this] { RunTargetAction(true); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnOutputFolderSelect, &QToolButton::clicked, this, [this] {
        const std::string folder =
            TAddDir::SelectFolderOnly(fromQString(edtOutputFolder->text()), this);
        // An empty result leaves the field alone. Otherwise setText raises textChanged, which
        // updates the controls and restarts the preview.
        if (!folder.empty())
            edtOutputFolder->setText(toQString(folder));
    });
    connect(btnOutputFolderTags, &QToolButton::clicked, this, [this] {
        TInsertTagWnd dialog(this);
        if (dialog.EditField(edtOutputFolder, false, nullptr))
            RestartPreview();
    });
}

// 1 moves, 2 recycles and 3 renames. Any other value hides all three panels and leaves OK
// disabled.
void TfrmTargetFilesAction::SetAction(std::uint8_t action)
{
    TargetAction = action;
    pnlMoveToFolder->setVisible(action == 1);
    pnlMoveToRecycleBin->setVisible(action == 2);
    pnlRename->setVisible(action == 3);
    UpdateTargetControls();
}

// Decides whether the action has enough input to run: a folder for moving, nothing for recycling,
// a radio button and a text for renaming. The label before the rename field repeats the caption of
// the checked button with a colon.
void TfrmTargetFilesAction::UpdateTargetControls()
{
    QRadioButton* checked = rbRenameAddPrefix->isChecked()   ? rbRenameAddPrefix
                            : rbRenameAddSurfix->isChecked() ? rbRenameAddSurfix
                            : rbRenameNewName->isChecked()   ? rbRenameNewName
                                                             : nullptr;
    bool enabled = false;
    if (TargetAction == 1)
        enabled = !edtOutputFolder->text().isEmpty();
    else if (TargetAction == 2)
        enabled = true;
    else if (TargetAction == 3)
        enabled = checked != nullptr && !edtRenameNewName->text().isEmpty();
    btnOK->setEnabled(enabled);
    lblRenameNewName->setText(checked != nullptr ? checked->text() + QLatin1Char(':') : QString());
}

// The order matters: UpdateTargetControls may enable OK, and RestartPreview must then disable it
// until the preview has run.
void TfrmTargetFilesAction::ControlChange()
{
    UpdateTargetControls();
    RestartPreview();
}

// OK stays disabled during the wait, so the user cannot confirm input that the list does not show
// yet. RunTargetAction enables it again through UpdateTargetControls if the input suffices.
void TfrmTargetFilesAction::RestartPreview()
{
    btnOK->setEnabled(false);
    StartBatchTimer->start();
}

// Widens columns to their titles only when no widths are stored, and widens the window only when
// no usable size is stored; the two are decided separately.
void TfrmTargetFilesAction::fitColumnsToTitles()
{
    QHeaderView* header = listFiles->header();
    if (Config().targetfileactionsListviewColumnsWidth.empty())
        for (int column = 0; column < kColumnCount; ++column)
            header->resizeSection(
                column, std::max(header->sectionSize(column), header->sectionSizeHint(column)));
    // A stored width of 100 or more counts as a real size and is kept; 99 or less is treated as
    // none.
    if (Config().GetWindowSize(fromQString(objectName())).width > 99)
        return;
    // Without a stored size the dialog opens wide enough for every column of the list.
    const QMargins margins = layout()->contentsMargins();
    // With a header of 500, a frame of 1, a scroll bar of 16 and side margins of 9 this gives 500
    // + 2 + 16 + 18 = 536. The window is only ever widened to it, not narrowed.
    const int wanted = header->length() + 2 * listFiles->frameWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.left() +
                       margins.right();
    if (wanted > width())
        resize(wanted, height());
}

void TfrmTargetFilesAction::showEvent(QShowEvent* event)
{
    // Made here, once the captions are translated.
    if (!shownOnce_) {
        // A dialog can be shown more than once; the flag keeps a later show from undoing the
        // user's own sizing.
        shownOnce_ = true;
        fitColumnsToTitles();
    }
    TAppGuiHelper::AdjustButtonSizes(*this);
    TAppGuiHelper::PlaceDialogButtons(btnOK, btnCancel);
    RestartPreview();
    QDialog::showEvent(event);
}

// Shared by preview and real run, so both start from the same state. A preview returns false for
// each action; the result counts only for the real run.
bool TfrmTargetFilesAction::RunTargetAction(bool testOnly)
{
    // A preview still waiting must not fire during the real run, whose message boxes keep
    // processing timer events.
    StartBatchTimer->stop();
    UpdateTargetControls();
    if (TargetItems == nullptr)
        return false;
    for (std::size_t i = 0; i < TargetItems->Count(); ++i) {
        TRenInfo& item = (*TargetItems)[i];
        // Each run starts from the present name and path again, so nothing from an earlier preview
        // carries over, such as the recycle bin text that RunRecycle puts in NewPath.
        item.NewName = item.Name;
        item.NewPath = item.Path;
        // Before the first preview the list has no rows; topLevelItem then returns null and the
        // item keeps its own Checked value.
        if (QTreeWidgetItem* row = listFiles->topLevelItem(static_cast<int>(i)))
            item.Checked = row->checkState(kColName) == Qt::Checked;
    }
    bool result = false;
    if (TargetAction == 1 || TargetAction == 3)
        result = RunTargetBatch(testOnly);
    else if (TargetAction == 2)
        result = RunRecycle(testOnly);
    if (testOnly)
        FillList();
    return result;
}

void TfrmTargetFilesAction::btnOKClick()
{
    // The dialog stays open when the run returns false, for example after Cancel at the question
    // about failing files.
    if (RunTargetAction(false))
        accept();
}

// Moves or renames through a batch runner: a test run, a question if that found errors, then the
// real run and its result. A preview stops after the test run, whose status values FillList then
// shows.
bool TfrmTargetFilesAction::RunTargetBatch(bool testOnly)
{
    std::unique_ptr<TBatchRunner> runner;
    if (main_ != nullptr)
        runner = std::make_unique<TBatchRunnerGUI>(*main_);
    else
        runner = std::make_unique<TBatchRunner>();
    // The main window previews nothing and takes nothing from the watch folder or the file
    // manager meanwhile.
    std::optional<TNmwrMain::TBusyScope> running;
    // Kept in an optional so that it can be released before the function ends.
    if (main_ != nullptr)
        running.emplace(*main_, main_->BatchRunning);
    runner->UpdateMainWindow = false;
    runner->FilesMode = true;
    runner->Items = TargetItems;
    // The runner receives plain pointers to these methods and to the rule below, so they are
    // declared outside the branches and must outlive both Run calls.
    std::unique_ptr<TBatchMethodOutputFolder> outputFolder;
    std::unique_ptr<TBatchMethodNewName> newName;
    if (TargetAction == 1) {
        runner->BatchMode = TBatchMode::move;
        outputFolder = std::make_unique<TBatchMethodOutputFolder>();
        outputFolder->OutputFolder = fromQString(edtOutputFolder->text());
        runner->OutputFolderMethod = outputFolder.get();
    } else {
        runner->BatchMode = TBatchMode::rename;
        newName = std::make_unique<TBatchMethodNewName>();
        newName->ApplyTo = TApplyTo::name;
        const std::string text = fromQString(edtRenameNewName->text());
        // With the text "old_" the mask becomes "old_<Name>" for a prefix, "<Name>old_" for a
        // suffix and plain "old_" for a new name.
        if (rbRenameAddPrefix->isChecked())
            newName->Mask = text + "<Name>";
        else if (rbRenameAddSurfix->isChecked())
            newName->Mask = "<Name>" + text;
        else
            newName->Mask = text;
        runner->Methods = {newName.get()};
    }
    TNameCollisionRuleFail rule;
    runner->Rule = &rule;
    runner->Run(true);
    if (testOnly)
        return false;
    const bool moving = TargetAction == 1;
    // Asked on the errors of the test run, before the real run begins. Cancel returns false, which
    // leaves the dialog open for changes.
    if (runner->ErrorCount > 0) {
        const QString question = rs(moving ? "lang.msg_confirm_filescannotbemoved"
                                           : "lang.msg_confirm_filescannotberenamed");
        if (UiSeams().messageBox(this, TMessageKind::Confirmation, windowTitle(), question,
                                 QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return false;
    }
    runner->Run(false);
    // Only the runner made for a main window has this step; for the plain runner the cast gives
    // null and it is skipped.
    if (auto* gui = dynamic_cast<TBatchRunnerGUI*>(runner.get()))
        gui->AfterRun();
    // Ends the busy state before the boxes below open, so the main window is not held back until
    // the user closes them.
    running.reset();
    const QString word = rs(moving ? "lang.txtmoved" : "lang.txtrenamed").toLower();
    ShowInfoMessage(this, FormatResource("lang.msg_info_fileactionresult",
                                         {QString::number(runner->OkCount), word,
                                          QString::number(runner->ErrorCount), word}));
    // Both messages come in addition to the result and do not alter it: the method still returns
    // true and the dialog closes.
    if (!runner->EarlierJournalError.empty())
        ShowErrorMessage(this, toQString(runner->EarlierJournalError));
    if (!runner->UndoSaveError.empty())
        ShowErrorMessage(this, toQString(runner->UndoSaveError));
    return true;
}

// Works without a batch runner: the first loop fills in what the preview shows, and the second,
// skipped in a preview, recycles file by file.
bool TfrmTargetFilesAction::RunRecycle(bool testOnly)
{
    // Display text for the new path column, not a folder; the files are recycled by their
    // Filename.
    const std::string target = "<< " + ResourceString("lang.txtrecyclebin") + " >>";
    for (std::size_t i = 0; i < TargetItems->Count(); ++i) {
        TRenInfo& item = (*TargetItems)[i];
        item.NewPath = target;
        // The file goes as it is: its new name is its whole name, extension included.
        item.NewName = std::string(fileNamePart(item.Filename));
    }
    if (testOnly)
        return false;
    int moved = 0;
    int failed = 0;
    for (std::size_t i = 0; i < TargetItems->Count(); ++i) {
        const TRenInfo& item = (*TargetItems)[i];
        // An unticked file stays where it is and counts neither as moved nor as failed.
        if (!item.Checked)
            continue;
        try {
            TPlatformUtils::MoveToRecycleBin(item.Filename);
            ++moved;
        } catch (const std::exception&) {
            // Counted in the result box; the other files still go.
            ++failed;
        }
    }
    const QString word = rs("lang.txtmoved").toLower();
    ShowInfoMessage(this, FormatResource("lang.msg_info_fileactionresult",
                                         {QString::number(moved), word, QString::number(failed),
                                          word}));
    // True even when some files failed, so the dialog closes once the counts have been shown.
    return true;
}

void TfrmTargetFilesAction::FillList()
{
    // Must cover the whole method: changing a row's text, tick or colour raises itemChanged, which
    // would restart the preview, which would fill the list again without end.
    const TFlagScope filling(filling_);
    const int count = static_cast<int>(TargetItems->Count());
    // Rows are rebuilt, all ticked, only when their number differs from the items. Otherwise they
    // are reused, which preserves the user's ticks from one preview to the next.
    if (listFiles->topLevelItemCount() != count) {
        listFiles->clear();
        for (int i = 0; i < count; ++i) {
            auto* row = new QTreeWidgetItem(listFiles);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(kColName, Qt::Checked);
        }
    }
    const TThemeColors& theme = TAppGuiHelper::Theme();
    const QColor normal = palette().color(QPalette::Text);
    for (int i = 0; i < count; ++i) {
        const TRenInfo& item = (*TargetItems)[static_cast<std::size_t>(i)];
        QTreeWidgetItem* row = listFiles->topLevelItem(i);
        row->setText(kColName, toQString(fileNamePart(item.Filename)));
        // An unticked row keeps its current name and path but shows no new name, new path or
        // status.
        const bool checked = item.Checked;
        row->setText(kColNewName,
                     checked ? toQString(fileNamePart(item.GetNewFullName())) : QString());
        row->setText(kColPath, toQString(item.Path));
        row->setText(kColNewPath, checked ? toQString(item.NewPath) : QString());
        row->setText(kColError, checked ? toQString(item.GetStatusText()) : QString());
        const int status = item.ErrorCode;
        // These three status values count as success; any other one puts the whole row in the
        // error colour.
        const bool good = status == 0 || status == kErrOk || status == kErrFilePair;
        for (int c = 0; c < kColumnCount; ++c)
            row->setForeground(c, good ? normal : theme.ErrorTextColor);
        // Has to follow the loop, which has just given this column the normal colour.
        if (good)
            row->setForeground(kColError, QColor(0x00, 0x80, 0x00));
    }
}

// Accepting and rejecting a QDialog both end here, so placement, widths and inputs are saved on
// Cancel as well.
void TfrmTargetFilesAction::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    TConfig& c = Config();
    QStringList widths;
    for (int column = 0; column < kColumnCount; ++column)
        widths << QString::number(listFiles->columnWidth(column));
    // Written by position, for example "120,80,200,200,150", in the form the constructor reads
    // back.
    c.targetfileactionsListviewColumnsWidth = fromQString(widths.join(QLatin1Char(',')));
    c.targetfileactionsMoveFolder = fromQString(edtOutputFolder->text());
    c.targetfileactionsRenameOption = rbRenameAddPrefix->isChecked() ? "prefix"
                                      : rbRenameNewName->isChecked() ? "newname"
                                                                     : "surfix";
    c.targetfileactionsRenamePattern = fromQString(edtRenameNewName->text());
    Config().Save();
    QDialog::done(result);
}

bool RunTargetFilesTool(TNmwrMain& main, int action, const std::vector<std::string>& paths)
{
    // The list outlives the dialog and owns its items; destroying it also withdraws it from the
    // batch-wide state, so no tag evaluated afterwards reaches a freed item.
    TBatchList targets;
    for (const std::string& path : paths) {
        // Only a duplicate is skipped; another exception leaves the function before a dialog is
        // made.
        try {
            targets.Add(std::make_unique<TRenInfo>(path, main.FileMode)).AnalyzeFile();
        } catch (const EAlreadyInListException&) {
            // The same target twice is offered once.
        }
    }
    TfrmTargetFilesAction dialog(&main, &main);
    dialog.SetAction(static_cast<std::uint8_t>(action));
    // Needed before the dialog runs, because without a list RunTargetAction returns early and
    // nothing is previewed.
    dialog.TargetItems = &targets;
    return ExecDialog(dialog) == QDialog::Accepted;
}

} // namespace nmw
