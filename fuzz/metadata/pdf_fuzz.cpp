// The PDF reader over arbitrary bytes: the document values, then the text of every page from a
// second reader, as the script file store asks for it.

#include "metadata/formats/pdf_reader.h"
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    FuzzReader<TPdfMeta>(data, size);
    const TByteSource source = TByteSource::fromMemory({data, size});
    TByteReader stream = source.reader();
    TPdfMeta pages;
    for (const std::string& text : pages.GetPagesText(stream))
        (void)text.size();
    return 0;
}
