#pragma once

// The "Export" dialog: chooses the format, the file, the fields and the options of each format,
// keeps every choice in the settings and writes the checked items of a list through
// TExportList.

#include <QDialog>

#include "app/columns.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;

namespace nmw {

class TBatchList;

class TfrmExport : public QDialog
{
    Q_OBJECT

public:
    // columns: those the item grid shows; exportsFiles: the file list (only then are Extension
    // and Size offered).
    TfrmExport(QWidget* parent, TBatchList& items, const TColumnList& activeColumns,
               bool exportsFiles);

    // 0 text, 1 CSV, 2 JSON, 3 HTML.
    int ExportFormat() const { return exportFormat_; }
    // The columns of the field list, in row order ("Metadata", the last one, stands for all).
    const TColumnList& FieldColumns() const { return fieldColumns_; }

    QRadioButton* rbFormatTxt = nullptr;
    QRadioButton* rbFormatCsv = nullptr;
    QRadioButton* rbFormatJson = nullptr;
    QRadioButton* rbFormatHtml = nullptr;
    QLineEdit* edtFilename = nullptr;
    QPushButton* btnFilename = nullptr;
    QWidget* pnlTxtFormat = nullptr;
    QComboBox* cbTxtEncoding = nullptr;
    QComboBox* cbTxtField = nullptr;
    QWidget* pnlCsvFormat = nullptr;
    QLineEdit* edtCsvColumnSeparator = nullptr;
    QCheckBox* chkCsvHeader = nullptr;
    QComboBox* cbCsvEncoding = nullptr;
    QLineEdit* edtCsvQuote = nullptr;
    QCheckBox* chkCsvQuoteAll = nullptr;
    QWidget* pnlJsonFormat = nullptr;
    QLineEdit* edtJsonIndentation = nullptr;
    QCheckBox* chkJsonCompact = nullptr;
    QWidget* pnlHtmlFormat = nullptr;
    QCheckBox* chkHtmlIncludeImages = nullptr;
    QRadioButton* rbHtmlDataLayoutTable = nullptr;
    QRadioButton* rbHtmlDataLayoutDetails = nullptr;
    QWidget* pnlFields = nullptr;
    QRadioButton* rbColumnsActive = nullptr;
    QRadioButton* rbColumnsCustom = nullptr;
    QListWidget* lstCustomFields = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public Q_SLOTS:
    // Stores the settings, writes the file and closes; a failed write is shown and the dialog
    // stays open.
    void accept() override;

private:
    void buildFieldList();
    void loadSettings();
    void formatChange();
    void controlChange();
    void chooseFile();
    void storeSettings();
    void runExport(const std::string& fileName);
    TColumnList exportColumns() const;

    TBatchList& items_;
    TColumnList activeColumns_;
    TColumnList fieldColumns_;
    bool exportsFiles_;
    int exportFormat_ = 0;
};

} // namespace nmw
