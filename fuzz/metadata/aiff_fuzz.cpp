// The AIFF reader: FORM chunks, COMM with its extended-precision rate, text and ID3 chunks.

#include <cstdint>

#include "metadata/formats/aiff_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TAiffMeta>(data, size);
}
