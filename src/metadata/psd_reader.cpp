#include "metadata/psd_reader.h"

#include <string>

#include "metadata/exif_reader.h"
#include "metadata/iptc_reader.h"
#include "metadata/stream_strings.h"
#include "metadata/xmp_reader.h"

namespace nmw {

namespace {

std::string_view colorModeName(std::uint16_t mode)
{
    switch (mode) {
    case 0:
        return "Bitmap";
    case 1:
        return "Grayscale";
    case 2:
        return "Indexed";
    case 3:
        return "RGB";
    case 4:
        return "CMYK";
    case 7:
        return "Multichannel";
    case 8:
        return "Duotone";
    case 9:
        return "Lab";
    default:
        return {};
    }
}

// Photoshop image resources that hold metadata blocks.
constexpr std::uint16_t kResourceIptc = 1028;
constexpr std::uint16_t kResourceExif = 1058;
constexpr std::uint16_t kResourceExif3 = 1059;
constexpr std::uint16_t kResourceXmp = 1060;

} // namespace

void TPsdMeta::ReadFromStream(TByteReader& stream)
{
    if (!ReadPsdHeader(stream))
        return;
    const std::uint32_t colorDataLength = stream.u32be();
    SkipBytes(stream, colorDataLength);
    ReadImageResources(stream);
}

bool TPsdMeta::ReadPsdHeader(TByteReader& stream)
{
    // Version 2 is the large document format (.psb), whose sizes this reader does not read.
    if (!stream.startsWith("8BPS"))
        return false;
    stream.skip(4);
    if (stream.u16be() != 1)
        return false;
    SkipBytes(stream, 6 + 2); // reserved, channels
    const std::uint32_t height = stream.u32be();
    const std::uint32_t width = stream.u32be();
    SkipBytes(stream, 2); // depth
    const std::uint16_t mode = stream.u16be();
    // The format allows at most 30,000 pixels a side.
    if (std::in_range<std::int32_t>(width))
        AddIntValue("ImageWidth", static_cast<std::int32_t>(width));
    if (std::in_range<std::int32_t>(height))
        AddIntValue("ImageHeight", static_cast<std::int32_t>(height));
    AddValue("ColorMode", colorModeName(mode));
    return true;
}

void TPsdMeta::ReadImageResources(TByteReader& stream)
{
    const std::uint32_t length = stream.u32be();
    if (length == 0)
        return;
    const std::uint64_t start = stream.position();
    std::string signature = ReadRawString(stream, 4);
    while (stream.position() - start < length && stream.position() + 10 < stream.size() &&
           signature == "8BIM") {
        const std::uint16_t id = stream.u16be();
        // A Pascal string padded to an even size, its length byte included.
        const std::uint8_t nameLength = stream.u8();
        SkipBytes(stream, nameLength + ((nameLength + 1) % 2));
        const std::uint32_t dataLength = stream.u32be();
        // Each block is handed over in place, taken before its child is made: a length past the
        // end of the file ends the walk and leaves no empty child.
        if (id == kResourceIptc || id == kResourceExif || id == kResourceExif3 ||
            id == kResourceXmp) {
            TByteReader block = stream.sub(dataLength);
            if (id == kResourceIptc)
                Children.GetOrAdd<TIptc>(kPriorityIptc).LoadFromStream(block);
            else if (id == kResourceXmp)
                Children.GetOrAdd<TXmp>(kPriorityXmp).LoadFromStream(block);
            else
                Children.GetOrAdd<TExif>(kPriorityExif).LoadFromStream(block);
        } else {
            SkipBytes(stream, dataLength);
        }
        if (dataLength % 2 != 0)
            SkipBytes(stream, 1);
        signature = ReadRawString(stream, 4);
    }
}

} // namespace nmw
