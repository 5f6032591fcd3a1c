#include "ui/frames/method_frame_new_name.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/platform/qt_text.h"
#include "methods/new_name.h"
#include "ui/dialogs/method_condition.h"
#include "ui/gui_helper.h"

namespace nmw {

TMethodFrameNewName::TMethodFrameNewName(QWidget* parent) : TMethodFrameCounted(parent)
{
    setObjectName(QStringLiteral("TMethodFrameNewName"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    pnlNewName = new QWidget(this);
    pnlNewName->setObjectName(QStringLiteral("pnlNewName"));
    auto* nameRow = new QHBoxLayout(pnlNewName);
    nameRow->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("New name:"), pnlNewName);
    edtNewName = new QLineEdit(pnlNewName);
    edtNewName->setObjectName(QStringLiteral("edtNewName"));
    caption->setBuddy(edtNewName);
    nameRow->addWidget(caption);
    nameRow->addWidget(edtNewName, 1);
    layout->addWidget(pnlNewName);
    // The tag picker goes here.
    pnlTags = new QWidget(this);
    pnlTags->setObjectName(QStringLiteral("pnlTags"));
    layout->addWidget(pnlTags);
    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(new QLabel(QStringLiteral("Apply to:"), this));
    cbApplyTo = new QComboBox(this);
    cbApplyTo->setObjectName(QStringLiteral("cbApplyTo"));
    applyRow->addWidget(cbApplyTo, 1);
    btnCondition = new QToolButton(this);
    btnCondition->setObjectName(QStringLiteral("btnCondition"));
    btnCondition->setText(QStringLiteral("{if}"));
    btnCondition->setCheckable(true);
    btnCondition->setAutoRaise(true);
    applyRow->addWidget(btnCondition);
    layout->addLayout(applyRow);
    connect(edtNewName, &QLineEdit::textChanged, this, [this] { ControlChanged(); });
    connect(cbApplyTo, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(); });
    connect(btnCondition, &QToolButton::clicked, this, [this] {
        if (Method == nullptr)
            return;
        const bool confirmed = TfrmBatchMethodCondition::EditCondition(*Method, this);
        TfrmBatchMethodCondition::UpdateConditionButton(*btnCondition, *Method);
        if (confirmed)
            Q_EMIT changed();
    });
}

void TMethodFrameNewName::SetMethod(TBatchMethodNewName* method)
{
    const TFlagScope loading(Loading);
    Method = method;
    TAppGuiHelper::FillApplyToCombo(*cbApplyTo);
    edtNewName->setText(toQString(method->Mask));
    cbApplyTo->setCurrentIndex(static_cast<int>(method->ApplyTo));
    TfrmBatchMethodCondition::UpdateConditionButton(*btnCondition, *method);
}

void TMethodFrameNewName::ControlChanged()
{
    if (Loading || Method == nullptr)
        return;
    Method->Mask = fromQString(edtNewName->text());
    Method->ApplyTo = static_cast<TApplyTo>(std::max(0, cbApplyTo->currentIndex()));
    Q_EMIT changed();
}

std::string TMethodFrameNewName::SummaryText() const
{
    return fromQString(edtNewName->text());
}

} // namespace nmw
