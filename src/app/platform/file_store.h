#pragma once

// The few file-system calls the settings layer needs: whole-file reads, writes that never leave a
// half-written file behind, folder creation and moving a broken file aside. Paths are UTF-8 (raw
// bytes on Linux).

#include <optional>
#include <string>
#include <string_view>

namespace nmw {

// The whole content of a regular file, or nothing when it does not exist or cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// Writes bytes to a temporary file in the target's folder, flushes it to disk and renames it over
// the target, so a crash or a full disk leaves either the old file or the new one, never a
// truncated one. An existing target keeps its permission bits. Throws std::runtime_error with the
// reason on failure; the target is then unchanged.
void writeFileAtomically(const std::string& path, std::string_view bytes);

// Creates the folder and every missing folder above it. False when it does not exist afterwards.
bool createFolderPath(const std::string& path);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);

// Renames the file to the first free name of path + suffix, path + suffix + "-2", ...; returns the
// new path, or nothing when the file could not be moved.
std::optional<std::string> moveFileAside(const std::string& path, const std::string& suffix);

} // namespace nmw
