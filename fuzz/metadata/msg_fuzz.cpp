// The MSG reader (compound file and transport headers) over arbitrary bytes.

#include "metadata/formats/msg_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzReader<nmw::TMsgMeta>(data, size);
}
