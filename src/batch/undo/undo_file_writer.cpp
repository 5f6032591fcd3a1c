#include "batch/undo/undo_file_writer.h"

#include <stdexcept>

#include "app/platform/whole_file.h"
#include "batch/undo/undo_error_texts.h"
#include "batch/undo/undo_file_limit.h"
#include "batch/undo/undo_record_format.h"

namespace nmw {

TUndoFileWriter::TUndoFileWriter(const std::string& FileName, TDateTime When, TUndoType Type,
                                 TBatchMode Mode)
    : fileName_(FileName), file_(std::make_unique<TReplacingFile>(FileName)),
      text_(undoFileHead(When != 0 ? When : Now(), Type, Mode))
{
}

TUndoFileWriter::~TUndoFileWriter() = default;

void TUndoFileWriter::flush(bool last)
{
    // Written in parts of about a megabyte: a large batch's text is never held as a whole, and
    // a file that would grow past what Load reads is refused before it replaces anything.
    constexpr std::size_t kPart = 1 << 20;
    if (text_.size() < kPart && !last)
        return;
    written_ += static_cast<std::int64_t>(text_.size());
    if (written_ > MaxUndoFileBytes())
        throw std::runtime_error(tooLargeToWriteText(fileName_));
    file_->write(text_);
    text_.clear();
}

void TUndoFileWriter::AddRecord(const TUndoItem& Item)
{
    if (folders_ > 0)
        throw std::logic_error("undo records are written before the created folders");
    appendFilesRecord(text_, records_++, Item);
    flush(false);
}

void TUndoFileWriter::AddCreatedFolder(std::string_view Folder)
{
    if (folders_ == 0)
        text_ += records_ == 0 ? kEmptyFiles : kFilesEnd;
    appendCreatedFolder(text_, folders_++, Folder);
    flush(false);
}

void TUndoFileWriter::Commit()
{
    if (folders_ == 0)
        text_ += records_ == 0 ? kEmptyFiles : kFilesEnd;
    else
        text_ += kFoldersEnd;
    text_ += kFileEnd;
    flush(true);
    file_->commit();
}

} // namespace nmw
