#include "ui/frames/method_frame_new_name.h"

#include <QLineEdit>

#include "app/platform/qt_text.h"
#include "methods/new_name.h"

namespace nmw {

TMethodFrameNewName::TMethodFrameNewName(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameNewName", "method_newname")
{
    pnlNewName = addPanel("pnlNewName");
    edtNewName = bind(addEdit(pnlNewName, QStringLiteral("New name:"), "edtNewName"),
                      &TBatchMethodNewName::Mask);
    // The tag picker goes here.
    pnlTags = addPanel("pnlTags");
}

std::string TMethodFrameNewName::SummaryText() const
{
    return fromQString(edtNewName->text());
}

} // namespace nmw
