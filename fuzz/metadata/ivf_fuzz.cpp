// The IVF reader: the 32-byte file header.

#include <cstdint>

#include "metadata/formats/asf_reader.h"
#include "media_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::fuzzMediaReader<nmw::TIvfMeta>(data, size);
}
