#pragma once

// The undo window: the saved batches of the last 30 days on the left, the records of the chosen
// one on the right with what reverting each would meet, and "Undo this list" for the checked ones.
// Every row carries its record's id, so it stays tied to its record however many records earlier
// passes removed.

#include <memory>

#include <QDialog>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class QSplitter;

namespace nmw {

class TUndoJobList;
class TUndoList;

class TUndoBatchForm : public QDialog
{
    Q_OBJECT

public:
    // folder: where the undo files are ("" = the data folder's "UndoLists").
    explicit TUndoBatchForm(QWidget* parent, std::string folder = {});
    ~TUndoBatchForm() override;

    static constexpr int kIdRole = Qt::UserRole;

    // Lists the saved batches again (files 30 days old or more are deleted by the listing).
    void RefillJobs();
    // Shows the records of the job in row.
    void SelectJob(int row);
    // Reverts the checked records.
    void UndoList();
    // Asks, then deletes the undo file of the selected job.
    void DeleteSelectedJob();
    void CheckAll(bool checked);
    void UncheckErroneous();
    // True when the row's status is neither "OK" nor "Item reverted OK".
    bool IsErroneous(const QTreeWidgetItem& row) const;

    TUndoList& Undo() { return *undoList_; }
    const TUndoJobList& Jobs() const { return *jobs_; }

    QLabel* lblUndoDesciption = nullptr;
    QListWidget* listUndoJobs = nullptr;
    QMenu* pmUndoJobs = nullptr;
    QAction* mniDeleteUndoJob = nullptr;
    QLabel* lblSelectUndoJob = nullptr;
    // In place of the records of a job whose file cannot be read: which file, and why.
    QLabel* lblUnreadableJob = nullptr;
    QTreeWidget* listUndoFiles = nullptr;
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
    void setStatus(QTreeWidgetItem& row, const QString& status);

    std::string folder_;
    QSplitter* splitter_ = nullptr;
    std::unique_ptr<TUndoList> undoList_;
    std::unique_ptr<TUndoJobList> jobs_;
    QString okText_;
    QString revertedText_;
    bool columnsApplied_ = false;
};

} // namespace nmw
