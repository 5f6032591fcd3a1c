// The FLAC reader: metadata blocks, STREAMINFO and Vorbis comments.

#include <cstdint>

#include "metadata/formats/flac_reader.h"
#include "media_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::fuzzMediaReader<nmw::TFlacMeta>(data, size);
}
