/*
 * Asks how Script methods are to be loaded and turns the answer into a number for the caller.
 * AskLoadScripts() is the entry point: it builds the dialog, whose constructor selects the button
 * for the stored state, shows it only if asking is still on, and reads the result from the
 * buttons. StoreChoice() writes the answer back to the configuration that the next call starts
 * from.
 */
#include "ui/dialogs/load_script.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "ui/form_translation.h"
#include "ui/gui_helper.h"

namespace nmw {

TfrmLoadScript::TfrmLoadScript(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLoadScript"));
    // The object name is also the key of the stored placement; the captions are looked up
    // under the class name.
    MarkAsForm(*this, QStringLiteral("TfrmLoadScript"));
    setWindowTitle(QStringLiteral("Load script"));
    auto* layout = new QVBoxLayout(this);
    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setText(toQString(ResourceString("loadscriptu.loadscriptdescription")) +
                            QStringLiteral("\n\nHow do you want to load the Script method?"));
    layout->addWidget(lblDescription);
    // The buttons exclude each other because they share a parent. toggled also fires for the
    // button that goes off, so one change runs ControlChanged() twice.
    const auto radio = [&](const char* name, const char* caption) {
        auto* button = new QRadioButton(QString::fromUtf8(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        layout->addWidget(button);
        connect(button, &QRadioButton::toggled, this, [this] { ControlChanged(); });
        return button;
    };
    rbInactive = radio("rbInactive", "Inactive");
    rbActive = radio("rbActive", "Active");
    rbSkip = radio("rbSkip", "Skip");
    chkDontAskAgain = new QCheckBox(QStringLiteral("Don't ask again"), this);
    chkDontAskAgain->setObjectName(QStringLiteral("chkDontAskAgain"));
    layout->addWidget(chkDontAskAgain);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // Selecting a button runs ControlChanged(), so the check box must exist by now. A stored state
    // that is neither "active" nor "skip" selects Inactive.
    const std::string& state = Config().scriptLoadState;
    (state == "active" ? rbActive : state == "skip" ? rbSkip : rbInactive)->setChecked(true);
    ControlChanged();
    TAppGuiHelper::RestoreFormPlacement(*this);
    // Holds the dialog at the size its contents ask for, so a restored size gives way to it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Going back from Skip enables the box again but does not bring back its tick.
void TfrmLoadScript::ControlChanged()
{
    chkDontAskAgain->setEnabled(!rbSkip->isChecked());
    if (rbSkip->isChecked())
        chkDontAskAgain->setChecked(false);
}

// Active with the tick stores "active" and turns asking off, so the next AskLoadScripts() returns
// 1 without a window.
void TfrmLoadScript::StoreChoice()
{
    Config().scriptLoadState = rbActive->isChecked() ? "active"
                               : rbSkip->isChecked() ? "skip"
                                                     : "inactive";
    Config().scriptLoadAsk = !chkDontAskAgain->isChecked();
    Config().Save();
}

void TfrmLoadScript::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    QDialog::done(result);
}

// The dialog is built even when nothing is asked, as its buttons hold the decoded state. Closing
// without OK still stores the selection but returns 0 for this call.
int TfrmLoadScript::AskLoadScripts(QWidget* owner)
{
    TfrmLoadScript prompt(owner);
    if (Config().scriptLoadAsk) {
        const int result = ExecDialog(prompt);
        // Every close stores the choice, so a ticked box answers the next list by itself.
        prompt.StoreChoice();
        if (result != QDialog::Accepted)
            return 0;
    }
    return prompt.rbActive->isChecked() ? 1 : prompt.rbSkip->isChecked() ? 2 : 0;
}

} // namespace nmw
