#pragma once

// "Batch write metadata": one metadata field written into many files through ExifTool. The rows
// and their work live in TMetaDataBatch (batch/metadata_batch.h); this window shows them, lets the
// user pick the field and edit each row's new value (tags allowed, with the tag picker), previews
// the values 400 ms after the last change, and runs the batch with a Cancel button that works
// between rows. After a run only Close remains.

#include <QDialog>

#include "batch/metadata_batch.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class QWidget;

namespace nmw {

class TBatchList;
class TMetaDataRowsModel;

class TMetaDataBatchForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMetaDataBatchForm(QWidget* parent);
    ~TMetaDataBatchForm() override;

    static constexpr int kPreviewDelayMs = 400;
    // The grid's columns.
    enum TColumn { colFilename, colOriginal, colNew, colTag, colAction, colStatus, colCount };

    // Set before the dialog is shown; not owned.
    TBatchList* Items = nullptr;

    // Reads the items' ExifTool values and fills the rows and the field list; reports the
    // unsupported extensions. Runs once, when the dialog is first shown.
    void LoadRows();
    void cbMetaDataFieldSelect();
    // The preview of every row's value.
    void UpdateNewValuesTimerTimer();
    // Asks, then writes.
    void btnStartClick();
    // Writes without asking (what btnStartClick does after Yes).
    void RunBatch();
    void btnCancelBatchClick();
    void CopyValue(int row, TMetaDataCopyScope scope);
    void ChangeCase(int mode);
    // The tag picker on the row's new value.
    void EditRowValue(int row);
    // A row's value was edited in the grid.
    void RowEdited();

    TMetaDataBatch Batch;

    QWidget* Panel1 = nullptr;
    QLabel* lblDesc = nullptr;
    QWidget* pnlTop = nullptr;
    QLabel* lblMetadataField = nullptr;
    QComboBox* cbMetaDataField = nullptr;
    QPushButton* mniAction = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnCancelBatch = nullptr;
    QPushButton* btnStart = nullptr;
    QWidget* pnlClient = nullptr;
    QTableView* lstItems = nullptr;
    QMenu* pmAction = nullptr;
    QMenu* pmRowAction = nullptr;
    QTimer* UpdateNewValuesTimer = nullptr;

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void endEditing();
    int currentRow() const;
    void restartPreview();

    TMetaDataRowsModel* model_ = nullptr;
    bool loaded_ = false;
    bool running_ = false;
};

} // namespace nmw
