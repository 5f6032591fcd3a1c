// The PSD, XCF and JPEG 2000 readers on small files built byte by byte: sizes and modes, the
// embedded blocks they hand on, GIMP's tag list, XML boxes, and lengths that do not fit.

#include <gtest/gtest.h>

#include <string>

#include "metadata/exif_reader.h"
#include "metadata/iptc_reader.h"
#include "metadata/jpeg2000_reader.h"
#include "metadata/psd_reader.h"
#include "metadata/xcf_reader.h"
#include "metadata/xmp_reader.h"
#include "support/reader_bytes.h"
#include "support/tiff_builder.h"

namespace nmw {
namespace {

using test::be16;
using test::be32;
using test::xmpPacket;

template <class T> std::unique_ptr<T> load(const std::string& bytes)
{
    return test::loadBytes<T>(bytes);
}

const std::string kXmpPacket = xmpPacket("image/x");

// ---- PSD ----

std::string psdHeader(std::uint16_t version, std::uint32_t width, std::uint32_t height,
                      std::uint16_t mode)
{
    // Height goes before width, the reverse of the parameter order. The last word, zero, is the
    // length of an empty colour mode section, so the resources length written by psdFile follows
    // directly.
    return "8BPS" + be16(version) + std::string(6, '\0') + be16(3) + be32(height) + be32(width) +
           be16(8) + be16(mode) + be32(0);
}

std::string psdResource(std::uint16_t id, const std::string& data)
{
    // The literal is split because a hex escape takes every hex digit after it: "\x03abc" would be
    // one oversized character, not a 3 and three letters. The name takes 4 bytes with its length
    // byte, an even count, so it needs no padding.
    std::string resource = "8BIM" + be16(id) +
                           std::string("\x03"
                                       "abc",
                                       4) +
                           be32(static_cast<std::uint32_t>(data.size())) + data;
    // Data is padded to an even length, but the stored size stays the unpadded one: "xyz" is
    // written with size 3 and takes 4 bytes.
    if (data.size() % 2 != 0)
        resource += '\0';
    return resource;
}

std::string psdFile(const std::string& header, const std::string& resources)
{
    return header + be32(static_cast<std::uint32_t>(resources.size())) + resources +
           std::string(16, '\0');
}

TEST(PsdMeta, ReadsTheHeaderAndTheMetadataResources)
{
    test::TTiffBuilder tiff(true);
    tiff.addIfd({tiff.ascii(271, "Maker")});
    const std::string iptc = std::string("\x1C\x02\x19", 3) + be16(3) + "one";
    // The odd-sized resource stands first on purpose: the three after it are found only if the
    // reader steps over its padding byte.
    const std::string resources = psdResource(1005, "xyz") + psdResource(1028, iptc) +
                                  psdResource(1060, kXmpPacket) + psdResource(1058, tiff.bytes());
    const auto psd = load<TPsdMeta>(psdFile(psdHeader(1, 800, 600, 3), resources));
    EXPECT_EQ(psd->loadError(), "");
    EXPECT_EQ(psd->GetValue("ImageWidth"), "800");
    EXPECT_EQ(psd->GetValue("ImageHeight"), "600");
    EXPECT_EQ(psd->GetValue("ColorMode"), "RGB");
    ASSERT_NE(psd->Children.FindByClass<TIptc>(), nullptr);
    // Asked of the PSD reader itself, the value is found in the embedded child, so this checks
    // both the parsing and the lookup through children.
    EXPECT_EQ(psd->GetValue("Keywords"), "one");
    ASSERT_NE(psd->Children.FindByClass<TXmp>(), nullptr);
    EXPECT_EQ(psd->GetValue("Format"), "image/x");
    ASSERT_NE(psd->Children.FindByClass<TExif>(), nullptr);
    EXPECT_EQ(psd->GetValue("Make"), "Maker");

    // A version other than 1 leaves no values at all, while an unnamed colour mode such as 5
    // leaves out just the ColorMode key.
    EXPECT_TRUE(load<TPsdMeta>(psdFile(psdHeader(2, 800, 600, 3), ""))->Values.empty());
    EXPECT_FALSE(load<TPsdMeta>(psdFile(psdHeader(1, 8, 6, 5), ""))->Values.contains("ColorMode"));
}

TEST(PsdMeta, RefusesAResourceLongerThanTheFile)
{
    // The two zero bytes are an empty name with its padding. The size then claims 0x7FFFFFF0 bytes
    // where two follow, besides the 16 zeros that psdFile appends.
    const std::string huge = "8BIM" + be16(1060) + std::string(2, '\0') + be32(0x7FFFFFF0) + "<x";
    const auto psd = load<TPsdMeta>(psdFile(psdHeader(1, 8, 6, 1), huge));
    EXPECT_NE(psd->loadError(), "");
    // The header is read before the resources, so its values outlive the failure, and no child is
    // left behind for the refused block.
    EXPECT_EQ(psd->GetValue("ColorMode"), "Grayscale");
    EXPECT_TRUE(psd->Children.empty());
}

// ---- XCF ----

std::string xcfString(const std::string& text)
{
    // The stored length counts the closing zero byte: "abc" is written as 4, then four bytes.
    return be32(static_cast<std::uint32_t>(text.size() + 1)) + text + '\0';
}

std::string xcfProperty(std::uint32_t type, const std::string& payload)
{
    return be32(type) + be32(static_cast<std::uint32_t>(payload.size())) + payload;
}

std::string parasite(const std::string& name, const std::string& payload)
{
    // Between name and size stands one more word, the flags of the parasite. A reader that skipped
    // it would take the 1 for the payload size.
    return xcfString(name) + be32(1) + be32(static_cast<std::uint32_t>(payload.size())) + payload;
}

std::string xcfFile(const std::string& tag, std::uint32_t baseType, const std::string& properties)
{
    std::string header = "gimp xcf " + tag + '\0' + be32(40) + be32(30) + be32(baseType);
    // Comparing the tags as text gives the order of their numbers because they all have one letter
    // and three digits: "v011" sorts after "v004". "file" is the oldest form and has no such
    // field.
    if (tag != "file" && tag >= "v004")
        header += be32(150); // precision
    // A property of type 0 and length 0 ends the list.
    return header + properties + be32(0) + be32(0);
}

TEST(XcfMeta, ReadsVersionSizeAndProperties)
{
    // The tag "file" stands for version 0. Property 17 carries the compression in a single byte,
    // where 1 reads back as RLE and 2, further down, as Zlib.
    const auto old = load<TXcfMeta>(xcfFile("file", 0, xcfProperty(17, std::string(1, '\1'))));
    EXPECT_EQ(old->loadError(), "");
    EXPECT_EQ(old->GetValue("XCFVersion"), "0");
    EXPECT_EQ(old->GetValue("ImageWidth"), "40");
    EXPECT_EQ(old->GetValue("ColorMode"), "RGB");
    EXPECT_EQ(old->GetValue("Compression"), "RLE");

    // GIMP 2.10 writes a precision field after the base type.
    const auto recent = load<TXcfMeta>(xcfFile("v011", 1, xcfProperty(17, std::string(1, '\2'))));
    EXPECT_EQ(recent->GetValue("XCFVersion"), "11");
    EXPECT_EQ(recent->GetValue("ColorMode"), "Grayscale");
    EXPECT_EQ(recent->GetValue("Compression"), "Zlib");

    // A tag that is not a number is reported as an error, whereas "v100" is a number but still
    // yields no values.
    EXPECT_NE(load<TXcfMeta>(xcfFile("v0ab", 0, ""))->loadError(), "");
    EXPECT_TRUE(load<TXcfMeta>(xcfFile("v100", 0, ""))->Values.empty());
}

TEST(XcfMeta, RoutesParasitesToTheirReaders)
{
    test::TTiffBuilder tiff(false);
    tiff.addIfd({tiff.ascii(305, "GIMP 2.10")});
    const std::string gimpXml =
        "<?xml version='1.0' encoding='UTF-8'?>\n<metadata>"
        "<tag name=\"Exif.Image.Make\">Canon</tag><tag name=\"Xmp.dc.creator\">Dora</tag>"
        "<tag name=\"Iptc.Application2.City\">Bonn</tag><tag name=\"Exif.Photo.a/b\">x</tag>"
        "<tag name=\"Custom.note\">Own</tag><tag>no name</tag></metadata>";
    // The explicit length 6 keeps the two zero bytes after "Exif", which a plain literal would
    // lose. The second "exif-data" is shorter than that prefix and must be passed over without a
    // load error.
    const std::string parasites = parasite("exif-data", std::string("Exif\0\0", 6) + tiff.bytes()) +
                                  parasite("gimp-metadata", "GIMP_XMP_1" + kXmpPacket) +
                                  parasite("gimp-image-metadata", gimpXml + '\0') +
                                  parasite("exif-data", "Exi") + parasite("gimp-comment", "hello");
    const auto xcf = load<TXcfMeta>(xcfFile("v011", 0, xcfProperty(21, parasites)));
    EXPECT_EQ(xcf->loadError(), "");
    EXPECT_EQ(xcf->GetValue("Software"), "GIMP 2.10");
    EXPECT_EQ(xcf->GetValue("Format"), "image/x");
    ASSERT_NE(xcf->Children.FindByClass<TExif>(), nullptr);
    // These three values come from the tag list, not from the binary blocks: its group prefix
    // decides which child receives them.
    EXPECT_EQ(xcf->Children.FindByClass<TExif>()->GetValue("Make"), "Canon");
    EXPECT_EQ(xcf->Children.FindByClass<TXmp>()->GetValue("Creator"), "Dora");
    EXPECT_EQ(xcf->Children.FindByClass<TIptc>()->GetValue("City"), "Bonn");
    // A tag without a known group goes to the XCF reader's own values, and the one with a slash in
    // its name is dropped.
    EXPECT_EQ(xcf->Values.find("note") ? *xcf->Values.find("note") : "", "Own");
    EXPECT_EQ(xcf->GetValue("B"), "");
}

TEST(XcfMeta, SplitsGimpTagNames)
{
    // The text before the first dot gives the group if it is Exif, Xmp or Iptc. The part after the
    // last dot becomes the key with a capital first letter. A slash in it, or nothing after the
    // dot, gives an empty key.
    const struct
    {
        std::string_view name, key, group;
    } cases[] = {{"Exif.Image.Make", "Make", "Exif"},
                 {"Xmp.dc.title", "Title", "Xmp"},
                 {"Iptc.Envelope.x", "X", "Iptc"},
                 {"Other.thing", "Thing", ""},
                 {"single", "Single", ""},
                 {"Exif.Photo.a/b", "", ""},
                 {"Exif.Image.", "", ""},
                 {"", "", ""}};
    for (const auto& c : cases) {
        std::string key, group;
        TXcfMeta::SplitGimpTagName(c.name, key, group);
        EXPECT_EQ(key, c.key) << c.name;
        // With an empty key the group is left unchecked, so callers must test the key first.
        if (!c.key.empty()) {
            EXPECT_EQ(group, c.group) << c.name;
        }
    }
}

TEST(XcfMeta, RefusesStringsLongerThanTheFile)
{
    // The name length claims almost 4 GB where nine bytes of name follow. The base type was read
    // earlier and is still expected afterwards.
    const std::string parasites = be32(0xFFFFFFF0) + "exif-data";
    const auto xcf = load<TXcfMeta>(xcfFile("file", 2, xcfProperty(21, parasites)));
    EXPECT_NE(xcf->loadError(), "");
    EXPECT_EQ(xcf->GetValue("ColorMode"), "Indexed");
}

// ---- JPEG 2000 ----

std::string box(std::string_view type, const std::string& contents)
{
    // A box size includes its own 8 header bytes, so contents of "abc" are written with size 11.
    return be32(static_cast<std::uint32_t>(contents.size() + 8)) + std::string(type) + contents;
}

const std::string kJp2Signature = be32(12) + "jP  " + be32(0x0D0A870A);

TEST(Jpeg2000Meta, ReadsBrandSizeAndXml)
{
    // The image header stores height before width: 600 then 800 means 800 wide.
    const std::string header =
        box("jp2h", box("ihdr", be32(600) + be32(800) + be16(3) + "xxxx") + box("colr", "abc"));
    // Keys join the parent element and the element, leaving out the root. "Make" and "make" fall
    // on one key and their values are joined, while the nested ImageWidth becomes "Camera
    // Imagewidth" and cannot disturb the real width of 800.
    const std::string xml = box("xml ", "<?xml version='1.0'?><Meta><Camera><Make>A</Make>"
                                        "<make>B</make><ImageWidth>9</ImageWidth></Camera>"
                                        "<note>top</note></Meta>");
    const auto jp2 = load<TJpeg2000Meta>(kJp2Signature + box("ftyp", "jp2 " + be32(0) + "jp2 ") +
                                         header + xml + box("jp2c", std::string(20, '\xFF')));
    EXPECT_EQ(jp2->loadError(), "");
    EXPECT_EQ(jp2->GetValue("MajorBrand"), "JPEG 2000 Image");
    EXPECT_EQ(jp2->GetValue("ImageWidth"), "800");
    EXPECT_EQ(jp2->GetValue("ImageHeight"), "600");
    EXPECT_EQ(jp2->GetValue("Camera Make"), "A, B");
    EXPECT_EQ(jp2->GetValue("Camera Imagewidth"), "9");
    EXPECT_EQ(jp2->GetValue("Note"), "top");

    const std::string jxlSignature = be32(12) + "JXL " + be32(0x0D0A870A);
    EXPECT_EQ(
        load<TJpeg2000Meta>(jxlSignature + box("ftyp", "jxl " + be32(0)))->GetValue("MajorBrand"),
        "JPEG XL Image");
    // An unknown brand is stored as its four characters.
    EXPECT_EQ(load<TJpeg2000Meta>(kJp2Signature + box("ftyp", "abcd"))->GetValue("MajorBrand"),
              "abcd");
    // A bare JPEG XL code stream has no signature box.
    EXPECT_TRUE(load<TJpeg2000Meta>("\xFF\x0A" + std::string(40, '\0'))->Values.empty());
}

TEST(Jpeg2000Meta, ReadsNestedBoxesInPlace_WithinLimits)
{
    // Header boxes nested far deeper than any file holds, each claiming its parent's bytes.
    std::string nested = box("ihdr", be32(6) + be32(8));
    // Each turn adds only 8 bytes, so the 16-byte inner box grows to 1616 bytes: depth, not size,
    // is what has to be limited here.
    for (int i = 0; i < 200; ++i)
        nested = box("jp2h", nested);
    const auto deep = load<TJpeg2000Meta>(kJp2Signature + nested);
    EXPECT_NE(deep->loadError(), "");

    // A box that claims more bytes than the file holds is read as far as the file goes.
    const std::string overlong = be32(0x7FFFFFF0) + "jp2h" + box("ihdr", be32(6) + be32(8));
    const auto clipped = load<TJpeg2000Meta>(kJp2Signature + overlong);
    EXPECT_EQ(clipped->GetValue("ImageWidth"), "8");
}

} // namespace
} // namespace nmw
