// The MP3 reader: a leading ID3v2 tag, then the search for the first frame header.

#include <cstdint>

#include "metadata/formats/mp3_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return nmw::FuzzMediaReader<nmw::TMp3Meta>(data, size);
}
