// The FLAC reader: metadata blocks, STREAMINFO and Vorbis comments.

#include <cstdint>

#include "metadata/formats/flac_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TFlacMeta>(data, size);
}
