// The Matroska reader: the flat EBML walk, segment information, tracks and simple tags.

#include <cstdint>

#include "metadata/formats/matroska_reader.h"
#include "media_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::fuzzMediaReader<nmw::TMatroskaMeta>(data, size);
}
