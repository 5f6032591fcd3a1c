// The TRafMeta reader over arbitrary bytes.

#include "metadata/tiff_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzReader<nmw::TRafMeta>(data, size);
}
