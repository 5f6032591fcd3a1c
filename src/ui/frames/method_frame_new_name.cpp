/*
 * Edits a new-name mask. The text edit is bound to the method's Mask when the frame is built, and
 * the tag picker below it is pointed at the same edit, so the read and write hooks here only carry
 * the picker's open tab.
 */
#include "ui/frames/method_frame_new_name.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>

#include "app/platform/qt_text.h"
#include "methods/new_name.h"
#include "ui/frames/insert_tag.h"
#include "ui/gui_helper.h"

namespace nmw {

TMethodFrameNewName::TMethodFrameNewName(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameNewName", "method_newname")
{
    pnlNewName = addPanel("pnlNewName");
    edtNewName = bind(addEdit(pnlNewName, QStringLiteral("New name:"), "edtNewName"),
                      &TBatchMethodNewName::Mask);
    btnPatterns = addTagButton(edtNewName, "btnPatterns", false, nullptr);
    pnlTags = addPanel("pnlTags");
    TagPicker = new TInsertTag(pnlTags);
    TagPicker->setMinimumHeight(TAppGuiHelper::ScaleToScreen(220));
    TagPicker->TargetEdit = edtNewName;
    form(pnlTags)->addRow(TagPicker);
}

void TMethodFrameNewName::readMethod()
{
    // A stored page outside the existing tabs, such as -1 or 5 with five tabs, is ignored and the
    // current tab stays.
    const int page = Method->TagPage;
    if (page >= 0 && page < TagPicker->PageControl1->count() &&
        page != TagPicker->PageControl1->currentIndex())
        TagPicker->PageControl1->setCurrentIndex(page);
}

void TMethodFrameNewName::writeMethod()
{
    Method->TagPage = TagPicker->PageControl1->currentIndex();
}

std::string TMethodFrameNewName::SummaryText() const
{
    return fromQString(edtNewName->text());
}

} // namespace nmw
