#include "ui/frames/method_frames_text.h"

#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "methods/add.h"
#include "methods/move.h"
#include "methods/new_case.h"
#include "methods/remove.h"
#include "methods/remove_pattern.h"
#include "methods/renumber.h"
#include "methods/replace.h"
#include "methods/swap.h"
#include "methods/trim.h"

namespace nmw {

namespace {

const QString kCaptionRegex = QStringLiteral("Use regular expressions");
const QString kCaptionCase = QStringLiteral("Case sensitive");
const QString kCaptionBackwards = QStringLiteral("Backwards");
const char* const kMultiplePatternsRemove =
    "To remove more than one pattern use \\ or / to separate the different patterns.";

std::string text(const QLineEdit* edit)
{
    return fromQString(edit->text());
}

std::string text(const TTagNumberEdit* edit)
{
    return fromQString(edit->text());
}

void setChecked(QCheckBox* check, bool value)
{
    check->setChecked(value);
}

// The combo's index as an enum value; a box without selection gives the first.
template <typename E> E comboValue(const QComboBox* combo)
{
    return static_cast<E>(std::max(0, combo->currentIndex()));
}

QStringList ordinals()
{
    QStringList result;
    for (int n = 1; n <= 9; ++n)
        result << toQString(ResourceString("lang.nth" + std::to_string(n)));
    return result;
}

// A whole number in 32 bits, or nothing.
std::optional<int> wholeNumber(const QLineEdit* edit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void storeNumber(const QLineEdit* edit, int& property)
{
    if (const std::optional<int> value = wholeNumber(edit))
        property = *value;
}

} // namespace

// --- Add -----------------------------------------------------------------------------------------

TMethodFrameAdd::TMethodFrameAdd(QWidget* parent)
    : TMethodFrameCommonCounted(parent, "TMethodFrameAdd", "method_add")
{
    QWidget* panel = addPanel("pnlAdd");
    edtAdd = addEdit(panel, QStringLiteral("Add:"), "edtAdd");
    edtIndex = addNumberEdit(panel, QStringLiteral("At index:"), "edtIndex", 999);
    chkBackwards = addCheck(panel, kCaptionBackwards, "chkBackwards");
    chkRegularExpressions = addCheck(panel, kCaptionRegex, "chkRegularExpressions");
}

void TMethodFrameAdd::SetMethod(TBatchMethodAdd* method)
{
    Method = method;
    bindMethod(method);
}

void TMethodFrameAdd::readMethod()
{
    edtAdd->setText(toQString(Method->AddText));
    edtIndex->setText(toQString(Method->Position));
    setChecked(chkBackwards, Method->Backwards);
    setChecked(chkRegularExpressions, Method->RegularExpressions);
    showApplyTo(Method->ApplyTo);
}

void TMethodFrameAdd::writeMethod()
{
    Method->AddText = text(edtAdd);
    Method->Position = text(edtIndex);
    Method->Backwards = chkBackwards->isChecked();
    Method->RegularExpressions = chkRegularExpressions->isChecked();
    Method->ApplyTo = applyTo();
}

void TMethodFrameAdd::applyRules()
{
    chkBackwards->setEnabled(!chkRegularExpressions->isChecked());
}

std::string TMethodFrameAdd::SummaryText() const
{
    return text(edtAdd);
}

// --- Move ----------------------------------------------------------------------------------------

TMethodFrameMove::TMethodFrameMove(QWidget* parent)
    : TMethodFrameCommonCounted(parent, "TMethodFrameMove", "method_move")
{
    QWidget* panel = addPanel("pnlMove");
    edtMoveFrom = addNumberEdit(panel, QStringLiteral("Move from:"), "edtMoveFrom");
    edtMoveCount = addNumberEdit(panel, QStringLiteral("Move count:"), "edtMoveCount");
    edtMoveTo = addNumberEdit(panel, QStringLiteral("Move to:"), "edtMoveTo");
    chkBackwards = addCheck(panel, kCaptionBackwards, "chkBackwards");
    chkRelative = addCheck(panel, QStringLiteral("Move relative"), "chkRelative");
    chkRegularExpressions = addCheck(panel, kCaptionRegex, "chkRegularExpressions");
}

void TMethodFrameMove::SetMethod(TBatchMethodMove* method)
{
    Method = method;
    bindMethod(method);
}

void TMethodFrameMove::readMethod()
{
    edtMoveFrom->setText(toQString(Method->MoveFrom));
    edtMoveCount->setText(toQString(Method->MoveCount));
    edtMoveTo->setText(toQString(Method->MoveTo));
    setChecked(chkBackwards, Method->Backwards);
    setChecked(chkRelative, Method->Relative);
    setChecked(chkRegularExpressions, Method->RegularExpressions);
    showApplyTo(Method->ApplyTo);
}

void TMethodFrameMove::writeMethod()
{
    Method->MoveFrom = text(edtMoveFrom);
    Method->MoveCount = text(edtMoveCount);
    Method->MoveTo = text(edtMoveTo);
    Method->Backwards = chkBackwards->isChecked();
    Method->Relative = chkRelative->isChecked();
    Method->RegularExpressions = chkRegularExpressions->isChecked();
    Method->ApplyTo = applyTo();
}

void TMethodFrameMove::applyRules()
{
    const bool plain = !chkRegularExpressions->isChecked();
    chkBackwards->setEnabled(plain);
    chkRelative->setEnabled(plain);
}

std::string TMethodFrameMove::SummaryText() const
{
    return text(edtMoveFrom) + ", " + text(edtMoveTo);
}

// --- New case ------------------------------------------------------------------------------------

TMethodFrameNewCase::TMethodFrameNewCase(QWidget* parent)
    : TMethodFrameCommonCounted(parent, "TMethodFrameNewCase", "method_newcase")
{
    QWidget* panel = addPanel("pnlNewCase");
    cbNewCase = addCombo(panel, QStringLiteral("New case:"), "cbNewCase",
                         texts({"lang.txtlowercase", "lang.txtuppercase", "lang.txtinvertedcase",
                                "lang.txttitlecase"}));
    cbLocation = addCombo(panel, QStringLiteral("Location:"), "cbLocation",
                          texts({"lang.txtall", "lang.txtfirstletter",
                                 "lang.txtfirstlettereveryword", "lang.txtpattern",
                                 "lang.txtposition"}));
    pnlPattern = addPanel("pnlPattern");
    edtPattern = addEdit(pnlPattern, QStringLiteral("Pattern:"), "edtPattern");
    chkRegularExpressions = addCheck(pnlPattern, kCaptionRegex, "chkRegularExpressions");
    pnlPosition = addPanel("pnlPosition");
    edtPosition = addNumberEdit(pnlPosition, QStringLiteral("Position:"), "edtPosition", 999);
    edtCount = addNumberEdit(pnlPosition, QStringLiteral("Count:"), "edtCount", 999);
}

void TMethodFrameNewCase::SetMethod(TBatchMethodNewCase* method)
{
    Method = method;
    bindMethod(method);
}

void TMethodFrameNewCase::readMethod()
{
    cbNewCase->setCurrentIndex(static_cast<int>(Method->NewCaseType));
    cbLocation->setCurrentIndex(static_cast<int>(Method->NewCaseLocation));
    edtPattern->setText(toQString(Method->Pattern));
    setChecked(chkRegularExpressions, Method->RegularExpressions);
    edtPosition->setText(toQString(Method->PosStart));
    edtCount->setText(toQString(Method->PosCount));
    showApplyTo(Method->ApplyTo);
}

void TMethodFrameNewCase::writeMethod()
{
    Method->NewCaseType = comboValue<TNewCaseType>(cbNewCase);
    Method->NewCaseLocation = comboValue<TNewCaseLocation>(cbLocation);
    Method->Pattern = text(edtPattern);
    Method->RegularExpressions = chkRegularExpressions->isChecked();
    Method->PosStart = text(edtPosition);
    Method->PosCount = text(edtCount);
    Method->ApplyTo = applyTo();
}

void TMethodFrameNewCase::applyRules()
{
    pnlPattern->setVisible(cbLocation->currentIndex() == 3);
    pnlPosition->setVisible(cbLocation->currentIndex() == 4);
}

std::string TMethodFrameNewCase::SummaryText() const
{
    return fromQString(cbNewCase->currentText() + QStringLiteral(", ") + cbLocation->currentText());
}

// --- Remove --------------------------------------------------------------------------------------

TMethodFrameRemove::TMethodFrameRemove(QWidget* parent)
    : TMethodFrameCommonCounted(parent, "TMethodFrameRemove", "method_remove")
{
    pnlRemove = addPanel("pnlRemove");
    cbRemoveType = addCombo(pnlRemove, QStringLiteral("Remove type:"), "cbRemoveType",
                            texts({"lang.txtposition", "lang.txtpattern", "lang.txtdiacritics",
                                   "lang.txtwordchars", "lang.txtnonwordchars",
                                   "lang.txtuppercase", "lang.txtlowercase", "lang.txtcharlist",
                                   "lang.txtnumbers", "lang.txtnotnumbers"}));
    pnlPosition = addPanel("pnlPosition");
    edtStartingAt = addNumberEdit(pnlPosition, QStringLiteral("Starting at:"), "edtStartingAt");
    edtRemoveCount = addNumberEdit(pnlPosition, QStringLiteral("Count:"), "edtRemoveCount");
    chkBackwards = addCheck(pnlPosition, kCaptionBackwards, "chkBackwards");
    pnlPattern = addPanel("pnlPattern");
    edtPattern = addEdit(pnlPattern, QStringLiteral("Pattern:"), "edtPattern");
    pnlCharList = addPanel("pnlCharList");
    edtCharList = addEdit(pnlCharList, QStringLiteral("Character list:"), "edtCharList");
    pnlCharExceptions = addPanel("pnlCharExceptions");
    edtCharExceptions = addEdit(pnlCharExceptions, QStringLiteral("Except:"), "edtCharExceptions");
    pnlLocation = addPanel("pnlLocation");
    cbLocation = addCombo(pnlLocation, QStringLiteral("Location:"), "cbLocation",
                          texts({"lang.txtanywhere", "lang.txtstart", "lang.txtend"}));
    // The options sit below every type's own fields, the notice below the apply-to row.
    pnlPatternOptions = addPanel("pnlPatternOptions");
    chkRegularExpressions = addCheck(pnlPatternOptions, kCaptionRegex, "chkRegularExpressions");
    chkCaseSensitive = addCheck(pnlPatternOptions, kCaptionCase, "chkCaseSensitive");
    pnlMsg = addPanel("pnlMsg", true);
    addNote(pnlMsg, QString::fromLatin1(kMultiplePatternsRemove), "lblMsg");
}

void TMethodFrameRemove::SetMethod(TBatchMethodRemove* method)
{
    Method = method;
    bindMethod(method);
}

void TMethodFrameRemove::readMethod()
{
    cbRemoveType->setCurrentIndex(static_cast<int>(Method->RemoveType));
    edtStartingAt->setText(toQString(Method->Start));
    edtRemoveCount->setText(toQString(Method->Count));
    setChecked(chkBackwards, Method->Backwards);
    edtPattern->setText(toQString(Method->Pattern));
    edtCharList->setText(toQString(Method->CharList));
    setChecked(chkRegularExpressions, Method->RegularExpressions);
    setChecked(chkCaseSensitive, Method->CaseSensitive);
    edtCharExceptions->setText(toQString(Method->CharExceptions));
    cbLocation->setCurrentIndex(static_cast<int>(Method->Location));
    showApplyTo(Method->ApplyTo);
}

void TMethodFrameRemove::writeMethod()
{
    Method->RemoveType = comboValue<TRemoveType>(cbRemoveType);
    Method->Start = text(edtStartingAt);
    Method->Count = text(edtRemoveCount);
    Method->Backwards = chkBackwards->isChecked();
    Method->Pattern = text(edtPattern);
    Method->CharList = text(edtCharList);
    Method->RegularExpressions = chkRegularExpressions->isChecked();
    Method->CaseSensitive = chkCaseSensitive->isChecked();
    Method->CharExceptions = text(edtCharExceptions);
    Method->Location = comboValue<TRemoveLocation>(cbLocation);
    Method->ApplyTo = applyTo();
}

void TMethodFrameRemove::applyRules()
{
    const int t = cbRemoveType->currentIndex();
    pnlPosition->setVisible(t == 0);
    pnlPattern->setVisible(t == 1);
    pnlCharList->setVisible(t == 7);
    pnlPatternOptions->setVisible(t == 0 || t == 1 || t == 7);
    pnlCharExceptions->setVisible(t == 3 || t == 4 || t == 8 || t == 9);
    pnlLocation->setVisible(t == 1 || t == 3 || t == 4 || t == 8 || t == 9);
    pnlMsg->setVisible(t == 1);
    chkRegularExpressions->setEnabled(t < 2);
    chkBackwards->setEnabled(!chkRegularExpressions->isChecked());
}

std::string TMethodFrameRemove::SummaryText() const
{
    switch (cbRemoveType->currentIndex()) {
    case 0:
        return text(edtStartingAt) + ", " + text(edtRemoveCount);
    case 1:
        return text(edtPattern);
    case 7:
        return text(edtCharList);
    default:
        return fromQString(cbRemoveType->currentText());
    }
}

// --- Remove pattern ------------------------------------------------------------------------------

TMethodFrameRemovePattern::TMethodFrameRemovePattern(QWidget* parent)
    : TMethodFrameCommonCounted(parent, "TMethodFrameRemovePattern", "method_removepattern")
{
    QWidget* panel = addPanel("pnlRemovePattern");
    edtPattern = addEdit(panel, QStringLiteral("Pattern:"), "edtPattern");
    chkRegularExpressions = addCheck(panel, kCaptionRegex, "chkRegularExpressions");
    chkCaseSensitive = addCheck(panel, kCaptionCase, "chkCaseSensitive");
    lblDescription = addNote(panel, QString::fromLatin1(kMultiplePatternsRemove), "lblDescription");
}

void TMethodFrameRemovePattern::SetMethod(TBatchMethodRemovePattern* method)
{
    Method = method;
    bindMethod(method);
}

void TMethodFrameRemovePattern::readMethod()
{
    edtPattern->setText(toQString(Method->Pattern));
    setChecked(chkRegularExpressions, Method->RegularExpressions);
    setChecked(chkCaseSensitive, Method->CaseSensitive);
    showApplyTo(Method->ApplyTo);
}

void TMethodFrameRemovePattern::writeMethod()
{
    Method->Pattern = text(edtPattern);
    Method->RegularExpressions = chkRegularExpressions->isChecked();
    Method->CaseSensitive = chkCaseSensitive->isChecked();
    Method->ApplyTo = applyTo();
}

void TMethodFrameRemovePattern::applyRules()
{
    lblDescription->setVisible(!chkRegularExpressions->isChecked());
}

std::string TMethodFrameRemovePattern::SummaryText() const
{
    return text(edtPattern);
}

// --- Replace -------------------------------------------------------------------------------------

namespace {

// The box item showing a stored occurrence: 0 all, 1..9 the n-th; others show "All".
int replaceOccurrenceIndex(int occurrence)
{
    return occurrence >= 0 && occurrence <= 9 ? occurrence : 0;
}

// 1..9 show "1st" to "9th"; others show "1st".
int swapOccurrenceIndex(int occurrence)
{
    return occurrence >= 1 && occurrence <= 9 ? occurrence - 1 : 0;
}

} // namespace

TMethodFrameReplace::TMethodFrameReplace(QWidget* parent)
    : TMethodFrameCommonCounted(parent, "TMethodFrameReplace", "method_replace")
{
    QWidget* panel = addPanel("pnlReplace");
    edtReplace = addEdit(panel, QStringLiteral("Replace:"), "edtReplace");
    edtReplaceWith = addEdit(panel, QStringLiteral("Replace with:"), "edtReplaceWith");
    cbOccurrence = addCombo(panel, QStringLiteral("Occurrence:"), "cbOccurrence",
                            texts({"lang.txtall"}) + ordinals());
    chkCaseSensitive = addCheck(panel, kCaptionCase, "chkCaseSensitive");
    chkRegularExpressions = addCheck(panel, kCaptionRegex, "chkRegularExpressions");
    lblDescription = addNote(
        panel,
        QStringLiteral(
            "To replace more than one pattern use \\ or / to separate the different patterns."),
        "lblDescription");
}

void TMethodFrameReplace::SetMethod(TBatchMethodReplace* method)
{
    Method = method;
    bindMethod(method);
}

void TMethodFrameReplace::readMethod()
{
    edtReplace->setText(toQString(Method->ReplaceText));
    edtReplaceWith->setText(toQString(Method->ReplaceWith));
    cbOccurrence->setCurrentIndex(replaceOccurrenceIndex(Method->Occurrence));
    setChecked(chkCaseSensitive, Method->CaseSensitive);
    setChecked(chkRegularExpressions, Method->RegularExpressions);
    showApplyTo(Method->ApplyTo);
}

void TMethodFrameReplace::writeMethod()
{
    Method->ReplaceText = text(edtReplace);
    Method->ReplaceWith = text(edtReplaceWith);
    // An occurrence the box cannot show stays as stored until the box itself is changed: an edit
    // of another field must not quietly turn "the 12th" into "all".
    if (cbOccurrence->currentIndex() != replaceOccurrenceIndex(Method->Occurrence))
        Method->Occurrence = std::max(0, cbOccurrence->currentIndex());
    Method->CaseSensitive = chkCaseSensitive->isChecked();
    Method->RegularExpressions = chkRegularExpressions->isChecked();
    Method->ApplyTo = applyTo();
}

void TMethodFrameReplace::applyRules()
{
    lblDescription->setVisible(!chkRegularExpressions->isChecked());
}

std::string TMethodFrameReplace::SummaryText() const
{
    return text(edtReplace);
}

// --- Trim ----------------------------------------------------------------------------------------

namespace {

QStringList trimLocations()
{
    return QStringList{toQString(ResourceString("lang.txtstartandend")),
                       toQString(ResourceString("lang.txtstart")),
                       toQString(ResourceString("lang.txtend")),
                       toQString(ResourceString("lang.txtall"))};
}

} // namespace

TMethodFrameTrim::TMethodFrameTrim(QWidget* parent)
    : TMethodFrameCommonCounted(parent, "TMethodFrameTrim", "method_trim")
{
    QWidget* panel = addPanel("pnlTrim");
    edtTrim = addEdit(panel, QStringLiteral("Trim characters:"), "edtTrim");
    cbLocation = addCombo(panel, QStringLiteral("Location:"), "cbLocation", trimLocations());
    chkCaseSensitive = addCheck(panel, kCaptionCase, "chkCaseSensitive");
    chkInverseMatch = addCheck(panel, QStringLiteral("Inverse match"), "chkInverseMatch");
}

void TMethodFrameTrim::SetMethod(TBatchMethodTrim* method)
{
    Method = method;
    bindMethod(method);
}

void TMethodFrameTrim::readMethod()
{
    fillCombo(*cbLocation, trimLocations());
    edtTrim->setText(toQString(Method->Characters));
    cbLocation->setCurrentIndex(static_cast<int>(Method->Location));
    setChecked(chkCaseSensitive, Method->CaseSensitive);
    setChecked(chkInverseMatch, Method->InverseMatch);
    showApplyTo(Method->ApplyTo);
}

void TMethodFrameTrim::writeMethod()
{
    Method->Characters = text(edtTrim);
    Method->Location = comboValue<TTrimLocation>(cbLocation);
    Method->CaseSensitive = chkCaseSensitive->isChecked();
    Method->InverseMatch = chkInverseMatch->isChecked();
    Method->ApplyTo = applyTo();
}

std::string TMethodFrameTrim::SummaryText() const
{
    return {};
}

// --- Renumber ------------------------------------------------------------------------------------

TMethodFrameRenumber::TMethodFrameRenumber(QWidget* parent)
    : TMethodFrameCommonCounted(parent, "TMethodFrameRenumber", "method_renumber")
{
    pnlNumber = addPanel("pnlNumber");
    edtNumberPosition =
        addEdit(pnlNumber, QStringLiteral("Number position:"), "edtNumberPosition");
    cbChangeTo = addCombo(pnlNumber, QStringLiteral("Change to:"), "cbChangeTo",
                          texts({"lang.txtrenumberchangetypeabsolute",
                                 "lang.txtrenumberchangetyperelative"}));
    // Only one of the two panels is shown, so either sits directly below the number panel.
    pnlAbsoluteNumber = addPanel("pnlAbsoluteNumber");
    edtNewNumber = addEdit(pnlAbsoluteNumber, QStringLiteral("New number:"), "edtNewNumber");
    edtSkip = addEdit(pnlAbsoluteNumber, QStringLiteral("Skip:"), "edtSkip");
    pnlRelativeNumber = addPanel("pnlRelativeNumber");
    edtNumberDifference =
        addEdit(pnlRelativeNumber, QStringLiteral("Number difference:"), "edtNumberDifference");
    chkNegative =
        addCheck(pnlRelativeNumber, QStringLiteral("Handle negative numbers"), "chkNegative");
    pnlPadding = addPanel("pnlPadding");
    cbPadding = addCombo(pnlPadding, QStringLiteral("Zero padding:"), "cbPadding",
                         texts({"lang.txtzeropadtypeauto", "lang.txtzeropadtypemanual",
                                "lang.txtzeropadtypeno"}));
    edtLength = addEdit(pnlPadding, QStringLiteral("Number length:"), "edtLength");
}

void TMethodFrameRenumber::SetMethod(TBatchMethodRenumber* method)
{
    Method = method;
    bindMethod(method);
}

void TMethodFrameRenumber::readMethod()
{
    edtNumberPosition->setText(QString::number(Method->NumberPosition));
    cbChangeTo->setCurrentIndex(static_cast<int>(Method->Change));
    edtNewNumber->setText(QString::number(Method->NewNumber));
    edtSkip->setText(QString::number(Method->Skip));
    edtNumberDifference->setText(QString::number(Method->NumberDifference));
    setChecked(chkNegative, Method->NegativeNumbers);
    cbPadding->setCurrentIndex(static_cast<int>(Method->ZeroPad));
    edtLength->setText(QString::number(Method->NumberLength));
    showApplyTo(Method->ApplyTo);
}

void TMethodFrameRenumber::writeMethod()
{
    // A field that does not hold a whole number leaves its setting as it was.
    storeNumber(edtNumberPosition, Method->NumberPosition);
    Method->Change = comboValue<TNumberChange>(cbChangeTo);
    storeNumber(edtNewNumber, Method->NewNumber);
    storeNumber(edtSkip, Method->Skip);
    storeNumber(edtNumberDifference, Method->NumberDifference);
    Method->NegativeNumbers = chkNegative->isChecked();
    Method->ZeroPad = comboValue<TZeroPadMode>(cbPadding);
    storeNumber(edtLength, Method->NumberLength);
    Method->ApplyTo = applyTo();
}

void TMethodFrameRenumber::applyRules()
{
    const bool relative = cbChangeTo->currentIndex() == 1;
    pnlAbsoluteNumber->setVisible(!relative);
    pnlRelativeNumber->setVisible(relative);
    form(pnlPadding)->setRowVisible(edtLength, cbPadding->currentIndex() == 1);
}

std::string TMethodFrameRenumber::SummaryText() const
{
    if (Method == nullptr)
        return {};
    if (Method->Change == TNumberChange::absolute)
        return std::to_string(Method->NewNumber);
    return (Method->NumberDifference >= 0 ? "+" : "") + std::to_string(Method->NumberDifference);
}

// --- Swap ----------------------------------------------------------------------------------------

TMethodFrameSwap::TMethodFrameSwap(QWidget* parent)
    : TMethodFrameCommonCounted(parent, "TMethodFrameSwap", "method_swap")
{
    QWidget* panel = addPanel("pnlSwap");
    edtSwap = addEdit(panel, QStringLiteral("Separator:"), "edtSwap");
    cbOccurrence = addCombo(panel, QStringLiteral("Occurrence:"), "cbOccurrence", ordinals());
}

void TMethodFrameSwap::SetMethod(TBatchMethodSwap* method)
{
    Method = method;
    bindMethod(method);
}

void TMethodFrameSwap::readMethod()
{
    edtSwap->setText(toQString(Method->Separator));
    cbOccurrence->setCurrentIndex(swapOccurrenceIndex(Method->Occurrence));
    showApplyTo(Method->ApplyTo);
}

void TMethodFrameSwap::writeMethod()
{
    Method->Separator = text(edtSwap);
    // As in Replace: an occurrence outside the box stays until the box is changed.
    if (cbOccurrence->currentIndex() != swapOccurrenceIndex(Method->Occurrence))
        Method->Occurrence = std::max(0, cbOccurrence->currentIndex()) + 1;
    Method->ApplyTo = applyTo();
}

std::string TMethodFrameSwap::SummaryText() const
{
    return text(edtSwap);
}

} // namespace nmw
