#pragma once

// The write-ahead journal of a real batch, kept apart from the runner that does the operations as
// a database keeps its log apart from its tables. Before a block of operations starts, what each
// of them is about to do (old and new path, the identity of the source, the temporary name of a
// copy) and the folders they will create go to the journal in one write, made durable with one
// sync. A batch killed at any point therefore leaves every operation it may have done in its
// journal, and recovery decides each one by what is on disk:
// - the source still there: not done (a copy's temporary file is removed);
// - the target there with the source's identity (a copy: a file the size of the source): done,
//   and recorded for undo;
// - neither: recorded so that the undo window reports it, and never acted on.
// A file moved to another file system is copied under a temporary name, named, and then its
// source removed: its temporary file goes, a copy named while its source is still there goes
// too (the move did not happen), and a target without its source is the moved file.
//
// The journal reserves the name of the batch's undo file when it starts. Saving the undo file
// under that name and removing the journal are one step for recovery: a journal whose undo file
// holds records is simply removed.

#include <cstdint>
#include <string>
#include <vector>

#include "app/value_format.h"
#include "batch/undo_list.h"

namespace nmw {

// One operation the batch is about to do.
struct TJournalIntent
{
    std::string OldFilename;
    std::string NewFilename;
    // The source's device and inode just before the operation.
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    // Copies: the name in the target folder the copy is written under until it is complete.
    std::string TempFilename;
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
    // Writes what was queued with one write and makes it durable with one sync; the block's
    // operations may start only after it returned. Throws std::runtime_error when it cannot.
    void Write();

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
};

// Turns every journal in Folder that no running batch holds into an undo file, as described
// above, and removes it; returns the undo files made. Journals of older versions (whose records
// were written after each operation) are read as they were written. A journal cut off in the
// middle of a line keeps the lines before it; a record that must not be acted on is kept as a
// refused record. A journal that cannot be read at all is left alone.
std::vector<std::string> RecoverUndoJournals(const std::string& Folder);

} // namespace nmw
