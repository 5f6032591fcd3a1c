#pragma once

// The kinds of method: the menu's list of them, and a new method made from a kind's name.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "methods/batch_method.h"

namespace nmw {

// One kind of method, in menu order. A separator has an empty caption and no factory.
struct TMethodIndexEntry
{
    std::string Caption;
    std::string MethodName;
    std::string LegacyClassName;
    std::function<std::unique_ptr<TBatchMethod>()> Create;
};

using TMethodIndexList = std::vector<TMethodIndexEntry>;

// The method kinds a user can add, built on first use and kept for the process's life.
const TMethodIndexList& GetMethodIndexList();

// A new method of the kind with this identifier or legacy class name ("TRenMethod_Replace"),
// compared exactly, the output-folder method included; nullptr for an unknown kind or one that
// cannot be created yet. Defined beside GetMethodIndexList.
std::unique_ptr<TBatchMethod> CreateMethod(std::string_view methodNameOrLegacyClass);

// The method a method-list entry names: an identifier, a legacy class name or (as very old files
// stored the display name) a kind's caption in the current language, each compared exactly. The
// output-folder method is never part of a method list, so "outputfolder" gives nullptr like any
// unknown name.
std::unique_ptr<TBatchMethod> MethodClassFromName(std::string_view name);

} // namespace nmw
