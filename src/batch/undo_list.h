#pragma once

// What a real batch did, kept so that it can be reverted: one record per successful rename, move
// or copy, saved as a JSON undo file in the data folder's "UndoLists". The undo window lists the
// files of the last 30 days, shows each record's state and reverts the chosen records through
// RevertUndoRecords.

#include <cstdint>
#include <string>
#include <vector>

#include "app/date_time.h"
#include "app/value_format.h"

namespace nmw {

// One operation: the item's path before and after it. Throws std::invalid_argument "Old filename
// cannot be blank" or "New filename cannot be blank".
struct TUndoItem
{
    TUndoItem(std::string Old, std::string New);

    std::string NewFilename;
    std::string OldFilename;
    // Unique within its list for the list's life, so a window row stays tied to its record when
    // other records are removed.
    std::uint64_t Id = 0;
};

enum class TUndoType : std::uint8_t { files = 0, folders = 1 };

// What reverting a record would meet, checked on the file system now (links followed).
enum class TUndoRecordState : std::uint8_t {
    ok,
    // Nothing of the list's kind at the new path: it was renamed, moved or deleted since.
    newNotFound,
    // Rename and move: another entry has taken the old path.
    originalStillExists,
    // Copy: the copied-from item is gone, so the copy is the only one left and stays.
    originalNotFound,
};

class TUndoList
{
public:
    std::vector<TUndoItem> UndoItems;
    TUndoType UndoType = TUndoType::files;
    // The file the list was last saved to or loaded from; "" after Clear.
    std::string UndoFileName;
    TBatchMode BatchMode = TBatchMode::rename;
    // Folders the batch created for its targets, each after the folders above it. A revert
    // removes those that are empty again, so undoing a move into new folders leaves none behind.
    std::vector<std::string> CreatedFolders;

    void Add(std::string Old, std::string New);
    std::size_t Count() const { return UndoItems.size(); }
    const TUndoItem& GetItem(std::size_t Index) const { return UndoItems.at(Index); }
    void Delete(std::size_t Index);
    void Clear();

    // Writes the undo file (replacing FileName as a whole, never leaving half a file) and sets
    // UndoFileName. Throws std::runtime_error when it cannot be written.
    void Save(const std::string& FileName);
    // Replaces the content with the file's and sets UndoFileName. Throws for a file that cannot
    // be read, holds no JSON object, or has an unknown "undotype" or "batchmode" or a blank name.
    void Load(const std::string& FileName);
    // The "datetime" of an undo file; 0 when it is missing or malformed. Throws when the file
    // cannot be read as a JSON object.
    static TDateTime GetFileDate(const std::string& FileName);

    TUndoRecordState RecordState(const TUndoItem& Item) const;
    // The state as the window shows it ("OK", "Renamed file could not be found", ...).
    std::string RecordStateText(TUndoRecordState State) const;

private:
    std::uint64_t nextId_ = 1;
};

struct TUndoRevertResult
{
    std::vector<std::uint64_t> Reverted;
    std::vector<std::uint64_t> Failed;
};

// Reverts the records whose ids are listed, last record first (so a chain b->c, a->b reverts in
// one pass), and removes the reverted ones from the list; then removes the created folders that
// are empty again, deepest first. A failure never stops the others. When the list came from a
// file, the file follows: deleted when no record is left, rewritten when records were reverted
// and some are left.
TUndoRevertResult RevertUndoRecords(TUndoList& List, const std::vector<std::uint64_t>& Ids);

// One saved undo file.
struct TUndoJob
{
    std::string JobFileName;
    TDateTime JobDate = 0;
};

class TUndoJobList
{
public:
    std::vector<TUndoJob> Jobs;

    // Lists the undo files ("*.json") directly in Folder ("" = the data folder's "UndoLists"),
    // newest first by their date. Files 30 days old or more are deleted; a file that cannot be
    // read or has no valid date is left alone and not listed.
    void Load(const std::string& Folder = {}, TDateTime CurrentTime = Now());
    void Clear() { Jobs.clear(); }
};

// Where the next undo file of Folder goes: the Unix time of the local clock reading (as if it
// were UTC) and ".json", made unique.
std::string NewUndoFileName(const std::string& Folder);

} // namespace nmw
