// The reader entry point as the program uses it: the first byte picks a registered extension, the
// factory makes that extension's reader, and the reader parses the rest of the input from memory
// with the production limits. Every reader plugged into the factory is reached from here.
// Seeds (fuzz/seeds/factory/) follow the same layout: one byte indexing the sorted list of
// registered extensions, then the file's bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/byte_reader.h"
#include "metadata/meta_data.h"
#include "metadata/reader_factory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nmw;
    static const std::vector<std::string> extensions = TMetaFileFactory::RegisteredExtensions();
    if (size == 0)
        return 0;
    const std::string& ext = extensions[data[0] % extensions.size()];
    const std::unique_ptr<TMetaData> reader = TMetaFileFactory::CreateForExtension(ext);
    if (!reader)
        return 0;

    const TByteSource source = TByteSource::fromMemory({data + 1, size - 1});
    TByteReader stream = source.reader();
    reader->LoadFromStream(stream);
    if (stream.position() > stream.size())
        __builtin_trap();

    // The lookups every item makes afterwards.
    for (const TMetaKeyValue& line : reader->Values.GetKeyNames())
        (void)reader->GetValue(line.name);
    (void)reader->GetFirstValue({"ImageWidth", "Title", "DateTimeOriginal"});
    (void)reader->GetIntValue("ImageHeight");
    (void)reader->GetDateTimeValue("DateTimeOriginal");
    return 0;
}
