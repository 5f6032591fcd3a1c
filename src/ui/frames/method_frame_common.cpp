/*
 * Carries values between the controls of a method's editor frame and the method bound to it, in
 * both directions. The builders create panels and fields and connect each input they make to
 * ControlChanged, while tie records one read and one write function per control. bindMethod runs
 * the read functions with Loading set, so the change signals this causes are dropped. A later edit
 * reaches ControlChanged, which runs the write functions and then the frame's own hooks, and emits
 * changed. The ties are recorded once and serve whichever method is bound afterwards.
 */
#include "ui/frames/method_frame_common.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "methods/batch_method.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/frames/edit_popup.h"
#include "ui/dialogs/method_condition.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// A drop-down list never narrower than its longest (translated) entry, so that whichever entry is
// chosen reads whole, and as wide as the panel gives it beyond that. Where its caption leaves too
// little room beside it, the panel's form puts it under the caption (a German entry does not
// widen the methods panel).
void fitToPanel(QComboBox& combo)
{
    combo.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo.setSizePolicy(QSizePolicy::Expanding, combo.sizePolicy().verticalPolicy());
}

// The form of a frame's panel: captions beside their fields, or above a field too wide for that.
QFormLayout* panelForm(QWidget* panel)
{
    auto* layout = new QFormLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(2);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return layout;
}

} // namespace

namespace {

// The text as a whole number without sign, or -1.
int wholeNumber(const QString& text)
{
    // Spaces around the number are ignored and leading zeros are accepted: " 007 " gives 7. Both
    // callers take a negative result to mean that the text must be left alone.
    const QString trimmed = text.trimmed();
    // Nine digits are the most that fit an int whatever they are: 999999999 is below 2147483647,
    // while ten digits could overflow. The toInt at the end therefore needs no check of its own.
    if (trimmed.isEmpty() || trimmed.size() > 9)
        return -1;
    // Only the ASCII digits pass. A sign fails here as a letter does, so "-5" and "<Name:len>"
    // both give -1.
    for (const QChar c : trimmed)
        if (c < u'0' || c > u'9')
            return -1;
    return trimmed.toInt();
}

} // namespace

// --- TTagNumberEdit ------------------------------------------------------------------------------

TTagNumberEdit::TTagNumberEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(true);
    // Passes on each change of the inner edit, whether it was typed, set by setText or made by an
    // arrow, so a listener needs this one signal.
    connect(lineEdit(), &QLineEdit::textChanged, this, &TTagNumberEdit::textChanged);
}

QString TTagNumberEdit::text() const
{
    return lineEdit()->text();
}

void TTagNumberEdit::setText(const QString& text)
{
    lineEdit()->setText(text);
}

void TTagNumberEdit::stepBy(int steps)
{
    const int value = wholeNumber(text());
    if (value < 0)
        return;
    // The sum is clamped, so a large step stops at the end: 995 plus 10 gives 999 when Maximum is
    // 999. A typed 1500 is not corrected until it is stepped, and then one step down gives 999.
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // is undefined.
    setText(QString::number(std::clamp(value + steps, 0, std::max(0, Maximum))));
}

QAbstractSpinBox::StepEnabled TTagNumberEdit::stepEnabled() const
{
    // Text that is no whole number disables both arrows. A number above Maximum can still be
    // stepped down, and 0 can only go up.
    const int value = wholeNumber(text());
    if (value < 0)
        return StepNone;
    StepEnabled result = StepNone;
    if (value > 0)
        result |= StepDownEnabled;
    if (value < Maximum)
        result |= StepUpEnabled;
    return result;
}

// --- TMethodFrameCommon --------------------------------------------------------------------------

TMethodFrameCommon::TMethodFrameCommon(QWidget* parent, const char* name, const char* helpKeyword)
    : TMethodFrame(parent), helpKeyword_(helpKeyword)
{
    setObjectName(QString::fromLatin1(name));
    // F1 in the frame opens its page of the user guide.
    TAppGuiHelper::SetHelpKeyword(*this, helpKeyword);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    // The panels above the apply-to row and those below it get a nested layout each, so addPanel
    // can append to either one later without touching the row between them.
    panels_ = new QVBoxLayout;
    panels_->setContentsMargins(0, 0, 0, 0);
    panels_->setSpacing(2);
    layout->addLayout(panels_);

    // The apply-to row stays last whatever the rules show above it.
    pnlApplyTo = new QWidget(this);
    pnlApplyTo->setObjectName(QStringLiteral("pnlApplyTo"));
    QFormLayout* applyForm = panelForm(pnlApplyTo);
    auto* applyRow = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Apply to:"), pnlApplyTo);
    cbApplyTo = new QComboBox(pnlApplyTo);
    fitToPanel(*cbApplyTo);
    cbApplyTo->setObjectName(QStringLiteral("cbApplyTo"));
    caption->setBuddy(cbApplyTo);
    applyRow->addWidget(cbApplyTo, 1);
    btnCondition = new QToolButton(pnlApplyTo);
    btnCondition->setObjectName(QStringLiteral("btnCondition"));
    btnCondition->setText(QStringLiteral("{if}"));
    btnCondition->setCheckable(true);
    btnCondition->setAutoRaise(true);
    applyRow->addWidget(btnCondition);
    applyForm->addRow(caption, applyRow);
    layout->addWidget(pnlApplyTo);
    tail_ = new QVBoxLayout;
    tail_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tail_);
    // Connected here because the box is made by hand and not by addCombo. Its tie is added by the
    // derived template, which knows the property.
    connect(cbApplyTo, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(); });
    connect(btnCondition, &QToolButton::clicked, this, [this] { ConditionClicked(); });
}

void TMethodFrameCommon::bindMethod(TBatchMethod* method)
{
    // Filling a control fires the same signals as an edit by the user. Without this flag the first
    // control filled would make ControlChanged write the others, still showing the former method,
    // into the new one.
    const TFlagScope loading(Loading);
    bound_ = method;
    // The entries must be there before the ties are read, as the tie of this box selects one by
    // its index.
    TAppGuiHelper::FillApplyToCombo(*cbApplyTo);
    for (const TTie& tie : ties_)
        tie.read();
    // Runs after the ties, so a frame's own filling can rely on the tied controls already showing
    // the new method.
    readMethod();
    TfrmBatchMethodCondition::UpdateConditionButton(*btnCondition, *method);
    applyRules();
}

void TMethodFrameCommon::ControlChanged()
{
    // A frame can get change signals before a method is bound, for instance while its controls are
    // being built; the ties would then reach through a null method.
    if (Loading || bound_ == nullptr)
        return;
    // Every control is written, not just the one that changed, so a frame needs no bookkeeping
    // about which edit caused the call.
    for (const TTie& tie : ties_)
        tie.write();
    writeMethod();
    // The rules run after the values are stored, so they can decide by the method as well as by
    // the controls.
    applyRules();
    Q_EMIT changed();
}

void TMethodFrameCommon::ConditionClicked()
{
    if (bound_ == nullptr)
        return;
    const bool confirmed = TfrmBatchMethodCondition::EditCondition(*bound_, this);
    // The button is checkable, so the click itself has already flipped its state. It is set from
    // the method again even after a cancel, or it would show a condition that was not changed.
    TfrmBatchMethodCondition::UpdateConditionButton(*btnCondition, *bound_);
    if (confirmed)
        Q_EMIT changed();
}

void TMethodFrameCommon::tie(QLineEdit* edit, std::function<std::string&()> property)
{
    // The property is a function and not a reference, called anew at each read and write, so the
    // tie follows the frame to the next method that is bound. tie makes no signal connection; that
    // is up to whoever creates the control.
    ties_.push_back({[edit, property] { edit->setText(toQString(property())); },
                     [edit, property] { property() = fromQString(edit->text()); }});
}

void TMethodFrameCommon::tie(TTagNumberEdit* edit, std::function<std::string&()> property)
{
    ties_.push_back({[edit, property] { edit->setText(toQString(property())); },
                     [edit, property] { property() = fromQString(edit->text()); }});
}

void TMethodFrameCommon::tie(QCheckBox* check, std::function<bool&()> property)
{
    ties_.push_back({[check, property] { check->setChecked(property()); },
                     [check, property] { property() = check->isChecked(); }});
}

void TMethodFrameCommon::tie(QLineEdit* edit, std::function<int&()> property)
{
    ties_.push_back({[edit, property] { edit->setText(QString::number(property())); },
                     [edit, property] {
                         // While the field is empty or holds "12a" the conversion fails and the
                         // method keeps its last valid number.
                         bool ok = false;
                         const int value = edit->text().toInt(&ok);
                         if (ok)
                             property() = value;
                     }});
}

void TMethodFrameCommon::tie(QComboBox* combo, std::function<int()> get,
                             std::function<void(int)> set)
{
    // Qt reports -1 for a box without selection, which is no valid enumeration value, so it is
    // raised to 0.
    ties_.push_back({[combo, get] { combo->setCurrentIndex(get()); },
                     [combo, set] { set(std::max(0, combo->currentIndex())); }});
}

QWidget* TMethodFrameCommon::addPanel(const char* name, bool belowApplyTo)
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QString::fromLatin1(name));
    panelForm(panel);
    (belowApplyTo ? tail_ : panels_)->addWidget(panel);
    return panel;
}

QFormLayout* TMethodFrameCommon::form(QWidget* panel)
{
    // The cast is unchecked and relies on the form layout that addPanel installs. A panel whose
    // layout has been replaced must not be passed to the row builders.
    return static_cast<QFormLayout*>(panel->layout());
}

QLineEdit* TMethodFrameCommon::addEdit(QWidget* panel, const QString& caption, const char* name)
{
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(QString::fromLatin1(name));
    form(panel)->addRow(caption, edit);
    connect(edit, &QLineEdit::textChanged, this, [this] { ControlChanged(); });
    return edit;
}

TTagNumberEdit* TMethodFrameCommon::addNumberEdit(QWidget* panel, const QString& caption,
                                                  const char* name, int maximum)
{
    auto* edit = new TTagNumberEdit(panel);
    edit->setObjectName(QString::fromLatin1(name));
    edit->Maximum = maximum;
    form(panel)->addRow(caption, edit);
    connect(edit, &TTagNumberEdit::textChanged, this, [this] { ControlChanged(); });
    return edit;
}

QCheckBox* TMethodFrameCommon::addCheck(QWidget* panel, const QString& caption, const char* name)
{
    auto* check = new QCheckBox(caption, panel);
    check->setObjectName(QString::fromLatin1(name));
    form(panel)->addRow(check);
    connect(check, &QCheckBox::toggled, this, [this] { ControlChanged(); });
    return check;
}

QComboBox* TMethodFrameCommon::addCombo(QWidget* panel, const QString& caption, const char* name,
                                        const QStringList& items)
{
    auto* combo = new QComboBox(panel);
    fitToPanel(*combo);
    combo->setObjectName(QString::fromLatin1(name));
    // Filled before the signal is connected, since adding the first entry changes the current
    // index.
    combo->addItems(items);
    form(panel)->addRow(caption, combo);
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(); });
    return combo;
}

QLabel* TMethodFrameCommon::addNote(QWidget* panel, const QString& text, const char* name)
{
    auto* note = new QLabel(text, panel);
    note->setObjectName(QString::fromLatin1(name));
    note->setWordWrap(true);
    form(panel)->addRow(note);
    return note;
}

QToolButton* TMethodFrameCommon::addTagButton(QLineEdit* edit, const char* name,
                                             bool allowNumeric, QCheckBox* regexBox)
{
    return addTagButton(edit, edit, name, allowNumeric, regexBox);
}

QToolButton* TMethodFrameCommon::addTagButton(TTagNumberEdit* edit, const char* name,
                                             bool allowNumeric, QCheckBox* regexBox)
{
    return addTagButton(edit, edit->edit(), name, allowNumeric, regexBox);
}

QToolButton* TMethodFrameCommon::addTagButton(QWidget* field, QLineEdit* edit, const char* name,
                                             bool allowNumeric, QCheckBox* regexBox)
{
    // The field must already be in its panel's layout. The new row takes over its cell there, so
    // the caption stays beside it, and the field then moves into the row with the button at its
    // right.
    auto* row = new QWidget(field->parentWidget());
    QLayout* layout = field->parentWidget()->layout();
    // replaceWidget hands the old layout item to the caller, who must delete it. This frees the
    // item and not the field, which is used again below.
    delete layout->replaceWidget(field, row);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(1);
    line->addWidget(field, 1);
    auto* button = new QToolButton(row);
    button->setObjectName(QString::fromLatin1(name));
    TAppGuiHelper::SetTagButtonGlyph(*button);
    line->addWidget(button);
    InstallEditPopup(*edit, allowNumeric, regexBox);
    // The dialog writes into the edit, whose change event stores the value in the method.
    connect(button, &QToolButton::clicked, this, [this, edit, allowNumeric, regexBox] {
        // The lambda keeps plain pointers to the edit and the box; both have to live as long as
        // the button, and a null regexBox is passed on as it is.
        TInsertTagWnd dialog(this);
        dialog.EditField(edit, allowNumeric, regexBox);
    });
    return button;
}

QStringList TMethodFrameCommon::texts(std::initializer_list<const char*> names)
{
    // The order of the names is kept, which matters where the texts fill a box that is tied by
    // index.
    QStringList result;
    for (const char* name : names)
        result << toQString(ResourceString(name));
    return result;
}

} // namespace nmw
