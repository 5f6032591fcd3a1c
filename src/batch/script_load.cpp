/*
 * Finds script methods in a list by their dynamic type, so that the answer to the load prompt can
 * switch them off or take them out.
 */
#include "batch/script_load.h"

#include <algorithm>

#include "methods/script/script.h"

namespace nmw {

namespace {

bool isScript(const std::unique_ptr<TBatchMethod>& method)
{
    return dynamic_cast<const TBatchMethodScript*>(method.get()) != nullptr;
}

} // namespace

bool HasActiveScript(const TOwnedMethods& methods)
{
    return std::ranges::any_of(methods, [](const std::unique_ptr<TBatchMethod>& method) {
        return isScript(method) && method->Active;
    });
}

void ApplyScriptLoadAnswer(TOwnedMethods& methods, TScriptLoadAnswer answer)
{
    switch (answer) {
    case TScriptLoadAnswer::Active:
        return;
    case TScriptLoadAnswer::Inactive:
        for (std::unique_ptr<TBatchMethod>& method : methods)
            if (isScript(method))
                method->Active = false;
        return;
    case TScriptLoadAnswer::Skip:
        // The list owns its methods, so erasing destroys them: no pointer to a script method may
        // be kept across this call.
        std::erase_if(methods, isScript);
        return;
    }
}

} // namespace nmw
