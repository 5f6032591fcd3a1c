// The RIFF reader: AVI, WAVE and WebP chunks, nested LIST chunks, XMP and EXIF children.

#include <cstdint>

#include "metadata/formats/riff_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TRiffMeta>(data, size);
}
