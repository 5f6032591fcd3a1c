/*
 * Declares one widget class per text method, with the controls as public members, so other code
 * can reach them directly. Each class passes itself and its method type to TMethodFrameOf, which
 * ties the pair together at compile time. Control comes in through virtual hooks: SummaryText is
 * overridden in each class, applyRules only where a frame has rules of its own, and readMethod
 * with writeMethod where a frame takes over the transfer itself. The controls start as null and
 * have no owner declared here, so they must be created before a hook uses them.
 */
#pragma once

// The editor frames of the text methods. Each binds one method with SetMethod, shows its settings
// and writes every edit straight back into it (TMethodFrameCommon).

#include "ui/frames/method_frame_common.h"

namespace nmw {

// Names are enough here because a template argument may be an incomplete type; code that uses a
// method's members needs its full definition.
class TBatchMethodAdd;
class TBatchMethodMove;
class TBatchMethodNewCase;
class TBatchMethodRemove;
class TBatchMethodRemovePattern;
class TBatchMethodRenumber;
class TBatchMethodReplace;
class TBatchMethodSwap;
class TBatchMethodTrim;

// Q_OBJECT stands in each concrete frame because moc does not support it in class templates such
// as the base.
class TMethodFrameAdd : public TMethodFrameOf<TMethodFrameAdd, TBatchMethodAdd>
{
    Q_OBJECT

public:
    explicit TMethodFrameAdd(QWidget* parent);
    // The const covers the pointers, not the widgets behind them: the compiler would not stop an
    // override from changing a control.
    std::string SummaryText() const override;

    QLineEdit* edtAdd = nullptr;
    TTagNumberEdit* edtIndex = nullptr;
    QCheckBox* chkBackwards = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;

protected:
    void applyRules() override;
};

class TMethodFrameMove : public TMethodFrameOf<TMethodFrameMove, TBatchMethodMove>
{
    Q_OBJECT

public:
    explicit TMethodFrameMove(QWidget* parent);
    std::string SummaryText() const override;

    TTagNumberEdit* edtMoveFrom = nullptr;
    TTagNumberEdit* edtMoveCount = nullptr;
    TTagNumberEdit* edtMoveTo = nullptr;
    // Check boxes do not exclude one another by themselves, so these three allow eight
    // combinations.
    QCheckBox* chkBackwards = nullptr;
    QCheckBox* chkRelative = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;

protected:
    void applyRules() override;
};

class TMethodFrameNewCase : public TMethodFrameOf<TMethodFrameNewCase, TBatchMethodNewCase>
{
    Q_OBJECT

public:
    explicit TMethodFrameNewCase(QWidget* parent);
    std::string SummaryText() const override;

    // A QComboBox without a selection reports index -1, which must not be taken for a choice.
    QComboBox* cbNewCase = nullptr;
    QComboBox* cbLocation = nullptr;
    QWidget* pnlPattern = nullptr;
    QLineEdit* edtPattern = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;
    QWidget* pnlPosition = nullptr;
    TTagNumberEdit* edtPosition = nullptr;
    TTagNumberEdit* edtCount = nullptr;

protected:
    void applyRules() override;
};

class TMethodFrameRemove : public TMethodFrameOf<TMethodFrameRemove, TBatchMethodRemove>
{
    Q_OBJECT

public:
    explicit TMethodFrameRemove(QWidget* parent);
    std::string SummaryText() const override;

    QWidget* pnlRemove = nullptr;
    QComboBox* cbRemoveType = nullptr;
    QWidget* pnlPosition = nullptr;
    TTagNumberEdit* edtStartingAt = nullptr;
    TTagNumberEdit* edtRemoveCount = nullptr;
    QCheckBox* chkBackwards = nullptr;
    QWidget* pnlPattern = nullptr;
    QLineEdit* edtPattern = nullptr;
    QWidget* pnlCharList = nullptr;
    QLineEdit* edtCharList = nullptr;
    QWidget* pnlCharExceptions = nullptr;
    QLineEdit* edtCharExceptions = nullptr;
    QWidget* pnlLocation = nullptr;
    QComboBox* cbLocation = nullptr;
    QWidget* pnlPatternOptions = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;
    QCheckBox* chkCaseSensitive = nullptr;
    QWidget* pnlMsg = nullptr;

protected:
    void applyRules() override;
};

class TMethodFrameRemovePattern
    : public TMethodFrameOf<TMethodFrameRemovePattern, TBatchMethodRemovePattern>
{
    Q_OBJECT

public:
    explicit TMethodFrameRemovePattern(QWidget* parent);
    std::string SummaryText() const override;

    QLineEdit* edtPattern = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;
    QCheckBox* chkCaseSensitive = nullptr;
    QLabel* lblDescription = nullptr;

protected:
    void applyRules() override;
};

// Overrides applyRules as well as both transfer hooks, so a new control here may concern all
// three.
class TMethodFrameReplace : public TMethodFrameOf<TMethodFrameReplace, TBatchMethodReplace>
{
    Q_OBJECT

public:
    explicit TMethodFrameReplace(QWidget* parent);
    std::string SummaryText() const override;

    QLineEdit* edtReplace = nullptr;
    QLineEdit* edtReplaceWith = nullptr;
    QComboBox* cbOccurrence = nullptr;
    QCheckBox* chkCaseSensitive = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;
    QLabel* lblDescription = nullptr;

protected:
    // Filling a control from code emits textChanged or currentIndexChanged just as an edit does,
    // so connected slots can run while the remaining controls still hold old values.
    void readMethod() override;
    void writeMethod() override;
    void applyRules() override;
};

// Adds no hook besides SummaryText: transfer and rules stay as inherited.
class TMethodFrameTrim : public TMethodFrameOf<TMethodFrameTrim, TBatchMethodTrim>
{
    Q_OBJECT

public:
    explicit TMethodFrameTrim(QWidget* parent);
    std::string SummaryText() const override;

    QLineEdit* edtTrim = nullptr;
    QComboBox* cbLocation = nullptr;
    QCheckBox* chkCaseSensitive = nullptr;
    QCheckBox* chkInverseMatch = nullptr;
};

class TMethodFrameRenumber : public TMethodFrameOf<TMethodFrameRenumber, TBatchMethodRenumber>
{
    Q_OBJECT

public:
    explicit TMethodFrameRenumber(QWidget* parent);
    std::string SummaryText() const override;

    QWidget* pnlNumber = nullptr;
    // The number fields of this frame are plain QLineEdits, not TTagNumberEdits: they deliver
    // text, which can be empty and needs converting before any arithmetic.
    QLineEdit* edtNumberPosition = nullptr;
    QComboBox* cbChangeTo = nullptr;
    QWidget* pnlAbsoluteNumber = nullptr;
    QLineEdit* edtNewNumber = nullptr;
    QLineEdit* edtSkip = nullptr;
    QWidget* pnlRelativeNumber = nullptr;
    QLineEdit* edtNumberDifference = nullptr;
    QCheckBox* chkNegative = nullptr;
    QWidget* pnlPadding = nullptr;
    QComboBox* cbPadding = nullptr;
    QLineEdit* edtLength = nullptr;

protected:
    void applyRules() override;
};

class TMethodFrameSwap : public TMethodFrameOf<TMethodFrameSwap, TBatchMethodSwap>
{
    Q_OBJECT

public:
    explicit TMethodFrameSwap(QWidget* parent);
    std::string SummaryText() const override;

    QLineEdit* edtSwap = nullptr;
    QComboBox* cbOccurrence = nullptr;

protected:
    // Overridden as a pair, while applyRules stays inherited; a change to how one direction maps a
    // control needs its counterpart in the other.
    void readMethod() override;
    void writeMethod() override;
};

} // namespace nmw
