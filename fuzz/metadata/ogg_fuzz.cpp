// The Ogg reader: pages joined into packets, Vorbis, Opus and Theora headers and comments.

#include <cstdint>

#include "metadata/formats/ogg_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TOggMeta>(data, size);
}
