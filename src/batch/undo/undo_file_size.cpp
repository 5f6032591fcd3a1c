#include "batch/undo/undo_file_size.h"

#include <climits>

#include "batch/undo/undo_record_format.h"

namespace nmw {

TUndoFileSize::TUndoFileSize(TUndoType Type, TBatchMode Mode)
    : bytes_(static_cast<std::int64_t>(undoFileHead(0, Type, Mode).size() + kEmptyFiles.size() +
                                       kFilesEnd.size() + kFoldersEnd.size() + kFileEnd.size())),
      type_(Type)
{
}

void TUndoFileSize::AddRecord(std::string_view Old, std::string_view New)
{
    // The identity with the most digits any identity can have.
    TUndoItem item{std::string(Old), std::string(New)};
    TUndoIdentity widest;
    widest.Legacy = true; // the longer keys
    widest.Device = UINT64_MAX;
    widest.Inode = UINT64_MAX;
    widest.Size = INT64_MIN;
    widest.ModifiedNs = INT64_MIN;
    if (type_ == TUndoType::folders) {
        // A folder's times under keys of their own, with the lasting identity's keys.
        widest.Folder = true;
        widest.Dated = true;
        widest.Legacy = false;
        widest.BirthNs = INT64_MIN;
    }
    item.Identity = widest;
    scratch_.clear();
    appendFilesRecord(scratch_, 1, item);
    bytes_ += static_cast<std::int64_t>(scratch_.size());
}

void TUndoFileSize::AddCreatedFolder(std::string_view Folder)
{
    scratch_.clear();
    appendCreatedFolder(scratch_, 0, Folder);
    bytes_ += static_cast<std::int64_t>(scratch_.size());
}

} // namespace nmw
