// The XMP reader over arbitrary bytes: encoding detection, packet trimming and the RDF walk; the
// first byte chooses between a packet and a chain of extended-XMP chunks (each 2-byte
// big-endian length then the chunk) followed by reassembly.

#include <algorithm>
#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/xmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    if (size == 0)
        return 0;
    const TByteSource source = TByteSource::fromMemory({data + 1, size - 1});
    TByteReader stream = source.reader();
    if ((data[0] & 1) == 0) {
        TXmp xmp;
        xmp.LoadFromStream(stream);
        for (const TMetaKeyValue& line : xmp.Values.GetKeyNames())
            (void)xmp.GetValue(line.name);
        return 0;
    }
    TXmpExtended extended;
    try {
        while (stream.remaining() >= 2) {
            const std::uint16_t length = stream.u16be();
            TByteReader chunk = stream.sub(std::min<std::uint64_t>(length, stream.remaining()));
            extended.LoadFromStream(chunk);
        }
    } catch (const TCorruptData&) {
        // The chunk framing of this harness, not the reader, ran out of data.
    }
    extended.Reassemble();
    for (const TMetaKeyValue& line : extended.Values.GetKeyNames())
        (void)extended.GetValue(line.name);
    return 0;
}
