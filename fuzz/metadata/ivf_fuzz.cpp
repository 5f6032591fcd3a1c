// The IVF reader: the 32-byte file header.

#include <cstdint>

#include "metadata/formats/asf_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TIvfMeta>(data, size);
}
