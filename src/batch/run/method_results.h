#pragma once

// The methods' results of a preview, kept for the real run that follows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/shared_text.h"
#include "app/value_format.h"

namespace nmw {

class TBatchList;
class TBatchMethod;
class TRenInfo;

// What the methods' results follow from, as text; "" when they may follow from something more
// (the clock, chance, a file's content or metadata, a script, a condition).
std::string methodInputs(const std::vector<TBatchMethod*>& methods,
                         const TBatchMethod* outputFolder, TBatchMode mode, bool filesMode);

// The new names, folders and statuses the methods gave the items of the last preview, for the
// real run that follows: on a long list with several methods, running them again is most of its
// work. Taken only when the methods, the rename settings and every item's inputs (see above) are
// what they were, and only by a real run right after the preview of the same list: any other
// run forgets them. The real run checks everything on disk as always.
struct TMethodResults
{
    const TBatchList* list = nullptr;
    std::string inputs;
    struct TItem
    {
        std::uint32_t nameAt = 0;
        std::uint32_t nameSize = 0;
        std::uint32_t pathAt = 0;
        std::uint32_t pathSize = 0;
        std::int32_t errorCode = 0;
        bool ownPath = true;
        bool hasNotes = false;
    };
    // In the order of the methods' items; the names and folders are in text.
    std::vector<TItem> items;
    // The inputs of every item of the list in list order, pair followers too: the methods do not
    // run on a follower, but its check mark and place count for the counters and the output
    // folder, which runs on every item.
    std::vector<std::uint64_t> listInputs;
    std::string text;
    // The error message and log text of the few items that have one, by position.
    std::unordered_map<std::size_t, std::pair<TSharedText, std::string>> notes;
};

// What the methods read from an item, in one number.
std::uint64_t itemInputs(const TRenInfo& item);

// One run at a time, on the GUI thread.
TMethodResults& keptMethodResults();

} // namespace nmw
