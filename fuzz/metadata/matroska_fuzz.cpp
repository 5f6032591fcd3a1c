// The Matroska reader: the flat EBML walk, segment information, tracks and simple tags.

#include <cstdint>

#include "metadata/formats/matroska_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TMatroskaMeta>(data, size);
}
