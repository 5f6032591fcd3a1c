// The executable version-resource reader over arbitrary bytes (a PE image held in memory).

#include "metadata/formats/exe_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    const TByteSource source = TByteSource::fromMemory({data, size});
    TExeMeta reader;
    try {
        reader.ReadVersionResource(source.reader());
    } catch (const TCorruptData&) {
        // Not an image, or a structure pointing outside it: the reader reports it this way.
    }
    for (const TMetaKeyValue& line : reader.Values.GetKeyNames())
        (void)reader.GetValue(line.name);
    return 0;
}
