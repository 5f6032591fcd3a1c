/*
 * Builds the editor frames of the methods that work on text and numbers in names. Each constructor
 * lays out panels and binds most fields to a member of the method, so those need no transfer code
 * here. The applyRules overrides then show, hide or enable fields according to the current
 * choices, and SummaryText condenses the settings into a short line. The occurrence boxes of
 * Replace and Swap are the exception: they are not bound, and readMethod and writeMethod carry
 * their value, because a stored number may have no entry in the list. Combo entries are told apart
 * by index, so their order is part of the logic.
 */
#include "ui/frames/method_frames_text.h"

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

// These captions are shared so that the same option reads alike in the frames that offer it.
const QString kCaptionRegex = QStringLiteral("Use regular expressions");
const QString kCaptionCase = QStringLiteral("Case sensitive");
const QString kCaptionBackwards = QStringLiteral("Backwards");
// The doubled backslash is C++ escaping, so the user sees a single one. The text goes through
// fromLatin1, so it has to stay within Latin-1.
const char* const kMultiplePatternsRemove =
    "To remove more than one pattern use \\ or / to separate the different patterns.";

std::string text(const QLineEdit* edit)
{
    return fromQString(edit->text());
}

// Same as above for the number fields. The result is the field's text as typed, not a parsed
// number.
std::string text(const TTagNumberEdit* edit)
{
    return fromQString(edit->text());
}

// Looks up the keys "lang.nth1" to "lang.nth9" in order. The occurrence code relies on getting
// exactly nine entries, with the n-th at index n - 1.
QStringList ordinals()
{
    QStringList result;
    for (int n = 1; n <= 9; ++n)
        result << toQString(ResourceString("lang.nth" + std::to_string(n)));
    return result;
}

} // namespace

// --- Add -----------------------------------------------------------------------------------------

TMethodFrameAdd::TMethodFrameAdd(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameAdd", "method_add")
{
    QWidget* panel = addPanel("pnlAdd");
    edtAdd = bind(addEdit(panel, QStringLiteral("Add:"), "edtAdd"), &TBatchMethodAdd::AddText);
    edtIndex = bind(addNumberEdit(panel, QStringLiteral("At index:"), "edtIndex", 999),
                    &TBatchMethodAdd::Position);
    chkBackwards =
        bind(addCheck(panel, kCaptionBackwards, "chkBackwards"), &TBatchMethodAdd::Backwards);
    chkRegularExpressions = bind(addCheck(panel, kCaptionRegex, "chkRegularExpressions"),
                                 &TBatchMethodAdd::RegularExpressions);
    // The tag buttons take the regular expression box as an argument, so they can only be added
    // once that box exists.
    addTagButton(edtAdd, "btnInsertTagAdd", true, chkRegularExpressions);
    addTagButton(edtIndex, "btnInsertTagStartingIndex", true, chkRegularExpressions);
}

// Backwards is unavailable while regular expressions are on. Disabling a box leaves its tick as it
// is, so the earlier choice is back when the user returns to plain mode.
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
    : TMethodFrameOf(parent, "TMethodFrameMove", "method_move")
{
    QWidget* panel = addPanel("pnlMove");
    edtMoveFrom = bind(addNumberEdit(panel, QStringLiteral("Move from:"), "edtMoveFrom"),
                       &TBatchMethodMove::MoveFrom);
    edtMoveCount = bind(addNumberEdit(panel, QStringLiteral("Move count:"), "edtMoveCount"),
                        &TBatchMethodMove::MoveCount);
    edtMoveTo = bind(addNumberEdit(panel, QStringLiteral("Move to:"), "edtMoveTo"),
                     &TBatchMethodMove::MoveTo);
    chkBackwards =
        bind(addCheck(panel, kCaptionBackwards, "chkBackwards"), &TBatchMethodMove::Backwards);
    chkRelative = bind(addCheck(panel, QStringLiteral("Move relative"), "chkRelative"),
                       &TBatchMethodMove::Relative);
    chkRegularExpressions = bind(addCheck(panel, kCaptionRegex, "chkRegularExpressions"),
                                 &TBatchMethodMove::RegularExpressions);
    addTagButton(edtMoveFrom, "btnInsertTagMoveFrom", true, chkRegularExpressions);
    addTagButton(edtMoveCount, "btnInsertTagMoveCount", true, chkRegularExpressions);
    addTagButton(edtMoveTo, "btnInsertTagMoveTo", true, chkRegularExpressions);
}

// Both direction options belong to plain mode only. As in Add, they are greyed out but keep their
// ticks.
void TMethodFrameMove::applyRules()
{
    const bool plain = !chkRegularExpressions->isChecked();
    chkBackwards->setEnabled(plain);
    chkRelative->setEnabled(plain);
}

// Gives the source and the target but leaves out the count: from 3 to 7 reads "3, 7".
std::string TMethodFrameMove::SummaryText() const
{
    return text(edtMoveFrom) + ", " + text(edtMoveTo);
}

// --- New case ------------------------------------------------------------------------------------

TMethodFrameNewCase::TMethodFrameNewCase(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameNewCase", "method_newcase")
{
    QWidget* panel = addPanel("pnlNewCase");
    cbNewCase = bind(addCombo(panel, QStringLiteral("New case:"), "cbNewCase",
                              texts({"lang.txtlowercase", "lang.txtuppercase",
                                     "lang.txtinvertedcase", "lang.txttitlecase"})),
                     &TBatchMethodNewCase::NewCaseType);
    // applyRules tests the positions in this list: index 3 is the pattern and index 4 the
    // position. An entry inserted before them would make it show the wrong panel.
    cbLocation =
        bind(addCombo(panel, QStringLiteral("Location:"), "cbLocation",
                      texts({"lang.txtall", "lang.txtfirstletter", "lang.txtfirstlettereveryword",
                             "lang.txtpattern", "lang.txtposition"})),
             &TBatchMethodNewCase::NewCaseLocation);
    // The pattern and position fields get panels of their own so that applyRules can hide each
    // group as a whole.
    pnlPattern = addPanel("pnlPattern");
    edtPattern = bind(addEdit(pnlPattern, QStringLiteral("Pattern:"), "edtPattern"),
                      &TBatchMethodNewCase::Pattern);
    chkRegularExpressions = bind(addCheck(pnlPattern, kCaptionRegex, "chkRegularExpressions"),
                                 &TBatchMethodNewCase::RegularExpressions);
    addTagButton(edtPattern, "btnInsertTag", false, chkRegularExpressions);
    pnlPosition = addPanel("pnlPosition");
    edtPosition = bind(addNumberEdit(pnlPosition, QStringLiteral("Position:"), "edtPosition", 999),
                       &TBatchMethodNewCase::PosStart);
    edtCount = bind(addNumberEdit(pnlPosition, QStringLiteral("Count:"), "edtCount", 999),
                    &TBatchMethodNewCase::PosCount);
}

// Locations 0 to 2 need no further input and hide both panels. Hiding a panel does not clear its
// fields, so switching from pattern to position and back brings the typed pattern up again.
void TMethodFrameNewCase::applyRules()
{
    pnlPattern->setVisible(cbLocation->currentIndex() == 3);
    pnlPosition->setVisible(cbLocation->currentIndex() == 4);
}

// Uses the visible entries of both boxes, so the summary follows the language of the resource
// strings.
std::string TMethodFrameNewCase::SummaryText() const
{
    return fromQString(cbNewCase->currentText() + QStringLiteral(", ") + cbLocation->currentText());
}

// --- Remove --------------------------------------------------------------------------------------

TMethodFrameRemove::TMethodFrameRemove(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameRemove", "method_remove")
{
    pnlRemove = addPanel("pnlRemove");
    // The order fixes the indexes that applyRules and SummaryText compare with: 0 position, 1
    // pattern, 2 diacritics, 3 word characters, 4 non-word characters, 5 uppercase, 6 lowercase, 7
    // character list, 8 numbers, 9 everything but numbers. Moving an entry means changing both
    // methods as well.
    cbRemoveType =
        bind(addCombo(pnlRemove, QStringLiteral("Remove type:"), "cbRemoveType",
                      texts({"lang.txtposition", "lang.txtpattern", "lang.txtdiacritics",
                             "lang.txtwordchars", "lang.txtnonwordchars", "lang.txtuppercase",
                             "lang.txtlowercase", "lang.txtcharlist", "lang.txtnumbers",
                             "lang.txtnotnumbers"})),
             &TBatchMethodRemove::RemoveType);
    pnlPosition = addPanel("pnlPosition");
    edtStartingAt =
        bind(addNumberEdit(pnlPosition, QStringLiteral("Starting at:"), "edtStartingAt"),
             &TBatchMethodRemove::Start);
    edtRemoveCount = bind(addNumberEdit(pnlPosition, QStringLiteral("Count:"), "edtRemoveCount"),
                          &TBatchMethodRemove::Count);
    chkBackwards = bind(addCheck(pnlPosition, kCaptionBackwards, "chkBackwards"),
                        &TBatchMethodRemove::Backwards);
    pnlPattern = addPanel("pnlPattern");
    edtPattern = bind(addEdit(pnlPattern, QStringLiteral("Pattern:"), "edtPattern"),
                      &TBatchMethodRemove::Pattern);
    pnlCharList = addPanel("pnlCharList");
    edtCharList = bind(addEdit(pnlCharList, QStringLiteral("Character list:"), "edtCharList"),
                       &TBatchMethodRemove::CharList);
    pnlCharExceptions = addPanel("pnlCharExceptions");
    edtCharExceptions =
        bind(addEdit(pnlCharExceptions, QStringLiteral("Except:"), "edtCharExceptions"),
             &TBatchMethodRemove::CharExceptions);
    pnlLocation = addPanel("pnlLocation");
    cbLocation = bind(addCombo(pnlLocation, QStringLiteral("Location:"), "cbLocation",
                               texts({"lang.txtanywhere", "lang.txtstart", "lang.txtend"})),
                      &TBatchMethodRemove::Location);
    // The options sit below every type's own fields, the notice below the apply-to row.
    pnlPatternOptions = addPanel("pnlPatternOptions");
    chkRegularExpressions =
        bind(addCheck(pnlPatternOptions, kCaptionRegex, "chkRegularExpressions"),
             &TBatchMethodRemove::RegularExpressions);
    // These buttons belong to fields on earlier panels but are added only now, because the regular
    // expression box they take has just been created on the options panel.
    addTagButton(edtStartingAt, "btnInsertTagStartingAt", true, chkRegularExpressions);
    addTagButton(edtRemoveCount, "btnInsertTagRemoveCount", true, chkRegularExpressions);
    addTagButton(edtPattern, "btnInsertTagPattern", true, chkRegularExpressions);
    chkCaseSensitive = bind(addCheck(pnlPatternOptions, kCaptionCase, "chkCaseSensitive"),
                            &TBatchMethodRemove::CaseSensitive);
    pnlMsg = addPanel("pnlMsg", true);
    addNote(pnlMsg, QString::fromLatin1(kMultiplePatternsRemove), "lblMsg");
}

// Shows the panels that the chosen type uses. Position (0) gets the start and count fields and the
// options; word characters (3) get the exceptions and the location; diacritics (2), uppercase (5)
// and lowercase (6) show no extra panel at all.
void TMethodFrameRemove::applyRules()
{
    const int t = cbRemoveType->currentIndex();
    pnlPosition->setVisible(t == 0);
    pnlPattern->setVisible(t == 1);
    pnlCharList->setVisible(t == 7);
    // The options panel also appears for the character list, where case sensitivity can be set
    // although regular expressions cannot.
    pnlPatternOptions->setVisible(t == 0 || t == 1 || t == 7);
    pnlCharExceptions->setVisible(t == 3 || t == 4 || t == 8 || t == 9);
    pnlLocation->setVisible(t == 1 || t == 3 || t == 4 || t == 8 || t == 9);
    pnlMsg->setVisible(t == 1);
    // Of the types that show the options, only position (0) and pattern (1) can use regular
    // expressions; for the character list (7) the box stays visible but greyed out.
    chkRegularExpressions->setEnabled(t < 2);
    chkBackwards->setEnabled(!chkRegularExpressions->isChecked());
}

// The types with a main input show that input, for example "2, 5" for five characters starting at
// 2. The others have nothing telling to quote, so the name of the type stands in.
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
    : TMethodFrameOf(parent, "TMethodFrameRemovePattern", "method_removepattern")
{
    QWidget* panel = addPanel("pnlRemovePattern");
    edtPattern = bind(addEdit(panel, QStringLiteral("Pattern:"), "edtPattern"),
                      &TBatchMethodRemovePattern::Pattern);
    chkRegularExpressions = bind(addCheck(panel, kCaptionRegex, "chkRegularExpressions"),
                                 &TBatchMethodRemovePattern::RegularExpressions);
    addTagButton(edtPattern, "btnInsertTagPattern", false, chkRegularExpressions);
    chkCaseSensitive = bind(addCheck(panel, kCaptionCase, "chkCaseSensitive"),
                            &TBatchMethodRemovePattern::CaseSensitive);
    // Kept as a member, unlike the note in Remove, because applyRules toggles the label itself
    // rather than a panel around it.
    lblDescription = addNote(panel, QString::fromLatin1(kMultiplePatternsRemove), "lblDescription");
}

// The hint offers the backslash as a separator, but in a regular expression that is the escape
// character, so the hint is shown in plain mode only.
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

// These counts must equal the number of entries the constructors put in the boxes. With a count
// too low, showOccurrence would delete regular entries; with one too high, it would leave an old
// extra entry in place and select a wrong index.
constexpr int kReplaceOccurrenceItems = 10; // "All", "1st" .. "9th"
constexpr int kSwapOccurrenceItems = 9;     // "1st" .. "9th"

// The box shows the stored occurrence: its own entry when it has one, else an extra entry
// after them holding the number, so that the box never shows a value the method does not use.
void showOccurrence(QComboBox& box, int items, int index, int value)
{
    // Drops the extra entry of an earlier read first. Otherwise such entries would pile up, and
    // the index set below would point to the oldest one instead of the new one.
    while (box.count() > items)
        box.removeItem(box.count() - 1);
    // A negative index means that the value has no regular entry. For 12 in the Replace box, an
    // entry "12" is appended at index 10 with 12 as its item data, and is then selected. The write
    // methods take the number back from that data, not from the caption.
    if (index < 0) {
        box.addItem(QString::number(value), value);
        index = items;
    }
    box.setCurrentIndex(index);
}

// 0 all, 1..9 the n-th.
int replaceOccurrenceIndex(int occurrence)
{
    // "All" sits at index 0, so index and occurrence are the same number: 0 gives 0 and 9 gives 9,
    // while 12 or -3 gives -1 and so gets the extra entry.
    return occurrence >= 0 && occurrence < kReplaceOccurrenceItems ? occurrence : -1;
}

// 1..9 show "1st" to "9th"; the method takes anything below 1 as the 1st.
int swapOccurrenceIndex(int occurrence)
{
    // This box has no "All" entry, so indexes run one behind: 1 gives 0, 9 gives 8 and 12 gives
    // -1. Zero and negative values land on index 0.
    if (occurrence < 1)
        return 0;
    return occurrence <= kSwapOccurrenceItems ? occurrence - 1 : -1;
}

} // namespace

TMethodFrameReplace::TMethodFrameReplace(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameReplace", "method_replace")
{
    QWidget* panel = addPanel("pnlReplace");
    edtReplace = bind(addEdit(panel, QStringLiteral("Replace:"), "edtReplace"),
                      &TBatchMethodReplace::ReplaceText);
    edtReplaceWith = bind(addEdit(panel, QStringLiteral("Replace with:"), "edtReplaceWith"),
                          &TBatchMethodReplace::ReplaceWith);
    // Not bound, since the index alone cannot stand for an occurrence above 9. "All" comes before
    // the nine ordinals, which makes the ten entries that kReplaceOccurrenceItems counts.
    cbOccurrence = addCombo(panel, QStringLiteral("Occurrence:"), "cbOccurrence",
                            texts({"lang.txtall"}) + ordinals());
    chkCaseSensitive = bind(addCheck(panel, kCaptionCase, "chkCaseSensitive"),
                            &TBatchMethodReplace::CaseSensitive);
    chkRegularExpressions = bind(addCheck(panel, kCaptionRegex, "chkRegularExpressions"),
                                 &TBatchMethodReplace::RegularExpressions);
    addTagButton(edtReplace, "btnInsertTagReplace", false, chkRegularExpressions);
    addTagButton(edtReplaceWith, "btnInsertTagReplaceWith", false, chkRegularExpressions);
    lblDescription = addNote(
        panel,
        QStringLiteral(
            "To replace more than one pattern use \\ or / to separate the different patterns."),
        "lblDescription");
}

// Uses Method without a null check, so a method must have been set before this runs. The same
// holds for writeMethod.
void TMethodFrameReplace::readMethod()
{
    showOccurrence(*cbOccurrence, kReplaceOccurrenceItems,
                   replaceOccurrenceIndex(Method->Occurrence), Method->Occurrence);
}

void TMethodFrameReplace::writeMethod()
{
    // The extra entry carries a stored occurrence beyond the box's own: an edit of another field
    // must not quietly turn "the 12th" into "all".
    const int index = std::max(0, cbOccurrence->currentIndex());
    // Index 3 stores 3, while the extra entry at index 10 stores its item data, such as 12. An
    // empty selection (-1) has been raised to 0 above and so stores "all".
    Method->Occurrence =
        index < kReplaceOccurrenceItems ? index : cbOccurrence->currentData().toInt();
}

void TMethodFrameReplace::applyRules()
{
    lblDescription->setVisible(!chkRegularExpressions->isChecked());
}

// Quotes only the text searched for, not its replacement.
std::string TMethodFrameReplace::SummaryText() const
{
    return text(edtReplace);
}

// --- Trim ----------------------------------------------------------------------------------------

TMethodFrameTrim::TMethodFrameTrim(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameTrim", "method_trim")
{
    QWidget* panel = addPanel("pnlTrim");
    edtTrim = bind(addEdit(panel, QStringLiteral("Trim characters:"), "edtTrim"),
                   &TBatchMethodTrim::Characters);
    // No field of this frame hides or disables another, so no applyRules is needed here.
    cbLocation = bind(
        addCombo(panel, QStringLiteral("Location:"), "cbLocation",
                 texts({"lang.txtstartandend", "lang.txtstart", "lang.txtend", "lang.txtall"})),
        &TBatchMethodTrim::Location);
    chkCaseSensitive =
        bind(addCheck(panel, kCaptionCase, "chkCaseSensitive"), &TBatchMethodTrim::CaseSensitive);
    chkInverseMatch = bind(addCheck(panel, QStringLiteral("Inverse match"), "chkInverseMatch"),
                           &TBatchMethodTrim::InverseMatch);
}

// Gives no summary text, whatever the settings are.
std::string TMethodFrameTrim::SummaryText() const
{
    return {};
}

// --- Renumber ------------------------------------------------------------------------------------

TMethodFrameRenumber::TMethodFrameRenumber(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameRenumber", "method_renumber")
{
    pnlNumber = addPanel("pnlNumber");
    // The number fields hold integers: text that is not a whole number leaves the setting as it
    // was.
    edtNumberPosition =
        bind(addEdit(pnlNumber, QStringLiteral("Number position:"), "edtNumberPosition"),
             &TBatchMethodRenumber::NumberPosition);
    // Index 1, the relative change, is what applyRules tests to choose between the two panels
    // below.
    cbChangeTo = bind(addCombo(pnlNumber, QStringLiteral("Change to:"), "cbChangeTo",
                               texts({"lang.txtrenumberchangetypeabsolute",
                                      "lang.txtrenumberchangetyperelative"})),
                      &TBatchMethodRenumber::Change);
    // Only one of the two panels is shown, so either sits directly below the number panel.
    pnlAbsoluteNumber = addPanel("pnlAbsoluteNumber");
    edtNewNumber = bind(addEdit(pnlAbsoluteNumber, QStringLiteral("New number:"), "edtNewNumber"),
                        &TBatchMethodRenumber::NewNumber);
    edtSkip = bind(addEdit(pnlAbsoluteNumber, QStringLiteral("Skip:"), "edtSkip"),
                   &TBatchMethodRenumber::Skip);
    pnlRelativeNumber = addPanel("pnlRelativeNumber");
    edtNumberDifference = bind(
        addEdit(pnlRelativeNumber, QStringLiteral("Number difference:"), "edtNumberDifference"),
        &TBatchMethodRenumber::NumberDifference);
    chkNegative =
        bind(addCheck(pnlRelativeNumber, QStringLiteral("Handle negative numbers"), "chkNegative"),
             &TBatchMethodRenumber::NegativeNumbers);
    pnlPadding = addPanel("pnlPadding");
    cbPadding = bind(addCombo(pnlPadding, QStringLiteral("Zero padding:"), "cbPadding",
                              texts({"lang.txtzeropadtypeauto", "lang.txtzeropadtypemanual",
                                     "lang.txtzeropadtypeno"})),
                     &TBatchMethodRenumber::ZeroPad);
    // The length has its own row in the padding panel, which applyRules shows for manual padding
    // only.
    edtLength = bind(addEdit(pnlPadding, QStringLiteral("Number length:"), "edtLength"),
                     &TBatchMethodRenumber::NumberLength);
}

// Exactly one of the absolute and relative panels is set visible: anything other than index 1, an
// empty selection included, counts as absolute.
void TMethodFrameRenumber::applyRules()
{
    const bool relative = cbChangeTo->currentIndex() == 1;
    pnlAbsoluteNumber->setVisible(!relative);
    pnlRelativeNumber->setVisible(relative);
    // The length row is switched through the form layout so that its caption disappears along with
    // the field; hiding the edit alone would leave the caption behind. Index 1 is manual padding.
    form(pnlPadding)->setRowVisible(edtLength, cbPadding->currentIndex() == 1);
}

// Reads the method rather than the fields, because a field may hold text that is not a whole
// number while the method keeps its last valid value. That is why this summary, unlike the others,
// has to cope with no method being set.
std::string TMethodFrameRenumber::SummaryText() const
{
    if (Method == nullptr)
        return {};
    if (Method->Change == TNumberChange::absolute)
        return std::to_string(Method->NewNumber);
    // Marks a relative change by its sign: 3 gives "+3" and 0 gives "+0". For -2 no prefix is
    // added, as to_string already supplies the minus.
    return (Method->NumberDifference >= 0 ? "+" : "") + std::to_string(Method->NumberDifference);
}

// --- Swap ----------------------------------------------------------------------------------------

TMethodFrameSwap::TMethodFrameSwap(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameSwap", "method_swap")
{
    QWidget* panel = addPanel("pnlSwap");
    edtSwap =
        bind(addEdit(panel, QStringLiteral("Separator:"), "edtSwap"), &TBatchMethodSwap::Separator);
    // Only the nine ordinals, without "All", so index 0 means the 1st here. As in Replace the box
    // is not bound, and the two methods below carry its value.
    cbOccurrence = addCombo(panel, QStringLiteral("Occurrence:"), "cbOccurrence", ordinals());
}

void TMethodFrameSwap::readMethod()
{
    showOccurrence(*cbOccurrence, kSwapOccurrenceItems, swapOccurrenceIndex(Method->Occurrence),
                   Method->Occurrence);
}

void TMethodFrameSwap::writeMethod()
{
    // As in Replace: the extra entry carries a stored occurrence beyond the box's own; one below
    // 1 stays as stored while the box shows "1st", which the method takes it for.
    const int index = std::max(0, cbOccurrence->currentIndex());
    // The box still shows what is stored, so nothing is written. With 0 stored the box is at index
    // 0, and an edit of the separator leaves the 0 alone instead of turning it into 1.
    if (index == swapOccurrenceIndex(Method->Occurrence))
        return;
    // Index 2, the "3rd", stores 3. A stored 12 also gets here, since its computed index is -1
    // while the box is at 9; the item data then writes the same 12 back.
    Method->Occurrence =
        index < kSwapOccurrenceItems ? index + 1 : cbOccurrence->currentData().toInt();
}

std::string TMethodFrameSwap::SummaryText() const
{
    return text(edtSwap);
}

} // namespace nmw
