/*
 * Feeds hand-written XMP packets to the readers through an in-memory stream and checks which keys
 * and values they store. Most tests wrap a few properties with packet(), load them and look keys
 * up with value(). The extended XMP tests either build whole JPEG segments and go through the JPEG
 * reader, or hand single chunks straight to TXmpExtended to reach its limits. The chunk layout is
 * the same on both routes: a 32-character GUID, the full length, the offset and the data.
 */
#include "metadata/xmp_reader.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <string>

#include "metadata/jpeg_reader.h"

namespace nmw {
namespace {

// The size is passed along with the pointer, so the NUL bytes of UTF-16 packets and binary chunk
// headers do not end the input early.
void load(TMetaData& reader, const std::string& bytes)
{
    const TByteSource source = TByteSource::fromMemory(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    TByteReader stream = source.reader();
    reader.LoadFromStream(stream);
}

std::string value(const TMetaData& reader, std::string_view key)
{
    const std::string* v = reader.Values.find(key);
    return v != nullptr ? *v : "<none>";
}

// The attributes land in the rdf:Description start tag and the description between its tags, so a
// test can give the same property in both forms. The run of blanks before the trailer stands for
// the padding that XMP packets carry for editing in place.
std::string packet(std::string_view description, std::string_view attributes = "")
{
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
           " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:exif='http://ns.adobe.com/exif/1.0/'"
           " xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/' " +
           std::string(attributes) + ">\n" + std::string(description) +
           "\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n" + std::string(200, ' ') +
           "\n<?xpacket end='w'?>";
}

TEST(Xmp, StoresPropertiesByLocalName)
{
    TXmp xmp;
    // Rating is given twice, as an attribute with 1 and as an element with 4, to show which one is
    // kept.
    load(xmp, packet("<dc:creator><rdf:Seq><rdf:li>Anna</rdf:li><rdf:li>Ben</rdf:li></rdf:Seq>"
                     "</dc:creator>\n"
                     "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Dusk</rdf:li></rdf:Alt>"
                     "</dc:title>\n"
                     "<exif:DateTimeOriginal>2022-08-09T07:06:05</exif:DateTimeOriginal>\n"
                     "<exif:Flash exif:Fired='False' exif:Mode='2'/>\n"
                     "<xmpRights:WebStatement rdf:resource='https://example.org/terms'/>\n"
                     "<xmp:Label/>\n"
                     "<xmp:Rating>4</xmp:Rating><!-- a comment -->",
                     "xmp:CreateDate='2022-08-09T07:06:00' xmp:Rating='1'"));
    EXPECT_EQ(xmp.loadError(), "");
    // The items of a list are joined with a comma and a blank into one value.
    EXPECT_EQ(value(xmp, "Creator"), "Anna, Ben");
    EXPECT_EQ(value(xmp, "Title"), "Dusk");
    EXPECT_EQ(value(xmp, "DateTimeOriginal"), "2022-08-09T07:06:05");
    EXPECT_EQ(value(xmp, "CreateDate"), "2022-08-09T07:06:00");
    // Attributes of a property element are stored under the element name followed by the attribute
    // name, so Flash and Fired give FlashFired. The same rule turns rdf:resource on WebStatement
    // into WebStatementResource.
    EXPECT_EQ(value(xmp, "FlashFired"), "False");
    EXPECT_EQ(value(xmp, "FlashMode"), "2");
    EXPECT_EQ(value(xmp, "WebStatementResource"), "https://example.org/terms");
    // An empty element without attributes leaves no key at all, not an empty value.
    EXPECT_EQ(value(xmp, "Label"), "<none>");
    EXPECT_EQ(value(xmp, "Rating"), "4"); // the element wins over the attribute
    EXPECT_EQ(value(xmp, "About"), "<none>");
}

TEST(Xmp, StoresNothing_FromPacketsItDoesNotRead)
{
    const std::string full = packet("<xmp:Rating>4</xmp:Rating>");
    struct Case
    {
        std::string_view name;
        std::string bytes;
    };
    // The first case keeps the trailer but starts with an XML declaration; the second keeps the
    // header but loses the trailer.
    const Case cases[] = {
        {"XML declaration first", "<?xml version='1.0'?>" + full.substr(full.find("<x:xmpmeta"))},
        {"cut before its end", full.substr(0, full.find("<?xpacket end"))},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXmp xmp;
        load(xmp, c.bytes);
        EXPECT_TRUE(xmp.Values.empty());
    }
    // The packet header is not required: text that starts at x:xmpmeta and still has its trailer
    // is read.
    TXmp bare;
    load(bare, full.substr(full.find("<x:xmpmeta")));
    EXPECT_EQ(value(bare, "Rating"), "4");
}

// Widens each byte to one 16-bit unit, which is right only for ASCII. The one exception is the
// byte-order mark, whose three UTF-8 bytes become a single unit.
std::string utf16(const std::string& ascii, bool big)
{
    std::string out;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(ascii[i]);
        // The byte-order mark of the begin attribute, written as UTF-8 in the source packet.
        if (c == 0xEF && ascii.compare(i, 3, "\xEF\xBB\xBF") == 0) {
            out += big ? "\xFE\xFF" : "\xFF\xFE";
            // Together with the loop's own step this passes all three bytes of the mark.
            i += 2;
            continue;
        }
        // The braces build a string of exactly two characters; a literal starting with NUL would
        // give an empty one.
        out +=
            big ? std::string{'\0', static_cast<char>(c)} : std::string{static_cast<char>(c), '\0'};
    }
    return out;
}

// The mark sits inside the begin attribute, not at the start of the data, so the reader meets the
// byte order first in how the opening "<" is stored: 00 3C or 3C 00.
TEST(Xmp, DecodesUtf16Packets_InEitherByteOrder)
{
    for (const bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        TXmp xmp;
        load(xmp, utf16(packet("<dc:format>image/jpeg</dc:format>"), big));
        EXPECT_EQ(value(xmp, "Format"), "image/jpeg");
    }
}

TEST(Xmp, RaisesOnMalformedXml_AndSurvivesDeepNesting)
{
    // The end tag does not match its start tag. The error is expected in loadError(), and the load
    // itself must return normally.
    TXmp broken;
    load(broken, packet("<xmp:Rating>4</xmp:Ratin>"));
    EXPECT_NE(broken.loadError(), "");

    // With 100000 open elements, a reader that used one stack frame per level could run out of
    // stack. The text at the innermost level still has to arrive as the value of the outer
    // property.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    deep += "x";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    TXmp nested;
    load(nested, packet("<dc:source>" + deep + "</dc:source>"));
    EXPECT_EQ(value(nested, "Source"), "x");
}

// Extended XMP: the JPEG carries the packet in chunks named by the MD5 of the whole.
std::string extendedSegments(const std::string& full, std::size_t parts, bool dropOne)
{
    // The 32 upper-case hex digits are the digest of the complete packet, so every chunk carries
    // the same name whatever part it holds.
    const std::string guid =
        QCryptographicHash::hash(QByteArray(full.data(), full.size()), QCryptographicHash::Md5)
            .toHex()
            .toUpper()
            .toStdString();
    std::string segments;
    // Rounding up lets the given number of chunks cover everything: 10 bytes in 3 parts give
    // chunks of 4, 4 and 2 bytes.
    const std::size_t chunk = full.size() / parts + 1;
    // Last chunk first: chunks may come in any order.
    for (std::size_t i = parts; i-- > 0;) {
        // Leaves out the second chunk, so with three parts the first and the last are present and
        // only the middle is missing.
        if (dropOne && i == 1)
            continue;
        const std::size_t offset = i * chunk;
        // The explicit length 35 takes in the NUL that ends the signature; without it the string
        // would stop before that byte.
        std::string payload = std::string("http://ns.adobe.com/xmp/extension/\0", 35) + guid;
        for (const std::uint32_t v :
             {static_cast<std::uint32_t>(full.size()), static_cast<std::uint32_t>(offset)})
            payload += std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                                   static_cast<char>(v >> 8), static_cast<char>(v)};
        payload += full.substr(offset, chunk);
        // A JPEG segment length counts its own two bytes but not the marker, and it must fit 16
        // bits, so a payload may have at most 65533 bytes.
        const std::size_t length = payload.size() + 2;
        segments += std::string{'\xFF', '\xE1', static_cast<char>(length >> 8),
                                static_cast<char>(length & 0xFF)} +
                    payload;
    }
    return segments;
}

TEST(Xmp, ReassemblesExtendedXmp_OnlyWhenComplete)
{
    const std::string mainPacket = packet("<dc:title><rdf:Alt><rdf:li>Main</rdf:li></rdf:Alt>"
                                          "</dc:title>");
    std::string main = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + mainPacket;
    const std::string mainSegment =
        std::string{'\xFF', '\xE1', static_cast<char>((main.size() + 2) >> 8),
                    static_cast<char>((main.size() + 2) & 0xFF)} +
        main;
    // Extended XMP is carried without the packet wrapper, so header and trailer are both cut off.
    // The header has to go first, or the second search would find it instead of the trailer.
    std::string full = packet("<dc:description>" + std::string(5000, 'w') + "</dc:description>");
    full = full.substr(full.find("<x:xmpmeta"));
    full = full.substr(0, full.find("<?xpacket"));
    // A baseline frame header for an image of 1 by 1 pixel with one component, followed by the
    // start-of-scan marker that ends the header segments.
    const std::string frame =
        std::string("\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00", 13) + "\xFF\xDA";
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete);
        TJpegMeta jpeg;
        load(jpeg, "\xFF\xD8" + mainSegment + extendedSegments(full, 3, !complete) + frame);
        // The main packet must be read in both runs; a missing chunk costs only the properties of
        // the extended part.
        EXPECT_EQ(jpeg.GetValue("Title"), "Main");
        EXPECT_EQ(jpeg.GetValue("Description").size(), complete ? 5000u : 0u);
    }
}

// One extended-XMP chunk as the JPEG reader hands it over: GUID, full length, offset, data.
std::string extendedChunk(std::uint32_t fullLength, std::uint32_t offset, std::string_view data)
{
    // A filler of the right length for the GUID, not the digest of the data.
    std::string chunk(32, 'A');
    for (const std::uint32_t v : {fullLength, offset})
        chunk += std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                             static_cast<char>(v >> 8), static_cast<char>(v)};
    return chunk + std::string(data);
}

TEST(XmpExtended, KeepsNoChunks_WhenDeclaredLengthIsAbsurd)
{
    // One length is the largest the field can hold, the other is just one byte over the limit,
    // which pins the boundary.
    for (const std::uint32_t length : {0xFFFFFFFFu, kMaxExtendedXmpBytes + 1}) {
        SCOPED_TRACE(length);
        TXmpExtended extended;
        load(extended, extendedChunk(length, 0, std::string(1000, 'x')));
        load(extended, extendedChunk(length, 1000, std::string(1000, 'x')));
        EXPECT_EQ(extended.chunkCount(), 0u);
        extended.Reassemble();
        EXPECT_EQ(extended.Values.size(), 0u);
    }
    // Chunks at or past the announced end hold nothing of the packet.
    TXmpExtended extended;
    // With an announced length of 100 the valid offsets are 0 to 99, so a chunk at 100 is already
    // outside.
    load(extended, extendedChunk(100, 100, "x"));
    EXPECT_EQ(extended.chunkCount(), 0u);
}

TEST(XmpExtended, KeepsAtMostTheLimit_OfChunkBytes)
{
    // Overlapping chunks of 1 MiB for a packet of the largest length: the bytes kept stop at the
    // limit, although the segments could go on.
    constexpr std::uint32_t kChunk = 1024 * 1024;
    const std::string data(kChunk, 'x');
    TXmpExtended extended;
    // Each chunk starts only one byte after the one before, and eight more are offered than the
    // limit has room for.
    for (std::uint32_t offset = 0; offset < kMaxExtendedXmpBytes / kChunk + 8; ++offset)
        load(extended, extendedChunk(kMaxExtendedXmpBytes, offset, data));
    EXPECT_EQ(extended.chunkCount(), kMaxExtendedXmpBytes / kChunk);
    extended.Reassemble();
    EXPECT_EQ(extended.Values.size(), 0u);
}

} // namespace
} // namespace nmw
