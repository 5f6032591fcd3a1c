#include "ui/dialogs/undo_batch.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/value_format.h"
#include "batch/undo_list.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

enum TUndoColumn { colOldName = 0, colNewName, colStatus, colOldFolder, colNewFolder };

QString fileNamePart(const std::string& path)
{
    return toQString(std::filesystem::path(path).filename().string());
}

QString folderPart(const std::string& path)
{
    return toQString(std::filesystem::path(path).parent_path().string());
}

QColor statusOkColour()
{
    return QColor(0x00, 0x80, 0x00);
}

} // namespace

TUndoBatchForm::TUndoBatchForm(QWidget* parent, std::string folder)
    : QDialog(parent), folder_(std::move(folder)), undoList_(std::make_unique<TUndoList>()),
      jobs_(std::make_unique<TUndoJobList>()), okText_(toQString(ResourceString("lang.txtok"))),
      revertedText_(toQString(ResourceString("lang.txtitemrevertedok")))
{
    setObjectName(QStringLiteral("TUndoBatchForm"));
    setWindowTitle(QStringLiteral("Undo"));
    resize(TAppGuiHelper::ScaleToScreen(760), TAppGuiHelper::ScaleToScreen(420));
    auto* layout = new QVBoxLayout(this);
    lblUndoDesciption = new QLabel(
        QStringLiteral("Choose a batch on the left. The checked items on the right are given "
                       "back their names and places from before that batch."),
        this);
    lblUndoDesciption->setObjectName(QStringLiteral("lblUndoDesciption"));
    lblUndoDesciption->setWordWrap(true);
    layout->addWidget(lblUndoDesciption);

    auto* splitter = new QSplitter(this);
    splitter_ = splitter;
    listUndoJobs = new QListWidget(splitter);
    listUndoJobs->setObjectName(QStringLiteral("listUndoJobs"));
    listUndoJobs->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    lblSelectUndoJob =
        new QLabel(QStringLiteral("Select an undo job in the list to the left"), right);
    lblSelectUndoJob->setObjectName(QStringLiteral("lblSelectUndoJob"));
    lblSelectUndoJob->setAlignment(Qt::AlignCenter);
    rightLayout->addWidget(lblSelectUndoJob);
    lblUnreadableJob = new QLabel(right);
    lblUnreadableJob->setObjectName(QStringLiteral("lblUnreadableJob"));
    lblUnreadableJob->setWordWrap(true);
    lblUnreadableJob->setAlignment(Qt::AlignCenter);
    lblUnreadableJob->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblUnreadableJob->setForegroundRole(QPalette::Text);
    lblUnreadableJob->hide();
    rightLayout->addWidget(lblUnreadableJob, 1);
    listUndoFiles = new QTreeWidget(right);
    listUndoFiles->setObjectName(QStringLiteral("listUndoFiles"));
    listUndoFiles->setRootIsDecorated(false);
    listUndoFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listUndoFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    listUndoFiles->setHeaderLabels({QStringLiteral("Original Item"),
                                    QStringLiteral("Renamed Filename"), QStringLiteral("Error"),
                                    QStringLiteral("Original Folder"),
                                    QStringLiteral("Renamed Folder")});
    listUndoFiles->viewport()->installEventFilter(this);
    rightLayout->addWidget(listUndoFiles, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({TAppGuiHelper::ScaleToScreen(170), TAppGuiHelper::ScaleToScreen(570)});
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    btnHelp = new QToolButton(this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(QStringLiteral("Help"));
    btnHelp->setAutoRaise(true);
    TAppGuiHelper::SetButtonGlyph(*btnHelp, "help-browser");
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    btnUndoList = new QPushButton(QStringLiteral("Undo this list"), this);
    btnUndoList->setObjectName(QStringLiteral("btnUndoList"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnUndoList);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    pmUndoJobs = new QMenu(this);
    pmUndoJobs->setObjectName(QStringLiteral("pmUndoJobs"));
    mniDeleteUndoJob = pmUndoJobs->addAction(QStringLiteral("Delete..."));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* checkAll = PopupMenu1->addAction(QStringLiteral("Check all"));
    QAction* uncheckAll = PopupMenu1->addAction(QStringLiteral("Uncheck all"));
    QAction* uncheckErroneous = PopupMenu1->addAction(QStringLiteral("Uncheck &erroneous items"));

    connect(btnUndoList, &QPushButton::clicked, this, [this] { UndoList(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QToolButton::clicked, this,
            [this] { TAppGuiHelper::ShowContextHelp(*this, this); });
    // A job's records appear when the user picks it: the list making its first row current as
    // it takes the focus picks nothing.
    connect(listUndoJobs, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> picked = listUndoJobs->selectedItems();
        if (!picked.isEmpty())
            SelectJob(listUndoJobs->row(picked.front()));
    });
    connect(mniDeleteUndoJob, &QAction::triggered, this, [this] { DeleteSelectedJob(); });
    connect(checkAll, &QAction::triggered, this, [this] { CheckAll(true); });
    connect(uncheckAll, &QAction::triggered, this, [this] { CheckAll(false); });
    connect(uncheckErroneous, &QAction::triggered, this, [this] { UncheckErroneous(); });
    connect(listUndoJobs, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        mniDeleteUndoJob->setEnabled(!listUndoJobs->selectedItems().isEmpty());
        pmUndoJobs->popup(listUndoJobs->viewport()->mapToGlobal(pos));
    });
    connect(listUndoFiles, &QWidget::customContextMenuRequested, this,
            [this, checkAll, uncheckAll](const QPoint& pos) {
                const bool rows = listUndoFiles->topLevelItemCount() > 0;
                checkAll->setEnabled(rows);
                uncheckAll->setEnabled(rows);
                PopupMenu1->popup(listUndoFiles->viewport()->mapToGlobal(pos));
            });

    int column = 0;
    for (const int width : {130, 130, 200, 160, 160})
        listUndoFiles->setColumnWidth(column++, TAppGuiHelper::ScaleToScreen(width));
    TAppGuiHelper::RestoreFormPlacement(*this);
    TAppGuiHelper::SetHelpKeyword(*this, "undobatch");
    TAppGuiHelper::InstallContextHelp(*this);
    RefillJobs();
}

TUndoBatchForm::~TUndoBatchForm() = default;

void TUndoBatchForm::showEvent(QShowEvent* event)
{
    // The stored widths apply once the list has its real width (a width is taken only when it
    // is narrower than the list).
    if (!columnsApplied_) {
        columnsApplied_ = true;
        TAppGuiHelper::ApplyListViewColumnWidths(*listUndoFiles,
                                                 Config().undoListviewColumnsWidth);
    }
    TAppGuiHelper::AdjustButtonSizes(*this);
    TAppGuiHelper::PlaceDialogButtons(btnUndoList, btnClose);
    QDialog::showEvent(event);
    // The splitter has its real sizes only now.
    layout()->activate();
    fitJobList();
}

void TUndoBatchForm::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    Config().undoListviewColumnsWidth = TAppGuiHelper::GetListViewColumnWidths(*listUndoFiles);
    try {
        Config().Save();
    } catch (const std::exception&) {
        // Column widths are a convenience; a settings file that cannot be written is reported
        // where the settings themselves change.
    }
    QDialog::done(result);
}

bool TUndoBatchForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == listUndoFiles->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QDialog::eventFilter(watched, event);
}

void TUndoBatchForm::fitColumns()
{
    if (listUndoFiles->topLevelItemCount() == 0)
        return;
    // The tree view's own override is protected; the item view's is the same function.
    const QAbstractItemView& view = *listUndoFiles;
    const auto natural = [this, &view](int column) {
        return std::max(view.sizeHintForColumn(column),
                        listUndoFiles->header()->sectionSizeHint(column));
    };
    const int room = listUndoFiles->viewport()->width();
    // Error texts are short; one long reason may not push the names out of sight.
    const int status = std::min(natural(colStatus), room / 3);
    listUndoFiles->setColumnWidth(colStatus, status);
    // The names take the room that is left (the folders follow to the right): each its whole
    // text while both fit, the surplus shared; else the shorter keeps its text where it can.
    const int minimum = TAppGuiHelper::ScaleToScreen(60);
    const int names = std::max(room - status, 2 * minimum);
    const int oldName = natural(colOldName);
    const int newName = natural(colNewName);
    int oldWidth = names / 2;
    if (oldName + newName <= names)
        oldWidth = oldName + (names - oldName - newName) / 2;
    else if (oldName < names / 2)
        oldWidth = oldName;
    else if (newName < names / 2)
        oldWidth = names - newName;
    listUndoFiles->setColumnWidth(colOldName, oldWidth);
    listUndoFiles->setColumnWidth(colNewName, names - oldWidth);
}

void TUndoBatchForm::resetFileView()
{
    lblSelectUndoJob->setVisible(true);
    lblUnreadableJob->setVisible(false);
    listUndoFiles->setVisible(false);
    btnUndoList->setEnabled(false);
}

void TUndoBatchForm::RefillJobs()
{
    const QSignalBlocker blocker(listUndoJobs);
    resetFileView();
    listUndoJobs->clear();
    undoList_->Clear();
    jobs_->Load(folder_);
    for (const TUndoJob& job : jobs_->Jobs) {
        QString caption = toQString(FormatDisplayDateTime(job.JobDate));
        // A batch that was killed half way, recovered from its journal just now.
        if (job.Interrupted)
            caption += QStringLiteral(" (") +
                       toQString(ResourceString("lang.undojobinterrupted")) + QLatin1Char(')');
        // A file that cannot be read is listed all the same, so that nobody is left unaware of
        // a batch whose undo may be lost.
        const bool unreadable = !job.Unreadable.empty();
        if (unreadable)
            caption += QStringLiteral(" (") + toQString(ResourceString("lang.undojobunreadable")) +
                       QLatin1Char(')');
        auto* row = new QListWidgetItem(QIcon::fromTheme(unreadable ? QStringLiteral("dialog-error")
                                                                    : QStringLiteral("edit-undo")),
                                        caption);
        row->setToolTip(
            toQString(unreadable ? job.JobFileName + "\n" + job.Unreadable : job.JobFileName));
        if (unreadable)
            row->setForeground(TAppGuiHelper::Theme().ErrorTextColor);
        listUndoJobs->addItem(row);
    }
    fitJobList();
    // The list would make its first row current, and select it, when it takes the focus: a
    // current row that is not selected leaves the choice to the user.
    if (listUndoJobs->count() > 0)
        listUndoJobs->selectionModel()->setCurrentIndex(listUndoJobs->model()->index(0, 0),
                                                        QItemSelectionModel::NoUpdate);
    else
        listUndoJobs->setCurrentRow(-1);
}

void TUndoBatchForm::fitJobList()
{
    const QList<int> sizes = splitter_->sizes();
    if (sizes.size() != 2 || listUndoJobs->count() == 0)
        return;
    const int total = sizes[0] + sizes[1];
    const int needed = listUndoJobs->sizeHintForColumn(0) + 2 * listUndoJobs->frameWidth() +
                       listUndoJobs->verticalScrollBar()->sizeHint().width();
    const int left = std::min(needed, total / 2);
    if (left > sizes[0])
        splitter_->setSizes({left, total - left});
}

void TUndoBatchForm::SelectJob(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= jobs_->Jobs.size())
        return;
    lblSelectUndoJob->setVisible(false);
    listUndoFiles->clear();
    undoList_->Clear();
    const TUndoJob& job = jobs_->Jobs[static_cast<std::size_t>(row)];
    const auto showUnreadable = [this, &job](const std::string& why) {
        lblUnreadableJob->setText(FormatResource("lang.undojobunreadablewhy",
                                                 {toQString(job.JobFileName), toQString(why)}));
        lblUnreadableJob->setVisible(true);
        listUndoFiles->setVisible(false);
        btnUndoList->setEnabled(false);
    };
    if (!job.Unreadable.empty()) {
        showUnreadable(job.Unreadable);
        return;
    }
    // Listed by its date alone, the file may still be damaged further on (or changed since).
    try {
        undoList_->Load(job.JobFileName);
    } catch (const std::exception& error) {
        undoList_->Clear();
        showUnreadable(error.what());
        return;
    }
    lblUnreadableJob->setVisible(false);
    listUndoFiles->setVisible(true);
    btnUndoList->setEnabled(true);
    // Column titles follow the batch mode.
    const char* mode = undoList_->BatchMode == TBatchMode::move   ? "moved"
                       : undoList_->BatchMode == TBatchMode::copy ? "copied"
                                                                  : "renamed";
    QTreeWidgetItem* header = listUndoFiles->headerItem();
    header->setText(colNewName, toQString(ResourceString(std::string("lang.txt") + mode + "item")));
    header->setText(colNewFolder,
                    toQString(ResourceString(std::string("lang.txt") + mode + "itempath")));
    for (const TUndoItem& record : undoList_->UndoItems) {
        auto* item = new QTreeWidgetItem(listUndoFiles);
        item->setText(colOldName, fileNamePart(record.OldFilename));
        item->setText(colNewName, fileNamePart(record.NewFilename));
        item->setText(colOldFolder, folderPart(record.OldFilename));
        item->setText(colNewFolder, folderPart(record.NewFilename));
        item->setData(colOldName, kIdRole, QVariant::fromValue<qulonglong>(record.Id));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(colOldName, Qt::Checked);
        setStatus(*item,
                  toQString(undoList_->RecordStateText(undoList_->RecordState(record))));
    }
    fitColumns();
}

void TUndoBatchForm::setStatus(QTreeWidgetItem& row, const QString& status)
{
    row.setText(colStatus, status);
    // The column may be too narrow for a whole reason.
    row.setToolTip(colStatus, status);
    const bool erroneous = IsErroneous(row);
    for (int c = 0; c < listUndoFiles->columnCount(); ++c) {
        if (erroneous)
            row.setForeground(c, TAppGuiHelper::Theme().ErrorTextColor);
        else if (c == colStatus)
            row.setForeground(c, statusOkColour());
        else
            row.setData(c, Qt::ForegroundRole, QVariant());
    }
}

bool TUndoBatchForm::IsErroneous(const QTreeWidgetItem& row) const
{
    const QString status = row.text(colStatus);
    return status != okText_ && status != revertedText_;
}

void TUndoBatchForm::UndoList()
{
    if (undoList_->Count() == 0) {
        ShowErrorMessage(this, toQString(ResourceString("lang.msg_error_noundolist")));
        return;
    }
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < listUndoFiles->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = listUndoFiles->topLevelItem(i);
        if (row->checkState(colOldName) == Qt::Checked)
            ids.push_back(row->data(colOldName, kIdRole).toULongLong());
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TUndoRevertResult result;
    try {
        result = RevertUndoRecords(*undoList_, ids);
    } catch (...) {
        QGuiApplication::restoreOverrideCursor();
        throw;
    }
    QGuiApplication::restoreOverrideCursor();
    // Sorted once, so marking the rows stays fast for a batch of many thousand records.
    std::sort(result.Reverted.begin(), result.Reverted.end());
    std::sort(result.Failed.begin(), result.Failed.end());
    const auto contains = [](const std::vector<std::uint64_t>& list, std::uint64_t id) {
        return std::binary_search(list.begin(), list.end(), id);
    };
    for (int i = 0; i < listUndoFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem& row = *listUndoFiles->topLevelItem(i);
        const std::uint64_t id = row.data(colOldName, kIdRole).toULongLong();
        if (contains(result.Reverted, id)) {
            setStatus(row, revertedText_);
            row.setCheckState(colOldName, Qt::Unchecked);
            // Its record is gone: the row stays to show what happened, but cannot be chosen again.
            row.setFlags(row.flags() & ~Qt::ItemIsUserCheckable);
        } else if (contains(result.Failed, id)) {
            const auto reason = result.Reasons.find(id);
            setStatus(row, toQString(reason != result.Reasons.end() ? reason->second
                                                                    : result.GoneReason));
        }
    }
    fitColumns();
    const int errors = static_cast<int>(result.Failed.size());
    if (errors > 0) {
        ShowInfoMessage(this,
                        FormatResource("lang.msg_info_undohasended", {QString::number(errors)}));
        return;
    }
    ShowInfoMessage(this, toQString(ResourceString("lang.msg_info_undosuccess")));
    RefillJobs();
}

void TUndoBatchForm::DeleteSelectedJob()
{
    // The chosen job: the current row may be one the user has not picked.
    const QList<QListWidgetItem*> picked = listUndoJobs->selectedItems();
    const int row = picked.isEmpty() ? -1 : listUndoJobs->row(picked.front());
    if (row < 0 || static_cast<std::size_t>(row) >= jobs_->Jobs.size())
        return;
    const TUndoJob& job = jobs_->Jobs[static_cast<std::size_t>(row)];
    if (!AskYesNo(this, FormatResource("lang.msg_confirm_deleteundojob",
                                       {listUndoJobs->item(row)->text()})))
        return;
    std::error_code ec;
    if (std::filesystem::remove(job.JobFileName, ec))
        RefillJobs();
}

void TUndoBatchForm::CheckAll(bool checked)
{
    for (int i = 0; i < listUndoFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem& row = *listUndoFiles->topLevelItem(i);
        if (row.flags().testFlag(Qt::ItemIsUserCheckable))
            row.setCheckState(colOldName, checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TUndoBatchForm::UncheckErroneous()
{
    for (int i = 0; i < listUndoFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem& row = *listUndoFiles->topLevelItem(i);
        if (IsErroneous(row))
            row.setCheckState(colOldName, Qt::Unchecked);
    }
}

} // namespace nmw
