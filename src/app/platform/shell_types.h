#pragma once

// The desktop's name for a file's type, by its name alone (the file need not exist): the comment
// of the shared-mime-info type its name matches, in the user's language.

#include <string>
#include <string_view>

namespace nmw {

// Empty when the name matches no type (the generic "unknown" type counts as none).
std::string shellTypeName(std::string_view fileName);

} // namespace nmw
