#pragma once

// The names and the layout of a batch's journal file, for the journal that writes it and the
// recovery that reads it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace nmw {

inline constexpr std::string_view kJournalExtension = ".undojournal";
inline constexpr std::string_view kStartingExtension = ".starting";
// Journals of version 2 and later hold intents, written ahead of their operations; older ones
// (no "version") hold the records of operations done. Version 3 added what tells a source from an
// entry given its freed inode later, and the identity of each copy made; version 4 what tells a
// source once its file system was mounted again.
inline constexpr int kIntentsVersion = 2;
inline constexpr int kDetailedVersion = 3;
inline constexpr int kLastingVersion = 4;
inline constexpr int kJournalVersion = kLastingVersion;
// The line that ends each block of intents: which of them were done, a hexadecimal digit for
// each four ("x" while nothing is known, as a kill leaves it), and how many intents it covers.
inline constexpr std::string_view kRanKey = "ran";
inline constexpr char kRanUnknown = 'x';
// The names TempNameFor gives (and a case-only rename parks its item under): ".nmw-" and twelve
// lower-case hex digits.
inline constexpr std::string_view kTempPrefix = ".nmw-";
inline constexpr std::size_t kTempDigits = 12;

// Whether Name is of that pattern.
bool isTempName(std::string_view name);

// The entry of that pattern in Folder for which IsIt(its path) holds, or "" (a case-only rename
// parks its item under such a name for a moment).
std::string parkedEntryWhere(const std::string& folder,
                             const std::function<bool(const std::string&)>& isIt);

// The folder part of Path: "" for a path without one, "/" for an entry of the root.
std::string_view folderOf(std::string_view path);

// Whether A and B differ in the case of their names alone, in one folder.
bool isCaseOnlyChange(const std::string& a, const std::string& b);

// Removes Path when it is an empty file (a reserved undo file name nothing was saved to).
void removeReservedName(const std::string& path);

} // namespace nmw
