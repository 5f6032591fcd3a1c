#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace nmw::test {

// Everything under a folder: path relative to it -> content of a file, "->target" of a symbolic
// link (never followed), "/" for a folder. Empty when the folder does not exist.
using TSnapshot = std::map<std::string, std::string>;

TSnapshot snapshot(const std::filesystem::path& root);

} // namespace nmw::test
