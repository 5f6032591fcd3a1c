#pragma once

// The MIME type name of a file by its name alone (the disk is not touched, so a file's icon
// follows its extension as the desktop shows it). The window maps the name to an icon.

#include <string>
#include <string_view>

namespace nmw {

// "application/octet-stream" when the name matches no type.
std::string mimeTypeNameByName(std::string_view fileName);

// The name folders carry.
inline constexpr std::string_view kFolderMimeType = "inode/directory";

} // namespace nmw
