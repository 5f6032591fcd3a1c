#include "batch/recovery/source_proof.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/path_parts.h"
#include "app/platform/file_descriptor.h"
#include "app/platform/platform_utils.h"
#include "app/platform/unicode_case.h"
#include "batch/folder_entries.h"
#include "batch/journal_file.h"

namespace nmw {

namespace {

// Bytes compared at a time when a copy is checked against its source.
constexpr std::size_t kCompareBlock = 64 * 1024;
// The steps file systems keep times in (100 ns, 1 us, 1 ms, 10 ms, 1 s, 2 s): a time the batch
// set is kept on one of them, cut down, rounded or rounded up.
constexpr std::int64_t kTimeSteps[] = {100,        1'000,         1'000'000,
                                       10'000'000, 1'000'000'000, 2'000'000'000};

// Whether Kept is the time Set as a file system keeps it: within one step either side of Set,
// for the steps file systems keep times in (cut down, rounded or rounded up to the step; Kept is
// then on the step), or for the step of a double holding Set's seconds (many FUSE servers keep
// times so: 1,700,000,066.667 s is kept as 1,700,000,066.667000055, on no step at all). Kept was
// read from the file system, Set is what the batch asked for.
// What this can wrongly accept: an entry made later in the source's freed inode, with the
// source's size, whose own time lies within one step of the time the batch set (up to two
// seconds on a file system that keeps two-second steps). The batch sets times the user chose
// (mostly a photo's or a file's own date, far from the moment a newcomer is made), and the
// newcomer would need the freed inode, the very size and, on the coarser steps, a time on the
// step's grid as well: not a plausible coincidence.
bool keptAs(std::int64_t kept, std::int64_t set)
{
    // Apart as an unsigned difference: no overflow for any two times.
    const std::uint64_t apart =
        kept >= set ? static_cast<std::uint64_t>(kept) - static_cast<std::uint64_t>(set)
                    : static_cast<std::uint64_t>(set) - static_cast<std::uint64_t>(kept);
    // One step of a double at Set's seconds (a quarter of a microsecond in this century).
    const double seconds = std::abs(static_cast<double>(set)) / 1e9;
    const double doubleStepNs = (std::nextafter(seconds, HUGE_VAL) - seconds) * 1e9;
    if (static_cast<double>(apart) <= std::ceil(doubleStepNs))
        return true;
    return std::any_of(std::begin(kTimeSteps), std::end(kTimeSteps), [&](std::int64_t step) {
        return kept % step == 0 && apart < static_cast<std::uint64_t>(step);
    });
}

// Whether a journaled file handle proves anything about the entry: only where the entry's file
// system keeps handles for the entry's life (a journal of an older version may hold FUSE's).
bool handleCounts(const TSeen& seen, const std::string& handle)
{
    return !handle.empty() && TPlatformUtils::handlesPersist(seen.path);
}

} // namespace

std::optional<TSeen> seenAt(const std::string& path)
{
    const std::optional<struct stat> st = entryAt(path);
    if (!st)
        return std::nullopt;
    TSeen seen;
    seen.path = path;
    seen.st = *st;
    if (const std::optional<TEntryStatus> status = TPlatformUtils::entryStatus(path);
        status && status->identity.inode == static_cast<std::uint64_t>(st->st_ino)) {
        seen.birthNs = status->birthNs;
        seen.volume = status->volume;
        seen.lastingInode = status->lastingInode;
    }
    return seen;
}

std::int64_t modifiedNsOf(const struct stat& st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool fitsClaimIntent(const std::string& path, const TSeen& seen, const TClaimIntent& intent)
{
    constexpr std::int64_t kGranularityNs = 2'000'000'000;
    constexpr std::int64_t kMakingNs = 10'000'000'000;
    const auto within = [&intent](std::int64_t ns) {
        return ns >= intent.beforeNs - kGranularityNs && ns <= intent.beforeNs + kMakingNs;
    };
    const mode_t kind = seen.st.st_mode & S_IFMT;
    const mode_t permissions = seen.st.st_mode & 07777;
    // FAT, exFAT and NTFS show the mount's mask for every entry, not the mode it was made with:
    // there the kind, the owner and the times tell.
    const auto modeIs = [&](mode_t made) {
        return permissions == made ||
               !TPlatformUtils::keepsPermissions(std::string(folderOf(path)));
    };
    if (intent.folder ? kind != S_IFDIR || !modeIs(0700)
                      : kind != S_IFREG || seen.st.st_size != 0 || !modeIs(0600))
        return false;
    return seen.st.st_uid == ::geteuid() && within(modifiedNsOf(seen.st)) &&
           (seen.birthNs == 0 || within(seen.birthNs));
}

// Whether the entry has what identified the intent's source across mounts: enough to tell that an
// operation was not done (nothing is then acted on), never to act. The file system's lasting
// identity and inode where it keeps them; where it keeps neither (FAT, exFAT, FUSE ...), the
// kind and a file's size and time (the journaled one or the one the batch gave it). An intent of
// an older journal holds the device and inode the kernel gave then.
bool hasSourceInode(const std::optional<TSeen>& seen, const TJournalIntent& intent)
{
    if (!seen)
        return false;
    if (!intent.Lasting)
        return static_cast<std::uint64_t>(seen->st.st_dev) == intent.Device &&
               static_cast<std::uint64_t>(seen->st.st_ino) == intent.Inode;
    if (seen->volume != intent.Volume || seen->lastingInode != intent.LastingInode)
        return false;
    if (intent.Volume != 0 || intent.LastingInode != 0)
        return true;
    if (S_ISDIR(seen->st.st_mode) != intent.Folder)
        return false;
    if (intent.Folder)
        return true;
    const std::int64_t modified = modifiedNsOf(seen->st);
    return static_cast<std::int64_t>(seen->st.st_size) == intent.Size &&
           (modified == intent.ModifiedNs ||
            (intent.NewModifiedNs != 0 && keptAs(modified, intent.NewModifiedNs)));
}

// Whether the entry is provably the intent's source itself, not one made later and given its
// freed inode: its birth time where the file system keeps one, else its file handle where the
// file system's handles last (a rename keeps it, an entry made later in the freed inode has
// another generation; FUSE's node ids change once the kernel forgets the inode), else a file's size
// and its modification time (the one journaled, exactly as it was read, or the one the batch
// gave it, as the file system keeps it). A folder's time changes with every entry put in or
// taken out of it, the batch's own renames inside it too: without a birth time or a handle it is
// proven here only while its time is the one journaled (see holdsTheBatchsOwnItem for the
// rest). An intent of an older journal knows the inode alone, which proves nothing.
bool isProvenSource(const std::optional<TSeen>& seen, const TJournalIntent& intent)
{
    if (!hasSourceInode(seen, intent) || !intent.Detailed ||
        S_ISDIR(seen->st.st_mode) != intent.Folder)
        return false;
    if (intent.BirthNs != 0)
        return seen->birthNs == intent.BirthNs;
    if (handleCounts(*seen, intent.Handle))
        return TPlatformUtils::fileHandle(seen->path) == intent.Handle;
    const std::int64_t modified = modifiedNsOf(seen->st);
    if (intent.Folder)
        return modified == intent.ModifiedNs;
    if (static_cast<std::int64_t>(seen->st.st_size) != intent.Size)
        return false;
    return modified == intent.ModifiedNs ||
           (intent.NewModifiedNs != 0 && keptAs(modified, intent.NewModifiedNs));
}

// A folder the file system can prove by neither birth time nor handle, whose time is no longer the
// one journaled (the batch's own renames inside it change it): it is the intent's source when it
// has the source's device and inode and holds an entry that is provably the source of another
// intent of the same batch. A folder made later in the freed inode could hold such an entry only
// if someone moved the batch's own item into it, under the batch's target name.
// IsAnothersSource tells whether an entry is provably the source of another intent of the batch.
bool holdsTheBatchsOwnItem(const std::optional<TSeen>& seen, const TJournalIntent& intent,
                           const std::function<bool(const TSeen&)>& isAnothersSource)
{
    if (!seen || !intent.Detailed || !intent.Folder || intent.BirthNs != 0 ||
        handleCounts(*seen, intent.Handle) || !hasSourceInode(seen, intent) ||
        !S_ISDIR(seen->st.st_mode))
        return false;
    DIR* dir = ::opendir(seen->path.c_str());
    if (dir == nullptr)
        return false;
    bool holds = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // By the entry's own status: some file systems list other inode numbers than they give.
        const std::optional<TSeen> inside = seenAt(withTrailingSlash(seen->path) + entry->d_name);
        if (inside && isAnothersSource(*inside)) {
            holds = true;
            break;
        }
    }
    ::closedir(dir);
    return holds;
}

bool hasNotedIdentity(const TSeen& seen, const TNotedEntry& noted)
{
    return noted.lasting ? seen.volume == noted.volume && seen.lastingInode == noted.lastingInode
                         : static_cast<std::uint64_t>(seen.st.st_dev) == noted.device &&
                               static_cast<std::uint64_t>(seen.st.st_ino) == noted.inode;
}

// The entry is the copy made when it has what told the copy then: the file system's lasting
// identity and inode where it keeps them (an older line: the kernel's device and inode), and its
// birth time or lasting handle where it has one. Where the file system keeps no inode, a file
// made later could have the same identity: there the copy's size and time tell it, its time
// either the one it had when it was made or the one the batch then gave it, its source's.
bool isMadeCopy(const std::optional<TSeen>& seen, const TMadeCopy& made,
                std::optional<std::int64_t> sourceModifiedNs)
{
    if (!seen || !S_ISREG(seen->st.st_mode))
        return false;
    if (!hasNotedIdentity(*seen, made))
        return false;
    if (made.birthNs != 0)
        return seen->birthNs == made.birthNs;
    if (handleCounts(*seen, made.handle))
        return TPlatformUtils::fileHandle(seen->path) == made.handle;
    if (!made.lasting || made.lastingInode != 0)
        return true;
    const std::int64_t modified = modifiedNsOf(seen->st);
    return static_cast<std::int64_t>(seen->st.st_size) == made.size &&
           (modified == made.modifiedNs ||
            (sourceModifiedNs && keptAs(modified, *sourceModifiedNs)));
}

// Whether the regular file Target holds the bytes of Source (a link to a file is followed there,
// as the copy followed it); false when either cannot be read.
bool sameBytes(const std::string& source, const std::string& target)
{
    const auto open = [](const std::string& path, struct stat& st, int flags) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    struct stat stA = {};
    struct stat stB = {};
    const TFd fdA(open(source, stA, 0));
    const TFd fdB(open(target, stB, O_NOFOLLOW));
    if (!fdA.valid() || !fdB.valid() || stA.st_size != stB.st_size)
        return false;
    const auto readBlock = [](int fd, char* into, std::size_t size) -> ssize_t {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd, into + got, size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(got);
    };
    std::vector<char> blockA(kCompareBlock);
    std::vector<char> blockB(kCompareBlock);
    for (;;) {
        const ssize_t nA = readBlock(fdA.get(), blockA.data(), blockA.size());
        const ssize_t nB = readBlock(fdB.get(), blockB.data(), blockB.size());
        if (nA < 0 || nA != nB ||
            std::memcmp(blockA.data(), blockB.data(), static_cast<std::size_t>(nA)) != 0)
            return false;
        if (nA == 0)
            return true;
    }
}

// Removes the batch's temporary file at Path: only a regular file of ours.
void removeTemporary(const std::string& path)
{
    if (const std::optional<struct stat> st = entryAt(path);
        st && S_ISREG(st->st_mode) && st->st_uid == ::geteuid())
        ::unlink(path.c_str());
}

// Whether the path's folder lists its name exactly; false when the folder cannot be read.
bool folderListsName(const std::string& path)
{
    return nmw::folderListsName(std::string(folderOf(path)), fileNamePart(path)).value_or(false);
}

// A case-only rename parks its item under a private ".nmw-" name in its folder for a moment: the
// entry of that kind with the source's identity, or "".
std::string parkedEntryOf(const std::string& path, const TJournalIntent& intent)
{
    return parkedEntryWhere(std::string(folderOf(path)), [&intent](const std::string& candidate) {
        return isProvenSource(seenAt(candidate), intent);
    });
}


} // namespace nmw
