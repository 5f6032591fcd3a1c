#pragma once

// The write-ahead journal of a real batch, kept apart from the runner that does the operations as
// a database keeps its log apart from its tables. Before a block of operations starts, what each
// of them is about to do (old and new path, the identity of the source, the temporary name of a
// copy) and the folders they will create go to the journal in one write, made durable with one
// sync. A batch killed at any point therefore leaves every operation it may have done in its
// journal, and recovery (recovery/journal_recovery.h) decides each one by what is on disk.
//
// The journal reserves the name of the batch's undo file when it starts. Saving the undo file
// under that name and removing the journal are one step for recovery: a journal whose undo file
// holds records is simply removed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/platform_utils.h"
#include "app/value_format.h"
#include "batch/undo/undo_record.h"

namespace nmw {

// One operation the batch is about to do.
struct TJournalIntent
{
    std::string OldFilename;
    std::string NewFilename;
    // The source's device and inode just before the operation, as the kernel gives them now.
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    // What tells the source once its file system was mounted again (TEntryStatus::volume and
    // lastingInode): 0 where the file system keeps none. Journals before these were kept lack
    // them (Lasting false) and are decided by the device and inode above.
    bool Lasting = false;
    std::uint64_t Volume = 0;
    std::uint64_t LastingInode = 0;
    // What tells the source from an entry that was later given its freed inode: its birth time
    // (0 where the file system keeps none), else a file's size and its modification time, or the
    // one the batch gives it before the operation (0: the batch gives none). Journals before
    // these were kept lack them (Detailed false): their targets cannot be proven the batch's.
    bool Detailed = false;
    bool Folder = false;
    std::int64_t BirthNs = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t NewModifiedNs = 0;
    // Where the file system keeps no birth time: the source's file handle (see
    // TPlatformUtils::fileHandle), "" where it gives none or none that lasts.
    std::string Handle;
    // Copies: the name in the target folder the copy is written under until it is complete.
    std::string TempFilename;

    // Takes the identity and the details above from the source's entry status, and the file
    // handle of the entry at OldFilename where the status holds no birth time.
    void SetSource(const TEntryStatus& source);
};

class TBatchJournal
{
public:
    TBatchJournal() = default;
    ~TBatchJournal();
    TBatchJournal(const TBatchJournal&) = delete;
    TBatchJournal& operator=(const TBatchJournal&) = delete;

    // Starts the journal of a batch in Folder and reserves the name of its undo file there (an
    // empty file, which the undo window does not list). The batch holds a lock on the journal
    // while it runs; a journal nobody holds is what a crash left. Throws std::runtime_error when
    // either cannot be made.
    void Open(const std::string& Folder, TUndoType Type, TBatchMode Mode);
    bool IsOpen() const { return fd_ >= 0; }
    // The journal's file; "" before Open.
    const std::string& FileName() const { return fileName_; }
    // Where the batch saves its undo file; "" before Open.
    const std::string& UndoFileName() const { return undoFileName_; }

    // Queued for the next Write.
    void AddIntent(const TJournalIntent& Intent);
    // A folder the next block will create, after the folders above it.
    void AddCreatedFolder(const std::string& Folder);
    bool HasPending() const { return !pending_.empty(); }
    // The copy made under the temporary name Temporary of a written intent is complete and about
    // to get its name: written at once, so that recovery knows the very file the batch made.
    // Not synced: a kill of the process keeps it, and where a crash of the machine loses it,
    // recovery leaves the copy alone as not provably the batch's. Throws std::runtime_error when
    // it cannot be written.
    void AddMadeCopy(const std::string& Temporary, const TEntryStatus& Made);
    // Where the file system has neither the no-replace rename nor hard links, an operation first
    // claims its target name with an empty entry of its own (TClaimNote) and renames over it:
    // written at once, just before that rename, so that recovery removes a claim a kill left
    // behind, and only one that is provably this one. Not synced, as AddMadeCopy. Throws
    // std::runtime_error when it cannot be written.
    void AddClaim(const std::string& Path, const TEntryStatus& Claim);
    // Notes, written at once as AddClaim, that such a claim of Path (a folder when Folder) is
    // about to be made, just after BeforeNs: a kill before AddClaim leaves an entry that recovery
    // knows only by this note.
    void AddClaimIntent(const std::string& Path, bool Folder, std::int64_t BeforeNs);
    // Writes what was queued with one write and makes it durable with one sync; the block's
    // operations may start only after it returned. Throws std::runtime_error when it cannot.
    // Each block ends with a line of fixed width that NoteWhatRan fills in later.
    void Write();

    // The operation of the written intent Index (counted from 0 in the journal's order) was done,
    // or may have been (it ended by an exception): recovery decides it by what is on disk. The
    // operations of the others did not happen.
    void NoteDone(std::uint64_t Index);
    // The batch ends with its journal left for recovery (its undo file could not be saved): tells
    // recovery which of the written intents' operations were done, in the line each block ended
    // with, so that none it did not run (those of a block it never started too) is ever taken
    // for its work. Written over bytes already on disk, so a full disk takes it as well. False
    // when it cannot be written; recovery then decides by what is on disk, as after a kill.
    bool NoteWhatRan();

    // The undo file was saved under UndoFileName(): the journal goes.
    void Finish();
    // Nothing was done: the journal and the reserved undo file name go.
    void Discard();
    // Closes the journal and leaves it for recovery.
    void Close();

    // A temporary name in Target's folder for a copy to Target, short enough for any folder.
    static std::string TempNameFor(const std::string& Target);

private:
    int fd_ = -1;
    std::string fileName_;
    std::string undoFileName_;
    std::string folder_;
    std::string pending_;
    bool synced_ = false;
    // Where each block's line of what ran lies: its hexadecimal digits at HexAt (one for each
    // four intents), for the intents from First on.
    struct TRanLine
    {
        std::uint64_t hexAt = 0;
        std::uint64_t first = 0;
        std::uint64_t count = 0;
    };
    std::vector<TRanLine> ranLines_;
    // The bytes written so far, the intents written and those queued, and which were done.
    std::uint64_t size_ = 0;
    std::uint64_t intents_ = 0;
    std::uint64_t pendingIntents_ = 0;
    std::vector<bool> done_;
};

} // namespace nmw
