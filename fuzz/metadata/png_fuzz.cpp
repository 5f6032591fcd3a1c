// The TPngMeta reader over arbitrary bytes.

#include "metadata/image_readers.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzReader<nmw::TPngMeta>(data, size);
}
