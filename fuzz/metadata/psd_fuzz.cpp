// The TPsdMeta reader over arbitrary bytes.

#include "metadata/psd_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzReader<nmw::TPsdMeta>(data, size);
}
