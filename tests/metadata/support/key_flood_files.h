#pragma once

// Files that bring very many distinct key names, each costing a few bytes of the file: a JPEG
// 2000 "xml " box of distinct elements, a DOCX of distinct custom properties, an ODT of user
// fields, a PNG whose XMP packet has distinct properties. The DOCX and ODT carry a stored member
// of padding so that the archive's own inflation bound lets their XML through. Used by the reader
// tests (scaled down) and by the reader memory bench (at full size).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

#include "binary_builders.h"

namespace nmw::test {

namespace floodDetail {

inline std::uint32_t crcOf(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline std::string rawDeflate(std::string_view bytes)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, static_cast<uLong>(bytes.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Bytes that do not compress, from a fixed seed.
inline std::string padding(std::size_t size)
{
    std::string out(size, '\0');
    std::uint32_t state = 0x9E3779B9u;
    for (char& c : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xFF);
    }
    return out;
}

struct TMember
{
    std::string name;
    std::string bytes;
    bool deflated;
};

// A ZIP archive (APPNOTE 6.3: local headers, central directory, end record) of the members in
// order, each stored or deflated.
inline std::string zipOf(const std::vector<TMember>& members)
{
    std::string local;
    std::string central;
    for (const TMember& m : members) {
        const std::string data = m.deflated ? rawDeflate(m.bytes) : m.bytes;
        const auto header = [&](bool isCentral, std::uint64_t offset) {
            std::string h;
            putLe(h, isCentral ? 0x02014B50 : 0x04034B50, 4);
            if (isCentral)
                putLe(h, 20, 2);
            for (const int field : {20, 0, m.deflated ? 8 : 0, 0, 0})
                putLe(h, field, 2);
            putLe(h, crcOf(m.bytes), 4);
            putLe(h, data.size(), 4);
            putLe(h, m.bytes.size(), 4);
            putLe(h, m.name.size(), 2);
            putLe(h, 0, 2);
            if (isCentral) {
                for (const std::uint64_t field : {0, 0, 0, 0})
                    putLe(h, field, 2);
                putLe(h, 0, 2);
                putLe(h, offset, 4);
            }
            return h + m.name;
        };
        central += header(true, local.size());
        local += header(false, 0) + data;
    }
    std::string end;
    putLe(end, 0x06054B50, 4);
    for (const std::uint64_t field :
         {std::size_t{0}, std::size_t{0}, members.size(), members.size()})
        putLe(end, field, 2);
    putLe(end, central.size(), 4);
    putLe(end, local.size(), 4);
    putLe(end, 0, 2);
    return local + central + end;
}

} // namespace floodDetail

// A JPEG 2000 file whose "xml " box holds count distinct elements, each with a text element
// inside (every one a key path of its own).
inline std::string jp2OfDistinctElements(std::size_t count)
{
    // Below an element of a long name, so that each key path is longer than its element.
    const std::string group = "group_of_distinct_items_with_a_long_name";
    std::string xml = "<doc><" + group + ">";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "item" + std::to_string(i);
        xml += "<" + name + "><v>t</v></" + name + ">";
    }
    xml += "</" + group + "></doc>";
    std::string file;
    putBe(file, 12, 4);
    file += "jP  ";
    putBe(file, 0x0D0A870A, 4);
    putBe(file, 20, 4);
    file += "ftypjp2 ";
    putBe(file, 0, 4);
    file += "jp2 ";
    putBe(file, 8 + xml.size(), 4);
    return file + "xml " + xml;
}

// A DOCX whose docProps/custom.xml holds count distinct properties, with a stored member of
// paddingBytes.
inline std::string docxOfDistinctProperties(std::size_t count, std::size_t paddingBytes)
{
    std::string custom =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "custom-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "docPropsVTypes\">";
    for (std::size_t i = 0; i < count; ++i)
        custom +=
            "<property name=\"p" + std::to_string(i) + "\"><vt:lpwstr>v</vt:lpwstr></property>";
    custom += "</Properties>";
    const std::string core = "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"c\" "
                             "xmlns:dc=\"d\"><dc:title>Flood</dc:title></cp:coreProperties>";
    return floodDetail::zipOf(
        {{"docProps/core.xml", core, true},
         {"word/media/padding.bin", floodDetail::padding(paddingBytes), false},
         {"docProps/custom.xml", custom, true}});
}

// An ODT whose meta.xml holds count user-defined fields (which all share one key), with a stored
// member of paddingBytes.
inline std::string odtOfUserFields(std::size_t count, std::size_t paddingBytes)
{
    std::string meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta "
                       "xmlns:office=\"o\" xmlns:meta=\"m\" xmlns:dc=\"d\"><office:meta>"
                       "<dc:title>Flood</dc:title>";
    for (std::size_t i = 0; i < count; ++i)
        meta += "<meta:user-defined meta:name=\"f" + std::to_string(i) + "\">v" +
                std::to_string(i) + "</meta:user-defined>";
    meta += "</office:meta></office:document-meta>";
    return floodDetail::zipOf({{"mimetype", "application/vnd.oasis.opendocument.text", false},
                               {"Pictures/padding.bin", floodDetail::padding(paddingBytes), false},
                               {"meta.xml", meta, true}});
}

// A PNG whose uncompressed XMP packet (an iTXt chunk) has count distinct properties, written as
// attributes of one rdf:Description.
inline std::string pngOfDistinctXmpProperties(std::size_t count)
{
    std::string xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://"
                      "www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                      "xmlns:a=\"urn:a\"";
    for (std::size_t i = 0; i < count; ++i)
        xmp += " a:p" + std::to_string(i) + "=\"v\"";
    xmp += "/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    const auto chunk = [](std::string_view type, const std::string& data) {
        std::string c;
        putBe(c, data.size(), 4);
        const std::string body = std::string(type) + data;
        c += body;
        putBe(c, floodDetail::crcOf(body), 4);
        return c;
    };
    std::string header;
    putBe(header, 1, 4);
    putBe(header, 1, 4);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    const std::string text = std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp;
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("iTXt", text) +
           chunk("IEND", "");
}

} // namespace nmw::test
