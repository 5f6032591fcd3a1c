#pragma once

// Looks at entries in a folder as they are, for the batch runner and its journal.

#include <optional>
#include <string>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

namespace nmw {

// The entry at a path itself, a symbolic link not followed.
inline std::optional<struct stat> entryAt(const std::string& path)
{
    struct stat st = {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

// Whether the folder ("" for the root) lists an entry ("." and ".." too) whose name Fits, in one
// look that stops at the first; nothing when the folder cannot be read.
template <class TFits>
std::optional<bool> folderListsAny(const std::string& folder, const TFits& fits)
{
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr)
        return std::nullopt;
    bool found = false;
    while (const dirent* entry = ::readdir(dir))
        if (fits(std::string_view(entry->d_name))) {
            found = true;
            break;
        }
    ::closedir(dir);
    return found;
}

// Whether the folder ("" for the root) holds an entry of exactly this name; nothing when the
// folder cannot be read. On a file system that ignores case, lstat finds an entry by any case of
// its name, and only the folder's listing tells the exact one.
inline std::optional<bool> folderListsName(const std::string& folder, std::string_view name)
{
    return folderListsAny(folder, [name](std::string_view listed) { return listed == name; });
}

// Whether the folder ("" for the root) lists Name and not Other, in one look at it; nothing when
// it cannot be read. For two spellings of one name on a file system that ignores case, it lists
// the one the entry has: some drivers (FAT and exFAT through FUSE) give each spelling an inode
// number of its own, so only the listing tells that both find the same entry.
inline std::optional<bool> folderListsOnly(const std::string& folder, std::string_view name,
                                           std::string_view other)
{
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr)
        return std::nullopt;
    bool listsName = false;
    bool listsOther = false;
    while (const dirent* entry = ::readdir(dir)) {
        listsName = listsName || name == entry->d_name;
        listsOther = listsOther || other == entry->d_name;
        if (listsOther)
            break;
    }
    ::closedir(dir);
    return listsName && !listsOther;
}

} // namespace nmw
