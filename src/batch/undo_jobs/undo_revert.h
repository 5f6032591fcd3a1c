#pragma once

// Reverting the chosen records of an undo list.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace nmw {

class TUndoList;
struct TUndoItem;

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

} // namespace nmw
