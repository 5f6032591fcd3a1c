#pragma once

// The version resource of Windows executables (PE/COFF images): product name and version, file
// version, company and description from the string table the resource's translation list names.
// The resource is found by our own parser of the PE headers, the section table and the resource
// directory (Microsoft PE/COFF format, sections 3, 4 and 6.9); it never leaves the file's
// bytes, reads exactly three directory levels and walks the version blocks by their lengths,
// each at least one header long, so no structure can loop.

#include <map>
#include <optional>
#include <string>

#include "metadata/meta_data.h"

namespace nmw {

// The strings of one string table of a version resource, by name.
struct TPeVersionStrings
{
    std::map<std::string, std::string> Values;
    std::string Get(const std::string& name) const;
};

// The version strings of a PE image: nothing when it has no version resource. Throws
// TCorruptData when the bytes are not a PE image or a structure points outside them.
std::optional<TPeVersionStrings> ReadPeVersionStrings(TByteReader stream);

class TExeMeta : public TMetaData
{
public:
    // Reads the version resource of an image already open (tests, fuzzing).
    void ReadVersionResource(TByteReader stream);

protected:
    // Reads the file's version resource; throws TCorruptData for a file that is not an
    // executable image. Loading from a stream stores nothing.
    void ReadFromOpenFile(const TByteSource& source, const std::string& fileName) override;
};

} // namespace nmw
