#pragma once

// The editor frame of the Timestamp method: which file dates to set, where the new value comes
// from, and the fields of the chosen source (the six date parts, a name pattern or a metadata
// field). Like the text frames it writes every edit straight into its method; it has no apply-to
// box and no condition button, as the method changes dates, not names, and tests no condition.

#include <QComboBox>

#include "ui/frames/method_frame_common.h"

namespace nmw {

class TBatchMethodTimestamp;

// An editable drop-down that asks for its list just before it opens, so the list reflects the
// metadata keys known at that moment.
class TDropDownComboBox : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    void showPopup() override;

Q_SIGNALS:
    void dropDown();
};

class TMethodFrameTimestamp : public TMethodFrameCommon
{
    Q_OBJECT

public:
    explicit TMethodFrameTimestamp(QWidget* parent);

    void SetMethod(TBatchMethodTimestamp* method);
    std::string SummaryText() const override;
    void SetTypeCount(int n) override { count_ = n; }
    int GetTypeCount() const override { return count_; }

    // Fills the field list with the registered metadata names that hold "time" or "date".
    void cbMetadataFieldDropDown();

    TBatchMethodTimestamp* Method = nullptr;

    QWidget* pnlApplyToDates = nullptr;
    QCheckBox* chkApplyToCreated = nullptr;
    QCheckBox* chkApplyToModified = nullptr;
    QCheckBox* chkApplyToAccessed = nullptr;
    QWidget* pnlSetTo = nullptr;
    QComboBox* cbSetTo = nullptr;
    QWidget* pnlDateTimeParts = nullptr;
    QLineEdit* edtDay = nullptr;
    QLineEdit* edtMonth = nullptr;
    QLineEdit* edtYear = nullptr;
    QLineEdit* edtHour = nullptr;
    QLineEdit* edtMin = nullptr;
    QLineEdit* edtSec = nullptr;
    QWidget* pnlPattern = nullptr;
    QLineEdit* edtPattern = nullptr;
    QWidget* pnlMetadata = nullptr;
    TDropDownComboBox* cbMetadataField = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
    void applyRules() override;

private:
    QLineEdit* addPart(QLayout* row, const QString& caption, const char* name);
    int selectedChange() const;

    static inline int count_ = 0;
};

} // namespace nmw
