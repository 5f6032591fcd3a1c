#pragma once

// What the checks before a run look at: the entries on disk at the items' targets and on the way
// to them, and what a new name may not be.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "app/platform/platform_utils.h"
#include "items/ren_info.h"

namespace nmw {

// The folder part of Path, without its last slash; "" for a path without one.
inline std::string_view folderPart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Tells for many paths whether an entry may be there. A folder asked about often is read once,
// and its names answer the rest: renaming 100,000 files of one folder then costs one listing
// instead of 100,000 lookups in a large folder. The listing is taken while the batch is checked,
// which touches nothing on disk; the moves themselves never replace anything that appears later.
class TEntryProbe
{
public:
    // Whether an entry is at Path, a symbolic link not followed. Listed, when given, is set to the
    // inode the folder's listing gave the entry, 0 when its folder is not listed (yet).
    bool exists(const std::string& path, std::uint64_t* listed = nullptr);

    // False only when the entry is surely absent.
    bool mayExist(const std::string& path) { return lookUp(path) != TAnswer::absent; }

    // The inode the folder's listing gave the entry at Path; nothing when its folder was not
    // listed or the name was not in it.
    std::optional<std::uint64_t> listedInode(const std::string& path);

    // Whether the listing of Path's folder holds Path's exact name, the folder listed now when it
    // was not yet; nothing when it cannot be read.
    std::optional<bool> listsName(const std::string& path);

    // What the file system of the file at Path keeps (TPlatformUtils::mountFacts), asked once for
    // each folder: a file is never the root of a mount of its own.
    TMountFacts fileMountFacts(const std::string& path);

    // Whether the file system that will hold Target takes Name (its last part) by its own limit
    // (TPlatformUtils::nameLimit, asked once for each folder), and never by less than it already
    // holds: the name of the item at Source, where that lies on the same file system.
    bool nameFits(std::string_view name, const std::string& target, const std::string& source);

private:
    enum class TAnswer : std::uint8_t { absent, present, unknown };

    TAnswer lookUp(const std::string& path, std::uint64_t* inode = nullptr);

    static constexpr int kListAfter = 32;

    // Looks names up by view, so asking about a path copies nothing.
    struct TViewHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const
        {
            return std::hash<std::string_view>()(text);
        }
    };

    // The names of one folder: one block of text, each name ended by a NUL, and an open-addressed
    // table of where each starts and the inode the listing gave it. A folder of any size costs
    // two allocations, and a lookup reads one slot and one name rather than a chain of nodes.
    class TNameSet
    {
    public:
        // False when the text is too large to be indexed this way. Inodes holds the inode of
        // each name, in the order of the text.
        bool build(std::string text, const std::vector<std::uint64_t>& inodes);

        // Sets *Inode, when asked for, to the listed inode of the name.
        bool contains(std::string_view name, std::uint64_t* inode = nullptr) const;

    private:
        struct TSlot
        {
            std::uint32_t tag = 0;
            // Where the name starts, plus one; 0 for an empty slot.
            std::uint32_t at = 0;
            std::uint64_t inode = 0;
        };
        std::string text_;
        std::vector<TSlot> slots_;
    };

    struct TFolder
    {
        int asked = 0;
        bool listed = false;
        TNameSet names;
        std::optional<TMountFacts> facts;
    };

    static void list(const std::string& path, TFolder& folder);

    std::unordered_map<std::string, TFolder, TViewHash, std::equal_to<>> folders_;
    // The folder asked about last (elements of the map stay where they are).
    std::pair<const std::string, TFolder>* last_ = nullptr;

    const TNameLimit& nameLimitOf(std::string_view folder);

    // The name limits by folder, and the one asked about last.
    std::unordered_map<std::string, TNameLimit, TViewHash, std::equal_to<>> limits_;
    std::pair<const std::string, TNameLimit>* lastLimit_ = nullptr;
};

// What the analysis found at the item's path, while the run's listing of its folder still shows
// that very entry under the item's name: the batch then knows the entry it is about to rename
// without asking the file system again, as its journal needs. Nothing when it cannot tell (not
// analysed, the folder not listed, another entry there now, a link). ListedInode is what the
// probe's listing gave the item's path when it was asked before (a listing stays as it was
// made); 0 asks it now.
std::optional<TEntryStatus> analysedEntry(const TRenInfo& item, TEntryProbe& probe,
                                          std::uint64_t listedInode = 0);

// The modification time ApplyNewTimes gives the item before its operation, exactly as the file
// system will keep it; 0 when it gives none.
std::int64_t newModifiedNsOf(const TRenInfo& item);

// The item's own entry is what a case-only rename finds on a file system that ignores case; a
// second name of the same file (a hard link) is another entry, which the rename would not replace.
bool targetOccupied(const TRenInfo& item, const std::string& target, TEntryProbe& probe);

// Whether Target lies inside the folder Folder, also by way of a link on the path to it.
bool insideFolder(const std::string& target, const std::string& folder);

// Why the folder that will hold Target cannot be made, or "" when it is there or can be made:
// the nearest entry that exists on the way to it must be a folder, or a link to one.
class TFolderCheck
{
public:
    const std::string& problemFor(const std::string& target);

private:
    static std::string problemOf(std::string path);

    std::unordered_map<std::string, std::string> problems_;
};

// The device of the nearest existing folder on the way to Path: where an entry created at Path
// would live.
std::optional<dev_t> deviceOfNearest(std::string path);

// Whether Target's folder is on another file system than the item.
bool folderOnOtherDevice(const TRenInfo& item, const std::string& target);

// Whether a new name holds a character no name may hold.
bool holdsInvalidNameChar(std::string_view name);
bool hasControlByte(std::string_view text);
bool hasNonAscii(std::string_view text);
// Whether two extensions differ in more than letter case.
bool extensionsDiffer(std::string_view a, std::string_view b);
// Whether StripTrailingDotsAndControls would change the name.
bool needsStripping(std::string_view name);
// No name at all, or one that is only an extension (".pdf" where a template gave nothing): such
// a name would hide the item from the user's view, unless the item was a dot name already.
bool nameIsEmpty(const TRenInfo& item);
// How many folders deep Path lies.
std::size_t depthOf(std::string_view path);

} // namespace nmw
