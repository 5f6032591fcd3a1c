#include "batch/undo/undo_record.h"

#include <ostream>
#include <stdexcept>

#include "app/platform/platform_utils.h"

namespace nmw {

TUndoItem::TUndoItem(std::string Old, std::string New)
    : NewFilename(std::move(New)), OldFilename(std::move(Old))
{
    if (OldFilename.empty())
        throw std::invalid_argument("Old filename cannot be blank");
    if (NewFilename.empty())
        throw std::invalid_argument("New filename cannot be blank");
}

TUndoItem TUndoItem::Refused(std::string Old, std::string New, std::string Why, std::string Record)
{
    TUndoItem item;
    item.OldFilename = std::move(Old);
    item.NewFilename = std::move(New);
    item.Refusal = TRecordText(std::move(Why));
    item.RefusedRecord = TRecordText(std::move(Record));
    return item;
}

TRecordIdentity::TRecordIdentity(const TUndoIdentity& Identity)
    : value_(std::make_unique<TUndoIdentity>(Identity))
{
}

TRecordIdentity::TRecordIdentity(const std::optional<TUndoIdentity>& Identity)
{
    if (Identity)
        value_ = std::make_unique<TUndoIdentity>(*Identity);
}

TRecordIdentity::TRecordIdentity(const TRecordIdentity& Other)
{
    if (Other.value_)
        value_ = std::make_unique<TUndoIdentity>(*Other.value_);
}

TRecordIdentity& TRecordIdentity::operator=(const TRecordIdentity& Other)
{
    if (this != &Other)
        value_ = Other.value_ ? std::make_unique<TUndoIdentity>(*Other.value_) : nullptr;
    return *this;
}

TRecordIdentity::~TRecordIdentity() = default;

TRecordText::TRecordText(std::string Text)
{
    if (!Text.empty())
        text_ = std::make_unique<std::string>(std::move(Text));
}

TRecordText::TRecordText(const TRecordText& Other)
{
    if (Other.text_)
        text_ = std::make_unique<std::string>(*Other.text_);
}

TRecordText& TRecordText::operator=(const TRecordText& Other)
{
    if (this != &Other)
        text_ = Other.text_ ? std::make_unique<std::string>(*Other.text_) : nullptr;
    return *this;
}

TRecordText::~TRecordText() = default;

const std::string& TRecordText::str() const
{
    static const std::string kNone;
    return text_ ? *text_ : kNone;
}

std::ostream& operator<<(std::ostream& Out, const TRecordText& Text)
{
    return Out << Text.str();
}

std::optional<TUndoIdentity> TUndoIdentity::Of(const std::string& Path)
{
    const std::optional<TEntryStatus> status = TPlatformUtils::entryStatus(Path);
    if (!status)
        return std::nullopt;
    return Of(*status);
}

TUndoIdentity TUndoIdentity::Of(const TEntryStatus& Status)
{
    TUndoIdentity identity;
    identity.Device = Status.volume;
    identity.Inode = Status.lastingInode;
    identity.Folder = Status.folder;
    identity.ModifiedNs = Status.modifiedNs;
    if (identity.Folder) {
        identity.BirthNs = Status.birthNs;
        identity.Dated = true;
    } else {
        identity.Size = Status.size;
    }
    return identity;
}

bool TUndoIdentity::Matches(const TUndoIdentity& Now, std::int64_t BatchNs) const
{
    if (Folder != Now.Folder)
        return false;
    if (Legacy) {
        // The device number of that time belongs to that mount and proves nothing now; the inode
        // number proves something only where the file system keeps it on disk (Now has one).
        if (Now.Inode != 0 && Inode != Now.Inode)
            return false;
    } else if (Device != Now.Device || Inode != Now.Inode) {
        return false;
    }
    if (!Folder)
        return Size == Now.Size && ModifiedNs == Now.ModifiedNs;
    if (!Dated) {
        // The batch renamed the folder before its undo file was saved, and so after the folder
        // was born; the file's date is cut to whole seconds.
        constexpr std::int64_t kDateStepNs = 1'000'000'000;
        return BatchNs == 0 || Now.BirthNs == 0 || Now.BirthNs < BatchNs + kDateStepNs;
    }
    // The birth time tells the folder itself where the file system keeps one, whatever was put
    // into it since. Where the file system keeps no lasting inode either, a folder made later at
    // its name is told by its modification time, which the batch's rename kept and which that
    // folder has of its own: a folder changed since is left alone there, as a file is. Elsewhere
    // the lasting inode tells it.
    if (BirthNs != 0)
        return Now.BirthNs == BirthNs;
    return Inode != 0 || Now.ModifiedNs == ModifiedNs;
}

} // namespace nmw
