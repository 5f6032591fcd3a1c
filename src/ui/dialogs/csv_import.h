#pragma once

// The CSV import dialogs: "Files from CSV" (originals and their new names, each row marked found
// or not found) and "Data from CSV" (row n becomes the CSV values of item n, for the <Csv:X>
// tag). Both read the file 250 ms after its name or encoding last changed and parse it again
// 250 ms after a parsing control last changed.

#include <string>
#include <vector>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;

namespace nmw {

class TBatchList;

// What both import dialogs share: file, delimiter, header, encoding, the list and the timers.
class TCsvImportBase : public QDialog
{
    Q_OBJECT

public:
    QLineEdit* edtFilename = nullptr;
    QPushButton* btnFilename = nullptr;
    QLineEdit* edtColumnSeparator = nullptr;
    QCheckBox* chkFirstLineHeader = nullptr;
    QComboBox* cbEncoding = nullptr;
    QTreeWidget* lstCSV = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* LoadFileTimer = nullptr;
    QTimer* ParseFileTimer = nullptr;

    // Reads the file now (tests; the timer does it 250 ms after a change).
    void Load();
    virtual void Parse() = 0;

protected:
    explicit TCsvImportBase(QWidget* parent);
    // Builds the shared controls around `middle` (the dialog's own controls); the description
    // label, when there is one, is returned. The two dialogs caption the separator differently.
    QLabel* buildLayout(QWidget* middle, const QString& description,
                        const QString& separatorCaption);
    void restartParse();
    void storeSharedSettings();
    // The rows the list can take (its item limit).
    static std::size_t rowLimit();
    // Whether lines, the header line not counted, are rows the list can take; tells the user
    // when not.
    bool rowsWithinLimit(std::size_t lines);

    std::vector<std::string> FileLines;
};

class TfrmCSVImport : public TCsvImportBase
{
    Q_OBJECT

public:
    explicit TfrmCSVImport(QWidget* parent);
    ~TfrmCSVImport() override;

    // The rows name folders rather than files.
    bool ImportFolders = false;

    QSpinBox* edtOriginalFilenameColumn = nullptr;
    QSpinBox* edtNewFilenameColumn = nullptr;
    QLineEdit* edtBaseFolder = nullptr;
    QPushButton* btnBaseFolder = nullptr;

    void Parse() override;
    // For every checked row, in order: where the original is, and its new name (maybe empty).
    std::vector<std::string> GetOriginalNames() const;
    std::vector<std::string> GetNewNames() const;
};

class TfrmCSVImportData : public TCsvImportBase
{
    Q_OBJECT

public:
    // targetItems may be null: the caller then reads Rows() after OK.
    TfrmCSVImportData(QWidget* parent, TBatchList* targetItems);
    ~TfrmCSVImportData() override;

    void Parse() override;
    // The listed rows, each with its values in order.
    std::vector<std::vector<std::string>> Rows() const;

    QLabel* lblDesc = nullptr;

public Q_SLOTS:
    // Gives row n's values to item n, then closes.
    void accept() override;

private:
    TBatchList* TargetItems;
};

} // namespace nmw
