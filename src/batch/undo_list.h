#pragma once

// What a real batch did, kept so that it can be reverted: one record per successful rename, move
// or copy, saved as a JSON undo file in the data folder's "UndoLists". The undo window lists the
// files of the last 30 days, shows each record's state and reverts the chosen records through
// RevertUndoRecords.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/date_time.h"
#include "app/value_format.h"

namespace nmw {

struct TEntryStatus;

// What the batch left at an item's new path, so that a revert moves that very file and never one
// put there since, after the file system was unmounted and mounted again too: the file system's
// lasting identity and the inode number where the file system keeps them (see TEntryStatus: 0
// where it does not, and never the device number the kernel gives now), and a file's size and
// modification time. A folder's size and time change with its content: it is known by the rest
// alone, and on a file system that keeps neither by the path the record names.
struct TUndoIdentity
{
    // The file system's lasting identity (TEntryStatus::volume); in a record of an older undo
    // file (Legacy) the device number of that time.
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool Folder = false;
    std::int64_t Size = 0;
    // Nanoseconds since 1970-01-01 UTC.
    std::int64_t ModifiedNs = 0;
    // Read from an undo file of an older version, which held the kernel's device number and every
    // inode number: only what still proves something is compared (see Matches).
    bool Legacy = false;

    // The entry at Path itself (a link is not followed); nothing when there is none.
    static std::optional<TUndoIdentity> Of(const std::string& Path);
    static TUndoIdentity Of(const TEntryStatus& Status);
    bool Matches(const TUndoIdentity& Now) const;
};

// An identity a record may lack (records of older undo files have none), used as
// std::optional<TUndoIdentity> is. It is held apart from the record, so that an undo file of
// millions of records costs a pointer for each record that has none.
class TRecordIdentity
{
public:
    TRecordIdentity() = default;
    TRecordIdentity(std::nullopt_t) {}
    TRecordIdentity(const TUndoIdentity& Identity);
    TRecordIdentity(const std::optional<TUndoIdentity>& Identity);
    TRecordIdentity(const TRecordIdentity& Other);
    TRecordIdentity(TRecordIdentity&&) noexcept = default;
    TRecordIdentity& operator=(const TRecordIdentity& Other);
    TRecordIdentity& operator=(TRecordIdentity&&) noexcept = default;
    ~TRecordIdentity();

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const TUndoIdentity& operator*() const { return *value_; }
    const TUndoIdentity* operator->() const { return value_.get(); }

private:
    std::unique_ptr<TUndoIdentity> value_;
};

// A text that nearly every record leaves empty, held apart from the record like its identity and
// read as a const std::string.
class TRecordText
{
public:
    TRecordText() = default;
    explicit TRecordText(std::string Text);
    TRecordText(const TRecordText& Other);
    TRecordText(TRecordText&&) noexcept = default;
    TRecordText& operator=(const TRecordText& Other);
    TRecordText& operator=(TRecordText&&) noexcept = default;
    ~TRecordText();

    bool empty() const { return text_ == nullptr; }
    const std::string& str() const;
    operator const std::string&() const { return str(); }

    friend bool operator==(const TRecordText& A, const TRecordText& B)
    {
        return A.str() == B.str();
    }
    friend bool operator==(const TRecordText& A, std::string_view B) { return A.str() == B; }
    friend std::string operator+(std::string A, const TRecordText& B) { return A += B.str(); }
    friend std::string operator+(const TRecordText& A, std::string_view B)
    {
        return A.str() + std::string(B);
    }
    friend std::ostream& operator<<(std::ostream& Out, const TRecordText& Text);

private:
    std::unique_ptr<std::string> text_;
};

// One operation: the item's path before and after it. Throws std::invalid_argument "Old filename
// cannot be blank" or "New filename cannot be blank". Kept small: a list holds a record for every
// item a batch renamed, and loading an undo file must cost about what the file holds.
struct TUndoItem
{
    TUndoItem(std::string Old, std::string New);

    std::string NewFilename;
    std::string OldFilename;
    // Nothing for records of older undo files, which are reverted by their paths alone.
    TRecordIdentity Identity;
    // Unique within its list for the list's life, so a window row stays tied to its record when
    // other records are removed.
    std::uint64_t Id = 0;
    // Why a record read from a file must not be acted on (a path with "..", a NUL, no identity
    // that can be read ...); "" for a sound one. Such a record fails alone, with this reason, and
    // the file keeps it as RefusedRecord (its JSON text as read).
    TRecordText Refusal;
    TRecordText RefusedRecord;

    static TUndoItem Refused(std::string Old, std::string New, std::string Why, std::string Record);

private:
    TUndoItem() = default;
};

// The largest undo file, for its writer and its readers alike: TUndoList::Save never writes a
// larger one, and a larger file is refused unread. It holds the records of a batch as large as
// the default list limit (30,000 items) even when every path is as long as the system allows
// (4,095 bytes, a name of 255 bytes below such a folder) and each of its bytes takes the most
// room a name can take in the file (a control byte: "\u0001" in the readable form and two
// hexadecimal digits in the exact one), about 70 KB a record. A batch whose undo file could be
// larger is refused before it renames anything (UndoFileBytesAtMost). Loading reads a file
// record by record (see kMaxUndoRecordBytes), so this bound is no bound on memory.
inline constexpr std::int64_t kMaxUndoFileBytes = 2048LL * 1024 * 1024;

// The longest value the undo file reader takes in one piece: a record, a created folder, a member
// of the file, and the longest run of blanks between them. The longest record the program writes
// (two of the longest paths above, each byte a control byte, and the widest identity) is about
// 70 KB, and a record kept refused from a batch's journal holds a few names more: a quarter of a
// MiB holds all of them. Reading a file holds no more than a few times this at once besides the
// records it made, whatever the file holds; anything longer is a read error. TUndoList::Save
// never writes a longer record.
inline constexpr std::size_t kMaxUndoRecordBytes = 256 * 1024;

// The limit in force for writing, reading and the batch's check alike: kMaxUndoFileBytes, or the
// smaller one a test set.
std::int64_t MaxUndoFileBytes();

// Tests only: while it lives, MaxUndoFileBytes is Bytes, so that the limit can be met with small
// files.
class TUndoFileLimitForTests
{
public:
    explicit TUndoFileLimitForTests(std::int64_t Bytes);
    ~TUndoFileLimitForTests();
    TUndoFileLimitForTests(const TUndoFileLimitForTests&) = delete;
    TUndoFileLimitForTests& operator=(const TUndoFileLimitForTests&) = delete;

private:
    std::int64_t previous_;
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
    // The state as the window shows it ("OK", "Renamed file could not be found", ...).
    std::string RecordStateText(TUndoRecordState State) const;

private:
    std::uint64_t nextId_ = 1;
};

class TReplacingFile;

// Writes an undo file record by record, as TUndoList::Save does for a whole list, for a writer
// that makes its records one at a time and must not hold them all: the records first, then the
// created folders. Nothing replaces FileName before Commit; a writer dropped before it leaves
// FileName as it was. Throws std::runtime_error as Save does.
class TUndoFileWriter
{
public:
    TUndoFileWriter(const std::string& FileName, TDateTime When, TUndoType Type, TBatchMode Mode);
    ~TUndoFileWriter();
    TUndoFileWriter(const TUndoFileWriter&) = delete;
    TUndoFileWriter& operator=(const TUndoFileWriter&) = delete;

    void AddRecord(const TUndoItem& Item);
    void AddCreatedFolder(std::string_view Folder);
    std::size_t RecordCount() const { return records_; }
    std::size_t FolderCount() const { return folders_; }
    void Commit();

private:
    void flush(bool last);

    std::string fileName_;
    std::unique_ptr<TReplacingFile> file_;
    std::string text_;
    std::int64_t written_ = 0;
    std::size_t records_ = 0;
    std::size_t folders_ = 0;
};

struct TUndoRevertResult
{
    std::vector<std::uint64_t> Reverted;
    std::vector<std::uint64_t> Failed;
    // Why each failed record failed, by its id, as the undo window shows it: the reason it was
    // left alone, or "Could not revert item: " and why. A failed record without an entry failed
    // for GoneReason.
    std::unordered_map<std::uint64_t, std::string> Reasons;
    // Why the failed records without an entry in Reasons failed: nothing of the list's kind is at
    // their new names any more ("Could not revert item: Renamed file could not be found"). By far
    // the most frequent failure of an old undo file, so it is not kept for each record.
    std::string GoneReason;
};

// Reverts the records whose ids are listed, last record first (so a chain b->c, a->b reverts in
// one pass), and removes the reverted ones from the list; then removes the created folders that
// are empty again, deepest first. A record that knows what the batch left at its new path is
// reverted only while that very item is there. A failure never stops the others. When the list
// came from a file, the file follows: deleted when no record is left, rewritten when records were
// reverted and some are left.
// RevertedRecords, when given, receives the reverted records in list order, in place of their
// being dropped (a window keeps showing them).
TUndoRevertResult RevertUndoRecords(TUndoList& List, const std::vector<std::uint64_t>& Ids,
                                    std::vector<TUndoItem>* RevertedRecords = nullptr);

// One saved undo file.
struct TUndoJob
{
    std::string JobFileName;
    TDateTime JobDate = 0;
    // Made just now from the journal of a batch that ended before it could save its undo file.
    bool Interrupted = false;
    // Why the file (an undo file, or the journal of a batch that ended before it could save
    // one) cannot be read; "" for a job that can. Such a job is listed, dated by the file's
    // modification time, so that nobody is left unaware of it, and is never deleted for its age.
    std::string Unreadable;
};

class TUndoJobList
{
public:
    std::vector<TUndoJob> Jobs;

    // Lists the undo files ("*.json") directly in Folder ("" = the data folder's "UndoLists"),
    // newest first by their date, after recovering the journals of interrupted batches there and
    // removing the stale temporary files of interrupted saves (removeStaleTemporaryFiles). Files
    // 30 days old or more are deleted. An undo file that cannot be read or has no valid date, and
    // a journal that cannot be recovered, are left alone and listed with the reason (see
    // TUndoJob::Unreadable); an empty undo file (the name a running batch reserved) is not.
    void Load(const std::string& Folder = {}, TDateTime CurrentTime = Now());
    void Clear() { Jobs.clear(); }
};

// Where the next undo file of Folder goes: the Unix time of the local clock reading (as if it
// were UTC) and ".json", made unique.
std::string NewUndoFileName(const std::string& Folder);

// Adds up the most bytes the undo file of a batch can take, before the batch has done anything:
// each operation with the largest identity it can get, and every folder the batch may create. A
// batch for which this exceeds MaxUndoFileBytes() must not start, since its undo file could not be
// written (and refusing it once files are renamed would lose their undo).
class TUndoFileSize
{
public:
    TUndoFileSize(TUndoType Type, TBatchMode Mode);
    void AddRecord(std::string_view Old, std::string_view New);
    void AddCreatedFolder(std::string_view Folder);
    std::int64_t BytesAtMost() const { return bytes_; }
    bool Fits() const { return bytes_ <= MaxUndoFileBytes(); }

private:
    std::int64_t bytes_ = 0;
    std::string scratch_;
};

// "The undo file of this batch could be larger than 2048 MiB ...": why such a batch is refused.
std::string UndoFileTooLargeText();
// Why a batch was not run when its journal could not be made in the undo folder Folder.
std::string JournalNotMadeText(const std::string& Folder, const std::string& Reason);
// Why a batch stopped part-way: the undo journal in Folder could not take its next operations
// (Reason, the system's own words).
std::string JournalStoppedText(const std::string& Folder, const std::string& Reason);

} // namespace nmw
