#include "batch/undo/undo_file_size.h"

#include <climits>

#include "batch/undo/undo_record_format.h"

namespace nmw {

namespace {

// The identity with the most digits any identity of a record of Type can have.
TUndoIdentity widestIdentity(TUndoType Type)
{
    TUndoIdentity widest;
    widest.Legacy = true; // the longer keys
    widest.Device = UINT64_MAX;
    widest.Inode = UINT64_MAX;
    widest.Size = INT64_MIN;
    widest.ModifiedNs = INT64_MIN;
    if (Type == TUndoType::folders) {
        // A folder's times under keys of their own, with the lasting identity's keys.
        widest.Folder = true;
        widest.Dated = true;
        widest.Legacy = false;
        widest.BirthNs = INT64_MIN;
    }
    return widest;
}

} // namespace

TUndoFileSize::TUndoFileSize(TUndoType Type, TBatchMode Mode)
    : head_(static_cast<std::int64_t>(undoFileHead(0, Type, Mode).size())),
      widest_(widestIdentity(Type))
{
}

void TUndoFileSize::AddRecord(std::string_view Old, std::string_view New)
{
    bytes_ += static_cast<std::int64_t>(soundRecordSize(records_++, Old, New, widest_));
}

void TUndoFileSize::AddCreatedFolder(std::string_view Folder)
{
    bytes_ += static_cast<std::int64_t>(createdFolderSize(folders_++, Folder));
}

// The layout TUndoFileWriter gives the file around its records and folders.
std::int64_t TUndoFileSize::BytesAtMost() const
{
    const std::size_t frame = (records_ == 0 ? kEmptyFiles : kFilesEnd).size() +
                              (folders_ == 0 ? 0 : kFoldersEnd.size()) + kFileEnd.size();
    return head_ + bytes_ + static_cast<std::int64_t>(frame);
}

} // namespace nmw
