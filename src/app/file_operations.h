#pragma once

// The changes a batch makes to the file system, one path at a time, and two small readers for the
// file-content tags. Nothing here asks the user anything, and no operation replaces or damages an
// existing entry (CopyFolderTree excepted, which replaces files on purpose). Paths are full UTF-8
// (or raw byte) paths with "/" between their parts.

#include <cstdint>
#include <functional>
#include <string>

#include "app/platform/platform_utils.h"
#include "app/value_format.h"

namespace nmw {

// Performs one rename, move or copy of a batch; false on any failure of the file system (the
// exact reason is not kept). The folders above Target are created first. Rename and move never
// replace an existing entry and carry a file, never a folder, to another file system; copy creates
// Target exclusively and keeps the mode and modification time. Throws std::runtime_error
// "Unknown batch mode (n)" for a mode out of range.
bool DoFileOperation(TBatchMode mode, const std::string& source, const std::string& target);

// Reverses one recorded operation: moves NewPath back to OldPath, or for a copy puts the copy
// NewPath into the trash (only while a file still exists at OldPath, and only a file). The copy
// is never deleted outright: by the time of the undo another file may carry its name. On a
// failure Why, when given, receives the reason as the undo window shows it. A move back to
// another file system copies the item by way of Temporary (a name beside OldPath; see
// TPlatformUtils::moveEntryVia, also for NoteCopy) where one is given; NoteClaim as for
// TPlatformUtils::renameNoReplace, for the claim of OldPath.
bool UndoFileOperation(TBatchMode mode, const std::string& newPath, const std::string& oldPath,
                       std::string* why = nullptr, const TClaimNote& noteClaim = {},
                       const std::string& temporary = {},
                       const std::function<void(const TEntryStatus&)>& noteCopy = {});

// Path itself when nothing but possibly a folder is at Path; otherwise the first free variant
// with 2, 3, ... appended to the base name ("1718000000.json" -> "17180000002.json"). Where the
// name would grow beyond 255 bytes, the base name is shortened by whole characters to make room;
// the extension is kept.
std::string MakeUniqueFileName(const std::string& path);

// Copies the visible files and subfolders of Source into Target (created as needed), replacing
// files there and keeping modification times; files that cannot be copied are skipped. Does
// nothing at all when Target is Source or lies inside it, and never copies Target into itself
// through a link. Inside Target no link is followed: a link there (to a folder or a file) is
// skipped, never written through, and only regular files are replaced. Each source folder is
// copied once, however many links lead to it.
void CopyFolderTree(const std::string& source, const std::string& target);

// The Count bytes at byte Offset of the file Path; "" when fewer than Count bytes are there, when
// Offset or Count is not positive (Offset may be 0), or when Count exceeds kMaxFileReadBytes.
// Throws std::runtime_error when Path cannot be opened as a regular file.
std::string ReadFileRange(const std::string& path, std::int32_t offset, std::int32_t count);

// The line with the 0-based number Index of the text file Path (lines end at LF, CR or CR LF; the
// end is not part of the line); "" when there is no such line, for a negative Index, and for a
// line that does not end within the first kMaxFileReadBytes of the file (no more is read). Throws
// std::runtime_error when Path cannot be opened as a regular file.
std::string ReadFileLine(const std::string& path, int index);

// The most either reader gives back (and ReadFileLine looks at): tag values end up in file names,
// so this is far beyond any sensible use and only keeps a mistyped number from allocating
// gigabytes.
inline constexpr std::int64_t kMaxFileReadBytes = 16 * 1024 * 1024;

} // namespace nmw
