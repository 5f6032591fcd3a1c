/*
 * Lets the user edit the main window's name collision rule in a separate dialog. EditCollisionRule
 * fills the dialog from the window's controls and, on OK, copies the values back into those
 * controls and the window's manager, then has the window handle the change. While the dialog is
 * open, each change of rule looks up the rule's key by its index, and CollisionRuleFields turns
 * the key into the set of panels to show. This relies on the combo box listing the rules in the
 * same order as the manager's entries.
 */
#include "ui/dialogs/name_collision_rule.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/platform/qt_text.h"
#include "batch/run/name_collision.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"

namespace nmw {

// The separator is decided by exclusion, so a key not named here gets a separator and nothing
// else. "append_number" gives separator and start, "newname" gives only the pattern, and "fail"
// gives none of the three.
TCollisionRuleFields CollisionRuleFields(std::string_view key)
{
    TCollisionRuleFields fields;
    fields.separator = key != "fail" && key != "ignore" && key != "newname";
    fields.pattern = key == "append_pattern" || key == "newname";
    fields.start = key == "append_number" || key == "append_character";
    return fields;
}

namespace {

// Builds a caption and a line edit on one panel, so that hiding the panel hides both. The edit is
// handed back through the reference into the caller's member; the panel owns it.
QWidget* fieldPanel(QWidget* parent, QVBoxLayout* layout, const char* name, const QString& caption,
                    QLineEdit*& edit, const char* editName)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    edit = new QLineEdit(panel);
    edit->setObjectName(QString::fromLatin1(editName));
    form->addRow(caption, edit);
    layout->addWidget(panel);
    return panel;
}

} // namespace

// The dialog has a manager of its own, used only to look up the keys of the rules; the edited
// values go into the main window's manager.
TfrmNameCollisionRule::TfrmNameCollisionRule(QWidget* parent)
    : QDialog(parent), manager_(std::make_unique<TNameCollisionRuleManager>())
{
    setObjectName(QStringLiteral("TfrmNameCollisionRule"));
    setWindowTitle(QStringLiteral("Name Collision Rule"));
    setMinimumWidth(TAppGuiHelper::ScaleToScreen(448));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name Collision Rule:"), this));
    mnNameCollisionRule = new QComboBox(this);
    mnNameCollisionRule->setObjectName(QStringLiteral("mnNameCollisionRule"));
    layout->addWidget(mnNameCollisionRule);
    pnlSeparator = fieldPanel(this, layout, "pnlSeparator", QStringLiteral("Separator:"),
                              mnuNameCollisionRuleSeparator, "mnuNameCollisionRuleSeparator");
    pnlPattern = fieldPanel(this, layout, "pnlPattern", QStringLiteral("Pattern:"),
                            mnuNameCollisionRulePattern, "mnuNameCollisionRulePattern");
    pnlStart = fieldPanel(this, layout, "pnlStart", QStringLiteral("Start:"),
                          mnuNameCollisionRuleStart, "mnuNameCollisionRuleStart");
    layout->addStretch(1);
    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);
    connect(mnNameCollisionRule, &QComboBox::currentIndexChanged, this,
            [this] { mnNameCollisionRuleChange(); });
}

// Defined here because std::unique_ptr needs the complete TNameCollisionRuleManager to delete it,
// and the header only forward-declares that type.
TfrmNameCollisionRule::~TfrmNameCollisionRule() = default;

void TfrmNameCollisionRule::showEvent(QShowEvent* event)
{
    TAppGuiHelper::AdjustButtonSizes(*this);
    TAppGuiHelper::PlaceDialogButtons(btnOK, btnCancel);
    mnNameCollisionRuleChange();
    QDialog::showEvent(event);
}

void TfrmNameCollisionRule::mnNameCollisionRuleChange()
{
    const int index = mnNameCollisionRule->currentIndex();
    // The index is -1 while the box is empty, and an index from kRuleCount upwards is not looked
    // up; in both cases the panels stay as they were.
    if (index < 0 || index >= TNameCollisionRuleManager::kRuleCount)
        return;
    const TCollisionRuleFields fields = CollisionRuleFields(manager_->GetEntry(index).Key);
    pnlSeparator->setVisible(fields.separator);
    pnlPattern->setVisible(fields.pattern);
    pnlStart->setVisible(fields.start);
}

bool EditCollisionRule(TNmwrMain& main)
{
    TfrmNameCollisionRule dialog(&main);
    for (int i = 0; i < main.mnNameCollisionRule->count(); ++i)
        dialog.mnNameCollisionRule->addItem(main.mnNameCollisionRule->itemText(i));
    dialog.mnNameCollisionRule->setCurrentIndex(main.mnNameCollisionRule->currentIndex());
    dialog.mnuNameCollisionRuleSeparator->setText(main.mnuNameCollisionRuleSeparator->text());
    dialog.mnuNameCollisionRulePattern->setText(main.mnuNameCollisionRulePattern->text());
    dialog.mnuNameCollisionRuleStart->setText(main.mnuNameCollisionRuleStart->text());
    // Adding the first item already selected index 0, so setting index 0 again emits no signal;
    // this call brings the panels up to date whichever rule is selected.
    dialog.mnNameCollisionRuleChange();
    if (ExecDialog(dialog) != QDialog::Accepted)
        return false;
    {
        // The blockers keep the edits from signalling while only some of the three texts are new.
        // They end with this block, before the rule index is set.
        const QSignalBlocker a(main.mnuNameCollisionRuleSeparator);
        const QSignalBlocker b(main.mnuNameCollisionRulePattern);
        const QSignalBlocker c(main.mnuNameCollisionRuleStart);
        main.mnuNameCollisionRuleSeparator->setText(dialog.mnuNameCollisionRuleSeparator->text());
        main.mnuNameCollisionRulePattern->setText(dialog.mnuNameCollisionRulePattern->text());
        main.mnuNameCollisionRuleStart->setText(dialog.mnuNameCollisionRuleStart->text());
    }
    // The manager gets its values before the index changes, because setCurrentIndex may signal at
    // once and its handlers should find the new values in place.
    main.CollisionRuleManager->Separator = fromQString(dialog.mnuNameCollisionRuleSeparator->text());
    main.CollisionRuleManager->Pattern = fromQString(dialog.mnuNameCollisionRulePattern->text());
    main.CollisionRuleManager->StartValue = fromQString(dialog.mnuNameCollisionRuleStart->text());
    main.mnNameCollisionRule->setCurrentIndex(dialog.mnNameCollisionRule->currentIndex());
    // Called directly because an unchanged index emits no signal, even if the separator, pattern
    // or start value was edited.
    main.CollisionRuleChanged();
    return true;
}

} // namespace nmw
