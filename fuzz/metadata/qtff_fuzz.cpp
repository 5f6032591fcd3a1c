// The QuickTime and ISO media reader: the atom walk, item lists and keys, and the HEIF items with
// their EXIF and XMP children.

#include <cstdint>

#include "metadata/formats/qtff_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TQtffMeta>(data, size);
}
