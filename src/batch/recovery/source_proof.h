#pragma once

// What proves an entry on disk to be a batch's own work, or its source, for the decisions of
// recovery.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "batch/journal/batch_journal.h"
#include "batch/recovery/journal_lines.h"

namespace nmw {

// The entry at a path as recovery sees it: its kind and identity, and its birth time (0 where the
// file system keeps none).
struct TSeen
{
    std::string path;
    struct stat st = {};
    std::int64_t birthNs = 0;
    // TEntryStatus::volume and lastingInode.
    std::uint64_t volume = 0;
    std::uint64_t lastingInode = 0;
};

// The entry at Path itself (a link is not followed); nothing when there is none.
std::optional<TSeen> seenAt(const std::string& path);

std::int64_t modifiedNsOf(const struct stat& st);

// Whether the entry Seen at Path may be the claim noted as Intent whose own note a kill
// prevented: an empty regular file of mode 0600 (a folder of 0700, whose emptiness the caller
// sees to; the mode where the file system keeps one), ours, whose times (its birth time where the
// file system keeps one, and its modification time) lie between the file system's coarsest
// granularity (FAT's 2 s) before the noted time and a few seconds after it (the note's write and
// the making of the entry).
bool fitsClaimIntent(const std::string& path, const TSeen& seen, const TClaimIntent& intent);

// Whether the entry has what identified the intent's source across mounts: enough to tell that an
// operation was not done (nothing is then acted on), never to act. The file system's lasting
// identity and inode where it keeps them; where it keeps neither (FAT, exFAT, FUSE ...), the
// kind and a file's size and time (the journaled one or the one the batch gave it). An intent of
// an older journal holds the device and inode the kernel gave then.
bool hasSourceInode(const std::optional<TSeen>& seen, const TJournalIntent& intent);

// Whether the entry is provably the intent's source itself, not one made later and given its
// freed inode: its birth time where the file system keeps one, else its file handle where the
// file system's handles last (a rename keeps it, an entry made later in the freed inode has
// another generation; FUSE's node ids change once the kernel forgets the inode), else a file's size
// and its modification time (the one journaled, exactly as it was read, or the one the batch
// gave it, as the file system keeps it). A folder's time changes with every entry put in or
// taken out of it, the batch's own renames inside it too: without a birth time or a handle it is
// proven here only while its time is the one journaled (see holdsTheBatchsOwnItem for the
// rest). An intent of an older journal knows the inode alone, which proves nothing.
bool isProvenSource(const std::optional<TSeen>& seen, const TJournalIntent& intent);

// A folder the file system can prove by neither birth time nor handle, whose time is no longer the
// one journaled (the batch's own renames inside it change it): it is the intent's source when it
// has the source's device and inode and holds an entry that is provably the source of another
// intent of the same batch. A folder made later in the freed inode could hold such an entry only
// if someone moved the batch's own item into it, under the batch's target name.
// IsAnothersSource tells whether an entry is provably the source of another intent of the batch.
bool holdsTheBatchsOwnItem(const std::optional<TSeen>& seen, const TJournalIntent& intent,
                           const std::function<bool(const TSeen&)>& isAnothersSource);

// Whether the entry has the identity the line noted: the lasting one where the line holds it,
// else the kernel's device and inode.
bool hasNotedIdentity(const TSeen& seen, const TNotedEntry& noted);

// Whether the entry is the very file the batch made under a copy's temporary name, across mounts
// too. SourceModifiedNs: the modification time of the copy's source now, which the batch gives
// a copy that keeps its source's times (nothing where the source is gone).
bool isMadeCopy(const std::optional<TSeen>& seen, const TMadeCopy& made,
                std::optional<std::int64_t> sourceModifiedNs);

// Whether the regular file Target holds the bytes of Source (a link to a file is followed there,
// as the copy followed it); false when either cannot be read.
bool sameBytes(const std::string& source, const std::string& target);

// Removes the batch's temporary file at Path: only a regular file of ours.
void removeTemporary(const std::string& path);

// Whether the path's folder lists its name exactly; false when the folder cannot be read.
bool folderListsName(const std::string& path);

// A case-only rename parks its item under a private ".nmw-" name in its folder for a moment: the
// entry of that kind with the source's identity, or "".
std::string parkedEntryOf(const std::string& path, const TJournalIntent& intent);


} // namespace nmw
