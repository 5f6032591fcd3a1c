#pragma once

// Recovery of the journals that batches killed part-way left (see journal/batch_journal.h): it
// decides every operation a journal holds by what is on disk, and acts only on what is provably
// the batch's own work:
// - the source still there: not done (a copy's temporary file is removed);
// - a rename or move: done when the target is the source itself, told by its device and inode
//   and, since a file made later may be given a freed inode, by its birth time where the file
//   system keeps one, else by its file handle (which carries the inode's generation) where the
//   file system keeps handles for an entry's life (never FUSE's node ids, which change once the
//   kernel forgets the inode: see TPlatformUtils::handlesPersist), else by a file's size and its
//   modification time as journaled or as the batch set it (compared as the file system keeps
//   times: within one step either side, whole seconds, two seconds, a double of seconds ...),
//   and a folder by its time as journaled or by an entry inside it that is provably the source
//   of another intent;
// - a copy: done when the target is the very file the batch made (its identity is journaled just
//   before the copy gets its name) and holds the source's bytes;
// - anything else at a target is listed for the undo window as not the batch's and never
//   trashed, deleted or renamed, nor is a target that is gone.
// A file moved to another file system is copied under a temporary name, named, and then its
// source removed: its temporary file goes, a copy named while its source is still there goes
// too when it is the batch's and holds the source's bytes (the move did not happen), and the
// batch's copy without its source is the moved file.
// An empty entry the batch made to claim a target name (on file systems without the no-replace
// rename and hard links) and left behind when killed goes when it is the very entry journaled
// just before its rename, still empty, at an intent's target; it is never taken for the batch's
// work.
// Only a temporary name of the batch's own pattern beside its intent's target is ever removed. A
// damaged line fails alone; the lines after it are read. The journal is read line by line and
// decided intent by intent, what is noted of each line kept in an unnamed file beside it, and the
// undo file is written as its records are made: a journal of any length is recovered in the
// memory a few lines take, besides the folders found renamed (and, for a folder batch on a file
// system with neither birth times nor lasting handles, its intents by identity).

#include <cstdint>
#include <string>
#include <vector>

namespace nmw {

// A journal recovery could not turn into an undo file, and why.
struct TUnreadableJournal
{
    enum TKind : std::uint8_t {
        // It cannot be read as a journal.
        damaged,
        // Some of its files are not there now, nor their folder (a card or disk not mounted):
        // deciding now would take what the batch did for gone, so it waits until they are back.
        filesAway,
        // Its undo file could not be written (the undo folder's disk is full, ...).
        notWritten,
    };
    std::string FileName;
    std::string Reason;
    TKind Kind = damaged;
};

// Whether Folder holds a journal of a batch that may have to be recovered: one listing of it.
bool HasUndoJournals(const std::string& Folder);

// Turns every journal in Folder that no running batch holds into an undo file, as described
// above, and removes it; returns the undo files made. Journals of older versions (whose records
// were written after each operation) are read as they were written. A journal cut off in the
// middle of a line keeps the lines before it; a damaged line, or a record that must not be acted
// on, is kept as a refused record with its reason. A journal whose first line is damaged is
// recovered from its intents where they tell the batch's kind (the damage is then a refused
// record); a journal that cannot be recovered is left as it is and, when Unreadable is given,
// added there with the reason. A journal whose batch stopped and noted what it ran (see
// TBatchJournal::NoteWhatRan) holds exactly that: an operation it never started, or that
// failed, is not the batch's work whatever is at its target now.
std::vector<std::string> RecoverUndoJournals(const std::string& Folder,
                                             std::vector<TUnreadableJournal>* Unreadable = nullptr);

} // namespace nmw
