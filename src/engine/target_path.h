#pragma once

// The form in which the runner and the collision rules compare new paths: "/a/x/../b.jpg",
// "/a//b.jpg" and "/a/./b.jpg" all name "/a/b.jpg", and must be found to collide.

#include <string>
#include <string_view>

namespace nmw {

class TRenInfo;

// Path with "//" collapsed, "." dropped and ".." taking away the part before it (lexically, links
// are not followed), without a trailing "/" (the root stays "/"). ".." at the root stays at the
// root. A relative path stays relative, and stays as it is when ".." would climb out of it.
std::string LexicallyNormalPath(std::string_view path);

// The item's new full path (NewPath, then NewName) in normal form.
std::string NormalNewFullName(const TRenInfo& item);

} // namespace nmw
