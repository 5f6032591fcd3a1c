#include "methods/method_index.h"

#include "app/resource_strings.h"
#include "methods/add.h"
#include "methods/list.h"
#include "methods/list_replace.h"
#include "methods/move.h"
#include "methods/new_case.h"
#include "methods/new_name.h"
#include "methods/output_folder.h"
#include "methods/remove.h"
#include "methods/remove_pattern.h"
#include "methods/renumber.h"
#include "methods/replace.h"
#include "methods/script/script.h"
#include "methods/swap.h"
#include "methods/trim.h"

// The method kinds in menu order. A kind whose class is not built yet has no factory: it is
// listed, but nothing can create it, and a method-list file naming it is reported as unknown.

namespace nmw {

namespace {

struct TKindRow
{
    std::string_view methodName;
    std::string_view legacyClass;
    std::unique_ptr<TBatchMethod> (*create)();
};

template <typename TMethod> std::unique_ptr<TBatchMethod> create()
{
    return std::make_unique<TMethod>();
}

// An empty method name marks a menu separator.
constexpr TKindRow kKinds[] = {
    {"newname", "TRenMethod_NewName", &create<TBatchMethodNewName>},
    {"newcase", "TRenMethod_NewCase", &create<TBatchMethodNewCase>},
    {"move", "TRenMethod_Move", &create<TBatchMethodMove>},
    {"remove", "TRenMethod_Remove", &create<TBatchMethodRemove>},
    {"removepattern", "TRenMethod_RemovePattern", &create<TBatchMethodRemovePattern>},
    {"renumber", "TRenMethod_Renumber", &create<TBatchMethodRenumber>},
    {"replace", "TRenMethod_Replace", &create<TBatchMethodReplace>},
    {"add", "TRenMethod_Add", &create<TBatchMethodAdd>},
    {"list", "TRenMethod_List", &create<TBatchMethodList>},
    {"listreplace", "TRenMethod_ListReplace", &create<TBatchMethodListReplace>},
    {"swap", "TRenMethod_Swap", &create<TBatchMethodSwap>},
    {"trim", "TRenMethod_Trim", &create<TBatchMethodTrim>},
    {"", "", nullptr},
    {"timestamp", "TRenMethod_Timestamp", nullptr},
    {"", "", nullptr},
    {"script", "TRenMethod_Script", &create<TBatchMethodScript>},
};

// Not a menu entry: the main window owns one and the runner applies it first.
constexpr TKindRow kOutputFolder{"outputfolder", "", &create<TBatchMethodOutputFolder>};

std::string captionOf(std::string_view methodName)
{
    return ResourceString("lang.methodname_" + std::string(methodName));
}

} // namespace

std::string TBatchMethod::Caption() const
{
    return captionOf(MethodName());
}

const TMethodIndexList& GetMethodIndexList()
{
    static const TMethodIndexList list = [] {
        TMethodIndexList result;
        for (const TKindRow& row : kKinds) {
            TMethodIndexEntry entry;
            if (!row.methodName.empty()) {
                entry.MethodName = std::string(row.methodName);
                entry.LegacyClassName = std::string(row.legacyClass);
                entry.Caption = captionOf(entry.MethodName);
                if (row.create != nullptr)
                    entry.Create = row.create;
            }
            result.push_back(std::move(entry));
        }
        return result;
    }();
    return list;
}

std::unique_ptr<TBatchMethod> CreateMethod(std::string_view methodNameOrLegacyClass)
{
    if (methodNameOrLegacyClass.empty())
        return nullptr;
    const auto matches = [&](const TKindRow& row) {
        return row.methodName == methodNameOrLegacyClass ||
               (!row.legacyClass.empty() && row.legacyClass == methodNameOrLegacyClass);
    };
    if (matches(kOutputFolder))
        return kOutputFolder.create();
    for (const TKindRow& row : kKinds)
        if (!row.methodName.empty() && matches(row))
            return row.create != nullptr ? row.create() : nullptr;
    return nullptr;
}

std::unique_ptr<TBatchMethod> MethodClassFromName(std::string_view name)
{
    if (name.empty() || name == kOutputFolder.methodName)
        return nullptr;
    // Identifiers first, then the class names of older files, then (as very old files stored the
    // display name) the captions in the current language; every comparison is exact.
    for (const TKindRow& row : kKinds)
        if (!row.methodName.empty() && (row.methodName == name || row.legacyClass == name))
            return row.create != nullptr ? row.create() : nullptr;
    for (const TKindRow& row : kKinds)
        if (!row.methodName.empty() && captionOf(row.methodName) == name)
            return row.create != nullptr ? row.create() : nullptr;
    return nullptr;
}

} // namespace nmw
