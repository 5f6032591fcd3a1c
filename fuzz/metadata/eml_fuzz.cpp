// The mail header reader over arbitrary bytes.

#include "metadata/formats/eml_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzReader<nmw::TEmlMeta>(data, size);
}
