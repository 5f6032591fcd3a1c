#pragma once

// The names an undo claims for its moves back, and the copies it makes for moves back to another
// file system, noted beside the undo file as a batch notes them in its journal: where a file
// system has neither the no-replace rename nor hard links, a move back first claims the old name
// with an empty entry of the program's own; a move back to another file system copies the item
// under a temporary name beside the old one, names the whole copy and only then removes the
// item. An undo killed on the way leaves such an entry; the next undo of the same file knows it
// by the note and takes it away, only while it is that very entry: a claim still empty and ours,
// a copy still holding its item's bytes while the item is still at its new name.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "app/platform/file_descriptor.h"
#include "app/platform/platform_utils.h"
#include "batch/recovery/journal_lines.h"
#include "batch/recovery/source_proof.h"
#include "batch/undo/undo_list.h"

namespace nmw {

// The note of a claim could not be written: the claim went again and nothing was moved.
class TUndoClaimNotWritten : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The claims a killed undo of an undo file left, as noted.
class TLeftClaims : public TLeftEntries
{
public:
    // Those of UndoFile; nothing where there are none, or while an undo of it runs (they are
    // its own).
    static std::shared_ptr<const TLeftClaims> Read(const std::string& UndoFile);

    // Whether the entry at Path is one of them, as it was left.
    bool Holds(const std::string& Path) const override;
    // Whether the entry at OldPath is a copy of the item at NewPath that a killed move back
    // named but whose item it had not removed yet: the move did not happen.
    bool HoldsCopy(const std::string& OldPath, const std::string& NewPath) const override;

private:
    friend class TUndoClaims;
    static void readFrom(int Fd, TLeftClaims& Into);
    // The entry at Path when it is a claim as it was left, by its note or its intent's.
    std::optional<TSeen> leftAt(const std::string& Path, const std::string& Noted) const;

    std::unordered_map<std::string, TClaim> claims_;
    // Claims noted before they were made, whose own note a kill may have prevented.
    std::unordered_map<std::string, TClaimIntent> intents_;
    // By their temporary names.
    std::unordered_map<std::string, TMadeCopy> copies_;
};

// The notes of one undo of an undo file, from its start to its end.
class TUndoClaims
{
public:
    // Takes the claims a killed undo of UndoFile left away ("" notes nothing). While another undo
    // of it runs, this one notes nothing and takes nothing away.
    explicit TUndoClaims(std::string UndoFile);
    // The notes go: every claim of this undo was renamed over or taken away again.
    ~TUndoClaims();
    TUndoClaims(const TUndoClaims&) = delete;
    TUndoClaims& operator=(const TUndoClaims&) = delete;

    // Notes each claim before the rename over it; throws TUndoClaimNotWritten where it cannot.
    // Nothing where this undo notes nothing.
    TClaimNote Note();
    // Notes the copy made at Temporary just before it gets its name, as Note does.
    std::function<void(const TEntryStatus&)> NoteCopy(const std::string& Temporary);
    // Removes a copy a killed undo left at OldPath (see TLeftClaims::HoldsCopy); true when it did.
    bool RemoveLeftCopy(const std::string& OldPath, const std::string& NewPath);
    // The move that claimed has ended: its claims were renamed over or taken away again, and
    // their notes go, so the notes hold the claims of the move under way alone.
    void Settled();

    // Where the notes of UndoFile are kept.
    static std::string NotesFileOf(const std::string& UndoFile);

private:
    void note(const std::string& Line);

    std::string notes_;
    TFd fd_;
    // Another undo of the file holds its notes.
    bool held_ = false;
    bool noted_ = false;
    // What the killed undo left that only a record's revert can settle.
    TLeftClaims left_;
};

} // namespace nmw
