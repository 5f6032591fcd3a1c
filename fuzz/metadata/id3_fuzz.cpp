// An ID3v2 tag over arbitrary bytes: header, extended header, frames of every version.

#include <cstdint>

#include "metadata/formats/id3_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TID3>(data, size);
}
