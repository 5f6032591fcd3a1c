#pragma once

// The name-collision rule in a dialog of its own: the rule and the separator, pattern and start
// value it uses.

#include <memory>
#include <string_view>

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace nmw {

class TNameCollisionRuleManager;
class TNmwrMain;

// Which of the three values a rule uses, by its key.
struct TCollisionRuleFields
{
    bool separator = false;
    bool pattern = false;
    bool start = false;
};
TCollisionRuleFields CollisionRuleFields(std::string_view key);

class TfrmNameCollisionRule : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmNameCollisionRule(QWidget* parent);
    ~TfrmNameCollisionRule() override;

    // Shows the fields the selected rule uses.
    void mnNameCollisionRuleChange();

    QComboBox* mnNameCollisionRule = nullptr;
    QWidget* pnlSeparator = nullptr;
    QLineEdit* mnuNameCollisionRuleSeparator = nullptr;
    QWidget* pnlPattern = nullptr;
    QLineEdit* mnuNameCollisionRulePattern = nullptr;
    QWidget* pnlStart = nullptr;
    QLineEdit* mnuNameCollisionRuleStart = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TNameCollisionRuleManager> manager_;
};

// The main window's rule in the dialog: filled from the window's controls, and on OK copied back
// into them and into its manager, and the rule rebuilt. True for OK.
bool EditCollisionRule(TNmwrMain& main);

} // namespace nmw
