/*
 * Lets the user edit the condition of one batch method in a modal dialog. EditCondition copies the
 * condition into the widgets, runs the dialog and, on OK, writes the widgets back and has the main
 * window's method list update its headers. The field and the kind of match travel as combo box
 * indexes, so the order in which the constructor fills the two boxes has to agree with the values
 * of TConditionField and TConditionMatchType. UpdateConditionButton needs no dialog; it mirrors
 * the active state on a tool button.
 */
#include "ui/dialogs/method_condition.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "methods/batch_method.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"
#include "ui/main/method_list.h"

namespace nmw {

TfrmBatchMethodCondition::TfrmBatchMethodCondition(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmBatchMethodCondition"));
    setWindowTitle(QStringLiteral("Condition"));
    setFixedSize(TAppGuiHelper::ScaleToScreen(454), TAppGuiHelper::ScaleToScreen(272));
    auto* layout = new QVBoxLayout(this);
    lblInfo = new QLabel(QStringLiteral("Any item not matching the condition below will be "
                                        "ignored. Comparison is case insensitive. "),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    layout->addWidget(lblInfo);

    auto* client = new QGridLayout;
    chkActive = new QCheckBox(QStringLiteral("Apply condition"), this);
    chkActive->setObjectName(QStringLiteral("chkActive"));
    client->addWidget(chkActive, 0, 0, 1, 2);
    lblField = new QLabel(QStringLiteral("Field:"), this);
    cbField = new QComboBox(this);
    cbField->setObjectName(QStringLiteral("cbField"));
    // The position of an entry is cast to and from TConditionField, so inserting or moving a name
    // here changes the field an index stands for: "lang.txtextension" at index 2 has to be the
    // enum value 2.
    for (const char* name : {"lang.txtname", "lang.txtnewname", "lang.txtextension",
                             "lang.txtnewextension", "lang.txtpath", "lang.txtpathandname",
                             "lang.txtnewpathandname"})
        cbField->addItem(toQString(ResourceString(name)));
    lblMatch = new QLabel(QStringLiteral("Match:"), this);
    cbMatch = new QComboBox(this);
    cbMatch->setObjectName(QStringLiteral("cbMatch"));
    // The same holds here for TConditionMatchType: "lang.txtregularexpression" is index 4 and is
    // stored as the enum value 4.
    for (const char* name : {"lang.txtcontains", "lang.txtstartswith", "lang.txtendswith",
                             "lang.txtequals", "lang.txtregularexpression",
                             "lang.txtlengthshorter", "lang.txtlengthlonger"})
        cbMatch->addItem(toQString(ResourceString(name)));
    client->addWidget(lblField, 1, 0);
    client->addWidget(lblMatch, 1, 1);
    client->addWidget(cbField, 2, 0);
    client->addWidget(cbMatch, 2, 1);
    lblPattern = new QLabel(QStringLiteral("Pattern:"), this);
    edtPattern = new QLineEdit(this);
    edtPattern->setObjectName(QStringLiteral("edtPattern"));
    lblField->setBuddy(cbField);
    lblMatch->setBuddy(cbMatch);
    lblPattern->setBuddy(edtPattern);
    client->addWidget(lblPattern, 3, 0, 1, 2);
    client->addWidget(edtPattern, 4, 0, 1, 2);
    chkNotMatching = new QCheckBox(QStringLiteral("Not matching"), this);
    chkNotMatching->setObjectName(QStringLiteral("chkNotMatching"));
    client->addWidget(chkNotMatching, 5, 0, 1, 2);
    layout->addLayout(client);
    layout->addStretch(1);

    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);
    connect(chkActive, &QCheckBox::toggled, this, [this] { chkActiveChange(); });
    TAppGuiHelper::RestoreFormPlacement(*this);
    // A new check box starts unchecked and has emitted no toggled signal yet, so the dependent
    // fields are disabled by this direct call.
    chkActiveChange();
}

// Reads the check box instead of taking a parameter, so it can be called at any time and repeated
// calls give the same result.
void TfrmBatchMethodCondition::chkActiveChange()
{
    const bool on = chkActive->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblField, cbField, cbMatch, lblPattern,
                                                      edtPattern, chkNotMatching})
        w->setEnabled(on);
}

void TfrmBatchMethodCondition::showEvent(QShowEvent* event)
{
    TAppGuiHelper::AdjustButtonSizes(*this);
    TAppGuiHelper::PlaceDialogButtons(btnOK, btnCancel);
    chkActiveChange();
    QDialog::showEvent(event);
}

// QDialog routes both accept() and reject() through done(), so the placement is saved after Cancel
// as well as after OK.
void TfrmBatchMethodCondition::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    QDialog::done(result);
}

bool TfrmBatchMethodCondition::EditCondition(TBatchMethod& method, QWidget* parent)
{
    // A widget inside a window is replaced by its top-level window as the dialog's parent; without
    // a widget the main window is used.
    TfrmBatchMethodCondition dialog(parent != nullptr ? parent->window() : MainWindow());
    TBatchMethodCondition& condition = method.Condition;
    dialog.chkActive->setChecked(condition.Active());
    dialog.cbField->setCurrentIndex(static_cast<int>(condition.Field));
    dialog.cbMatch->setCurrentIndex(static_cast<int>(condition.Match()));
    dialog.edtPattern->setText(toQString(condition.Pattern()));
    dialog.chkNotMatching->setChecked(condition.NotMatching);
    // setChecked emits toggled only when the state changes, so for an inactive condition this call
    // is what sets the fields' state.
    dialog.chkActiveChange();
    if (ExecDialog(dialog) != QDialog::Accepted)
        return false;
    // Switched off first and on last, so that the expression or length limit is prepared once,
    // from the final values.
    condition.SetActive(false);
    // currentIndex() is -1 when nothing is selected; std::max turns that into 0, the first entry,
    // and leaves an index such as 3 as it is.
    condition.Field = static_cast<TConditionField>(std::max(0, dialog.cbField->currentIndex()));
    condition.SetMatch(static_cast<TConditionMatchType>(std::max(0, dialog.cbMatch->currentIndex())));
    condition.SetPattern(fromQString(dialog.edtPattern->text()));
    condition.NotMatching = dialog.chkNotMatching->isChecked();
    condition.SetActive(dialog.chkActive->isChecked());
    // The condition is already stored here, so a missing main window or method list costs only the
    // refresh of the titles.
    if (TNmwrMain* main = MainWindow(); main != nullptr && main->MethodList != nullptr)
        main->MethodList->UpdateHeaders();
    return true;
}

void TfrmBatchMethodCondition::UpdateConditionButton(QToolButton& button,
                                                     const TBatchMethod& method)
{
    // setChecked works only on a checkable button, so the caller has to have made it one. The font
    // is copied from the button and changed only in its weight, which keeps family and size.
    const bool active = method.Condition.Active();
    button.setChecked(active);
    QFont font = button.font();
    font.setBold(active);
    button.setFont(font);
}

} // namespace nmw
