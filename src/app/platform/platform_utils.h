#pragma once

// The operating-system calls the rest of the program must not make itself: the tick counter, file
// times, copying and moving entries without ever replacing one, the trash and the kinds and
// identities of folder entries. Everything here takes and gives full UTF-8 (or raw byte) paths.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/date_time.h"

namespace nmw {

// A moment as the file system keeps it: seconds and nanoseconds since 1970-01-01 UTC.
struct TFileTime
{
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;

    friend bool operator==(const TFileTime&, const TFileTime&) = default;
};

// The three times of an entry as local date-times; Created is 0 when the file system keeps no
// creation (birth) time for it.
struct TFileTimes
{
    TDateTime Created = 0;
    TDateTime Accessed = 0;
    TDateTime Modified = 0;
    // Read in the same call, so that analysing an item asks the file system once: the size of a
    // regular file, 0 for anything else (a folder, a FIFO, a device).
    std::int64_t Size = 0;
    bool Regular = false;
    // What the entry reached is, from the same call: its device and inode, and its modification
    // time exactly as the file system keeps it (nanoseconds since 1970-01-01 UTC).
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t ModifiedNs = 0;
    // The birth time exactly as the file system keeps it; 0 where it keeps none.
    std::int64_t BirthNs = 0;
};

// What a creation time handed to SetFileTimes / SetPathTimes means. No file system here lets a
// creation time be set, so the caller says whether it asks for one.
enum class TCreationTime {
    // The user asked for this creation time: when it differs from the one the entry has, nothing
    // is changed and "Could not change timestamp: ..." is raised (an item error).
    Required,
    // Times are being copied (a copy gets its source's times): the creation time is left as it
    // is, silently.
    Ignored,
};

// The kind of a folder entry after following symbolic links. Only files and folders ever become
// items; Other covers FIFOs, sockets and devices, which are never opened or listed.
enum class TEntryKind { None, File, Folder, Other };

struct TFolderEntry
{
    std::string name;
    TEntryKind kind = TEntryKind::None;
};

// Identifies one file or folder on the machine, whatever path leads to it.
struct TEntryIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const TEntryIdentity&, const TEntryIdentity&) = default;
};

// What an entry is at one moment: its identity, whether it is a folder, and a file's size and
// modification time (nanoseconds since 1970-01-01 UTC). Its birth time (0 where the file system
// keeps none) tells it from an entry made later that was given its freed inode.
struct TEntryStatus
{
    TEntryIdentity identity;
    bool folder = false;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t birthNs = 0;
    // What still tells the entry once its file system was unmounted and mounted again (plugged
    // into another port, after another boot, under another device number): the file system's own
    // lasting identity (0 where it has none; never the device number the kernel gives it now),
    // and the inode number where the file system keeps it on disk (0 where it gives inode numbers
    // anew, as FAT, exFAT, FUSE and network file systems do). The birth time above is 0 where it
    // is not the entry's own (an overlay gives a lower layer's file a new one when it copies it
    // up).
    std::uint64_t volume = 0;
    std::uint64_t lastingInode = 0;
};

// What a mounted file system keeps for its entries' whole life, decided by its kind.
struct TMountFacts
{
    // The file system's lasting identity (see TEntryStatus::volume); 0 where it has none.
    std::uint64_t volume = 0;
    bool inodesLast = false;
    bool ownBirthTimes = false;
};

// The longest name a file system takes: Count bytes, or with Utf16 Count UTF-16 units (FAT,
// exFAT and NTFS keep names in UTF-16, whatever number of bytes their UTF-8 takes).
struct TNameLimit
{
    std::size_t count = 255;
    bool utf16 = false;
    // The device of the folder asked about (0 when none could be reached): names already on it
    // show what it holds.
    std::uint64_t device = 0;
};

// Told, where a file system has neither the no-replace rename nor hard links, what the entry is
// that claims the name Path for a rename: an empty file (an empty folder for a folder) made there
// without replacing anything, which the rename then replaces. Called just before that rename, so
// that a caller can note the very entry and remove it should the process be killed before the
// rename. Intended, when given, is told before the entry is made that an empty file (an empty
// folder when Folder) of mode 0600 (0700) is about to claim Path, and the time just before it is
// made (nanoseconds since 1970-01-01 UTC): a process killed between the making and the note of
// the entry leaves one that only that earlier note can tell as ours.
struct TClaimNote
{
    using TClaimed = std::function<void(const std::string& path, const TEntryStatus& claim)>;
    using TIntended =
        std::function<void(const std::string& path, bool folder, std::int64_t beforeNs)>;

    TClaimNote() = default;
    // Told only of the claim made: nothing is noted before it is made.
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TClaimNote> &&
                                          std::is_constructible_v<TClaimed, F>>>
    TClaimNote(F&& claimed) : claimed(std::forward<F>(claimed))
    {
    }
    TClaimNote(TClaimed claimed, TIntended intended)
        : claimed(std::move(claimed)), intended(std::move(intended))
    {
    }

    explicit operator bool() const { return static_cast<bool>(claimed); }
    void operator()(const std::string& path, const TEntryStatus& claim) const
    {
        claimed(path, claim);
    }

    TClaimed claimed;
    TIntended intended;
};

// An open folder. Its entries are read and its subfolders opened relative to it, so a walk reaches
// folders below paths longer than the system's path limit and never takes a changed path to
// another place half-way. Movable, not copyable; closed at the end of its life.
class TFolderHandle
{
public:
    TFolderHandle() = default;
    ~TFolderHandle();
    TFolderHandle(TFolderHandle&& other) noexcept;
    TFolderHandle& operator=(TFolderHandle&& other) noexcept;
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;

    // The folder at Path, links followed; invalid when it is no folder or cannot be opened.
    static TFolderHandle open(const std::string& path);
    // The subfolder Name. With FollowLinks false a link there is not opened (invalid handle).
    TFolderHandle openSubfolder(const std::string& name, bool followLinks = true) const;
    // Creates the subfolder Name when nothing is there, then opens it without following a link.
    TFolderHandle createSubfolder(const std::string& name) const;

    bool valid() const { return fd_ >= 0; }
    std::optional<TEntryIdentity> identity() const;
    // TPlatformUtils::openForReading and readFileTimes for the entry Name of this folder: the
    // system looks up one name instead of walking the whole path again for every entry.
    int openForReading(const std::string& name) const;
    std::optional<TFileTimes> readFileTimes(const std::string& name) const;
    // The entry Name of this folder itself (a link is not followed); nothing when there is none.
    std::optional<TEntryStatus> entryStatus(const std::string& name) const;
    // Renames the entry SourceName of this folder to TargetName in it, never replacing an entry
    // there: 0, or the errno of the failure, after which nothing has changed. Only the plain
    // no-replace rename: whatever it cannot do (a file system without it, a change of letter
    // case on one that ignores case) is TPlatformUtils::moveEntry's, by the entries' paths.
    int renameWithin(const std::string& sourceName, const std::string& targetName) const;
    // The entries in the order the file system lists them, without "." and ".."; links count as
    // what they lead to.
    std::vector<TFolderEntry> entries() const;

    // Copies the regular file SourceName of this folder over the entry TargetName of Target: the
    // bytes go to a temporary file there that is renamed into place, so a failed copy leaves the
    // old file whole. Only a regular file (or nothing) at TargetName is replaced, never a link, a
    // folder or anything else; the source file itself there is left as it is (true).
    bool copyFileReplacing(const std::string& sourceName, const TFolderHandle& target,
                           const std::string& targetName) const;

private:
    explicit TFolderHandle(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Knobs for the tests only: make a move take the copy-then-delete path it takes across file
// systems, make such copies fail after a number of bytes, act as a file system without the
// no-replace rename or without hard links, and run code while a move's copy is complete but its
// source not yet removed.
struct TPlatformTestSeams
{
    bool forceCopyOnMove = false;
    std::int64_t failCopyAfterBytes = -1;
    bool noRenameNoreplace = false;
    bool noHardLinks = false;
    std::function<void()> afterMoveCopy;
    // Called with the target when a rename has claimed its name, noted the claim and closed it,
    // just before it checks the claim and renames over it.
    std::function<void(const std::string& target)> afterClaim;
    // Called with the target as soon as a rename's claim of it is made, before it is noted, and
    // as soon as the look for renames under way made an entry there.
    std::function<void(const std::string& target)> claimMade;
    // Called by CopyFileVia when its temporary file is made ("created") and, there and in
    // moveEntryVia's copy, when it holds the whole copy but has no name yet ("filled").
    std::function<void(std::string_view step)> copyStep;
    // Act as a file system that keeps no birth time (statx gives none), as one that gives no
    // file handles (fileHandle is ""), and as one whose handles do not last (handlesPersist is
    // false, fileHandle is "").
    bool noBirthTime = false;
    bool noFileHandles = false;
    bool handlesDoNotPersist = false;
    // Asked before each block of a batch's undo journal is written: an errno fails that write as
    // the disk would.
    std::function<int()> journalWriteError;
};

class TPlatformUtils
{
public:
    TPlatformUtils() = delete;

    // Milliseconds since the system started, suspend included; never wraps.
    static std::uint64_t GetTickCount();

    // Gives the memory the allocator keeps free for later use back to the system (after a large
    // heap was released, such as a script run's).
    static void ReleaseFreeMemory();
    // The process's resident memory in bytes; 0 when it cannot be read.
    static std::uint64_t ResidentMemoryBytes();

    // Whether folder trees leave Path out: no folder is ever left out.
    static bool IsExcludedFolder(const std::string& path);

    // Copies the regular file Source to Target, which must not exist yet (it is created
    // exclusively, so an entry that appears meanwhile is never replaced). The copy is the
    // copier's file: it keeps the permission bits (the set-user-ID and set-group-ID bits only
    // while its owner and group are the source's), the user's extended attributes and the access
    // and modification times. On any failure false, and nothing is left at Target.
    static bool CopyFile(const std::string& source, const std::string& target);
    // CopyFile by way of Temporary, a name in Target's folder that the caller chose: the bytes go
    // there first, are made durable, and the complete copy then gets Target's name without ever
    // replacing an entry. A process killed on the way leaves at most the file at Temporary, never
    // a part of a copy at Target. On any failure false, and nothing is left at either name.
    // BeforeNaming, when given, is told what the complete copy at Temporary is just before it
    // gets Target's name, so that a caller can note the very file it made; NoteClaim as for
    // renameNoReplace.
    static bool CopyFileVia(const std::string& source, const std::string& target,
                            const std::string& temporary,
                            const std::function<void(const TEntryStatus&)>& beforeNaming = {},
                            const TClaimNote& noteClaim = {});
    // Renames Source to Target when nothing is at Target; false otherwise (errno set), with
    // nothing changed. Always a rename of the entry itself, never a copy of its bytes: where the
    // file system lacks the no-replace flag, a file gets its new name by a hard link and the
    // removal of its old one; where hard links are missing too, the name is first claimed by an
    // entry of our own made without replacing anything (told to NoteClaim), which is closed,
    // checked to be still ours and at once replaced by a plain rename. NoteClaim may throw: the
    // claim then goes and nothing is renamed. No fallback for letter case or other
    // file systems.
    static bool renameNoReplace(const std::string& source, const std::string& target,
                                const TClaimNote& noteClaim = {});

    // Value (a local date-time with IsLocal, else a UTC one) as a file-system moment; a local time
    // is converted by the rules of its own date.
    static TFileTime DateTimeToFileTime(TDateTime value, bool isLocal);

    // Sets the access and modification times of Path (a file or folder; symbolic links are
    // followed). Raises "Could not open file" when Path cannot be reached and "Could not change
    // timestamp" when the system refuses; see TCreationTime for Created.
    static void SetFileTimes(const std::string& path, TDateTime created, TDateTime accessed,
                             TDateTime modified, TCreationTime creation = TCreationTime::Required);

    // Sets the modification time of the file or folder Path and checks its creation time as
    // SetFileTimes does; a value of 0 or less leaves that time alone, the access time is never
    // touched. Raises "Could not open path" or "Could not change timestamp".
    static void SetPathTimes(const std::string& path, TDateTime created, TDateTime modified,
                             TCreationTime creation = TCreationTime::Required);

    // Moves the file or folder Path to the desktop's trash; never deletes it instead. Raises
    // "File or directory does not exist: <path>" or
    // "Failed to move file to recycle bin. Error code: <errno>".
    static void MoveToRecycleBin(const std::string& path);

    // --- Our own helpers for the file operations and listings. ---

    // The times of Path (links followed); nothing when it cannot be reached.
    static std::optional<TFileTimes> readFileTimes(const std::string& path);
    // The same through an open descriptor, so that whoever reads the file next asks for nothing
    // twice.
    static std::optional<TFileTimes> readFileTimes(int fd);
    // Opens Path (links followed) for reading without waiting on a FIFO and without taking a
    // terminal as the controlling one; -1 with errno on failure.
    static int openForReading(const std::string& path);

    static TEntryKind entryKind(const std::string& path);
    // Whether anything is at Path, a dangling symbolic link included.
    static bool entryExists(const std::string& path);
    static bool isSymbolicLink(const std::string& path);
    static std::optional<TEntryIdentity> entryIdentity(const std::string& path);
    // Whether two paths that differ only in letter case lead to two entries, so that their file
    // system tells case apart; false when both lead to one entry (a file system that folds case
    // finds it by either spelling). One that leads nowhere is another entry than one that does
    // (a folding file system would have found it by the other spelling), and two that lead
    // nowhere are taken as two, as Linux names are. Entries with different inode numbers are two
    // where the file system keeps its numbers; elsewhere (FAT, exFAT, FUSE, ...) one entry may be
    // numbered anew at each look-up, and the folder's listing tells whether it holds both names.
    static bool namesTwoEntries(const std::string& a, const std::string& b);
    // The entry at Path itself (a link is not followed); nothing when there is none.
    static std::optional<TEntryStatus> entryStatus(const std::string& path);
    // The file handle of the entry at Path itself (a link is not followed), as hex digits: the
    // file system's own lasting name of the entry, which a rename keeps and which, unlike the
    // inode number, an entry made later in a freed inode never gets (it carries the inode's
    // generation). "" where the file system gives none, or gives handles that may change during
    // the entry's life (see handlesPersist).
    static std::string fileHandle(const std::string& path);
    // What the file system of the entry at Path (a link is not followed) keeps for its entries;
    // nothing lasting when Path cannot be reached. Learned once per mount.
    static TMountFacts mountFacts(const std::string& path);
    // The name limit of the file system Folder lies on, or the nearest existing folder above it
    // (links followed): its own, decided by its kind, since the drivers of file systems that keep
    // names in UTF-16 give f_namelen as bytes (FUSE's exFAT driver gives 255 while it holds 255
    // characters). Learned once per mount.
    static TNameLimit nameLimit(const std::string& folder);
    // Whether the file system Folder lies on keeps each entry's permission bits: false on FAT,
    // exFAT and NTFS (the file systems that keep names in UTF-16, above), where every entry shows
    // the mount's mask.
    static bool keepsPermissions(const std::string& folder);
    // Whether the file system of the entry at Path (a link is not followed) keeps an entry's
    // handle for the entry's whole life, decided by the kind of file system: false for FUSE,
    // whose handles are node ids given anew once the kernel forgets an inode, and for every file
    // system not known to keep them; false when Path cannot be opened.
    static bool handlesPersist(const std::string& path);

    // The entries of a folder in the order the file system lists them, without "." and "..";
    // empty when the folder cannot be read.
    static std::vector<TFolderEntry> readFolder(const std::string& folder);

    // Renames or moves Source to Target without ever replacing an existing entry. The same path
    // succeeds without touching anything; a change of letter case alone renames the entry (and
    // fails when Target is another name of the same file). A file (or symbolic link) on another
    // file system is copied with its owner and extended attributes where allowed, made durable,
    // and only then is the source removed, provided it did not change while it was copied; when
    // anything fails the source stays and no partial copy is left. A folder is never moved to
    // another file system (false).
    static bool moveEntry(const std::string& source, const std::string& target);
    // moveEntry, where a file copied to another file system is written under Temporary (a name
    // in Target's folder the caller chose) and gets Target's name only when complete: a process
    // killed on the way leaves at most the file at Temporary, never a part of a copy at Target.
    // BeforeNaming as for CopyFileVia; not called where the move needs no copy. Within one file
    // system the entry is always renamed, never copied (see renameNoReplace, also for NoteClaim).
    static bool moveEntryVia(const std::string& source, const std::string& target,
                             const std::string& temporary,
                             const std::function<void(const TEntryStatus&)>& beforeNaming = {},
                             const TClaimNote& noteClaim = {});

    // Copies the regular file Source over Target, replacing a regular file there, as
    // TFolderHandle::copyFileReplacing does.
    static bool copyFileReplacing(const std::string& source, const std::string& target);

    static TPlatformTestSeams& testSeams();
};

} // namespace nmw
