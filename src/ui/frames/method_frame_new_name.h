#pragma once

#include "ui/frames/method_frame_common.h"

namespace nmw {

class TBatchMethodNewName;

// New name: the tag mask that becomes the new name, and the part it applies to.
class TMethodFrameNewName : public TMethodFrameOf<TMethodFrameNewName, TBatchMethodNewName>
{
    Q_OBJECT

public:
    explicit TMethodFrameNewName(QWidget* parent);

    std::string SummaryText() const override;

    QWidget* pnlNewName = nullptr;
    QLineEdit* edtNewName = nullptr;
    QWidget* pnlTags = nullptr;
};

} // namespace nmw
