#pragma once

#include "ui/frames/method_frame_common.h"

namespace nmw {

class TBatchMethodNewName;
class TInsertTag;

// New name: the tag mask that becomes the new name, and the part it applies to.
class TMethodFrameNewName : public TMethodFrameOf<TMethodFrameNewName, TBatchMethodNewName>
{
    Q_OBJECT

public:
    explicit TMethodFrameNewName(QWidget* parent);

    std::string SummaryText() const override;

    QWidget* pnlNewName = nullptr;
    QLineEdit* edtNewName = nullptr;
    QToolButton* btnPatterns = nullptr;
    QWidget* pnlTags = nullptr;
    TInsertTag* TagPicker = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
};

} // namespace nmw
