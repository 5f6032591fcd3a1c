#pragma once

#include "ui/frames/method_frame.h"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace nmw {

class TBatchMethodNewName;

// New name: the tag mask that becomes the new name, and the part it applies to.
class TMethodFrameNewName : public TMethodFrameCounted<TMethodFrameNewName>
{
    Q_OBJECT

public:
    explicit TMethodFrameNewName(QWidget* parent);

    void SetMethod(TBatchMethodNewName* method);
    // Copies every control into the method and announces the change.
    void ControlChanged();
    std::string SummaryText() const override;

    TBatchMethodNewName* Method = nullptr;
    bool Loading = false;
    QWidget* pnlNewName = nullptr;
    QLineEdit* edtNewName = nullptr;
    QWidget* pnlTags = nullptr;
    QComboBox* cbApplyTo = nullptr;
    QToolButton* btnCondition = nullptr;
};

} // namespace nmw
