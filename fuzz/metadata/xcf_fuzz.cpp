// The TXcfMeta reader over arbitrary bytes.

#include "metadata/xcf_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzReader<nmw::TXcfMeta>(data, size);
}
