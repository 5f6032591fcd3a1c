/*
 * Checks the signature of a GIMP image, stores the header fields, then walks the image's property
 * list until its end marker. Compression becomes a value of this reader, while parasites are
 * handed on by name: EXIF and XMP blocks go to child readers, and the XML tag list is split tag by
 * tag, mostly into those same children. The cursor ties the steps together, since each one must
 * leave it exactly where the next begins.
 */
#include "metadata/xcf_reader.h"

#include <charconv>
#include <vector>

#include <pugixml.hpp>

#include "metadata/exif_reader.h"
#include "metadata/iptc_reader.h"
#include "metadata/stream_strings.h"
#include "metadata/xml_text.h"
#include "metadata/xmp_reader.h"

namespace nmw {

namespace {

constexpr std::uint32_t kPropEnd = 0;
constexpr std::uint32_t kPropCompression = 17;
constexpr std::uint32_t kPropParasites = 21;
// From version 4 on, a precision field follows the base type.
constexpr int kFirstVersionWithPrecision = 4;

std::string_view baseTypeName(std::uint32_t type)
{
    switch (type) {
    case 0:
        return "RGB";
    case 1:
        return "Grayscale";
    case 2:
        return "Indexed";
    default:
        return {};
    }
}

std::string_view compressionName(std::uint8_t value)
{
    switch (value) {
    case 0:
        return "None";
    case 1:
        return "RLE";
    case 2:
        return "Zlib";
    case 3:
        return "Fractal";
    default:
        return {};
    }
}

} // namespace

void TXcfMeta::ReadFromStream(TByteReader& stream)
{
    if (!ReadXcfHeader(stream))
        return;
    while (ReadXcfProperty(stream)) {
    }
}

bool TXcfMeta::ReadXcfHeader(TByteReader& stream)
{
    if (!stream.startsWith("gimp xcf "))
        return false;
    // Nine signature bytes, a four-byte tag and a zero byte: "gimp xcf v011" gives the tag "v011",
    // while the tag "file" leaves the version at 0.
    stream.skip(9);
    const std::string tag = ReadLegacyString(stream, 4);
    if (tag != "file" && !tag.starts_with("v0"))
        return false;
    if (stream.u8() != 0)
        return false;
    int version = 0;
    if (tag != "file") {
        const std::string_view digits = std::string_view(tag).substr(2);
        // The whole rest of the tag must be digits: "011" gives 11, whereas "01x" stops at the x
        // and is refused.
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), version);
        if (ec != std::errc() || end != digits.data() + digits.size())
            throw TCorruptData("XCF version \"" + tag + "\" is no number");
    }
    const std::uint32_t width = stream.u32be();
    const std::uint32_t height = stream.u32be();
    const std::uint32_t baseType = stream.u32be();
    AddValue("XCFVersion", std::to_string(version));
    if (std::in_range<std::int32_t>(width))
        AddIntValue("ImageWidth", static_cast<std::int32_t>(width));
    if (std::in_range<std::int32_t>(height))
        AddIntValue("ImageHeight", static_cast<std::int32_t>(height));
    AddValue("ColorMode", baseTypeName(baseType));
    // Without skipping it, the precision field would be read as the first property and the
    // properties of every file GIMP 2.10 and later writes would be lost.
    if (version >= kFirstVersionWithPrecision)
        SkipBytes(stream, 4);
    return true;
}

bool TXcfMeta::ReadXcfProperty(TByteReader& stream)
{
    const std::uint32_t type = stream.u32be();
    if (type == kPropEnd)
        return false;
    const std::uint32_t length = stream.u32be();
    // Clamped to the stream: a length of 1000 with 200 bytes left ends the property after those
    // 200.
    const std::uint64_t end =
        stream.position() + std::min<std::uint64_t>(length, stream.remaining());
    if (type == kPropCompression) {
        AddValue("Compression", compressionName(stream.u8()));
    } else if (type == kPropParasites) {
        ReadParasites(stream.sub(end - stream.position()));
    }
    // Sets the cursor on the next property however much the branch above consumed, and is the
    // whole handling of types not named there.
    stream.seek(end);
    return true;
}

std::string TXcfMeta::ReadXcfString(TByteReader& stream)
{
    // The length counts the terminating zero byte; the bytes are checked against what remains
    // before anything is allocated.
    const std::uint32_t length = stream.u32be();
    std::string text = stream.string(length, kMaxTextBytes);
    // "exif-data" is stored with length 10; with the zero byte left on, the name comparisons in
    // ReadParasites would fail.
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

void TXcfMeta::ReadParasites(TByteReader parasites)
{
    while (!parasites.atEnd()) {
        const std::string name = ReadXcfString(parasites);
        parasites.skip(4); // flags
        const std::uint32_t size = parasites.u32be();
        // ReadImageMetadata reads size - 1 bytes, which for 0 would wrap to 4294967295.
        if (size == 0)
            continue;
        // Nothing below skips the payload, so reaching the next parasite depends on sub() moving
        // this cursor past it.
        TByteReader payload = parasites.sub(size);
        if (name == "exif-data") {
            // "Exif", two zero bytes, then the TIFF header. A payload too short for the
            // signature holds no block.
            if (size > 6 && payload.startsWith(std::string_view("Exif\0\0", 6))) {
                payload.skip(6);
                Children.GetOrAdd<TExif>(kPriorityExif).LoadFromStream(payload.rest());
            }
        } else if (name == "gimp-metadata") {
            // TXmp gives up on text that starts with neither a packet header nor an xmpmeta
            // element, so the ten-byte prefix has to go first.
            if (size >= 10 && payload.startsWith("GIMP_XMP_1")) {
                payload.skip(10);
                Children.GetOrAdd<TXmp>(kPriorityXmp).LoadFromStream(payload.rest());
            } else if (payload.startsWith("<?xpacket ") || payload.startsWith("<x:xmpmeta")) {
                Children.GetOrAdd<TXmp>(kPriorityXmp).LoadFromStream(payload.rest());
            }
        } else if (name == "gimp-image-metadata") {
            ReadImageMetadata(payload, size);
        }
    }
}

void TXcfMeta::ReadImageMetadata(TByteReader& payload, std::uint32_t size)
{
    // The XML text and its terminating zero byte.
    const std::string text = payload.string(size - 1u);
    pugi::xml_document doc;
    LoadXmlDocument(doc, text, "GIMP metadata");
    // pugixml's default parsing drops the declaration and comments, so neither counts as a second
    // top-level node here.
    const pugi::xml_node root = doc.first_child();
    if (!root || root.next_sibling() || std::string_view(root.name()) != "metadata")
        return;
    for (const pugi::xml_node& tag : root.children("tag")) {
        const pugi::xml_attribute name = tag.attribute("name");
        if (!name)
            continue;
        std::string key;
        std::string group;
        SplitGimpTagName(name.value(), key, group);
        StoreGimpTag(key, XmlTextContent(tag), group);
    }
}

void TXcfMeta::SplitGimpTagName(std::string_view name, std::string& key, std::string& group)
{
    key.clear();
    group.clear();
    std::vector<std::string_view> parts;
    // At least one part is pushed even for an empty name, so parts.back() below is valid;
    // "Exif.Image." ends in an empty part and gives no key.
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        parts.push_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    const std::string_view last = parts.back();
    // "Xmp.xmpMM.History[1]/stEvt:action" has a slash in its last part and yields no key;
    // returning here leaves the group empty as well.
    if (last.empty() || last.find('/') != std::string_view::npos)
        return;
    key = last;
    if (key[0] >= 'a' && key[0] <= 'z')
        key[0] = static_cast<char>(key[0] - 'a' + 'A');
    // Other first parts give no group, so "Foo.bar" becomes the key "Bar" among the file's own
    // values.
    if (parts.size() >= 2 && (parts[0] == "Exif" || parts[0] == "Xmp" || parts[0] == "Iptc"))
        group = parts[0];
}

void TXcfMeta::StoreGimpTag(const std::string& key, const std::string& value,
                            std::string_view group)
{
    // Tested before GetOrAdd, so a tag with nothing to store creates no empty child reader.
    if (key.empty() || value.empty())
        return;
    if (group == "Xmp")
        Children.GetOrAdd<TXmp>(kPriorityXmp).Values.AddValue(key, value);
    else if (group == "Exif")
        Children.GetOrAdd<TExif>(kPriorityExif).Values.AddValue(key, value);
    else if (group == "Iptc")
        Children.GetOrAdd<TIptc>(kPriorityIptc).Values.AddValue(key, value);
    else
        Values.AddValue(key, value);
}

} // namespace nmw
