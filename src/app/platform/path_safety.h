#pragma once

// What a path really is before a guarded read: its absolute, resolved form and whether it lies in
// a folder of the operating system itself, which scripts and watch folders must leave alone.

#include <optional>
#include <string>
#include <string_view>

namespace nmw {

// Path made absolute against the current folder and lexically normalised ("." and ".." parts and
// repeated separators removed); nothing is looked up on disk. "" for "".
std::string absolutePath(std::string_view path);

// The file an absolute path really names: every symbolic link followed and every "." and ".."
// resolved. When the entry (or a folder above it) does not exist, the part that exists is
// resolved and the rest kept as written.
std::string resolvedPath(const std::string& absolute);

// The system folder a resolved path lies in or is ("/usr", "/lib64" ...), or "/" for the root
// folder itself; nothing for any other path. Folders are compared on whole path components, so
// "/usr" never refuses "/usrdata", and "/" refuses only itself, never what lies below it.
std::optional<std::string> systemFolderOf(std::string_view resolved);

} // namespace nmw
