// The HEIF item path on its own: the first top-level "meta" box of the input is read as the meta
// box of a HEIF file (item information, locations and properties, then the EXIF and XMP items it
// locates anywhere in the input), without the brand check and the movie walk around it. However
// the extents overlap or repeat, all items together gather no more bytes than the input holds.

#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/formats/qtff_reader.h"
#include "metadata/stream_strings.h"
#include "reader_fuzz.h"

namespace {

class THeifItemsFuzz : public nmw::TQtffMeta
{
public:
    void ReadItems(const nmw::TByteReader& file, nmw::TByteReader& meta)
    {
        ReadMetaBox(file, meta);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    const TByteSource source = TByteSource::fromMemory({data, size});
    const TByteReader file = source.reader();
    TByteReader walk = file;
    THeifItemsFuzz reader;
    try {
        while (walk.remaining() >= 8) {
            const std::uint32_t boxSize = walk.u32be();
            const std::string type = ReadRawString(walk, 4);
            if (boxSize < 8 || boxSize - 8 > walk.remaining())
                return 0;
            TByteReader body = walk.sub(boxSize - 8);
            if (type == "meta") {
                reader.ReadItems(file, body);
                break;
            }
        }
    } catch (const TCorruptData&) {
        // What the load's own catch would end: the values read so far are read back below.
    }
    if (reader.heifItemBytes() > size)
        __builtin_trap();
    FuzzReadBack(reader);
    return 0;
}
