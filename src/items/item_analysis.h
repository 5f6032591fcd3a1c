#pragma once

// Analysing many items at once. Reading an item's file facts and metadata is nearly all waiting
// on the kernel, and each item touches only its own file and fields, so the work is spread over
// worker threads; ExifTool reads, which gather the whole list into one run of the tool, stay on
// the calling thread.

#include <cstddef>
#include <functional>
#include <span>

namespace nmw {

class TRenInfo;
struct TAnalyzeSettings;

// Told the number of items analysed so far, on the calling thread, about every 50 ms while the work
// goes on. Returning false stops the work.
using TAnalyzeProgress = std::function<bool(std::size_t done)>;

// Analyses the items (TRenInfo::AnalyzeFile) and returns how many were analysed: all of them,
// or, when progress stopped the work, the items before the first one not started (those after it
// are left as they were). The items must be distinct and nothing else may touch them or their
// list until the call returns; progress may run events as long as they leave the items alone.
// An exception thrown for one item stops the work and is thrown again once every worker has
// finished.
std::size_t AnalyzeItems(std::span<TRenInfo* const> items, const TAnalyzeSettings& settings,
                         const TAnalyzeProgress& progress = {});

} // namespace nmw
