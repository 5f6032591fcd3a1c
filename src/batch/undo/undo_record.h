#pragma once

// One record of an undo file: what a real batch did to one item (its path before and after, and
// what it left at the new path), kept so that it can be reverted.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nmw {

struct TEntryStatus;

// What the batch left at an item's new path, so that a revert moves that very file and never one
// put there since, after the file system was unmounted and mounted again too: the file system's
// lasting identity and the inode number where the file system keeps them (see TEntryStatus: 0
// where it does not, and never the device number the kernel gives now), and a file's size and
// modification time. A folder's size changes with its content: it is known by its birth time
// where the file system keeps one (a folder made later in its freed inode has its own), else
// where the file system keeps no lasting inode by its modification time (as a folder made later
// at its path has its own).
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
    // A folder's birth time (0 where the file system keeps none); a file's is not kept.
    std::int64_t BirthNs = 0;
    // A folder record that holds its folder's times; those of older versions hold none.
    bool Dated = false;
    // Read from an undo file of an older version, which held the kernel's device number and every
    // inode number: only what still proves something is compared (see Matches).
    bool Legacy = false;

    // The entry at Path itself (a link is not followed); nothing when there is none.
    static std::optional<TUndoIdentity> Of(const std::string& Path);
    static TUndoIdentity Of(const TEntryStatus& Status);
    // Whether Now (the entry at the record's new path) is what the batch left there. A folder
    // record of an older version holds no times: there only a folder born after the batch
    // (BatchNs, nanoseconds since 1970-01-01 UTC; 0 when not known) is told apart.
    bool Matches(const TUndoIdentity& Now, std::int64_t BatchNs = 0) const;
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

enum class TUndoType : std::uint8_t { files = 0, folders = 1 };

} // namespace nmw
