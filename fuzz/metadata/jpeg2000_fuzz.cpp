// The TJpeg2000Meta reader over arbitrary bytes.

#include "metadata/jpeg2000_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzReader<nmw::TJpeg2000Meta>(data, size);
}
