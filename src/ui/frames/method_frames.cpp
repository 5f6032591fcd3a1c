/*
 * Ties each method kind to its editor frame through one table that is used in two ways. The name
 * query compares strings, while creation ignores the names and tries the rows in order until one
 * row's cast accepts the method. The two agree only while the name and the types in a row belong
 * to the same kind. A method that no row accepts yields null.
 */
#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "methods/add.h"
#include "methods/list.h"
#include "methods/list_replace.h"
#include "methods/move.h"
#include "methods/new_case.h"
#include "methods/new_name.h"
#include "methods/remove.h"
#include "methods/remove_pattern.h"
#include "methods/renumber.h"
#include "methods/replace.h"
#include "methods/script/script.h"
#include "methods/swap.h"
#include "methods/timestamp.h"
#include "methods/trim.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frame_list.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/frames/method_frame_script.h"
#include "ui/frames/method_frame_timestamp.h"
#include "ui/frames/method_frames_text.h"

// The editor frame of each method kind. A kind without a row here has no frame yet.

namespace nmw {

namespace {

// The cast doubles as the type test: a method of another type yields null before a frame is built,
// so CreateMethodFrameOfKind can try row after row without leaving widgets behind.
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

struct TFrameKind
{
    std::string_view methodName;
    TMethodFrame* (*create)(TBatchMethod&, QWidget*);
};

// Row order would matter if one listed method class derived from another: the cast also accepts
// derived objects, so the derived class would need the earlier row.
constexpr TFrameKind kFrameKinds[] = {
    {"newname", frameFor<TMethodFrameNewName, TBatchMethodNewName>},
    {"add", frameFor<TMethodFrameAdd, TBatchMethodAdd>},
    {"move", frameFor<TMethodFrameMove, TBatchMethodMove>},
    {"newcase", frameFor<TMethodFrameNewCase, TBatchMethodNewCase>},
    {"remove", frameFor<TMethodFrameRemove, TBatchMethodRemove>},
    {"removepattern", frameFor<TMethodFrameRemovePattern, TBatchMethodRemovePattern>},
    {"replace", frameFor<TMethodFrameReplace, TBatchMethodReplace>},
    {"trim", frameFor<TMethodFrameTrim, TBatchMethodTrim>},
    {"renumber", frameFor<TMethodFrameRenumber, TBatchMethodRenumber>},
    {"swap", frameFor<TMethodFrameSwap, TBatchMethodSwap>},
    {"list", frameFor<TMethodFrameList, TBatchMethodList>},
    {"listreplace", frameFor<TMethodFrameListReplace, TBatchMethodListReplace>},
    {"timestamp", frameFor<TMethodFrameTimestamp, TBatchMethodTimestamp>},
    {"script", frameFor<TMethodFrameScript, TBatchMethodScript>},
};

} // namespace

// The match is exact and case-sensitive: "newcase" is found, "NewCase" is not.
bool HasMethodFrame(std::string_view methodName)
{
    for (const TFrameKind& kind : kFrameKinds)
        if (kind.methodName == methodName)
            return true;
    return false;
}

TMethodFrame* CreateMethodFrameOfKind(TBatchMethod& method, QWidget* parent)
{
    for (const TFrameKind& kind : kFrameKinds)
        if (TMethodFrame* frame = kind.create(method, parent))
            return frame;
    return nullptr;
}

} // namespace nmw
