#pragma once

// The most an undo file can take, counted before a batch runs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/value_format.h"
#include "batch/undo/undo_file_limit.h"
#include "batch/undo/undo_record.h"

namespace nmw {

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
    // Counted in the writer's layout: with records given the widest identity and these folders,
    // the undo file has exactly this size.
    std::int64_t BytesAtMost() const;
    bool Fits() const { return BytesAtMost() <= MaxUndoFileBytes(); }

private:
    std::int64_t head_ = 0;
    std::int64_t bytes_ = 0;
    std::size_t records_ = 0;
    std::size_t folders_ = 0;
    TUndoIdentity widest_;
};

} // namespace nmw
