#pragma once

// The undo window: the saved batches of the last 30 days on the left, the records of the chosen
// one on the right with what reverting each would meet, and "Undo this list" for the checked ones.
// The records are shown through a model that reads them where they are (an undo file may hold
// millions): a row keeps only its place, its check and its status, and the status is found on
// the file system when the row is first shown. Each row stays tied to its record however many
// records earlier passes removed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeView;

class QSplitter;

namespace nmw {

class TUndoJobList;
class TUndoList;
struct TUndoItem;
struct TUndoRevertResult;

// The rows of the undo window over a TUndoList (not owned), one per record in the list's order.
// A reverted record leaves the list; its row stays, showing the record as it was handed over.
class TUndoRecordsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn { colOldName = 0, colNewName, colStatus, colOldFolder, colNewFolder, colCount };

    TUndoRecordsModel(QObject* parent, QString okText, QString revertedText);
    ~TUndoRecordsModel() override;

    // Every record of List as a checked row, status not yet known; nullptr for none. List must
    // stay while it is shown.
    void setList(const TUndoList* list);

    std::uint64_t idOfRow(int row) const;
    bool isChecked(int row) const;
    void setAllChecked(bool checked);
    // The status text of the row, looked up on the file system the first time it is asked for.
    QString statusText(int row) const;
    bool isErroneous(int row) const;
    // Unchecks every row whose status is neither "OK" nor "Item reverted OK" (which finds the
    // status of every row).
    void uncheckErroneous();
    // After RevertUndoRecords: reverted rows show so and cannot be checked again (Reverted holds
    // their records, in list order), failed rows say why.
    void applyRevert(const TUndoRevertResult& result, std::vector<TUndoItem> reverted);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // A row's status: not known yet, a state of the record (TUndoRecordState + kFirstState),
    // reverted, or failed (for the result's GoneReason, or for a reason of its own).
    enum TStatus : std::uint8_t {
        stUnknown = 0,
        stReverted = 1,
        stGone = 2,
        stReason = 3,
        kFirstState = 4
    };
    static constexpr std::uint32_t kRevertedRow = 0x80000000u;
    static constexpr std::uint8_t kChecked = 1;
    static constexpr std::uint8_t kCheckable = 2;

    const TUndoItem& recordOfRow(int row) const;
    std::uint8_t statusOfRow(int row) const;
    // Texts are kept once each, however many rows show them.
    int textIndex(const QString& text);

    const TUndoList* list_ = nullptr;
    QString okText_;
    QString revertedText_;
    QString headers_[colCount];
    // Per row: where its record is (an index into the list, or kRevertedRow | an index into
    // reverted_), its check marks and its status.
    std::vector<std::uint32_t> where_;
    std::vector<std::uint8_t> marks_;
    mutable std::vector<std::uint8_t> status_;
    std::vector<TUndoItem> reverted_;
    // The failed rows' own reasons, as indexes into texts_.
    QHash<int, int> reasons_;
    std::vector<QString> texts_;
    QHash<QString, int> textIndexes_;
    QString goneText_;
    mutable std::vector<QString> stateTexts_;
};

class TUndoBatchForm : public QDialog
{
    Q_OBJECT

public:
    // folder: where the undo files are ("" = the data folder's "UndoLists").
    explicit TUndoBatchForm(QWidget* parent, std::string folder = {});
    ~TUndoBatchForm() override;

    // Lists the saved batches again (files 30 days old or more are deleted by the listing).
    void RefillJobs();
    // Shows the records of the job in row. The file is read while the window goes on answering:
    // closing it, or picking another job, stops the reading at once.
    void SelectJob(int row);
    // Reverts the checked records.
    void UndoList();
    // Asks, then deletes the undo file of the selected job.
    void DeleteSelectedJob();
    void CheckAll(bool checked);
    void UncheckErroneous();
    // True when the row's status is neither "OK" nor "Item reverted OK".
    bool IsErroneous(int row) const;
    // Whether a job's file is being read.
    bool IsLoading() const { return loading_; }

    TUndoList& Undo() { return *undoList_; }
    const TUndoJobList& Jobs() const { return *jobs_; }

    QLabel* lblUndoDesciption = nullptr;
    QListWidget* listUndoJobs = nullptr;
    QMenu* pmUndoJobs = nullptr;
    QAction* mniDeleteUndoJob = nullptr;
    QLabel* lblSelectUndoJob = nullptr;
    // In place of the records of a job whose file cannot be read: which file, and why.
    QLabel* lblUnreadableJob = nullptr;
    QTreeView* listUndoFiles = nullptr;
    TUndoRecordsModel* Rows = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QPushButton* btnUndoList = nullptr;
    QPushButton* btnClose = nullptr;
    // The help image: F1 does the same.
    QToolButton* btnHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resetFileView();
    // Widens the job list to its longest caption, up to half of the window.
    void fitJobList();
    // The error column fits its texts; the two name columns share the rest of the width.
    void fitColumns();
    // Stops a reading of a job's file that is under way.
    void cancelLoad() { ++load_; }

    std::string folder_;
    QSplitter* splitter_ = nullptr;
    std::unique_ptr<TUndoList> undoList_;
    std::unique_ptr<TUndoJobList> jobs_;
    QString okText_;
    QString revertedText_;
    bool columnsApplied_ = false;
    // Counts the readings begun and stopped: a reading goes on while it is the latest.
    std::uint64_t load_ = 0;
    bool loading_ = false;
};

} // namespace nmw
