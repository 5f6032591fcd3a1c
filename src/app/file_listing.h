#pragma once

// What a folder holds: the file search with masks, a regular expression and subfolders, the
// subfolders, the counts of files and subfolders with their process-wide cache, and small tests on
// names.
//
// Every listing leaves out hidden entries (a name that begins with ".") and everything that is
// neither a regular file nor a folder (FIFOs, sockets, devices, dangling links): those are never
// listed, searched, counted or descended into. A link to a folder counts as a folder, but a walk
// enters every folder (by identity) once, so link cycles end and links that reach one folder by
// many paths do not multiply it. Walks open each folder relative to its parent, so they also reach
// folders below paths longer than the system's path limit. Subfolders are visited in natural
// order of their names, which keeps the results the same on every file system.
// Folders are given with or without a trailing "/"; paths in results use "/" between parts.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/platform/platform_utils.h"

namespace nmw {

struct TItemCount
{
    std::int32_t FolderCount = 0;
    std::int32_t FileCount = 0;
};

// The counts of a folder (CountFolderContents), read once and then kept until ClearItemCounts:
// the items of one folder share them. Safe on any thread.
TItemCount CachedItemCounts(const std::string& folder);
// Forgets every kept count, so that counts are read from the disk again.
void ClearItemCounts();

// Appends the full paths of the files of Folder (and with IncludeSubfolders of every folder below
// it) that match one of Masks and, when Regex is not empty, whose name Regex matches (inverted by
// NotMatching). A folder's files come naturally sorted, before those of its subfolders. Results is
// not cleared. Throws TRegexError for an invalid Regex once a file matches a mask.
void FindFiles(const std::string& folder, bool includeSubfolders, std::vector<std::string>& results,
               const std::vector<std::string>& masks, const std::string& regex, bool notMatching);
void FindFilesWithMask(const std::string& folder, bool includeSubfolders,
                       std::vector<std::string>& results, const std::string& mask,
                       const std::string& regex, bool notMatching);
// The first file directly inside Folder in natural order of the names; "" when there is none.
std::string FirstFileInFolder(const std::string& folder);
// Appends Folder + "/" + name of every subfolder; with Recursive each subfolder's own subfolders
// follow it directly (a folder before its contents).
void ListSubfolders(const std::string& folder, std::vector<std::string>& list, bool recursive);
// Appends the bare names of the subfolders directly inside Folder.
void ListSubfolderNames(const std::string& folder, std::vector<std::string>& list);
// The files and the subfolders directly inside Folder; both 0 when it cannot be read.
void CountFolderContents(const std::string& folder, int& files, int& folders);
// Name ends with ".lnk" in any ASCII case.
bool IsShortcutFile(std::string_view name);
// Path's name begins with "." or Path does not exist. Never throws; safe on any thread.
bool IsHiddenFile(const std::string& path);

// --- Our own helpers. ---

// Whether Name matches the file-name mask: "*" any run of characters (also none), "?" exactly one
// character, "[abc]", "[a-z]" and "[!abc]" one character of or not of a set; no escape character.
// Characters are UTF-8 code points (a byte that is not valid UTF-8 counts as one character);
// letter case is ignored. A "[" without a closing "]" stands for itself.
bool MatchesMask(std::string_view name, std::string_view mask);

enum class TListedKind { File, Folder };

struct TListedEntry
{
    std::string name;
    TListedKind kind = TListedKind::File;
};

// The entries of Folder that listings see (no hidden names, only regular files and folders, links
// followed), in the order the file system gives them.
std::vector<TListedEntry> ListFolderEntries(const std::string& folder);
std::vector<TListedEntry> ListFolderEntries(const TFolderHandle& folder);

// The folders a walk has entered, by identity: a folder reached again (a link back up the tree, or
// two links to one folder) is not walked a second time.
class TVisitedFolders
{
public:
    // Whether the folder is new to the walk; it counts as visited from now on. A folder that is
    // not open or whose identity cannot be read is never entered.
    bool enter(const TFolderHandle& folder);

private:
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
};

} // namespace nmw
