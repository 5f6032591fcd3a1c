#pragma once

// The editor frames of the text methods. Each binds one method with SetMethod, shows its settings
// and writes every edit straight back into it (TMethodFrameCommon).

#include "ui/frames/method_frame_common.h"

namespace nmw {

class TBatchMethodAdd;
class TBatchMethodMove;
class TBatchMethodNewCase;
class TBatchMethodRemove;
class TBatchMethodRemovePattern;
class TBatchMethodRenumber;
class TBatchMethodReplace;
class TBatchMethodSwap;
class TBatchMethodTrim;

class TMethodFrameAdd : public TMethodFrameCommonCounted<TMethodFrameAdd>
{
public:
    explicit TMethodFrameAdd(QWidget* parent);
    void SetMethod(TBatchMethodAdd* method);
    std::string SummaryText() const override;

    TBatchMethodAdd* Method = nullptr;
    QLineEdit* edtAdd = nullptr;
    TTagNumberEdit* edtIndex = nullptr;
    QCheckBox* chkBackwards = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
    void applyRules() override;
};

class TMethodFrameMove : public TMethodFrameCommonCounted<TMethodFrameMove>
{
public:
    explicit TMethodFrameMove(QWidget* parent);
    void SetMethod(TBatchMethodMove* method);
    std::string SummaryText() const override;

    TBatchMethodMove* Method = nullptr;
    TTagNumberEdit* edtMoveFrom = nullptr;
    TTagNumberEdit* edtMoveCount = nullptr;
    TTagNumberEdit* edtMoveTo = nullptr;
    QCheckBox* chkBackwards = nullptr;
    QCheckBox* chkRelative = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
    void applyRules() override;
};

class TMethodFrameNewCase : public TMethodFrameCommonCounted<TMethodFrameNewCase>
{
public:
    explicit TMethodFrameNewCase(QWidget* parent);
    void SetMethod(TBatchMethodNewCase* method);
    std::string SummaryText() const override;

    TBatchMethodNewCase* Method = nullptr;
    QComboBox* cbNewCase = nullptr;
    QComboBox* cbLocation = nullptr;
    QWidget* pnlPattern = nullptr;
    QLineEdit* edtPattern = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;
    QWidget* pnlPosition = nullptr;
    TTagNumberEdit* edtPosition = nullptr;
    TTagNumberEdit* edtCount = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
    void applyRules() override;
};

class TMethodFrameRemove : public TMethodFrameCommonCounted<TMethodFrameRemove>
{
public:
    explicit TMethodFrameRemove(QWidget* parent);
    void SetMethod(TBatchMethodRemove* method);
    std::string SummaryText() const override;

    TBatchMethodRemove* Method = nullptr;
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
    void readMethod() override;
    void writeMethod() override;
    void applyRules() override;
};

class TMethodFrameRemovePattern : public TMethodFrameCommonCounted<TMethodFrameRemovePattern>
{
public:
    explicit TMethodFrameRemovePattern(QWidget* parent);
    void SetMethod(TBatchMethodRemovePattern* method);
    std::string SummaryText() const override;

    TBatchMethodRemovePattern* Method = nullptr;
    QLineEdit* edtPattern = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;
    QCheckBox* chkCaseSensitive = nullptr;
    QLabel* lblDescription = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
    void applyRules() override;
};

class TMethodFrameReplace : public TMethodFrameCommonCounted<TMethodFrameReplace>
{
public:
    explicit TMethodFrameReplace(QWidget* parent);
    void SetMethod(TBatchMethodReplace* method);
    std::string SummaryText() const override;

    TBatchMethodReplace* Method = nullptr;
    QLineEdit* edtReplace = nullptr;
    QLineEdit* edtReplaceWith = nullptr;
    QComboBox* cbOccurrence = nullptr;
    QCheckBox* chkCaseSensitive = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;
    QLabel* lblDescription = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
    void applyRules() override;
};

class TMethodFrameTrim : public TMethodFrameCommonCounted<TMethodFrameTrim>
{
public:
    explicit TMethodFrameTrim(QWidget* parent);
    void SetMethod(TBatchMethodTrim* method);
    std::string SummaryText() const override;

    TBatchMethodTrim* Method = nullptr;
    QLineEdit* edtTrim = nullptr;
    QComboBox* cbLocation = nullptr;
    QCheckBox* chkCaseSensitive = nullptr;
    QCheckBox* chkInverseMatch = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
};

class TMethodFrameRenumber : public TMethodFrameCommonCounted<TMethodFrameRenumber>
{
public:
    explicit TMethodFrameRenumber(QWidget* parent);
    void SetMethod(TBatchMethodRenumber* method);
    std::string SummaryText() const override;

    TBatchMethodRenumber* Method = nullptr;
    QWidget* pnlNumber = nullptr;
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
    void readMethod() override;
    void writeMethod() override;
    void applyRules() override;
};

class TMethodFrameSwap : public TMethodFrameCommonCounted<TMethodFrameSwap>
{
public:
    explicit TMethodFrameSwap(QWidget* parent);
    void SetMethod(TBatchMethodSwap* method);
    std::string SummaryText() const override;

    TBatchMethodSwap* Method = nullptr;
    QLineEdit* edtSwap = nullptr;
    QComboBox* cbOccurrence = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
};

} // namespace nmw
