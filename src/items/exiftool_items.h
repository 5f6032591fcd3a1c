#pragma once

// Items' ExifTool values: which items the bridge can read, one ExifTool run for many items, and
// each output block given to the item whose file it names, never by the blocks' order.

#include <optional>
#include <span>
#include <string_view>

namespace nmw {

class TExifToolUtil;
class TRenInfo;

// A regular file of at least one byte (or of a size not yet known) whose extension ExifTool
// reads and whose name does not start with ".". A name that starts with "-" is read like any
// other: the bridge never lets a file name become an option.
bool CanReadItem(const TRenInfo& item);

// Reads one item's ExifTool values. Throws EExifToolError when ExifTool is not there.
void ReadItem(TExifToolUtil& exifTool, TRenInfo& item);
// One ExifTool run for the items not read yet; an empty list runs nothing. Every item taking
// part is marked read; one that got no values gets status 125. Throws EExifToolError when
// ExifTool is not there.
void ReadItems(TExifToolUtil& exifTool, std::span<TRenInfo* const> items);

// Seconds of a duration as ExifTool prints it ("12.34 s", "0:01:26", either with " (approx)");
// nothing for any other text.
std::optional<double> ExifToolDurationSeconds(std::string_view text);

// Stores the "-Tag=Value" lines of ExifTool's output into the items whose files the blocks name
// (each block's -Directory and -FileName); blocks of no item are ignored.
void ParseOutput(std::string_view output, std::span<TRenInfo* const> items);

} // namespace nmw
