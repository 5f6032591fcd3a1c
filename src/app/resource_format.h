#pragma once

// Resource strings with their placeholders filled in, for texts the core makes (reasons of the
// undo reader and of a journal's recovery) that the user reads in his language.

#include <initializer_list>
#include <string>
#include <string_view>

namespace nmw {

// The current text of a resource string with each "%s" or "%d" replaced by the next of args, in
// order; a placeholder beyond the last argument stays. GUI thread only.
std::string FormatResourceString(std::string_view name,
                                 std::initializer_list<std::string_view> args);

} // namespace nmw
