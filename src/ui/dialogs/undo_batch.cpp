#include "ui/dialogs/undo_batch.h"

#include <algorithm>
#include <chrono>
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
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/platform/platform_utils.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/value_format.h"
#include "batch/recovery/undo_claims.h"
#include "batch/undo/undo_list.h"
#include "batch/undo/undo_record.h"
#include "batch/undo_jobs/undo_revert.h"
#include "batch/undo_jobs/undo_job_list.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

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

// How long a reading of a job's file goes on before the window answers what happened meanwhile.
constexpr std::chrono::milliseconds kAnswerEvery{20};

} // namespace

TUndoRecordsModel::TUndoRecordsModel(QObject* parent, QString okText, QString revertedText)
    : QAbstractTableModel(parent), okText_(std::move(okText)),
      revertedText_(std::move(revertedText))
{
    headers_[colOldName] = QStringLiteral("Original Item");
    headers_[colNewName] = QStringLiteral("Renamed Filename");
    headers_[colStatus] = QStringLiteral("Error");
    headers_[colOldFolder] = QStringLiteral("Original Folder");
    headers_[colNewFolder] = QStringLiteral("Renamed Folder");
}

TUndoRecordsModel::~TUndoRecordsModel() = default;

void TUndoRecordsModel::setList(const TUndoList* list)
{
    beginResetModel();
    list_ = list;
    // The room goes with the rows: a list of millions is not kept for the next one.
    std::vector<std::uint32_t>().swap(where_);
    std::vector<std::uint8_t>().swap(marks_);
    std::vector<std::uint8_t>().swap(status_);
    std::vector<TUndoItem>().swap(reverted_);
    reasons_.clear();
    texts_.clear();
    textIndexes_.clear();
    goneText_.clear();
    stateTexts_.clear();
    if (list_ != nullptr) {
        const std::size_t count = list_->Count();
        where_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            where_[i] = static_cast<std::uint32_t>(i);
        marks_.assign(count, kChecked | kCheckable);
        status_.assign(count, stUnknown);
    }
    endResetModel();
}

bool TUndoRecordsModel::setHeaderData(int section, Qt::Orientation orientation,
                                      const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) ||
        section < 0 || section >= colCount)
        return false;
    headers_[section] = value.toString();
    Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

const TUndoItem& TUndoRecordsModel::recordOfRow(int row) const
{
    const std::uint32_t where = where_[static_cast<std::size_t>(row)];
    if ((where & kRevertedRow) != 0)
        return reverted_[where & ~kRevertedRow];
    return list_->UndoItems[where];
}

std::uint64_t TUndoRecordsModel::idOfRow(int row) const
{
    return recordOfRow(row).Id;
}

bool TUndoRecordsModel::isChecked(int row) const
{
    return (marks_[static_cast<std::size_t>(row)] & kChecked) != 0;
}

void TUndoRecordsModel::setAllChecked(bool checked)
{
    for (std::uint8_t& marks : marks_)
        if ((marks & kCheckable) != 0)
            marks = checked ? (marks | kChecked) : (marks & ~kChecked);
    if (!marks_.empty())
        Q_EMIT dataChanged(index(0, colOldName), index(rowCount() - 1, colOldName),
                           {Qt::CheckStateRole});
}

std::uint8_t TUndoRecordsModel::statusOfRow(int row) const
{
    std::uint8_t& status = status_[static_cast<std::size_t>(row)];
    if (status == stUnknown)
        status = static_cast<std::uint8_t>(
            kFirstState + static_cast<std::uint8_t>(list_->RecordState(recordOfRow(row))));
    return status;
}

QString TUndoRecordsModel::statusText(int row) const
{
    const std::uint8_t status = statusOfRow(row);
    switch (status) {
    case stReverted:
        return revertedText_;
    case stGone:
        return goneText_;
    case stReason:
        return texts_[static_cast<std::size_t>(reasons_.value(row))];
    default:
        break;
    }
    const std::size_t state = status - kFirstState;
    if (stateTexts_.size() <= state)
        stateTexts_.resize(state + 1);
    if (stateTexts_[state].isEmpty())
        stateTexts_[state] =
            toQString(list_->RecordStateText(static_cast<TUndoRecordState>(state)));
    return stateTexts_[state];
}

bool TUndoRecordsModel::isErroneous(int row) const
{
    const QString status = statusText(row);
    return status != okText_ && status != revertedText_;
}

void TUndoRecordsModel::uncheckErroneous()
{
    for (int row = 0; row < rowCount(); ++row)
        if (isErroneous(row))
            marks_[static_cast<std::size_t>(row)] &= ~kChecked;
    if (!marks_.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1));
}

int TUndoRecordsModel::textIndex(const QString& text)
{
    const auto found = textIndexes_.constFind(text);
    if (found != textIndexes_.cend())
        return found.value();
    texts_.push_back(text);
    const int added = static_cast<int>(texts_.size() - 1);
    textIndexes_.insert(text, added);
    return added;
}

void TUndoRecordsModel::applyRevert(const TUndoRevertResult& result,
                                    std::vector<TUndoItem> reverted)
{
    if (!result.GoneReason.empty())
        goneText_ = toQString(result.GoneReason);
    std::vector<std::uint64_t> failed(result.Failed);
    std::sort(failed.begin(), failed.end());
    const std::size_t first = reverted_.size();
    for (TUndoItem& item : reverted)
        reverted_.push_back(std::move(item));
    // The rows that had a record in the list stand in the list's old order, whose ids grow. The
    // list kept its order and lost the reverted records, which came out in that order too: each
    // such row's record is the one of smaller id of the next left in the list and the next
    // reverted.
    const std::vector<TUndoItem>& kept = list_->UndoItems;
    std::size_t nextKept = 0;
    std::size_t nextReverted = first;
    for (std::size_t row = 0; row < where_.size(); ++row) {
        if ((where_[row] & kRevertedRow) != 0)
            continue;
        const bool wasReverted =
            nextReverted < reverted_.size() &&
            (nextKept >= kept.size() || reverted_[nextReverted].Id < kept[nextKept].Id);
        if (wasReverted) {
            where_[row] = kRevertedRow | static_cast<std::uint32_t>(nextReverted++);
            status_[row] = stReverted;
            // Its record is gone: the row stays to show what happened, but cannot be chosen
            // again.
            marks_[row] = 0;
            continue;
        }
        const std::uint64_t id = kept[nextKept].Id;
        where_[row] = static_cast<std::uint32_t>(nextKept++);
        if (!std::binary_search(failed.begin(), failed.end(), id))
            continue;
        const auto reason = result.Reasons.find(id);
        if (reason == result.Reasons.end()) {
            status_[row] = stGone;
        } else {
            status_[row] = stReason;
            reasons_.insert(static_cast<int>(row), textIndex(toQString(reason->second)));
        }
    }
    if (!where_.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1));
}

int TUndoRecordsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(where_.size());
}

int TUndoRecordsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TUndoRecordsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        if (column == colStatus)
            return statusText(row);
        const TUndoItem& record = recordOfRow(row);
        switch (column) {
        case colOldName:
            return fileNamePart(record.OldFilename);
        case colNewName:
            return fileNamePart(record.NewFilename);
        case colOldFolder:
            return folderPart(record.OldFilename);
        case colNewFolder:
            return folderPart(record.NewFilename);
        default:
            return {};
        }
    }
    case Qt::ToolTipRole:
        // The column may be too narrow for a whole reason.
        return column == colStatus ? QVariant(statusText(row)) : QVariant();
    case Qt::CheckStateRole:
        if (column != colOldName)
            return {};
        return isChecked(row) ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        if (isErroneous(row))
            return TAppGuiHelper::Theme().ErrorTextColor;
        return column == colStatus ? QVariant(statusOkColour()) : QVariant();
    default:
        return {};
    }
}

bool TUndoRecordsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != colOldName)
        return false;
    std::uint8_t& marks = marks_[static_cast<std::size_t>(index.row())];
    if ((marks & kCheckable) == 0)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    marks = checked ? (marks | kChecked) : (marks & ~kChecked);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant TUndoRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= colCount)
        return {};
    return headers_[section];
}

Qt::ItemFlags TUndoRecordsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == colOldName &&
        (marks_[static_cast<std::size_t>(index.row())] & kCheckable) != 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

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
    listUndoFiles = new QTreeView(right);
    listUndoFiles->setObjectName(QStringLiteral("listUndoFiles"));
    listUndoFiles->setRootIsDecorated(false);
    // Every row is one line: the view need not ask each of millions of rows for its height.
    listUndoFiles->setUniformRowHeights(true);
    listUndoFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listUndoFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    Rows = new TUndoRecordsModel(this, okText_, revertedText_);
    listUndoFiles->setModel(Rows);
    // Its column titles are the window's texts, translated with it.
    listUndoFiles->setProperty("nmwFormHeaders", true);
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
                const bool rows = Rows->rowCount() > 0;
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

TUndoBatchForm::~TUndoBatchForm()
{
    cancelLoad();
    // The records of a large undo file go back to the system with the window, not only to the
    // heap.
    listUndoFiles->setModel(nullptr);
    Rows->setList(nullptr);
    undoList_.reset();
    jobs_.reset();
    TPlatformUtils::ReleaseFreeMemory();
}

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
    // Closing the window while a job's file is read stops the reading.
    cancelLoad();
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
    using enum TUndoRecordsModel::TColumn;
    if (Rows->rowCount() == 0)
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
    cancelLoad();
    const QSignalBlocker blocker(listUndoJobs);
    resetFileView();
    listUndoJobs->clear();
    Rows->setList(nullptr);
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
        // One whose files are away waits for them, and is no fault.
        const bool unreadable = !job.Unreadable.empty();
        const bool waiting = unreadable && job.WaitingForFiles;
        if (unreadable)
            caption += QStringLiteral(" (") +
                       toQString(ResourceString(waiting ? "lang.undojobwaiting"
                                                        : "lang.undojobunreadable")) +
                       QLatin1Char(')');
        auto* row =
            new QListWidgetItem(QIcon::fromTheme(waiting      ? QStringLiteral("dialog-information")
                                                 : unreadable ? QStringLiteral("dialog-error")
                                                              : QStringLiteral("edit-undo")),
                                caption);
        row->setToolTip(
            toQString(unreadable ? job.JobFileName + "\n" + job.Unreadable : job.JobFileName));
        if (unreadable && !waiting)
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
    cancelLoad();
    const std::uint64_t load = load_;
    lblSelectUndoJob->setVisible(false);
    btnUndoList->setEnabled(false);
    Rows->setList(nullptr);
    undoList_ = std::make_unique<TUndoList>();
    TPlatformUtils::ReleaseFreeMemory();
    const TUndoJob job = jobs_->Jobs[static_cast<std::size_t>(row)];
    const auto showUnreadable = [this, &job](const std::string& why) {
        lblUnreadableJob->setText(FormatResource(job.WaitingForFiles ? "lang.undojobwaitingwhy"
                                                                     : "lang.undojobunreadablewhy",
                                                 {toQString(job.JobFileName), toQString(why)}));
        lblUnreadableJob->setVisible(true);
        listUndoFiles->setVisible(false);
        btnUndoList->setEnabled(false);
    };
    if (!job.Unreadable.empty()) {
        showUnreadable(job.Unreadable);
        return;
    }
    lblUnreadableJob->setVisible(false);
    listUndoFiles->setVisible(true);
    // The file is read here a slice at a time, the window answering between the slices: Escape,
    // Close or another job stop the reading at once (this one is then no longer the latest), and
    // what was read so far goes with the list it went into.
    auto list = std::make_unique<TUndoList>();
    const QPointer<TUndoBatchForm> alive(this);
    auto answered = std::chrono::steady_clock::now();
    const auto keepGoing = [&] {
        if (std::chrono::steady_clock::now() - answered >= kAnswerEvery) {
            QCoreApplication::processEvents();
            answered = std::chrono::steady_clock::now();
        }
        return !alive.isNull() && load_ == load;
    };
    loading_ = true;
    listUndoFiles->setCursor(Qt::BusyCursor);
    bool read = false;
    std::string error;
    // Listed by its date alone, the file may still be damaged further on (or changed since).
    try {
        read = list->Load(job.JobFileName, keepGoing);
        // A claim a killed undo of the file left is shown as no obstacle to its record.
        if (read)
            list->LeftClaims = TLeftClaims::Read(job.JobFileName);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (alive.isNull())
        return;
    // Any reading that took over ran within this one and has ended.
    loading_ = false;
    listUndoFiles->unsetCursor();
    // Another reading took over, or the window closed: what shows is theirs.
    if (load_ != load)
        return;
    if (!read) {
        showUnreadable(error);
        return;
    }
    undoList_ = std::move(list);
    btnUndoList->setEnabled(true);
    // Column titles follow the batch mode.
    const char* mode = undoList_->BatchMode == TBatchMode::move   ? "moved"
                       : undoList_->BatchMode == TBatchMode::copy ? "copied"
                                                                  : "renamed";
    Rows->setHeaderData(TUndoRecordsModel::colNewName, Qt::Horizontal,
                        toQString(ResourceString(std::string("lang.txt") + mode + "item")));
    Rows->setHeaderData(TUndoRecordsModel::colNewFolder, Qt::Horizontal,
                        toQString(ResourceString(std::string("lang.txt") + mode + "itempath")));
    Rows->setList(undoList_.get());
    fitColumns();
}

bool TUndoBatchForm::IsErroneous(int row) const
{
    return Rows->isErroneous(row);
}

void TUndoBatchForm::UndoList()
{
    if (undoList_->Count() == 0) {
        ShowErrorMessage(this, toQString(ResourceString("lang.msg_error_noundolist")));
        return;
    }
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < Rows->rowCount(); ++i)
        if (Rows->isChecked(i))
            ids.push_back(Rows->idOfRow(i));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TUndoRevertResult result;
    std::vector<TUndoItem> reverted;
    try {
        result = RevertUndoRecords(*undoList_, ids, &reverted);
    } catch (...) {
        // The records reverted before the failure (a file that cannot be rewritten) have left
        // the list all the same: their rows follow.
        Rows->applyRevert(TUndoRevertResult{}, std::move(reverted));
        QGuiApplication::restoreOverrideCursor();
        throw;
    }
    Rows->applyRevert(result, std::move(reverted));
    QGuiApplication::restoreOverrideCursor();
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
    Rows->setAllChecked(checked);
}

void TUndoBatchForm::UncheckErroneous()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Rows->uncheckErroneous();
    QGuiApplication::restoreOverrideCursor();
}

} // namespace nmw
