#pragma once

// What a real batch did, kept so that it can be reverted: one record per successful rename, move
// or copy, saved as a JSON undo file in the data folder's "UndoLists". The undo window lists the
// files of the last 30 days, shows each record's state and reverts the chosen records through
// RevertUndoRecords.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/date_time.h"
#include "app/value_format.h"
#include "batch/undo/undo_record.h"

namespace nmw {

// What a killed undo of an undo file left in the way of its moves back, as its notes say: the
// claims of old names and the copies it named (TLeftClaims reads them).
class TLeftEntries
{
public:
    virtual ~TLeftEntries() = default;
    // Whether the entry at Path is a claim left, as it was left.
    virtual bool Holds(const std::string& Path) const = 0;
    // Whether the entry at OldPath is a copy of the item at NewPath that a killed move back
    // named but whose item it had not removed yet.
    virtual bool HoldsCopy(const std::string& OldPath, const std::string& NewPath) const = 0;
};

// What reverting a record would meet, checked on the file system now (links followed).
enum class TUndoRecordState : std::uint8_t {
    ok,
    // Nothing of the list's kind at the new path: it was renamed, moved or deleted since.
    newNotFound,
    // Rename and move: another entry has taken the old path.
    originalStillExists,
    // Copy: the copied-from item is gone, so the copy is the only one left and stays.
    originalNotFound,
    // Something is at the new path, but not what the batch left there: another file put there
    // since, or the item changed after the batch. It is left alone.
    notTheBatchsItem,
    // The record itself is unusable (see TUndoItem::Refusal) and is never acted on.
    refused,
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
    // The "datetime" of the file the list was loaded from (0 when it had none, after Clear and for
    // a list not loaded): a rewrite after a partial undo keeps the batch's date, and so its age.
    TDateTime LoadedDate = 0;
    // The claims of old names a killed undo of the file left (nothing when there are none): such
    // a claim is not in the way of its item, and the next revert takes it away. Load does not
    // read them: whoever shows the records' states does (TLeftClaims::Read).
    std::shared_ptr<const TLeftEntries> LeftClaims;

    void Add(std::string Old, std::string New,
             std::optional<TUndoIdentity> Identity = std::nullopt);
    std::size_t Count() const { return UndoItems.size(); }
    const TUndoItem& GetItem(std::size_t Index) const { return UndoItems.at(Index); }
    void Delete(std::size_t Index);
    void Clear();

    // Writes the undo file (replacing FileName as a whole, never leaving half a file) and sets
    // UndoFileName; its "datetime" is When, or now when When is 0. Throws std::runtime_error when
    // it cannot be written or would be larger than MaxUndoFileBytes() (FileName then stays as it
    // was). The text is written as it is made, never held as a whole.
    void Save(const std::string& FileName, TDateTime When = 0);
    // Replaces the content with the file's and sets UndoFileName. Throws for a file that cannot
    // be read, is larger than MaxUndoFileBytes() or nested too deeply, holds no JSON object, or
    // has an unknown "undotype" or "batchmode", or holds a value or a run of blanks longer than
    // kMaxUndoRecordBytes (the list is then empty). The file is read record by record, without a
    // tree of the whole file: its records cost about what the file holds. A record that must not
    // be acted on (a blank name, a path that is not absolute, holds a ".." component, a NUL, or a
    // control byte outside its exact ("hex") form) is read as a refused record; a created folder
    // of that kind is left out.
    // KeepGoing, when given, is asked all along (before each record, and each block of the bytes
    // counted first); when it answers false the reading stops, the list is left empty and Load
    // answers false.
    bool Load(const std::string& FileName, const std::function<bool()>& KeepGoing = {});
    // The "datetime" of an undo file; 0 when it is missing or malformed. The file is read only as
    // far as that member. Throws when it cannot be read, is larger than MaxUndoFileBytes(), or
    // does not begin as a JSON object.
    static TDateTime GetFileDate(const std::string& FileName);
    // The "datetime" of an undo file read whole and found sound, as Load would read it (its last
    // value, should it be given twice); 0 when it is missing or malformed. Throws what Load
    // throws. Only this date may get a file deleted for its age: a file damaged anywhere is kept
    // whatever its first lines say.
    static TDateTime GetWholeFileDate(const std::string& FileName);

    TUndoRecordState RecordState(const TUndoItem& Item) const;
    // LoadedDate in nanoseconds since 1970-01-01 UTC (0 when not known): the batch ran before.
    std::int64_t BatchNs() const;
    // Whether a renamed or moved item whose new name is gone is back at its old name, as the
    // record knows it: an undo killed after the move left the record in the file.
    bool IsBackAlready(const TUndoItem& Item) const;
    // Where the item of a case-only rename is when an undo killed half way left it under the
    // private name such a rename parks it by in its folder: that entry, when it is the record's
    // item and the record's new name does not find that item; "" otherwise.
    std::string ParkedItemOf(const TUndoItem& Item) const;
    // The state as the window shows it ("OK", "Renamed file could not be found", ...).
    std::string RecordStateText(TUndoRecordState State) const;

private:
    std::uint64_t nextId_ = 1;
};

// Where the next undo file of Folder goes: the Unix time of the local clock reading (as if it
// were UTC) and ".json", made unique.
std::string NewUndoFileName(const std::string& Folder);

} // namespace nmw
