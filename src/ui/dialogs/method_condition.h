#pragma once

// The condition of one method: which items it works on, by a test of their name, extension or
// path against a pattern.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace nmw {

class TBatchMethod;

class TfrmBatchMethodCondition : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmBatchMethodCondition(QWidget* parent);

    // Shows the dialog for the method's condition; on OK stores it and refreshes the method
    // titles. True for OK; Cancel changes nothing.
    static bool EditCondition(TBatchMethod& method, QWidget* parent = nullptr);
    // Pressed down with a bold caption while the condition is active.
    static void UpdateConditionButton(QToolButton& button, const TBatchMethod& method);

    // Enables the fields exactly while "Apply condition" is checked.
    void chkActiveChange();

    QLabel* lblInfo = nullptr;
    QCheckBox* chkActive = nullptr;
    QLabel* lblField = nullptr;
    QComboBox* cbField = nullptr;
    QLabel* lblMatch = nullptr;
    QComboBox* cbMatch = nullptr;
    QLabel* lblPattern = nullptr;
    QLineEdit* edtPattern = nullptr;
    QCheckBox* chkNotMatching = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};

} // namespace nmw
