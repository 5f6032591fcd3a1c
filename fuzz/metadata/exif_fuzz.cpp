// The EXIF/TIFF reader over arbitrary bytes: the first byte picks the header magic an outer reader
// may allow (none, RW2's 85, ORF's 0x4F52) and whether the data are read as a maker note; the rest
// is the TIFF block. Reading must end (directory loops, deep pointer chains) without reading or
// allocating past the data.

#include <cstdint>

#include "metadata/byte_reader.h"
#include "metadata/exif_reader.h"

namespace {

// Reaches the maker-note reader directly, as TExif does after a Nikon signature.
class TFuzzMakerNote : public nmw::TMakerNote
{
public:
    TFuzzMakerNote() { TagTable = nmw::TExifTagTable::ettNikon; }
};

void lookups(const nmw::TMetaData& reader)
{
    for (const nmw::TMetaKeyValue& line : reader.Values.GetKeyNames())
        (void)reader.GetValue(line.name);
    (void)reader.GetValue("GPSLatitude");
    (void)reader.GetDateTimeValue("DateTimeOriginal");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const TByteSource source = TByteSource::fromMemory({data + 1, size - 1});
    TByteReader stream = source.reader();
    if (mode & 0x80) {
        TFuzzMakerNote note;
        note.LoadFromStream(stream);
        lookups(note);
        return 0;
    }
    TExif exif;
    static constexpr std::uint16_t kMagics[] = {0, 85, 0x4F52};
    exif.TiffMagic = kMagics[mode % 3];
    exif.LoadFromStream(stream);
    if (exif.ThumbnailOffset < 0)
        __builtin_trap();
    lookups(exif);
    return 0;
}
