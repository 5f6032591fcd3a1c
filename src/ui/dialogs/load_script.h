#pragma once

// The question asked before a method list from outside brings an active Script method: load it
// active, inactive or not at all. The answer can be remembered ("Don't ask again"), except Skip,
// which is never stored together with the tick.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace nmw {

class TfrmLoadScript : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLoadScript(QWidget* parent);

    // 1 load the Script methods active, 2 skip them, 0 load them inactive (also when the prompt
    // is closed without OK). Without asking when script.load.ask is off.
    static int AskLoadScripts(QWidget* owner);

    QLabel* lblDescription = nullptr;
    QRadioButton* rbInactive = nullptr;
    QRadioButton* rbActive = nullptr;
    QRadioButton* rbSkip = nullptr;
    QCheckBox* chkDontAskAgain = nullptr;
    QPushButton* btnOK = nullptr;

    // Skip disables and clears "Don't ask again".
    void ControlChanged();
    // script.load.state by the selected button, script.load.ask as the tick says; saved.
    void StoreChoice();

public Q_SLOTS:
    void done(int result) override;
};

} // namespace nmw
