#pragma once

// The script console: what the last script run logged. Everything (the run's error first, then
// every logged line), or the log of one item by its number, or of the items whose file name
// contains a text or matches a regular expression. Typing in the match fields refreshes 500 ms
// after the last keystroke.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;

namespace nmw {

class TBatchList;
class TCodeEditor;

class TfrmJSConsole : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmJSConsole(QWidget* parent);

    // The items whose logs are shown; set by the opener. Not owned.
    TBatchList* Items = nullptr;

    QComboBox* cbFilter = nullptr;
    QLabel* lblMatch = nullptr;
    QLineEdit* edtMatch = nullptr;
    QSpinBox* edtMatchNumber = nullptr;
    QLabel* lblDesc = nullptr;
    TCodeEditor* Editor = nullptr;
    QTimer* timerChange = nullptr;

    // Shows the log by the filter.
    void Refresh();

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace nmw
