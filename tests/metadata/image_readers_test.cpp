// The PNG, GIF, BMP, ICO and SVG readers and the TIFF-based raw readers on small files built byte
// by byte: the cases the exiftool comparison cannot make (animation timing, damaged lengths,
// signed sizes, header magic numbers, embedded previews).

#include <gtest/gtest.h>

#include <string>

#include "app/format_settings.h"
#include "metadata/exif_reader.h"
#include "metadata/image_readers.h"
#include "metadata/reader_factory.h"
#include "metadata/tiff_reader.h"
#include "metadata/xmp_reader.h"
#include "support/reader_bytes.h"
#include "support/tiff_builder.h"

namespace nmw {
namespace {

using test::be16;
using test::be32;
using test::le16;
using test::le32;
using test::xmpPacket;

// Shortens the calls below: the shared helper returns an owned reader of class T that has already
// loaded the bytes. Damage does not surface here; the tests look for it afterwards in loadError().
template <class T> std::unique_ptr<T> load(const std::string& bytes)
{
    return test::loadBytes<T>(bytes);
}

// ---- PNG ----

std::string pngChunk(std::string_view type, const std::string& data)
{
    // The big-endian length counts the data alone, without type or checksum. "CRC!" fills the 4
    // checksum bytes, so the tests that expect an empty loadError() also need a reader that does
    // not insist on a matching checksum.
    return be32(static_cast<std::uint32_t>(data.size())) + std::string(type) + data + "CRC!";
}

// Puts the given chunks between a fixed IHDR and IEND. The signature (8 bytes) and the IHDR chunk
// (4 + 4 + 13 + 4 = 25) end at offset 33, a position that RefusesLengthsThatDoNotFit relies on.
std::string pngFile(const std::string& chunks)
{
    // 64 x 40 pixels, then bit depth 8, colour type 6, compression 0, filter 0 and interlace 1.
    // The texts expected in the first test follow from these bytes.
    const std::string ihdr = be32(64) + be32(40) + std::string{8, 6, 0, 0, 1};
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + chunks +
           pngChunk("IEND", "");
}

// The 20 zeros cover sequence number, size and position, and the last two bytes disposal and
// blending. What varies is the delay, numerator / denominator in seconds.
std::string frameControl(std::uint16_t numerator, std::uint16_t denominator)
{
    return pngChunk("fcTL", std::string(20, '\0') + be16(numerator) + be16(denominator) +
                                std::string(2, '\0'));
}

// FormatSettings() is shared state that affects how numbers are written and parsed. Restoring it
// in the destructor keeps a changed decimal separator from reaching later tests, such as the GIF
// one that expects "0.3".
class FormatSettingsGuard
{
public:
    FormatSettingsGuard() : saved_(FormatSettings()) {}
    ~FormatSettingsGuard() { FormatSettings() = saved_; }

private:
    TFormatSettings saved_;
};

TEST(PngMeta, ReadsTheHeaderAndTheAnimation)
{
    FormatSettingsGuard guard;
    // The delays are 1/10, 1/10 and 10/0. A denominator of 0 counts as 100, so the last frame also
    // lasts 100 ms and the sum is 300 ms. The second number of acTL is the play count, where 0
    // gives "infinite".
    const std::string animation = pngChunk("acTL", be32(3) + be32(0)) + frameControl(1, 10) +
                                  frameControl(1, 10) + frameControl(10, 0);
    const auto png = load<TPngMeta>(pngFile(animation));
    EXPECT_EQ(png->loadError(), "");
    EXPECT_EQ(png->GetValue("ImageWidth"), "64");
    EXPECT_EQ(png->GetValue("ImageHeight"), "40");
    EXPECT_EQ(png->GetValue("ColorType"), "RGB with Alpha");
    EXPECT_EQ(png->GetValue("Compression"), "Deflate/Inflate");
    EXPECT_EQ(png->GetValue("Filter"), "Adaptive");
    EXPECT_EQ(png->GetValue("Interlace"), "Adam7 Interlace");
    EXPECT_EQ(png->GetValue("FrameCount"), "3");
    EXPECT_EQ(png->GetValue("Plays"), "infinite");
    EXPECT_EQ(png->DurationMs, 300u);
    EXPECT_EQ(png->GetValue("Duration"), "0.3");

    // The same bytes are loaded afresh after the change, and the text must differ in its separator
    // alone.
    FormatSettings().decimalSeparator = ',';
    EXPECT_EQ(load<TPngMeta>(pngFile(animation))->GetValue("Duration"), "0,3");
}

TEST(PngMeta, FramesOfOneMillisecondAddNoDuration)
{
    // 1/1000 s is 1 ms and 0/5 s is 0 ms. Neither adds to the sum, and a total of 0 leaves the key
    // out instead of storing "0".
    const auto png = load<TPngMeta>(pngFile(frameControl(1, 1000) + frameControl(0, 5)));
    EXPECT_EQ(png->DurationMs, 0u);
    EXPECT_FALSE(png->Values.contains("Duration"));
}

TEST(PngMeta, HandsXmpAndExifToChildren)
{
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                               "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' "
                               "dc:format='image/png'/></rdf:RDF></x:xmpmeta>";
    test::TTiffBuilder tiff(false);
    tiff.addIfd({tiff.ascii(315, "Ann")});
    // The keyword has 17 characters; five zero bytes make it 22: the keyword's end, compression
    // flag, compression method, empty language and empty translated keyword. The explicit length
    // is needed because a plain literal would end at the first zero.
    const std::string chunks =
        pngChunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet) +
        pngChunk("eXIf", tiff.bytes());
    const auto png = load<TPngMeta>(pngFile(chunks));
    EXPECT_EQ(png->loadError(), "");
    ASSERT_NE(png->Children.FindByClass<TXmp>(), nullptr);
    // The value is asked of the PNG reader, not of the child: GetValue also finds what a child
    // reader holds.
    EXPECT_EQ(png->GetValue("Format"), "image/png");
    ASSERT_NE(png->Children.FindByClass<TExif>(), nullptr);
    EXPECT_EQ(png->GetValue("Artist"), "Ann");
}

TEST(PngMeta, RefusesLengthsThatDoNotFit)
{
    // An XMP text chunk too short for its own fields, then an eXIf chunk claiming 4 GB: neither
    // is copied, and what was read before stays.
    const std::string shortXmp =
        pngChunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0", 20)) + std::string(12, 'x');
    // The chunk data has 20 bytes, two fewer than the 22 of the complete field list above.
    const auto png = load<TPngMeta>(pngFile(shortXmp));
    EXPECT_EQ(png->Children.FindByClass<TXmp>(), nullptr);
    EXPECT_EQ(png->GetValue("ImageWidth"), "64");

    std::string huge = pngFile("");
    // Offset 33 is the end of IHDR, so the width is already stored when the claimed 0xFFFFFFF0
    // bytes meet 40 zeros and the IEND chunk.
    huge.insert(33, be32(0xFFFFFFF0) + "eXIf" + std::string(40, '\0'));
    const auto damaged = load<TPngMeta>(huge);
    EXPECT_NE(damaged->loadError(), "");
    EXPECT_TRUE(damaged->Children.empty());
    EXPECT_EQ(damaged->GetValue("ImageWidth"), "64");
    // One wrong signature byte, X in place of G, is enough for nothing to be stored.
    EXPECT_EQ(load<TPngMeta>("\x89PNX\r\n\x1a\n" + std::string(30, '\0'))->Values.size(), 0u);
}

// ---- GIF ----

std::string gifScreen(std::string_view version)
{
    // 10 x 20, no global colour table.
    return "GIF" + std::string(version) + le16(10) + le16(20) + std::string{0, 0, 0};
}

// The delay is little-endian and counts hundredths of a second. The 4 is the block size, and the
// final 0 ends the extension.
std::string graphicControl(std::uint16_t delay)
{
    return std::string{0x21, static_cast<char>(0xF9), 4, 0} + le16(delay) + std::string{0, 0};
}

// Flag 0x80 announces the local table, and its low bits of 0 mean 2 entries of 3 bytes, hence the
// 6 zeros. A reader that did not step over them would take colours for image data and lose its
// place before the next block.
std::string gifImage()
{
    // Descriptor with a local colour table of 2 entries, LZW size, one data sub-block.
    return std::string{0x2C} + std::string(8, '\0') + std::string{static_cast<char>(0x80)} +
           std::string(6, '\0') + std::string{2, 2, 0x4C, 0x01, 0};
}

TEST(GifMeta, CountsGraphicControlsAndTheirDelays)
{
    // The looping extension carries one sub-block of 3 bytes. It has to be stepped over without
    // counting as a frame.
    const std::string netscape =
        std::string{0x21, static_cast<char>(0xFF), 11} + "NETSCAPE2.0" + std::string{3, 1, 0, 0, 0};
    std::string gif = gifScreen("89a") + netscape;
    // Three delays of 10 hundredths give the 0.3 seconds expected below.
    for (int i = 0; i < 3; ++i)
        gif += graphicControl(10) + gifImage();
    gif += ";";
    const auto reader = load<TGifMeta>(gif);
    EXPECT_EQ(reader->loadError(), "");
    EXPECT_EQ(reader->GetValue("GIFVersion"), "89a");
    EXPECT_EQ(reader->GetValue("ImageWidth"), "10");
    EXPECT_EQ(reader->GetValue("HasColorMap"), "0");
    EXPECT_EQ(reader->GetValue("FrameCount"), "3");
    EXPECT_EQ(reader->GetValue("Duration"), "0.3");

    // Frames are counted by graphic control blocks, not by images, so a lone image gives 0. For
    // version 87a both keys are absent rather than 0.
    const auto still = load<TGifMeta>(gifScreen("89a") + gifImage() + ";");
    EXPECT_EQ(still->GetValue("FrameCount"), "0");
    EXPECT_EQ(still->GetValue("Duration"), "0");
    const auto old = load<TGifMeta>(gifScreen("87a") + gifImage() + ";");
    EXPECT_EQ(old->GetValue("GIFVersion"), "87a");
    EXPECT_FALSE(old->Values.contains("FrameCount"));
    EXPECT_FALSE(old->Values.contains("Duration"));
}

TEST(GifMeta, ReportsUnknownBlocksAndBadExtensionSizes)
{
    // The screen descriptor precedes the bad block, so its width must survive the error.
    const auto unknown = load<TGifMeta>(gifScreen("89a") + "\x99");
    EXPECT_EQ(unknown->loadError(), "Unknown BlockIdentifier: 0x99");
    EXPECT_EQ(unknown->GetValue("ImageWidth"), "10");
    const auto badSize =
        load<TGifMeta>(gifScreen("89a") + std::string{0x21, static_cast<char>(0xF9), 5});
    EXPECT_EQ(badSize->loadError(), "Error reading extension size. Expected 4 but got 5");
}

TEST(GifMeta, ReadsTheRawXmpPacket)
{
    const std::string packet = xmpPacket("image/gif");
    // The packet is stored raw, without sub-block lengths, and is closed by 0x01 followed by 0xFF
    // down to 0x00, 257 bytes in all. The image block behind it checks that the reader picks up
    // the block structure again.
    std::string trailer{1};
    for (int b = 0xFF; b >= 0; --b)
        trailer += static_cast<char>(b);
    const std::string gif = gifScreen("89a") + std::string{0x21, static_cast<char>(0xFF), 11} +
                            "XMP DataXMP" + packet + trailer + gifImage() + ";";
    const auto reader = load<TGifMeta>(gif);
    EXPECT_EQ(reader->loadError(), "");
    EXPECT_EQ(reader->GetValue("Format"), "image/gif");
    EXPECT_EQ(reader->GetValue("FrameCount"), "0");
}

// ---- BMP and ICO ----

TEST(BmpMeta, ReadsWindowsAndOs2Sizes)
{
    // The file header has 2 + 12 = 14 bytes. The header size after it selects the layout: 40 for
    // signed 32-bit dimensions, 12 for unsigned 16-bit ones.
    const std::string fileHeader = "BM" + std::string(12, '\0');
    // 0xFFFFFE20 is 2^32 - 480, so as a signed number it is -480, and the sign is kept in the
    // stored text.
    const auto windows = load<TBmpMeta>(fileHeader + le32(40) + le32(640) + le32(0xFFFFFE20));
    EXPECT_EQ(windows->GetValue("ImageWidth"), "640");
    EXPECT_EQ(windows->GetValue("ImageHeight"), "-480");
    // Read as a signed 16-bit number, 65000 would come out as -536.
    const auto os2 = load<TBmpMeta>(fileHeader + le32(12) + le16(65000) + le16(3));
    EXPECT_EQ(os2->GetValue("ImageWidth"), "65000");
    EXPECT_EQ(os2->GetValue("ImageHeight"), "3");
    EXPECT_TRUE(load<TBmpMeta>("BX" + std::string(30, '\0'))->Values.empty());
}

TEST(IcoMeta, KeepsTheLargestAndSmallestEntry)
{
    // A directory entry has 16 bytes and starts with one byte for the width and one for the
    // height. 256 does not fit in a byte, so 0 stands for it.
    const auto entry = [](std::uint8_t w, std::uint8_t h) {
        return std::string{static_cast<char>(w), static_cast<char>(h)} + std::string(14, '\0');
    };
    // The largest entry sits in the middle, so taking the first or last one would fail. The 0 must
    // become 256 before sizes are compared, or it would win as the smallest.
    const auto icon =
        load<TIcoMeta>(le16(0) + le16(1) + le16(3) + entry(16, 16) + entry(0, 0) + entry(48, 48));
    EXPECT_EQ(icon->GetValue("ImageCount"), "3");
    EXPECT_EQ(icon->GetValue("ImageWidth"), "256");
    EXPECT_EQ(icon->GetValue("ImageHeight"), "256");
    EXPECT_EQ(icon->GetValue("SmallestImageWidth"), "16");
    EXPECT_EQ(icon->GetValue("SmallestImageHeight"), "16");
    // Type 2 without entries and type 3 with one entry both leave the reader empty.
    EXPECT_TRUE(load<TIcoMeta>(le16(0) + le16(2) + le16(0))->Values.empty());
    EXPECT_TRUE(load<TIcoMeta>(le16(0) + le16(3) + le16(1) + entry(8, 8))->Values.empty());
}

// ---- SVG ----

TEST(SvgMeta, ConvertsLengths)
{
    FormatSettingsGuard guard;
    // 12.5 gives 12 and 13.5 gives 14: halves go to the even neighbour. A fraction followed by px
    // gives 0, as do the other units, the percentage and the empty text.
    const struct
    {
        std::string_view text;
        std::int32_t pixels;
    } cases[] = {{"800px", 800}, {"800", 800}, {"12.5", 12}, {"13.5", 14},
                 {"12.5px", 0},  {"210mm", 0}, {"100%", 0},  {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TSvgMeta::LengthToPixels(c.text), c.pixels) << c.text;
    // Parsing follows the current separator strictly: with a comma set, the form with a point is
    // no longer a number.
    FormatSettings().decimalSeparator = ',';
    EXPECT_EQ(TSvgMeta::LengthToPixels("12,5"), 12);
    EXPECT_EQ(TSvgMeta::LengthToPixels("12.5"), 0);
}

TEST(SvgMeta, ReadsSizeTitleAndRdf)
{
    // 210mm converts to 0 pixels, and such a height is left out rather than stored as 0. The title
    // is found through its namespace prefix, and the text of the nested tspan is joined to it.
    const auto svg = load<TSvgMeta>(
        "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg' "
        "xmlns:svg='http://www.w3.org/2000/svg' width='800px' height='210mm'>"
        "<svg:title>Plan <tspan>A</tspan></svg:title><desc>Wing</desc><metadata>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator>Carla"
        "</dc:creator></rdf:Description></rdf:RDF></metadata></svg>");
    EXPECT_EQ(svg->loadError(), "");
    EXPECT_EQ(svg->GetValue("ImageWidth"), "800");
    EXPECT_FALSE(svg->Values.contains("ImageHeight"));
    EXPECT_EQ(svg->GetValue("Title"), "Plan A");
    EXPECT_EQ(svg->GetValue("Desc"), "Wing");
    EXPECT_EQ(svg->GetValue("Creator"), "Carla");
}

TEST(SvgMeta, RefusesMalformedAndDeeplyNestedDocuments)
{
    EXPECT_NE(load<TSvgMeta>("<svg width='5'><title>x</svg>")->loadError(), "");
    // A parser that recursed once per level could run out of stack at 100000 open elements, so the
    // load has to return with an error. The root's width is not kept either.
    std::string deep = "<svg width='5'>";
    for (int i = 0; i < 100000; ++i)
        deep += "<g>";
    const auto nested = load<TSvgMeta>(deep);
    EXPECT_NE(nested->loadError(), "");
    EXPECT_TRUE(nested->Values.empty());
}

// ---- TIFF and raw ----

std::string exifJpeg(const std::string& tiff)
{
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The segment length includes its own two bytes but not the marker, hence the + 2.
    return std::string("\xFF\xD8\xFF\xE1", 4) +
           be16(static_cast<std::uint32_t>(payload.size() + 2)) + payload +
           std::string("\xFF\xD9", 2);
}

TEST(TiffMeta, OrfMagicIsAcceptedOnlyByTheOrfReader)
{
    // In little-endian order 0x4F52 is written as 'R', 'O', which makes the header "IIRO".
    test::TTiffBuilder orf(false, 0x4F52);
    orf.addIfd({orf.ascii(271, "OLYMPUS")});
    ASSERT_EQ(orf.bytes().substr(0, 4), "IIRO");
    EXPECT_EQ(load<TOrfMeta>(orf.bytes())->GetValue("Make"), "OLYMPUS");
    EXPECT_EQ(load<TTiffMeta>(orf.bytes())->GetValue("Make"), "");
    // Every reader of the family also reads a plain TIFF header.
    test::TTiffBuilder tiff(true);
    tiff.addIfd({tiff.ascii(271, "NIKON")});
    EXPECT_EQ(load<TOrfMeta>(tiff.bytes())->GetValue("Make"), "NIKON");
    // Both spellings of the extension must yield a reader: the lookup does not depend on letter
    // case.
    EXPECT_EQ(TMetaFileFactory::CreateForExtension(".NEF")->Children.size(), 0u);
    EXPECT_NE(dynamic_cast<TTiffMeta*>(TMetaFileFactory::CreateForExtension(".nef").get()),
              nullptr);
}

TEST(TiffMeta, Rw2TakesMissingExifValuesFromItsJpeg)
{
    test::TTiffBuilder inner(false);
    // Make is present here and in the outer file with different texts, which shows which one wins;
    // the date exists here alone.
    inner.addIfd({inner.ascii(36867, "2020:01:02 03:04:05"), inner.ascii(271, "Inner")});
    const std::string jpeg = exifJpeg(inner.bytes());

    test::TTiffBuilder rw2(false, 85);
    // Tag 46 has type 7, plain bytes, and its value is the complete JPEG. Its place in the file
    // becomes the thumbnail range.
    rw2.addIfd({rw2.shortValue(2, 4000),
                rw2.ascii(271, "Panasonic"),
                {46, 7, static_cast<std::uint32_t>(jpeg.size()), jpeg}});
    const auto reader = load<TRW2Meta>(rw2.bytes());
    EXPECT_EQ(reader->GetValue("SensorWidth"), "4000");
    EXPECT_EQ(reader->GetValue("Make"), "Panasonic"); // the file's own value stays
    EXPECT_EQ(reader->GetValue("DateTimeOriginal"), "2020:01:02 03:04:05");
    EXPECT_EQ(reader->ThumbnailLength, static_cast<std::int64_t>(jpeg.size()));
    // The offset counts from the start of the RW2 file, so the JPEG's start marker must be found
    // there.
    EXPECT_EQ(rw2.bytes().substr(static_cast<std::size_t>(reader->ThumbnailOffset), 2), "\xFF\xD8");
    // The merged key keeps its spelling in the field lists.
    EXPECT_EQ(reader->Children.FindByClass<TExif>()->Values.GetKeyNames().front().name,
              "DateTimeOriginal");
}

// The text has 28 bytes and 56 zeros bring it to 84, where the preview's offset and length stand.
// These 8 bytes and 20 more zeros end at 112, the offset the tests pass for the appended JPEG.
std::string rafFile(std::uint32_t offset, std::uint32_t length, const std::string& jpeg)
{
    std::string raf = "FUJIFILMCCD-RAW 0201FF383501" + std::string(56, '\0');
    raf += be32(offset) + be32(length) + std::string(20, '\0');
    return raf + jpeg;
}

TEST(RafMeta, ReadsTheExifOfItsPreview)
{
    test::TTiffBuilder tiff(true);
    tiff.addIfd({tiff.ascii(271, "FUJIFILM")});
    const std::string jpeg = exifJpeg(tiff.bytes());
    const auto raf = load<TRafMeta>(rafFile(112, static_cast<std::uint32_t>(jpeg.size()), jpeg));
    EXPECT_EQ(raf->loadError(), "");
    EXPECT_EQ(raf->GetValue("Make"), "FUJIFILM");
    EXPECT_EQ(raf->ThumbnailOffset, 112);
    EXPECT_EQ(raf->ThumbnailLength, static_cast<std::int64_t>(jpeg.size()));
    ASSERT_EQ(raf->Children.size(), 1u);
    EXPECT_EQ(raf->Children[0].Priority, kPriorityExif);

    // With an offset of 0 no preview is read, although the JPEG still lies at 112.
    EXPECT_EQ(load<TRafMeta>(rafFile(0, 10, jpeg))->GetValue("Make"), "");
    // A preview length past the end of the file is refused before anything is copied.
    const auto overlong = load<TRafMeta>(rafFile(112, 0xFFFFFF00, jpeg));
    EXPECT_NE(overlong->loadError(), "");
    EXPECT_TRUE(overlong->Children.empty());
    EXPECT_FALSE(overlong->GetThumbnailStream("/nonexistent").has_value());
}

} // namespace
} // namespace nmw
