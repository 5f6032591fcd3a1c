#pragma once

// The bridge to the external ExifTool program.
//
// TODO: this is a stand-in until the bridge is built (running exiftool, parsing its output into
// the items' ExifTool dictionaries, the capability lists). Until then every read throws
// EExifToolError, which the callers already handle as an ExifTool failure of the item.

#include <span>
#include <stdexcept>

namespace nmw {

class TRenInfo;

// A failure of the ExifTool bridge; its message is what the item shows with status 125.
class EExifToolError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kExifToolNotBuilt = "ExifTool support is not built";

class TExifToolUtil
{
public:
    TExifToolUtil() = default;

    // Reads one item's ExifTool values. Throws EExifToolError.
    void ReadItem(TRenInfo& item);
    // One ExifTool run for the items not read yet; an empty list runs nothing. Throws
    // EExifToolError.
    void ReadItems(std::span<TRenInfo* const> items);
};

} // namespace nmw
