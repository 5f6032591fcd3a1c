#pragma once

// The editor of one command's keyboard shortcut: a key typed into the key box, the modifiers
// ticked in their boxes, "Clear" for none and "Default" for the command's own.

#include <cstdint>

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nmw {

class TfrmKeyboardShortcut : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmKeyboardShortcut(QWidget* parent);

    void SetDescription(const QString& text);
    // Shows the code's key and modifiers (app/shortcut_keys.h) and keeps it as the result.
    void SetShortcut(std::uint16_t value);

    // The result (a stored shortcut code; 0 = none) and the value "Default" returns to.
    std::uint16_t Shortcut = 0;
    std::uint16_t DefaultShortcut = 0;

    QLabel* lblDescription = nullptr;
    QCheckBox* chkCtrl = nullptr;
    QCheckBox* chkAlt = nullptr;
    QCheckBox* chkOption = nullptr;
    QCheckBox* chkCommand = nullptr;
    QCheckBox* chkShift = nullptr;
    QLabel* lblKey = nullptr;
    QLineEdit* edtKey = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnDefault = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The modifier bits of the ticked boxes.
    std::uint16_t tickedModifiers() const;
};

} // namespace nmw
