// The ASF reader: the header object's file properties, content descriptors and stream properties.

#include <cstdint>

#include "metadata/formats/asf_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TAsfMeta>(data, size);
}
