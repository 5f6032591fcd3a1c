// The MPEG video reader: the sequence header at the start of the file.

#include <cstdint>

#include "metadata/formats/asf_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TMpegMeta>(data, size);
}
