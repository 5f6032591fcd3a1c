#include "engine/batch_method.h"
#include "methods/add.h"
#include "methods/move.h"
#include "methods/new_case.h"
#include "methods/new_name.h"
#include "methods/remove.h"
#include "methods/remove_pattern.h"
#include "methods/renumber.h"
#include "methods/replace.h"
#include "methods/swap.h"
#include "methods/trim.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/frames/method_frames_text.h"

// The editor frame of each method kind. A kind without a row here has no frame yet.

namespace nmw {

namespace {

template <typename Frame, typename Method>
TMethodFrame* frameFor(TBatchMethod& method, QWidget* parent)
{
    auto* typed = dynamic_cast<Method*>(&method);
    if (typed == nullptr)
        return nullptr;
    auto* frame = new Frame(parent);
    frame->SetMethod(typed);
    return frame;
}

} // namespace

TMethodFrame* CreateMethodFrameOfKind(TBatchMethod& method, QWidget* parent)
{
    using TFactory = TMethodFrame* (*)(TBatchMethod&, QWidget*);
    static constexpr TFactory kFactories[] = {
        frameFor<TMethodFrameNewName, TBatchMethodNewName>,
        frameFor<TMethodFrameAdd, TBatchMethodAdd>,
        frameFor<TMethodFrameMove, TBatchMethodMove>,
        frameFor<TMethodFrameNewCase, TBatchMethodNewCase>,
        frameFor<TMethodFrameRemove, TBatchMethodRemove>,
        frameFor<TMethodFrameRemovePattern, TBatchMethodRemovePattern>,
        frameFor<TMethodFrameReplace, TBatchMethodReplace>,
        frameFor<TMethodFrameTrim, TBatchMethodTrim>,
        frameFor<TMethodFrameRenumber, TBatchMethodRenumber>,
        frameFor<TMethodFrameSwap, TBatchMethodSwap>,
    };
    for (TFactory factory : kFactories)
        if (TMethodFrame* frame = factory(method, parent))
            return frame;
    return nullptr;
}

} // namespace nmw
