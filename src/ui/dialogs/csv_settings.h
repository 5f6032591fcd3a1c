#pragma once

// "CSV Settings": how a CSV file is to be written (encoding, delimiter, header row, quotation
// character, quoting every cell). The settings are stored whenever the dialog closes.

#include <string>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace nmw {

class TfrmCSVSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCSVSettings(QWidget* parent);

    // The delimiter: the first character of its edit, ";" when the edit is empty.
    char GetSeparator() const;
    // The quotation character; empty when cells are not to be quoted.
    std::string GetQuote() const;
    bool GetHeader() const;
    bool GetQuoteAll() const;
    // The encoding of the selected entry as the kCsvEncoding* index of items/csv_import.h (the
    // first entry when none is selected); CsvEncodeText writes text in it.
    int GetEncoding() const;

    QComboBox* cbEncoding = nullptr;
    QLineEdit* edtDelimiter = nullptr;
    QCheckBox* chkHeaderRow = nullptr;
    QLineEdit* edtQuote = nullptr;
    QCheckBox* chkQuoteAll = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int result) override;
};

} // namespace nmw
