#pragma once

// The few file-system calls the settings layer needs besides whole-file reads and replacing writes
// (app/platform/whole_file.h): folder creation, existence tests and moving a broken file aside.
// Paths are UTF-8 (raw bytes on Linux).

#include <optional>
#include <string>
#include <string_view>

namespace nmw {

// Creates the folder and every missing folder above it. False when it does not exist afterwards.
bool createFolderPath(const std::string& path);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);

// Renames the file to the first free name of path + suffix, path + suffix + "-2", ...; returns the
// new path, or nothing when the file could not be moved.
std::optional<std::string> moveFileAside(const std::string& path, const std::string& suffix);
// Writes Bytes to a new file at the first free name of the same series; path itself stays as it
// is. Returns the new path, or nothing when no file could be written.
std::optional<std::string> writeFileAside(const std::string& path, std::string_view bytes,
                                          const std::string& suffix);

} // namespace nmw
