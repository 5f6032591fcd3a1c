#pragma once

// The windows that accompany long work: TProgress (a real batch, then its result page),
// TProgressError (items with errors before anything is touched), TProgressAdd (adding or
// analysing many items, with Cancel). Progress windows are application-modal while shown; the
// main window itself is never disabled, since Qt would disable its child dialogs too.

#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QElapsedTimer>

class QComboBox;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QWidget;

namespace nmw {

class TRenInfo;

class TProgress : public QDialog
{
    Q_OBJECT

public:
    explicit TProgress(QWidget* parent);

    // The result lists of one batch, full paths.
    std::vector<std::string> ItemsWithoutErrors;
    std::vector<std::string> ItemsWithErrors;
    std::vector<std::string> AllItems;
    std::vector<std::string> UnchangedItems;

    // Adds the items of one list back to the main window's list (set by the main window).
    std::function<void(const std::vector<std::string>&)> AddItems;

    void StartBatch(int itemCount);
    void ItemDone(const TRenInfo& item);
    void EndBatch();
    // Turns the window into the result page.
    void ShowResult();
    // Shows the error list in place of the progress panel.
    void ShowErrors();
    void Ok();

    QWidget* pnlProgress = nullptr;
    QLabel* lblPleaseWait = nullptr;
    QLabel* lblTotalFiles = nullptr;
    QLabel* lblTotalFilesValue = nullptr;
    QLabel* lblErrorsFound = nullptr;
    QLabel* lblErrorsFoundValue = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnSeeErrors = nullptr;
    QWidget* pnlErrors = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* statusPanels[3] = {nullptr, nullptr, nullptr};
    QTreeWidget* ListView1 = nullptr;
    QWidget* Panel1 = nullptr;
    QComboBox* cbAddFiles = nullptr;
    QCheckBox* chkNeverAskAgain = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool resultApplied_ = false;
    // When the batch last let events run.
    QElapsedTimer pumped_;
};

class TProgressError : public QDialog
{
    Q_OBJECT

public:
    explicit TProgressError(QWidget* parent);

    // One row per item whose status is not OK-class.
    void Fill(const std::vector<const TRenInfo*>& items, int itemCount, int errorCount);

    bool SkipErroneous = false;
    QLabel* lblMessage = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* statusPanels[2] = {nullptr, nullptr};
    QTreeWidget* ListView1 = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnSkip = nullptr;
};

class TProgressAdd : public QDialog
{
    Q_OBJECT

public:
    explicit TProgressAdd(QWidget* parent);

    void Begin(const QString& text, int maximum);
    void SetPosition(int position);
    void Finish();

    // Set by Cancel; the running loop notices it and closes the window.
    bool* CancelRequested = nullptr;
    QLabel* lblAddingFiles = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};

} // namespace nmw
