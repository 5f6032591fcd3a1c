// The ZIP document readers over arbitrary bytes held in memory: the first byte picks OOXML,
// OpenDocument or EPUB, the rest is the archive.

#include "metadata/formats/zip_document_readers.h"

namespace {

template <class TReader> void load(std::span<const std::uint8_t> bytes)
{
    TReader reader;
    try {
        reader.LoadFromZipBytes(bytes);
    } catch (const nmw::TCorruptData&) {
        // Not an archive, a damaged member or malformed XML: the reader reports it this way.
    }
    for (const nmw::TMetaKeyValue& line : reader.Values.GetKeyNames())
        (void)reader.GetValue(line.name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> archive(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        load<nmw::TOOXmlMeta>(archive);
        break;
    case 1:
        load<nmw::TOdfMeta>(archive);
        break;
    default:
        load<nmw::TEPubMeta>(archive);
        break;
    }
    return 0;
}
