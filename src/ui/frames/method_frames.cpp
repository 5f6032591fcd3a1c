#include "engine/batch_method.h"
#include "ui/frames/method_frame.h"

// The editor frame of each method kind. A kind without a row here has no frame yet.

namespace nmw {

TMethodFrame* CreateMethodFrameOfKind(TBatchMethod& method, QWidget* parent)
{
    (void)method;
    (void)parent;
    return nullptr;
}

} // namespace nmw
