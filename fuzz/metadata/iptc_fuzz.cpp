// The IPTC reader over arbitrary bytes: datasets straight away or after a Photoshop resource
// header, extended lengths, the number datasets read from short data, and joined repeats.

#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/iptc_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    const TByteSource source = TByteSource::fromMemory({data, size});
    TByteReader stream = source.reader();
    TIptc iptc;
    iptc.LoadFromStream(stream);
    if (stream.position() > stream.size())
        __builtin_trap();
    for (const TMetaKeyValue& line : iptc.Values.GetKeyNames())
        (void)iptc.GetValue(line.name);
    return 0;
}
