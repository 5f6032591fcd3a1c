#include "app/platform/platform_utils.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/path_parts.h"
#include "app/platform/file_descriptor.h"
#include "app/platform/unicode_case.h"
#include "app/platform/whole_file.h"

namespace nmw {

namespace {

// A file system time exactly, in nanoseconds since 1970-01-01 UTC.
std::int64_t nanosecondsOf(std::int64_t seconds, std::int64_t nanoseconds)
{
    return seconds * 1'000'000'000 + nanoseconds;
}

// The birth time statx gave, exactly; 0 where the file system keeps none (it either leaves the
// bit out or reports the epoch).
std::int64_t birthNanosecondsOf(const struct statx& stx)
{
    if ((stx.stx_mask & STATX_BTIME) == 0 || TPlatformUtils::testSeams().noBirthTime ||
        (stx.stx_btime.tv_sec == 0 && stx.stx_btime.tv_nsec == 0))
        return 0;
    return nanosecondsOf(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
}

// A mount's id that the kernel never gives another mount while the system runs (Linux 6.8 and
// later; older headers lack the name).
constexpr unsigned int kStatxUniqueMountId = 0x00004000U;

// The file system's own UUID (Linux 6.5 and later; older headers lack the call).
struct TFsUuid
{
    std::uint8_t length = 0;
    std::uint8_t bytes[16] = {};
};
constexpr unsigned long kGetFsUuid = _IOR(0x15, 0, TFsUuid);

enum : std::uint32_t {
    kExt = 0xEF53u,
    kXfs = 0x58465342u,
    kBtrfs = 0x9123683Eu,
    kF2fs = 0xF2F52010u,
    kBcachefs = 0xCA451A4Eu,
    kZfs = 0x2FC12FC1u,
    kJfs = 0x3153464Au,
    kTmpfs = 0x01021994u,
    kNfs = 0x6969u,
    kOverlay = 0x794C7630u,
};

std::uint64_t mixed(std::uint64_t value)
{
    // splitmix64's finaliser: a file system's kind and id folded into one well spread number.
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// The lasting identity of the file system Fd lies on, by its kind: the f_fsid of the file systems
// that derive it from the UUID (or pool and subvolume ids) kept on their disk (ext2/3/4, btrfs,
// bcachefs, zfs, jfs), the UUID itself where f_fsid is only the device number (xfs, f2fs), and
// for tmpfs, whose entries live no longer than its mount, what it gives for the mount. Every
// other kind (FAT, exFAT, FUSE, network, overlay, unknown) has none the program can trust to
// last: 0. The kind goes into the number, so two kinds never share one.
std::uint64_t volumeOf(int fd, const struct statfs& info, std::uint64_t device)
{
    const auto type = static_cast<std::uint32_t>(info.f_type);
    std::uint64_t id = 0;
    const auto fsid = [&] {
        std::uint32_t words[2] = {};
        static_assert(sizeof words == sizeof info.f_fsid);
        std::memcpy(words, &info.f_fsid, sizeof words);
        return (static_cast<std::uint64_t>(words[1]) << 32) | words[0];
    };
    const auto uuid = [&]() -> std::uint64_t {
        TFsUuid got;
        got.length = sizeof got.bytes;
        if (fd < 0 || ::ioctl(fd, kGetFsUuid, &got) != 0 || got.length == 0 ||
            got.length > sizeof got.bytes)
            return 0;
        std::uint64_t folded = 0;
        for (std::uint8_t i = 0; i < got.length; ++i)
            folded = mixed(folded ^ got.bytes[i]);
        return folded;
    };
    switch (type) {
    case kExt:
    case kBtrfs:
    case kBcachefs:
    case kZfs:
    case kJfs:
        id = fsid();
        break;
    case kXfs:
    case kF2fs:
        id = uuid();
        break;
    case kTmpfs:
        id = uuid();
        if (id == 0)
            id = fsid();
        if (id == 0)
            id = device; // lasts as long as the mount, and so as its entries
        break;
    default:
        return 0;
    }
    if (id == 0)
        return 0;
    const std::uint64_t volume = mixed(id ^ mixed(type));
    return volume == 0 ? 1 : volume;
}

bool inodesLastOn(std::uint32_t type)
{
    switch (type) {
    case kExt:
    case kXfs:
    case kBtrfs:
    case kF2fs:
    case kBcachefs:
    case kZfs:
    case kJfs:
    case kTmpfs: // in memory for the mount's life, the life of its entries
    case kNfs:   // the server's file ids
        return true;
    default:
        return false;
    }
}

// Facts of the mount the open descriptor Fd lies on.
TMountFacts factsOfOpen(int fd, std::uint64_t device)
{
    TMountFacts facts;
    struct statfs info = {};
    if (::fstatfs(fd, &info) != 0)
        return facts;
    const auto type = static_cast<std::uint32_t>(info.f_type);
    facts.volume = volumeOf(fd, info, device);
    facts.inodesLast = inodesLastOn(type);
    facts.ownBirthTimes = type != kOverlay;
    return facts;
}

// What was learned of each mount, by the kernel's id of the mount, which no other mount gets
// while the system runs: so a file system mounted again is learned again.
template <typename TFacts> class TPerMount
{
public:
    std::optional<TFacts> find(std::uint64_t mount)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = facts_.find(mount);
        if (found == facts_.end())
            return std::nullopt;
        return found->second;
    }
    // Change(facts): what to learn into the mount's facts (made anew where there are none).
    template <typename TChange> void learn(std::uint64_t mount, const TChange& change)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        change(facts_[mount]);
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, TFacts> facts_;
};

TPerMount<TMountFacts>& mountFactsCache()
{
    static TPerMount<TMountFacts> cache;
    return cache;
}

// The facts of the mount of the entry Name relative to Folder (or AT_FDCWD) that statx described
// in Stx. The file system is asked through the entry itself when it is a folder (it may be the
// root of its own mount), else through its folder, provided that lies on the same mount.
TMountFacts mountFactsAt(int folder, const std::string& name, const struct statx& stx)
{
    const bool unique = (stx.stx_mask & kStatxUniqueMountId) != 0;
    if (unique)
        if (const std::optional<TMountFacts> known = mountFactsCache().find(stx.stx_mnt_id))
            return *known;
    const bool isFolder = S_ISDIR(stx.stx_mode);
    std::string path = name;
    if (!isFolder) {
        const auto slash = name.rfind('/');
        path = slash == std::string::npos ? std::string(".")
               : slash == 0               ? std::string("/")
                                          : name.substr(0, slash);
    }
    const int flags = O_DIRECTORY | O_CLOEXEC | (isFolder ? O_NOFOLLOW : 0);
    TFd fd(::openat(folder, path.c_str(), O_RDONLY | flags));
    if (!fd.valid())
        fd.reset(::openat(folder, path.c_str(), O_PATH | flags));
    if (!fd.valid())
        return {};
    struct statx mount = {};
    if (statx(fd.get(), "", AT_EMPTY_PATH, STATX_INO | kStatxUniqueMountId, &mount) != 0 ||
        mount.stx_mnt_id != stx.stx_mnt_id || mount.stx_dev_major != stx.stx_dev_major ||
        mount.stx_dev_minor != stx.stx_dev_minor)
        return {};
    const TMountFacts facts = factsOfOpen(fd.get(), makedev(stx.stx_dev_major, stx.stx_dev_minor));
    if (unique)
        mountFactsCache().learn(stx.stx_mnt_id, [&](TMountFacts& known) { known = facts; });
    return facts;
}

// The entry Name relative to the open folder Folder (or AT_FDCWD) itself, a link not followed.
std::optional<TEntryStatus> entryStatusAt(int folder, const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    struct statx stx = {};
    if (statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME | kStatxUniqueMountId,
              &stx) == 0) {
        TEntryStatus status;
        status.identity = {
            static_cast<std::uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor)), stx.stx_ino};
        status.folder = S_ISDIR(stx.stx_mode);
        status.size = static_cast<std::int64_t>(stx.stx_size);
        status.modifiedNs = nanosecondsOf(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
        const TMountFacts facts = mountFactsAt(folder, name, stx);
        status.birthNs = facts.ownBirthTimes ? birthNanosecondsOf(stx) : 0;
        status.volume = facts.volume;
        status.lastingInode = facts.inodesLast ? stx.stx_ino : 0;
        return status;
    }
    if (errno != ENOSYS)
        return std::nullopt;
    // A kernel or sandbox without statx: no birth time.
    struct stat st = {};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    TEntryStatus status;
    status.identity = {static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
    status.folder = S_ISDIR(st.st_mode);
    status.size = static_cast<std::int64_t>(st.st_size);
    status.modifiedNs = nanosecondsOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return status;
}

constexpr double kMsPerDay = 86400000.0;

class TDirHandle
{
public:
    explicit TDirHandle(DIR* dir) : dir_(dir) {}
    ~TDirHandle()
    {
        if (dir_ != nullptr)
            closedir(dir_);
    }
    TDirHandle(const TDirHandle&) = delete;
    TDirHandle& operator=(const TDirHandle&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

TEntryKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return TEntryKind::File;
    if (S_ISDIR(mode))
        return TEntryKind::Folder;
    return TEntryKind::Other;
}

std::string folderPart(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool sameIdentity(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes Path only while it is still the entry described by Created, so a failed copy never
// takes with it something another program put there meanwhile.
void removeOwnEntry(const std::string& path, const struct stat& created)
{
    struct stat now = {};
    if (lstat(path.c_str(), &now) == 0 && sameIdentity(now, created))
        ::unlink(path.c_str());
}

// Errors by which a file system says it lacks the no-replace rename (EINVAL also means a folder
// into its own subfolder, which the plain rename refuses again) or hard links.
bool lacksNoReplace(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool lacksHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// Renames Source (a folder when Folder) to Target on a file system without the no-replace rename
// and without hard links. The plain rename replaces what is at Target, so the name is first
// claimed by an entry of our own made by a call that never replaces anything (an exclusively
// created empty file, or an empty folder), the claim is told to NoteClaim and closed, and only
// then checked to be still ours and renamed over: the check is the last call before the rename.
// The close comes first because it may take long (a network or FUSE file system writes the file
// back and answers only then) and because a file system that writes a file back when it is closed
// must never do so over the renamed entry; checked before it, the claim could be replaced by
// another program all the while the close takes, and that program's entry then replaced by ours.
// The claim's inode stays pinned by a path descriptor (O_PATH: no open of the file on the file
// system's side, so it has nothing to write back or flush and its close costs nothing) from just
// after the claim is made until after the rename: while it is held, that inode is in use and its
// number cannot be given to an entry made later, so an entry at Target with the claim's device
// and inode, and its change time, is the claim itself. (A FUSE server that passes on another file
// system's inode numbers may let that one reuse the number; the pinned claim is then no longer
// reached once replaced, and the change time tells the rest.) What is left to chance is only
// another program that removes or replaces our claim between that last check and the rename, a
// window of two system calls that no file system without the no-replace rename lets us close: its
// entry is then replaced (a folder of its own that is not empty, or one replacing a file's claim,
// is not: the rename refuses). Nothing that was at Target before the claim can be replaced, since
// the claim could not have been made then. On failure the claim goes, only while it is still ours.
// Before the claim is made, NoteClaim's Intended is told of it, so that a kill before the claim
// is noted (or while the look for renames under way holds the name) leaves nothing that cannot be
// known as ours. 0, or the errno of the failure.
int renameOverClaim(const std::string& source, const std::string& target, bool folder,
                    const TClaimNote& noteClaim)
{
    // Noted before the claim is made, so that a kill before its own note leaves nothing unknown.
    if (noteClaim.intended) {
        struct timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        noteClaim.intended(target, folder, nanosecondsOf(now.tv_sec, now.tv_nsec));
    }
    const auto tellMade = [&] {
        if (TPlatformUtils::testSeams().claimMade)
            TPlatformUtils::testSeams().claimMade(target);
    };
    TFd claim;
    struct stat made = {};
    if (folder) {
        if (::mkdir(target.c_str(), 0700) != 0)
            return errno;
        tellMade();
    } else {
        claim.reset(
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!claim.valid())
            return errno;
        tellMade();
        if (fstat(claim.get(), &made) != 0)
            return EEXIST; // cannot prove the entry is ours, so it stays
    }
    const TFd pin(
        ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
    struct stat claimed = {};
    if (!pin.valid() || fstat(pin.get(), &claimed) != 0 ||
        (!folder && !sameIdentity(claimed, made))) {
        // The open claim still pins a file's inode: remove it only while it is the one made.
        struct stat now = {};
        if (!folder && lstat(target.c_str(), &now) == 0 && sameIdentity(now, made) &&
            S_ISREG(now.st_mode) && now.st_size == 0)
            ::unlink(target.c_str());
        return EEXIST;
    }
    // The pinned claim, as it is now, is the entry at Target: same inode (which nobody else can
    // be given while it is pinned), same change time, still empty and ours. The entry at Target
    // is looked at last.
    const auto ours = [&] {
        struct stat pinned = {};
        struct stat now = {};
        return fstat(pin.get(), &pinned) == 0 && sameIdentity(pinned, claimed) &&
               lstat(target.c_str(), &now) == 0 && sameIdentity(now, pinned) &&
               now.st_ctim.tv_sec == pinned.st_ctim.tv_sec &&
               now.st_ctim.tv_nsec == pinned.st_ctim.tv_nsec && now.st_uid == ::geteuid() &&
               (folder ? S_ISDIR(now.st_mode) : S_ISREG(now.st_mode) && now.st_size == 0);
    };
    const auto removeClaim = [&] {
        if (ours())
            folder ? ::rmdir(target.c_str()) : ::unlink(target.c_str());
    };
    if (noteClaim) {
        const std::optional<TEntryStatus> status = entryStatusAt(AT_FDCWD, target);
        if (!status || status->identity.device != static_cast<std::uint64_t>(claimed.st_dev) ||
            status->identity.inode != static_cast<std::uint64_t>(claimed.st_ino)) {
            removeClaim();
            return EEXIST; // not ours any more
        }
        try {
            noteClaim(target, *status);
        } catch (...) {
            removeClaim();
            throw;
        }
    }
    // A claim the file system could not keep (its close fails) claims nothing.
    if (const int closed = claim.close(); closed != 0) {
        removeClaim();
        return closed;
    }
    if (TPlatformUtils::testSeams().afterClaim)
        TPlatformUtils::testSeams().afterClaim(target);
    // A rename that another program has under way into the folder holds the folder's lock on
    // the file system's side, while the look at Target below may be answered from the kernel's
    // cache and our rename would then land second, over that program's entry. An exclusive
    // create of Target takes the folder's lock, so it waits for such a rename to end and then
    // finds what is there (EEXIST: our claim or the newcomer, which the look then tells apart).
    // Should it find nothing, the claim is gone and what it made goes again.
    const auto renamesUnderWayEnded = [&] {
        if (folder) {
            if (::mkdir(target.c_str(), 0700) != 0)
                return errno == EEXIST;
            tellMade();
            ::rmdir(target.c_str());
            return false;
        }
        const TFd probe(
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!probe.valid())
            return errno == EEXIST;
        tellMade();
        struct stat probed = {};
        if (fstat(probe.get(), &probed) == 0)
            removeOwnEntry(target, probed);
        return false;
    };
    int error = EEXIST;
    if (renamesUnderWayEnded() && ours()) {
        if (::rename(source.c_str(), target.c_str()) == 0)
            return 0;
        error = errno;
    }
    removeClaim();
    return error;
}

// Renames Source to Target without ever replacing an entry there, and always as a rename of the
// entry itself: by the no-replace rename, where the file system lacks it by a hard link and the
// removal of the old name (files), and where hard links are missing too over a claim of the name
// (renameOverClaim). 0, or the errno of the failure (EXDEV: another file system).
// What a mounted file system was found to lack, so that each item after the first goes straight
// to what the file system can do: on a FUSE or network file system every call that fails is a
// trip to the server. Empty, and never asked, until some file system lacks something.
class TMountLacks
{
public:
    struct TLacks
    {
        bool noReplace = false;
        bool hardLinks = false;
    };

    bool any() const { return any_.load(std::memory_order_relaxed); }
    TLacks find(std::uint64_t mount) { return lacks_.find(mount).value_or(TLacks()); }
    void learn(std::uint64_t mount, bool noReplace, bool hardLinks)
    {
        lacks_.learn(mount, [&](TLacks& lacks) {
            lacks.noReplace = lacks.noReplace || noReplace;
            lacks.hardLinks = lacks.hardLinks || hardLinks;
        });
        any_.store(true, std::memory_order_relaxed);
    }

private:
    TPerMount<TLacks> lacks_;
    std::atomic<bool> any_ = false;
};

TMountLacks& mountLacks()
{
    static TMountLacks lacks;
    return lacks;
}

// The entry Path itself (a link not followed) and the id of its mount where it is one that no
// other mount gets (0 elsewhere); false with errno when it cannot be reached.
bool statWithMount(const std::string& path, struct stat& st, std::uint64_t& mount)
{
    struct statx stx = {};
    mount = 0;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_MODE | STATX_INO | kStatxUniqueMountId, &stx) != 0)
        return errno == ENOSYS ? lstat(path.c_str(), &st) == 0 : false;
    st = {};
    st.st_mode = stx.stx_mode;
    st.st_ino = stx.stx_ino;
    st.st_dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    if ((stx.stx_mask & kStatxUniqueMountId) != 0)
        mount = stx.stx_mnt_id;
    return true;
}

int renameWithoutReplacing(const std::string& source, const std::string& target,
                           const TClaimNote& noteClaim)
{
    const TPlatformTestSeams& seams = TPlatformUtils::testSeams();
    struct stat st = {};
    std::uint64_t mount = 0;
    bool known = false;
    TMountLacks::TLacks lacks;
    if (mountLacks().any()) {
        if (!statWithMount(source, st, mount))
            return errno;
        known = true;
        if (mount != 0)
            lacks = mountLacks().find(mount);
    }
    if (!seams.noRenameNoreplace && !lacks.noReplace) {
        if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (!lacksNoReplace(errno))
            return errno;
        lacks.noReplace = true;
    }
    // A folder into its own subfolder gives EINVAL too: it is learned as a lack only once the
    // source is known not to be a folder, and the claim's rename refuses that case again.
    if (!known) {
        if (!statWithMount(source, st, mount))
            return errno;
        known = true;
    }
    if (!S_ISDIR(st.st_mode)) {
        bool noLinks = lacks.hardLinks || seams.noHardLinks;
        if (!noLinks) {
            // link() never replaces an entry; the entry has its new name before the old one
            // goes.
            if (::link(source.c_str(), target.c_str()) == 0) {
                if (mount != 0 && lacks.noReplace && !seams.noRenameNoreplace)
                    mountLacks().learn(mount, true, false);
                if (::unlink(source.c_str()) == 0)
                    return 0;
                const int error = errno;
                ::unlink(target.c_str());
                return error;
            }
            if (!lacksHardLinks(errno))
                return errno;
            noLinks = true;
        }
        if (mount != 0 && !seams.noHardLinks)
            mountLacks().learn(mount, lacks.noReplace && !seams.noRenameNoreplace, noLinks);
    }
    return renameOverClaim(source, target, S_ISDIR(st.st_mode), noteClaim);
}

// Copies every byte of In to Out; honours the test seam that makes copies fail part-way.
bool copyBytes(int in, int out)
{
    const std::int64_t failAfter = TPlatformUtils::testSeams().failCopyAfterBytes;
    std::int64_t copied = 0;
    if (failAfter < 0) {
        // The kernel copies without a trip through user space when both sides allow it.
        for (;;) {
            const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n == 0)
                return true;
            if (n > 0) {
                copied += n;
                continue;
            }
            if (errno == EINTR)
                continue;
            // Nothing written yet and the call is not supported for this pair: copy by hand.
            if (copied == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                errno == EOPNOTSUPP || errno == EBADF || errno == EPERM))
                break;
            return false;
        }
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (failAfter >= 0 && copied + n > failAfter) {
            errno = EIO;
            return false;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
        copied += n;
    }
}

// Opens Source (relative to the folder descriptor Folder, or AT_FDCWD) for reading when it is a
// regular file, and describes it in St.
bool openRegularSource(int folder, const std::string& source, TFd& in, struct stat& st)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    in.reset(::openat(folder, source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in.valid() || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    fcntl(in.get(), F_SETFL, fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    return true;
}

// Gives Out the extended attributes of In that can be set here; one that cannot (no support, no
// right) is left out. With AllNamespaces false only the user's own ("user.") attributes travel:
// security and trusted attributes (file capabilities among them) belong to the source's owner.
void copyExtendedAttributes(int in, int out, bool allNamespaces)
{
    const ssize_t listSize = ::flistxattr(in, nullptr, 0);
    if (listSize <= 0)
        return;
    std::string names(static_cast<std::size_t>(listSize), '\0');
    const ssize_t got = ::flistxattr(in, names.data(), names.size());
    if (got <= 0)
        return;
    names.resize(static_cast<std::size_t>(got));
    std::string value;
    for (std::size_t start = 0; start < names.size();) {
        const std::string name = names.c_str() + start;
        start += name.size() + 1;
        if (!allNamespaces && name.rfind("user.", 0) != 0)
            continue;
        const ssize_t valueSize = ::fgetxattr(in, name.c_str(), nullptr, 0);
        if (valueSize < 0)
            continue;
        value.assign(static_cast<std::size_t>(valueSize), '\0');
        const ssize_t read = ::fgetxattr(in, name.c_str(), value.data(), value.size());
        if (read >= 0)
            ::fsetxattr(out, name.c_str(), value.data(), static_cast<std::size_t>(read), 0);
    }
}

// What a copy keeps of its source besides the bytes, the permission bits and the times.
enum class TCopyKind {
    // A new file of whoever copies: the owner is the copier's.
    NewFile,
    // The file itself moving to another file system: owner and attributes stay where allowed.
    SameFile,
};

// Fills the new file Out from In and gives it the source's permission bits and times. The
// set-user-ID and set-group-ID bits stay only while the copy has the source's owner and group: a
// copy of another user's such file must not run with the copier's rights.
bool fillCopy(int in, int out, const struct stat& st, bool durable, TCopyKind kind)
{
    if (!copyBytes(in, out))
        return false;
    if (kind == TCopyKind::SameFile)
        (void)::fchown(out, st.st_uid, st.st_gid); // only allowed to root: otherwise ours it is
    struct stat now = {};
    if (fstat(out, &now) != 0)
        return false;
    const bool sameOwner = now.st_uid == st.st_uid && now.st_gid == st.st_gid;
    copyExtendedAttributes(in, out, kind == TCopyKind::SameFile && sameOwner);
    const mode_t mode = st.st_mode & (sameOwner ? 07777 : 01777);
    // Last of the changes to the file's metadata: a change of owner clears the set-ID bits.
    if (fchmod(out, mode) != 0)
        return false;
    // After the last write, which would move the modification time again.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(out, times) != 0)
        return false;
    return !durable || fsync(out) == 0;
}

// Copies the open regular file In (described by St) to Target, created exclusively; nothing is
// left at Target on failure. Durable: the copy's bytes reach the disk before success is reported.
bool copyOpenFile(int in, const struct stat& st, const std::string& target, bool durable,
                  TCopyKind kind, struct stat* created = nullptr)
{
    TFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid())
        return false;
    struct stat mine = {};
    if (fstat(out.get(), &mine) != 0) {
        // Cannot prove the entry is ours, so it stays; this needs a broken file system.
        return false;
    }
    const bool ok = fillCopy(in, out.get(), st, durable, kind);
    if (out.close() != 0 || !ok) {
        removeOwnEntry(target, mine);
        return false;
    }
    if (created != nullptr)
        *created = mine;
    return true;
}

// Copies the regular file Source to Target, created exclusively, as a new file of the copier;
// nothing is left at Target on failure.
bool copyExclusive(const std::string& source, const std::string& target)
{
    TFd in;
    struct stat st = {};
    return openRegularSource(AT_FDCWD, source, in, st) &&
           copyOpenFile(in.get(), st, target, false, TCopyKind::NewFile);
}

// Whether the file's content or metadata changed between the two looks at it.
bool changedSince(const struct stat& before, const struct stat& after)
{
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return !sameIdentity(before, after) || before.st_size != after.st_size ||
           !same(before.st_mtim, after.st_mtim) || !same(before.st_ctim, after.st_ctim);
}

// Renames Source to Target, which differ in the letter case of their names only, by way of a
// private temporary name beside them: each step refuses to replace anything, so an entry that
// appears at Target meanwhile stays, and so does a second name of the same file (a hard link) at
// Target, where a plain rename would do nothing and report success.
bool renameCaseOnly(const std::string& source, const std::string& target,
                    const TClaimNote& noteClaim)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string parked = folderPart(source) + "/.nmw-" + randomFileNameSuffix();
        if (const int error = renameWithoutReplacing(source, parked, noteClaim); error != 0) {
            if (error == EEXIST)
                continue;
            return false;
        }
        try {
            if (renameWithoutReplacing(parked, target, noteClaim) == 0)
                return true;
        } catch (...) {
            // The caller could not note the claim of Target: the entry goes back to its name, by
            // a claim nobody notes, which at worst leaves an empty file behind.
            renameWithoutReplacing(parked, source, {});
            throw;
        }
        // Back under its old name; should even that be taken now, it keeps the temporary name
        // rather than replace anything.
        renameWithoutReplacing(parked, source, noteClaim);
        return false;
    }
    return false;
}

// Whether Target names the same entry as Source in another letter case of its name alone.
bool isCaseOnlyChange(const std::string& source, const std::string& target)
{
    if (folderPart(source) != folderPart(target))
        return false;
    const std::string_view a = fileNamePart(source);
    const std::string_view b = fileNamePart(target);
    return a != b && utf8Lower(a) == utf8Lower(b);
}

// Tells BeforeNaming what the complete copy at Temporary (made as Made) is, birth time included.
void tellBeforeNaming(const std::string& temporary, const struct stat& made,
                      const std::function<void(const TEntryStatus&)>& beforeNaming)
{
    if (!beforeNaming)
        return;
    std::optional<TEntryStatus> status = TPlatformUtils::entryStatus(temporary);
    if (!status || status->identity.device != static_cast<std::uint64_t>(made.st_dev) ||
        status->identity.inode != static_cast<std::uint64_t>(made.st_ino)) {
        // Not what was made: told as the file made, without the details.
        status = TEntryStatus{};
        status->identity = {static_cast<std::uint64_t>(made.st_dev),
                            static_cast<std::uint64_t>(made.st_ino)};
        status->size = static_cast<std::int64_t>(made.st_size);
    }
    beforeNaming(*status);
}

// Source sits on another file system than Target's folder: copy, then delete the source. With
// a Temporary name (beside Target) a file's copy is written there and gets Target's name only
// when complete.
bool moveByCopy(const std::string& source, const std::string& target, const struct stat& st,
                const std::string& temporary = {},
                const std::function<void(const TEntryStatus&)>& beforeNaming = {},
                const TClaimNote& noteClaim = {})
{
    if (S_ISLNK(st.st_mode)) {
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = readlink(source.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size())
            return false;
        link.resize(static_cast<std::size_t>(n));
        // symlink() never replaces an entry.
        if (symlink(link.c_str(), target.c_str()) != 0)
            return false;
        // The link keeps its owner where that is allowed (only root may give it away).
        (void)::lchown(target.c_str(), st.st_uid, st.st_gid);
        struct stat created = {};
        const bool haveCreated = lstat(target.c_str(), &created) == 0;
        if (::unlink(source.c_str()) != 0) {
            if (haveCreated)
                removeOwnEntry(target, created);
            return false;
        }
        return true;
    }
    if (!S_ISREG(st.st_mode))
        return false; // folders stay on their file system; devices and FIFOs are not moved
    TFd in;
    struct stat before = {};
    if (!openRegularSource(AT_FDCWD, source, in, before) || !sameIdentity(before, st))
        return false;
    struct stat created = {};
    if (!copyOpenFile(in.get(), before, temporary.empty() ? target : temporary, true,
                      TCopyKind::SameFile, &created))
        return false;
    if (!temporary.empty()) {
        if (TPlatformUtils::testSeams().copyStep)
            TPlatformUtils::testSeams().copyStep("filled");
        bool named = false;
        try {
            tellBeforeNaming(temporary, created, beforeNaming);
            named = TPlatformUtils::renameNoReplace(temporary, target, noteClaim);
        } catch (...) {
            // The caller could not note the copy or its claim: it is not named, the source stays.
            removeOwnEntry(temporary, created);
            throw;
        }
        if (!named) {
            removeOwnEntry(temporary, created);
            return false;
        }
    }
    if (TPlatformUtils::testSeams().afterMoveCopy)
        TPlatformUtils::testSeams().afterMoveCopy();
    // Written to (or replaced under its name) while it was copied: the copy is not what the source
    // now holds, so the source stays and the copy goes.
    struct stat after = {};
    struct stat named = {};
    const bool unchanged = fstat(in.get(), &after) == 0 && !changedSince(before, after) &&
                           lstat(source.c_str(), &named) == 0 && sameIdentity(named, before);
    if (!unchanged || ::unlink(source.c_str()) != 0) {
        // The source could not be removed: take the copy back so the move has not happened.
        removeOwnEntry(target, created);
        return false;
    }
    return true;
}

// A moment as Unix seconds (with a millisecond fraction) to a file time.
TFileTime fileTimeOfUnix(double unixSeconds)
{
    const auto ms = static_cast<std::int64_t>(std::llround(unixSeconds * 1000.0));
    std::int64_t seconds = ms / 1000;
    std::int64_t rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return {seconds, static_cast<std::int32_t>(rest * 1000000)};
}

timespec toTimespec(const TFileTime& t)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.seconds);
    ts.tv_nsec = t.nanoseconds;
    return ts;
}

TDateTime localOf(std::int64_t seconds, std::uint32_t nanoseconds)
{
    return unixToLocalDateTime(static_cast<double>(seconds) + nanoseconds / 1e9);
}

const char* const kCreationTimeNotSettable =
    "Could not change timestamp: the creation time cannot be set on this system";

// The creation time cannot be set here: refuse a request for a different one before anything
// is changed, so the item is either fully updated or not at all.
void checkCreationTime(const TFileTimes& current, TDateTime created, TCreationTime creation)
{
    if (creation == TCreationTime::Ignored || created <= 0)
        return;
    // Millisecond tolerance: item dates are read from the same clock but kept to milliseconds.
    if (current.Created != 0 && std::fabs(current.Created - created) * kMsPerDay <= 1.0)
        return;
    throw std::runtime_error(kCreationTimeNotSettable);
}

[[noreturn]] void throwTrashFailure(int code)
{
    char message[96];
    std::snprintf(message, sizeof message, "Failed to move file to recycle bin. Error code: %d",
                  code);
    throw std::runtime_error(message);
}

// Creates the home trash folder (0700, as the freedesktop.org Trash standard wants) when it
// is missing; 0 or the errno of the failure.
int ensureHomeTrash()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return ENOENT;
    if (!QDir().mkpath(data))
        return errno != 0 ? errno : EACCES;
    const QByteArray trash = QFile::encodeName(data) + "/Trash";
    if (::mkdir(trash.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st = {};
    if (stat(trash.constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

} // namespace

std::uint64_t TPlatformUtils::GetTickCount()
{
    timespec ts{};
    // CLOCK_BOOTTIME keeps counting while the machine sleeps, like the Windows counter.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void TPlatformUtils::ReleaseFreeMemory()
{
    malloc_trim(0);
}

std::uint64_t TPlatformUtils::ResidentMemoryBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr)
        return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    return read == 2 ? resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

bool TPlatformUtils::IsExcludedFolder(const std::string& /*path*/)
{
    return false;
}

bool TPlatformUtils::CopyFile(const std::string& source, const std::string& target)
{
    return copyExclusive(source, target);
}

bool TPlatformUtils::renameNoReplace(const std::string& source, const std::string& target,
                                     const TClaimNote& noteClaim)
{
    const int error = renameWithoutReplacing(source, target, noteClaim);
    errno = error;
    return error == 0;
}

bool TPlatformUtils::CopyFileVia(const std::string& source, const std::string& target,
                                 const std::string& temporary,
                                 const std::function<void(const TEntryStatus&)>& beforeNaming,
                                 const TClaimNote& noteClaim)
{
    TFd in;
    struct stat st = {};
    if (!openRegularSource(AT_FDCWD, source, in, st))
        return false;
    TFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid())
        return false;
    struct stat mine = {};
    if (fstat(out.get(), &mine) != 0)
        return false;
    const auto step = [](std::string_view name) {
        if (testSeams().copyStep)
            testSeams().copyStep(name);
    };
    step("created");
    // Durable before it is named: after a crash of the machine a name the batch gave holds the
    // whole copy, never the empty file the bytes had not reached yet.
    const bool ok = fillCopy(in.get(), out.get(), st, true, TCopyKind::NewFile);
    if (out.close() != 0 || !ok) {
        removeOwnEntry(temporary, mine);
        return false;
    }
    step("filled");
    try {
        tellBeforeNaming(temporary, mine, beforeNaming);
        if (renameNoReplace(temporary, target, noteClaim))
            return true;
    } catch (...) {
        // The caller could not note the copy or its claim: it is not named.
        removeOwnEntry(temporary, mine);
        throw;
    }
    removeOwnEntry(temporary, mine);
    return false;
}

TFileTime TPlatformUtils::DateTimeToFileTime(TDateTime value, bool isLocal)
{
    return fileTimeOfUnix(isLocal ? localDateTimeToUnix(value) : utcDateTimeToUnix(value));
}

namespace {

// statx of Path under Folder (AT_EMPTY_PATH with "" for an open descriptor), falling back to
// fstatat where the kernel or a sandbox has no statx.
std::optional<TFileTimes> fileTimesAt(int folder, const char* path, int flags)
{
    struct statx stx = {};
    const unsigned int mask =
        STATX_TYPE | STATX_INO | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
    if (statx(folder, path, flags, mask, &stx) == 0) {
        TFileTimes times;
        times.Regular = S_ISREG(stx.stx_mode);
        times.Device = static_cast<std::uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor));
        times.Inode = stx.stx_ino;
        times.ModifiedNs = nanosecondsOf(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
        if (times.Regular)
            times.Size = static_cast<std::int64_t>(stx.stx_size);
        times.Accessed = localOf(stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec);
        times.Modified = localOf(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
        times.BirthNs = birthNanosecondsOf(stx);
        if (times.BirthNs != 0)
            times.Created = localOf(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
        return times;
    }
    if (errno != ENOSYS)
        return std::nullopt;
    struct stat st = {};
    if (fstatat(folder, path, &st, flags) != 0)
        return std::nullopt;
    TFileTimes times;
    times.Regular = S_ISREG(st.st_mode);
    times.Device = static_cast<std::uint64_t>(st.st_dev);
    times.Inode = static_cast<std::uint64_t>(st.st_ino);
    times.ModifiedNs = nanosecondsOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (times.Regular)
        times.Size = static_cast<std::int64_t>(st.st_size);
    times.Accessed = localOf(st.st_atim.tv_sec, static_cast<std::uint32_t>(st.st_atim.tv_nsec));
    times.Modified = localOf(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    return times;
}

} // namespace

std::optional<TFileTimes> TPlatformUtils::readFileTimes(const std::string& path)
{
    return fileTimesAt(AT_FDCWD, path.c_str(), 0);
}

std::optional<TFileTimes> TPlatformUtils::readFileTimes(int fd)
{
    return fileTimesAt(fd, "", AT_EMPTY_PATH);
}

namespace {

constexpr int kReadingFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

} // namespace

int TPlatformUtils::openForReading(const std::string& path)
{
    return ::open(path.c_str(), kReadingFlags);
}

void TPlatformUtils::SetFileTimes(const std::string& path, TDateTime created, TDateTime accessed,
                                  TDateTime modified, TCreationTime creation)
{
    const auto current = readFileTimes(path);
    if (!current)
        throw std::runtime_error("Could not open file");
    checkCreationTime(*current, created, creation);
    const timespec times[2] = {toTimespec(DateTimeToFileTime(accessed, true)),
                               toTimespec(DateTimeToFileTime(modified, true))};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("Could not change timestamp");
}

void TPlatformUtils::SetPathTimes(const std::string& path, TDateTime created, TDateTime modified,
                                  TCreationTime creation)
{
    const auto current = readFileTimes(path);
    if (!current)
        throw std::runtime_error("Could not open path");
    checkCreationTime(*current, created, creation);
    if (modified <= 0)
        return;
    timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = toTimespec(DateTimeToFileTime(modified, true));
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("Could not change timestamp");
}

void TPlatformUtils::MoveToRecycleBin(const std::string& path)
{
    struct stat st = {};
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("File or directory does not exist: " + path);
    const QByteArray raw(path.data(), static_cast<qsizetype>(path.size()));
    const QString name = QFile::decodeName(raw);
    // Qt cannot carry bytes that are not valid UTF-8 through a QString; the path it would trash
    // is then another one, so refuse instead.
    int code = EILSEQ;
    // The trash keeps "<name>.trashinfo" beside the entry, and Qt 6.4 looks for a free info name
    // forever (growing its memory) when that name is too long for the file system. Such a name
    // can only fail, so refuse it at once.
    const std::size_t slash = path.rfind('/');
    const std::size_t nameBytes =
        slash == std::string::npos ? path.size() : path.size() - slash - 1;
    if (nameBytes + std::string_view(".trashinfo").size() > NAME_MAX)
        code = ENAMETOOLONG;
    else if (QFile::encodeName(name) == raw) {
        // Qt 6.4 falls back to the home trash, and when it cannot create that one it "trashes"
        // into files/ and info/ under the current folder. Make sure the home trash exists first.
        code = ensureHomeTrash();
        if (code != 0)
            throwTrashFailure(code);
        errno = 0;
        if (QFile::moveToTrash(name))
            return;
        code = errno != 0 ? errno : -1;
    }
    throwTrashFailure(code);
}

std::optional<TEntryStatus> TPlatformUtils::entryStatus(const std::string& path)
{
    return entryStatusAt(AT_FDCWD, path);
}

namespace {

// Whether the file system the descriptor lies on keeps an entry's file handle for the entry's
// life: the handles of the file systems named here carry the inode and its generation as stored
// on the disk (or, for tmpfs, in memory for the mount's life, which is the life of its entries),
// and NFS's are lasting by the protocol's design. Every other file system is taken as one whose
// handles may change: FUSE's (virtiofs among them) are the server's node ids, given anew once the
// kernel forgets an inode; overlay's, 9p's, CIFS's, Ceph's and FAT's may hold a layer's, a
// session's or a folder entry's position. Deciding by the kind of file system, never by comparing
// handles, keeps a proof from resting on what a file system may forget.
bool handlesPersistOn(int fd)
{
    struct statfs info = {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<std::uint32_t>(info.f_type)) {
    case 0xEF53u:     // ext2, ext3, ext4
    case 0x58465342u: // xfs
    case 0x9123683Eu: // btrfs
    case 0xF2F52010u: // f2fs
    case 0xCA451A4Eu: // bcachefs
    case 0x2FC12FC1u: // zfs
    case 0x3153464Au: // jfs
    case 0x01021994u: // tmpfs
    case 0x6969u:     // nfs
        return true;
    default:
        return false;
    }
}

} // namespace

namespace {

enum : std::uint32_t {
    kFuse = 0x65735546u,
    kMsdos = 0x4d44u, // vfat and msdos
    kExfat = 0x2011BAB0u,
    kNtfs = 0x5346544Eu, // ntfs3 and the older ntfs
};

// The most bytes the kernel's FAT and exFAT drivers take for one UTF-16 unit: they give
// f_namelen as the units they keep times this.
constexpr std::size_t kNlsMaxCharsetSize = 6;

// What the boot sector of the block device Source (the device Device) says it holds: true for
// FAT, exFAT and NTFS. False when it cannot be read (a user without the right to read the
// device).
bool deviceHoldsUtf16Names(const std::string& source, std::uint64_t device)
{
    const TFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st = {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISBLK(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_rdev) != device)
        return false;
    char sector[512] = {};
    if (::pread(fd.get(), sector, sizeof sector, 0) != static_cast<ssize_t>(sizeof sector))
        return false;
    const std::string_view boot(sector, sizeof sector);
    return boot.substr(3, 8) == "EXFAT   " || boot.substr(3, 8) == "NTFS    " ||
           boot.substr(54, 5) == "FAT12" || boot.substr(54, 5) == "FAT16" ||
           boot.substr(82, 5) == "FAT32";
}

// A field of /proc/self/mountinfo with its escapes (\040 for a blank ...) undone.
std::string unescapedMountField(std::string_view field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) &&
            octal(i + 3)) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// Whether the FUSE mount of the device Device serves a file system that keeps names in UTF-16:
// told by the driver's name (fuse.exfat, fuse.ntfs-3g, fuse.fusefat ...) or, for drivers that
// mount a block device without naming themselves (exfat-fuse and ntfs-3g mount as "fuseblk"), by
// what the device holds.
bool fuseKeepsUtf16Names(std::uint64_t device)
{
    std::FILE* file = std::fopen("/proc/self/mountinfo", "re");
    if (file == nullptr)
        return false;
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char* line = nullptr;
    std::size_t capacity = 0;
    bool utf16 = false;
    while (::getline(&line, &capacity, file) > 0) {
        std::string_view text(line);
        std::vector<std::string_view> fields;
        while (!text.empty()) {
            const std::size_t end = std::min(text.find_first_of(" \n"), text.size());
            if (end > 0)
                fields.push_back(text.substr(0, end));
            text.remove_prefix(std::min(end + 1, text.size()));
        }
        if (fields.size() < 3 || fields[2] != wanted)
            continue;
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (dash == fields.end() || fields.end() - dash < 3)
            continue;
        std::string_view type = dash[1];
        const std::string source = unescapedMountField(dash[2]);
        if (const std::size_t dot = type.find('.'); dot != std::string_view::npos) {
            const std::string_view driver = type.substr(dot + 1);
            utf16 = driver == "exfat" || driver == "ntfs" || driver == "ntfs-3g" ||
                    driver == "ntfs3" || driver == "fusefat" || driver == "vfat" ||
                    driver == "msdos" || driver == "fat";
        } else {
            utf16 = type == "fuseblk" && deviceHoldsUtf16Names(source, device);
        }
        break;
    }
    std::free(line);
    std::fclose(file);
    return utf16;
}

TPerMount<TNameLimit>& nameLimitCache()
{
    static TPerMount<TNameLimit> cache;
    return cache;
}

} // namespace

TNameLimit TPlatformUtils::nameLimit(const std::string& folder)
{
    std::string path = folder.empty() ? std::string("/") : folder;
    struct statx stx = {};
    while (statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | kStatxUniqueMountId, &stx) != 0) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || path == "/")
            return {};
        path.resize(slash == 0 ? 1 : slash);
    }
    const std::uint64_t device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    const bool unique = (stx.stx_mask & kStatxUniqueMountId) != 0;
    if (unique)
        if (std::optional<TNameLimit> known = nameLimitCache().find(stx.stx_mnt_id)) {
            known->device = device;
            return *known;
        }
    struct statfs info = {};
    if (::statfs(path.c_str(), &info) != 0)
        return {};
    TNameLimit limit;
    const auto namelen = static_cast<std::size_t>(info.f_namelen > 0 ? info.f_namelen : 255);
    switch (static_cast<std::uint32_t>(info.f_type)) {
    case kMsdos:
    case kExfat:
        limit.utf16 = true;
        limit.count = namelen % kNlsMaxCharsetSize == 0 && namelen / kNlsMaxCharsetSize <= 255
                          ? namelen / kNlsMaxCharsetSize
                          : std::min<std::size_t>(namelen, 255);
        break;
    case kNtfs:
        limit.utf16 = true;
        limit.count = 255;
        break;
    case kFuse:
        limit.utf16 = fuseKeepsUtf16Names(device);
        limit.count = limit.utf16 ? 255 : namelen;
        break;
    default:
        limit.count = namelen;
        break;
    }
    if (unique)
        nameLimitCache().learn(stx.stx_mnt_id, [&](TNameLimit& known) { known = limit; });
    limit.device = device;
    return limit;
}

bool TPlatformUtils::keepsPermissions(const std::string& folder)
{
    return !nameLimit(folder).utf16;
}

TMountFacts TPlatformUtils::mountFacts(const std::string& path)
{
    struct statx stx = {};
    if (path.empty() || statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                              STATX_TYPE | kStatxUniqueMountId, &stx) != 0)
        return {};
    return mountFactsAt(AT_FDCWD, path, stx);
}

bool TPlatformUtils::handlesPersist(const std::string& path)
{
    if (path.empty() || testSeams().noFileHandles || testSeams().handlesDoNotPersist)
        return false;
    const TFd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && handlesPersistOn(fd.get());
}

std::string TPlatformUtils::fileHandle(const std::string& path)
{
    if (path.empty() || testSeams().noFileHandles || testSeams().handlesDoNotPersist)
        return {};
    // The handle and the kind of file system of one and the same entry.
    const TFd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || !handlesPersistOn(fd.get()))
        return {};
    constexpr std::size_t kStorage = sizeof(struct file_handle) + MAX_HANDLE_SZ;
    alignas(struct file_handle) unsigned char storage[kStorage] = {};
    auto* handle = reinterpret_cast<struct file_handle*>(storage);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (name_to_handle_at(fd.get(), "", handle, &mountId, AT_EMPTY_PATH) != 0 ||
        handle->handle_bytes == 0 || handle->handle_bytes > MAX_HANDLE_SZ)
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = std::to_string(handle->handle_type) + ':';
    // The handle's bytes follow its header in the storage (read there: the header's zero-length
    // array has no bounds the compiler can check).
    const unsigned char* bytes = storage + offsetof(struct file_handle, f_handle);
    for (unsigned int i = 0; i < handle->handle_bytes; ++i) {
        const unsigned char byte = bytes[i];
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

TEntryKind TPlatformUtils::entryKind(const std::string& path)
{
    struct stat st = {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return TEntryKind::None;
    return kindOfMode(st.st_mode);
}

bool TPlatformUtils::entryExists(const std::string& path)
{
    struct stat st = {};
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool TPlatformUtils::isSymbolicLink(const std::string& path)
{
    struct stat st = {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<TEntryIdentity> TPlatformUtils::entryIdentity(const std::string& path)
{
    struct stat st = {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return TEntryIdentity{static_cast<std::uint64_t>(st.st_dev),
                          static_cast<std::uint64_t>(st.st_ino)};
}

std::vector<TFolderEntry> TPlatformUtils::readFolder(const std::string& folder)
{
    return TFolderHandle::open(folder).entries();
}

bool TPlatformUtils::namesTwoEntries(const std::string& a, const std::string& b)
{
    if (a == b)
        return false;
    struct stat sa = {};
    struct stat sb = {};
    if (a.empty() || b.empty() || ::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0)
        return true;
    if (sa.st_dev != sb.st_dev)
        return true;
    if (sa.st_ino == sb.st_ino)
        return false;
    if (mountFacts(a).inodesLast)
        return true;
    const std::string_view nameA = fileNamePart(a);
    const std::string_view nameB = fileNamePart(b);
    const std::string folderA = a.substr(0, a.size() - nameA.size());
    const std::string folderB = b.substr(0, b.size() - nameB.size());
    // Only the folders differ in case: the entries are two when the folders are.
    if (nameA == nameB)
        return namesTwoEntries(std::string(pathWithoutTrailingSlashes(folderA)),
                               std::string(pathWithoutTrailingSlashes(folderB)));
    if (folderA != folderB && namesTwoEntries(std::string(pathWithoutTrailingSlashes(folderA)),
                                              std::string(pathWithoutTrailingSlashes(folderB))))
        return true;
    // One folder: a file system that folds case lists the entry under one spelling only.
    bool listsA = false;
    bool listsB = false;
    for (const TFolderEntry& entry : readFolder(folderA.empty() ? "." : folderA)) {
        listsA = listsA || entry.name == nameA;
        listsB = listsB || entry.name == nameB;
    }
    return listsA && listsB;
}

bool TPlatformUtils::moveEntry(const std::string& source, const std::string& target)
{
    return moveEntryVia(source, target, {});
}

bool TPlatformUtils::moveEntryVia(const std::string& source, const std::string& target,
                                  const std::string& temporary,
                                  const std::function<void(const TEntryStatus&)>& beforeNaming,
                                  const TClaimNote& noteClaim)
{
    if (source == target)
        return true;
    if (source.empty() || target.empty())
        return false;
    // The source's own facts are needed only where the rename cannot do the move, so the usual
    // case costs the rename alone.
    struct stat st = {};
    if (testSeams().forceCopyOnMove)
        return lstat(source.c_str(), &st) == 0 &&
               moveByCopy(source, target, st, temporary, beforeNaming, noteClaim);
    // Within one file system always a rename, whatever the file system lacks: never a copy.
    const int error = renameWithoutReplacing(source, target, noteClaim);
    if (error == 0)
        return true;
    if (lstat(source.c_str(), &st) != 0)
        return false;
    if (error == EEXIST) {
        // Only a change of letter case may go ahead, and only if the entry "in the way" is the
        // source itself (a file system that ignores case): never by replacing anything.
        return isCaseOnlyChange(source, target) && renameCaseOnly(source, target, noteClaim);
    }
    if (error == EXDEV)
        return moveByCopy(source, target, st, temporary, beforeNaming, noteClaim);
    return false;
}

bool TPlatformUtils::copyFileReplacing(const std::string& source, const std::string& target)
{
    return TFolderHandle::open(folderPart(source))
        .copyFileReplacing(std::string(fileNamePart(source)),
                           TFolderHandle::open(folderPart(target)),
                           std::string(fileNamePart(target)));
}

// ---- TFolderHandle

TFolderHandle::~TFolderHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

TFolderHandle::TFolderHandle(TFolderHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TFolderHandle TFolderHandle::open(const std::string& path)
{
    if (path.empty())
        return TFolderHandle();
    return TFolderHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TFolderHandle TFolderHandle::openSubfolder(const std::string& name, bool followLinks) const
{
    if (fd_ < 0)
        return TFolderHandle();
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    return TFolderHandle(::openat(fd_, name.c_str(), flags));
}

TFolderHandle TFolderHandle::createSubfolder(const std::string& name) const
{
    if (fd_ < 0)
        return TFolderHandle();
    ::mkdirat(fd_, name.c_str(), 0777); // an existing entry is what the open below finds
    return openSubfolder(name, false);
}

std::optional<TEntryIdentity> TFolderHandle::identity() const
{
    struct stat st = {};
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return std::nullopt;
    return TEntryIdentity{static_cast<std::uint64_t>(st.st_dev),
                          static_cast<std::uint64_t>(st.st_ino)};
}

int TFolderHandle::openForReading(const std::string& name) const
{
    if (fd_ < 0 || name.empty()) {
        errno = EBADF;
        return -1;
    }
    return ::openat(fd_, name.c_str(), kReadingFlags);
}

std::optional<TFileTimes> TFolderHandle::readFileTimes(const std::string& name) const
{
    if (fd_ < 0 || name.empty())
        return std::nullopt;
    return fileTimesAt(fd_, name.c_str(), 0);
}

std::optional<TEntryStatus> TFolderHandle::entryStatus(const std::string& name) const
{
    if (fd_ < 0)
        return std::nullopt;
    return entryStatusAt(fd_, name);
}

int TFolderHandle::renameWithin(const std::string& sourceName, const std::string& targetName) const
{
    if (fd_ < 0 || sourceName.empty() || targetName.empty())
        return EBADF;
    // The seams stand for file systems the plain rename does not serve.
    if (TPlatformUtils::testSeams().forceCopyOnMove ||
        TPlatformUtils::testSeams().noRenameNoreplace)
        return EINVAL;
    // A file system learned to lack the no-replace rename is not asked again for each item.
    if (mountLacks().any()) {
        struct statx folder = {};
        if (statx(fd_, "", AT_EMPTY_PATH, kStatxUniqueMountId, &folder) == 0 &&
            (folder.stx_mask & kStatxUniqueMountId) != 0 &&
            mountLacks().find(folder.stx_mnt_id).noReplace)
            return EINVAL;
    }
    return renameat2(fd_, sourceName.c_str(), fd_, targetName.c_str(), RENAME_NOREPLACE) == 0
               ? 0
               : errno;
}

std::vector<TFolderEntry> TFolderHandle::entries() const
{
    std::vector<TFolderEntry> entries;
    if (fd_ < 0)
        return entries;
    // fdopendir takes over the descriptor it is given, and reading moves its position: a
    // descriptor of its own, opened anew, keeps this handle usable for further reads.
    const int dirFd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return entries;
    TDirHandle dir(fdopendir(dirFd));
    if (dir.get() == nullptr) {
        ::close(dirFd);
        return entries;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        TFolderEntry item{name, TEntryKind::None};
        switch (entry->d_type) {
        case DT_REG:
            item.kind = TEntryKind::File;
            break;
        case DT_DIR:
            item.kind = TEntryKind::Folder;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            // Links count as what they lead to; a dangling one is nothing.
            struct stat st = {};
            if (fstatat(fd_, entry->d_name, &st, 0) == 0)
                item.kind = kindOfMode(st.st_mode);
            break;
        }
        default:
            item.kind = TEntryKind::Other;
            break;
        }
        entries.push_back(std::move(item));
    }
    return entries;
}

bool TFolderHandle::copyFileReplacing(const std::string& sourceName, const TFolderHandle& target,
                                      const std::string& targetName) const
{
    if (fd_ < 0 || !target.valid())
        return false;
    TFd in;
    struct stat st = {};
    if (!openRegularSource(fd_, sourceName, in, st))
        return false;
    struct stat existing = {};
    if (fstatat(target.fd_, targetName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        struct stat reached = {};
        // The file itself (or a link to it): it already has its bytes and times.
        if (fstatat(target.fd_, targetName.c_str(), &reached, 0) == 0 && sameIdentity(reached, st))
            return true;
        if (!S_ISREG(existing.st_mode))
            return false; // a link, a folder or a device is never replaced, nor written through
    }
    std::string temp;
    TFd out;
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
        // A short name of fixed length, so a target name near the length limit still leaves room.
        temp = ".nmw-" + randomFileNameSuffix();
        out.reset(
            ::openat(target.fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!out.valid() && errno != EEXIST)
            return false;
    }
    if (!out.valid())
        return false;
    const bool ok = fillCopy(in.get(), out.get(), st, false, TCopyKind::NewFile);
    if (out.close() != 0 || !ok ||
        ::renameat(target.fd_, temp.c_str(), target.fd_, targetName.c_str()) != 0) {
        ::unlinkat(target.fd_, temp.c_str(), 0);
        return false;
    }
    return true;
}

TPlatformTestSeams& TPlatformUtils::testSeams()
{
    static TPlatformTestSeams seams;
    return seams;
}

} // namespace nmw
