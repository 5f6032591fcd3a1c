#include "batch/run/target_checks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/path_parts.h"
#include "app/platform/file_store.h"
#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "batch/folder_entries.h"

namespace nmw {

namespace {

constexpr std::string_view kInvalidNameChars = "<>:\"/\\|*?";

// The characters a new name may not hold, as a table: asked for every byte of every new name.
constexpr std::array<bool, 256> kInvalidNameByte = [] {
    std::array<bool, 256> table{};
    for (const char c : kInvalidNameChars)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool sameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The real path (links resolved) of Path, or of the nearest folder above it that exists; "" when
// there is none.
std::string realPathOfNearest(std::string path)
{
    while (!path.empty()) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string result(real);
            std::free(real);
            return result;
        }
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return {};
        path.resize(slash == 0 ? 1 : slash);
    }
    return {};
}

} // namespace

bool holdsInvalidNameChar(std::string_view name)
{
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return kInvalidNameByte[static_cast<unsigned char>(c)]; });
}

bool TEntryProbe::TNameSet::build(std::string text, const std::vector<std::uint64_t>& inodes)
{
    if (text.size() >= UINT32_MAX)
        return false;
    std::size_t size = 16;
    while (size < inodes.size() * 2)
        size *= 2;
    slots_.assign(size, TSlot());
    text_ = std::move(text);
    std::size_t n = 0;
    for (std::size_t at = 0; at < text_.size(); ++n) {
        const std::string_view name(text_.data() + at);
        const std::size_t hash = std::hash<std::string_view>()(name);
        std::size_t i = hash & (slots_.size() - 1);
        while (slots_[i].at != 0)
            i = (i + 1) & (slots_.size() - 1);
        slots_[i] = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(at + 1),
                     n < inodes.size() ? inodes[n] : 0};
        at += name.size() + 1;
    }
    return true;
}

bool TEntryProbe::TNameSet::contains(std::string_view name, std::uint64_t* inode) const
{
    if (slots_.empty())
        return false;
    const std::size_t hash = std::hash<std::string_view>()(name);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & (slots_.size() - 1); slots_[i].at != 0;
         i = (i + 1) & (slots_.size() - 1)) {
        const std::size_t at = slots_[i].at - 1;
        if (slots_[i].tag == tag && text_.size() - at > name.size() &&
            text_[at + name.size()] == '\0' &&
            std::string_view(text_.data() + at, name.size()) == name) {
            if (inode != nullptr)
                *inode = slots_[i].inode;
            return true;
        }
    }
    return false;
}

bool TEntryProbe::exists(const std::string& path, std::uint64_t* listed)
{
    std::uint64_t inode = 0;
    const TAnswer answer = lookUp(path, &inode);
    if (listed != nullptr)
        *listed = answer == TAnswer::present ? inode : 0;
    return answer == TAnswer::present || (answer == TAnswer::unknown && entryAt(path));
}

std::optional<std::uint64_t> TEntryProbe::listedInode(const std::string& path)
{
    std::uint64_t inode = 0;
    if (lookUp(path, &inode) != TAnswer::present)
        return std::nullopt;
    return inode;
}

std::optional<bool> TEntryProbe::listsName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string_view folderPath = std::string_view(path).substr(0, slash);
    auto found = folders_.find(folderPath);
    if (found == folders_.end())
        found = folders_.emplace(std::string(folderPath), TFolder()).first;
    if (!found->second.listed)
        list(found->first, found->second);
    const TAnswer answer = lookUp(path);
    if (answer == TAnswer::unknown)
        return std::nullopt;
    return answer == TAnswer::present;
}

namespace {

// The length of Name as Limit counts it: bytes, or UTF-16 units (a character beyond the basic
// plane takes two; a byte that is not UTF-8 counts as one).
std::size_t lengthFor(std::string_view name, const TNameLimit& limit)
{
    if (!limit.utf16)
        return name.size();
    std::size_t units = 0;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

const TNameLimit& TEntryProbe::nameLimitOf(std::string_view folder)
{
    if (lastLimit_ == nullptr || lastLimit_->first != folder) {
        auto found = limits_.find(folder);
        if (found == limits_.end())
            found = limits_
                        .emplace(std::string(folder),
                                 TPlatformUtils::nameLimit(folder.empty() ? std::string("/")
                                                                          : std::string(folder)))
                        .first;
        lastLimit_ = &*found;
    }
    return lastLimit_->second;
}

bool TEntryProbe::nameFits(std::string_view name, const std::string& target,
                           const std::string& source)
{
    const TNameLimit limit = nameLimitOf(folderPart(target));
    const std::size_t length = lengthFor(name, limit);
    if (length <= limit.count)
        return true;
    // A name the file system already holds is within its limit, whatever it says of itself.
    const std::string_view own = fileNamePart(source);
    if (length > lengthFor(own, limit))
        return false;
    return limit.device != 0 && nameLimitOf(folderPart(source)).device == limit.device;
}

TMountFacts TEntryProbe::fileMountFacts(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return TPlatformUtils::mountFacts(path);
    const std::string_view folderPath = std::string_view(path).substr(0, slash);
    auto found = folders_.find(folderPath);
    if (found == folders_.end())
        found = folders_.emplace(std::string(folderPath), TFolder()).first;
    TFolder& folder = found->second;
    if (!folder.facts)
        folder.facts =
            TPlatformUtils::mountFacts(folderPath.empty() ? std::string("/") : found->first);
    return *folder.facts;
}

TEntryProbe::TAnswer TEntryProbe::lookUp(const std::string& path, std::uint64_t* inode)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return TAnswer::unknown;
    const std::string_view folderPath = std::string_view(path).substr(0, slash);
    // Most items of a batch share their folder with the one asked about before.
    if (last_ == nullptr || last_->first != folderPath) {
        auto found = folders_.find(folderPath);
        if (found == folders_.end())
            found = folders_.emplace(std::string(folderPath), TFolder()).first;
        last_ = &*found;
    }
    TFolder& folder = last_->second;
    if (!folder.listed && ++folder.asked >= kListAfter)
        list(last_->first, folder);
    if (!folder.listed)
        return TAnswer::unknown;
    return folder.names.contains(std::string_view(path).substr(slash + 1), inode) ? TAnswer::present
                                                                                  : TAnswer::absent;
}

void TEntryProbe::list(const std::string& path, TFolder& folder)
{
    folder.listed = true;
    DIR* dir = ::opendir(path.empty() ? "/" : path.c_str());
    if (dir == nullptr) {
        // A folder that is not there holds nothing; one that cannot be read is asked entry
        // by entry.
        folder.listed = errno == ENOENT || errno == ENOTDIR;
        return;
    }
    std::string text;
    std::vector<std::uint64_t> inodes;
    while (const dirent* entry = ::readdir(dir)) {
        text.append(entry->d_name);
        text.push_back('\0');
        inodes.push_back(static_cast<std::uint64_t>(entry->d_ino));
    }
    ::closedir(dir);
    folder.listed = folder.names.build(std::move(text), inodes);
}

// What the analysis found at the item's path, while the run's listing of its folder still shows
// that very entry under the item's name: the batch then knows the entry it is about to rename
// without asking the file system again, as its journal needs. Nothing when it cannot tell (not
// analysed, the folder not listed, another entry there now, a link).
std::optional<TEntryStatus> analysedEntry(const TRenInfo& item, TEntryProbe& probe,
                                          std::uint64_t listedInode)
{
    if (item.AnalysedInode == 0)
        return std::nullopt;
    const std::optional<std::uint64_t> listed =
        listedInode != 0 ? std::optional(listedInode) : probe.listedInode(item.Filename);
    if (!listed || *listed != item.AnalysedInode)
        return std::nullopt;
    TEntryStatus status;
    status.identity = {item.AnalysedDevice, item.AnalysedInode};
    status.folder = !item.isFile;
    status.size = status.folder ? 0 : std::max<std::int64_t>(item.Size(), 0);
    status.modifiedNs = item.AnalysedModifiedNs;
    const TMountFacts facts = status.folder ? TPlatformUtils::mountFacts(item.Filename)
                                            : probe.fileMountFacts(item.Filename);
    status.birthNs = facts.ownBirthTimes ? item.AnalysedBirthNs : 0;
    status.volume = facts.volume;
    status.lastingInode = facts.inodesLast ? item.AnalysedInode : 0;
    return status;
}

// The modification time ApplyNewTimes gives the item before its operation, exactly as the file
// system will keep it; 0 when it gives none.
std::int64_t newModifiedNsOf(const TRenInfo& item)
{
    if (item.NewAccessedDate == item.AccessedDate && item.NewCreatedDate() == item.CreatedDate() &&
        item.NewModifiedDate() == item.ModifiedDate())
        return 0;
    if (!item.isFile && item.NewModifiedDate() <= 0)
        return 0;
    const TFileTime time = TPlatformUtils::DateTimeToFileTime(item.NewModifiedDate(), true);
    const std::int64_t ns = time.seconds * 1'000'000'000 + time.nanoseconds;
    return ns != 0 ? ns : 1; // the epoch itself: no file keeps it and the intent's time differs
}

// Anything at Target (a file, a folder, a link, a dangling link) that is not the item's own entry.
// The item's own entry is what a case-only rename finds on a file system that ignores case; a
// second name of the same file (a hard link) is another entry, which the rename would not replace.
bool targetOccupied(const TRenInfo& item, const std::string& target, TEntryProbe& probe)
{
    if (!probe.mayExist(target))
        return false;
    const std::optional<struct stat> there = entryAt(target);
    if (!there)
        return false;
    // A change of letter case alone, on a file system that ignores case: where the folder lists
    // the item's own spelling and not the target's, the target is the item itself. Asked before
    // the inode numbers, since some drivers (FAT and exFAT through FUSE) give each spelling of an
    // entry a number of its own.
    if (folderPart(target) == folderPart(item.Filename)) {
        const std::string_view name = fileNamePart(target);
        const std::string_view own = fileNamePart(item.Filename);
        if (name != own &&
            (hasNonAscii(name) || hasNonAscii(own) ? utf8Lower(name) == utf8Lower(own)
                                                   : asciiEqualsIgnoreCase(name, own))) {
            const std::optional<bool> listsTarget = probe.listsName(target);
            if (listsTarget && !*listsTarget && probe.listsName(item.Filename).value_or(false))
                return false;
        }
    }
    const std::optional<struct stat> own = entryAt(item.Filename);
    if (!own || !sameEntry(*there, *own))
        return true;
    // Only files have more names than one; a folder's inode is the folder.
    if (S_ISDIR(own->st_mode) || own->st_nlink <= 1)
        return false;
    const std::size_t slash = target.rfind('/');
    // A folder that cannot be read cannot tell: count the name as taken.
    return folderListsName(target.substr(0, slash), std::string_view(target).substr(slash + 1))
        .value_or(true);
}

// Whether Target lies inside the folder Folder, also by way of a link on the path to it.
bool insideFolder(const std::string& target, const std::string& folder)
{
    if (target.starts_with(folder + "/"))
        return true;
    const std::string own = realPathOfNearest(folder);
    const std::string there = realPathOfNearest(std::string(folderPart(target)));
    return !own.empty() && !there.empty() && (there == own || there.starts_with(own + "/"));
}

const std::string& TFolderCheck::problemFor(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : target.substr(0, slash);
    const auto [found, added] = problems_.try_emplace(folder);
    if (added)
        found->second = problemOf(folder);
    return found->second;
}

std::string TFolderCheck::problemOf(std::string path)
{
    for (;;) {
        struct stat st = {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return {};
            if (!S_ISLNK(st.st_mode))
                return "A file is in the way of the target folder";
            if (::stat(path.c_str(), &st) != 0)
                return "The target folder is a link that leads nowhere";
            return S_ISDIR(st.st_mode) ? std::string()
                                       : "A file is in the way of the target folder";
        }
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || path == "/")
            return {};
        path.resize(slash == 0 ? 1 : slash);
    }
}

// The device of the nearest existing folder on the way to Path: where an entry created at Path
// would live.
std::optional<dev_t> deviceOfNearest(std::string path)
{
    while (!path.empty()) {
        struct stat st = {};
        if (::stat(path.c_str(), &st) == 0)
            return st.st_dev;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return std::nullopt;
        path.resize(slash == 0 ? 1 : slash);
        if (path == "/") {
            if (::stat("/", &st) == 0)
                return st.st_dev;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool folderOnOtherDevice(const TRenInfo& item, const std::string& target)
{
    struct stat own = {};
    if (::stat(item.Filename.c_str(), &own) != 0)
        return false;
    const std::size_t slash = target.rfind('/');
    const std::optional<dev_t> there =
        deviceOfNearest(slash == 0 ? std::string("/") : target.substr(0, slash));
    return there && *there != own.st_dev;
}

bool hasControlByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool hasNonAscii(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whether two extensions differ in more than letter case.
bool extensionsDiffer(std::string_view a, std::string_view b)
{
    if (!hasNonAscii(a) && !hasNonAscii(b))
        return !asciiEqualsIgnoreCase(a, b);
    return utf8Lower(a) != utf8Lower(b);
}

// Whether StripTrailingDotsAndControls would change the name.
bool needsStripping(std::string_view name)
{
    return (!name.empty() && name.back() == '.') || hasControlByte(name);
}

// No name at all, or one that is only an extension (".pdf" where a template gave nothing): such
// a name would hide the item from the user's view, unless the item was a dot name already.
bool nameIsEmpty(const TRenInfo& item)
{
    const std::string& name = item.NewName;
    return name.empty() || (name.front() == '.' && name.find('.', 1) == std::string::npos &&
                            !fileNamePart(item.Filename).starts_with('.'));
}

std::size_t depthOf(std::string_view path)
{
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

} // namespace nmw
