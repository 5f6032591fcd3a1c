#pragma once

// The undo file written as its records come, never held as a whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/date_time.h"
#include "app/value_format.h"
#include "batch/undo/undo_record.h"

namespace nmw {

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

} // namespace nmw
