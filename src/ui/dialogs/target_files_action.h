#pragma once

// The target-files tool: what to do with files that already exist where a preview wants to put
// its new names. They can be moved into a folder, moved to the trash, or renamed with a prefix, a
// suffix or a new name. Moving and renaming run through the batch runner, so they get a preview,
// the checks and an undo file like any batch; the trash keeps no undo file.

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace nmw {

class TBatchList;
class TNmwrMain;

class TfrmTargetFilesAction : public QDialog
{
    Q_OBJECT

public:
    // main may be null (no window to keep from previewing meanwhile).
    TfrmTargetFilesAction(QWidget* parent, TNmwrMain* main);

    // 1 move to a folder, 2 the trash, 3 rename.
    void SetAction(std::uint8_t action);
    std::uint8_t TargetAction = 0;
    // The existing files; owned by the opener, which keeps it until after the dialog is gone.
    TBatchList* TargetItems = nullptr;

    // A preview (testOnly) refills the list; a real run asks, acts and reports. True when a real
    // run was carried out.
    bool RunTargetAction(bool testOnly);
    // What OK does: the real run, then closing with OK.
    void btnOKClick();
    void UpdateTargetControls();
    // OK waits for a new preview 400 ms after the last change.
    void RestartPreview();

    QWidget* pnlMoveToFolder = nullptr;
    QLineEdit* edtOutputFolder = nullptr;
    QToolButton* btnOutputFolderSelect = nullptr;
    QToolButton* btnOutputFolderTags = nullptr;
    QWidget* pnlMoveToRecycleBin = nullptr;
    QWidget* pnlRename = nullptr;
    QRadioButton* rbRenameAddPrefix = nullptr;
    QRadioButton* rbRenameAddSurfix = nullptr;
    QRadioButton* rbRenameNewName = nullptr;
    QLabel* lblRenameNewName = nullptr;
    QLineEdit* edtRenameNewName = nullptr;
    QTreeWidget* listFiles = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* StartBatchTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool RunTargetBatch(bool testOnly);
    bool RunRecycle(bool testOnly);
    void FillList();
    void ControlChange();

    TNmwrMain* main_;
    bool filling_ = false;
    // The first showing sizes the columns and the dialog when no stored sizes do.
    bool shownOnce_ = false;
    // Widens columns to their (translated) titles and the dialog to all its columns.
    void fitColumnsToTitles();
};

// The errors bar's action: the tool on the existing targets at paths, over the main window's
// list kind. True when it ended with OK (the caller previews again).
bool RunTargetFilesTool(TNmwrMain& main, int action, const std::vector<std::string>& paths);

} // namespace nmw
