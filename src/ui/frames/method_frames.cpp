#include "engine/batch_method.h"
#include "methods/new_name.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frame_new_name.h"

// The editor frame of each method kind. A kind without a row here has no frame yet.

namespace nmw {

bool HasMethodFrame(std::string_view methodName)
{
    return methodName == "newname";
}

TMethodFrame* CreateMethodFrameOfKind(TBatchMethod& method, QWidget* parent)
{
    if (auto* newName = dynamic_cast<TBatchMethodNewName*>(&method)) {
        auto* frame = new TMethodFrameNewName(parent);
        frame->SetMethod(newName);
        return frame;
    }
    return nullptr;
}

} // namespace nmw
