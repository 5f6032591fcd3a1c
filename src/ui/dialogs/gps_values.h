#pragma once

// Corrects place names that the geo service gave: every distinct city, country and state name of
// the list appears once with a replacement beside it, and OK writes each changed replacement into
// every item that carries that exact name (in any of the three fields). Short forms are not
// listed. The next preview uses the changed names.

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace nmw {

class TBatchList;

class TGPSValuesForm : public QDialog
{
    Q_OBJECT

public:
    explicit TGPSValuesForm(QWidget* parent);

    // Set before the dialog is shown; not owned.
    TBatchList* Items = nullptr;

    // One row per distinct name, sorted and told apart without regard to letter case: the
    // original as key, the replacement (at first the original) as value.
    void FillValues();
    // The rows as they stand (keys edited too): each row whose replacement differs from its key
    // renames that exact name in the city, country and state of every item.
    void ApplyValues();

    QLabel* lblInfo = nullptr;
    QTableWidget* ValueListEditor1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public Q_SLOTS:
    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace nmw
