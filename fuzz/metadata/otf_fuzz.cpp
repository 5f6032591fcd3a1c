// The OpenType naming-table reader over arbitrary bytes.

#include "metadata/formats/otf_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzReader<nmw::TOtfMeta>(data, size);
}
