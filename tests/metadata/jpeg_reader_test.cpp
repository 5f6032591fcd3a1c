/*
 * Builds JPEG files segment by segment in memory and checks what TJpegMeta reports about them.
 * Small helpers produce the marker segments, the frame header and the Exif and IPTC payloads; a
 * test joins them after the start marker, loads the result and asks the reader by key. Values from
 * embedded blocks are asked of the JPEG reader too, whichever child holds them. The later tests
 * damage the files in various places to fix where the segment walk goes on and where it ends.
 */
#include "metadata/jpeg_reader.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "metadata/exif_reader.h"
#include "metadata/iptc_reader.h"
#include "metadata/xmp_reader.h"
#include "support/temp_dir.h"
#include "support/tiff_builder.h"

namespace nmw {
namespace {

using test::TTiffBuilder;

// The big-endian length counts its own two bytes but not the marker, so a payload may have at most
// 65533 bytes.
std::string segment(std::uint8_t marker, std::string_view payload)
{
    const std::size_t length = payload.size() + 2;
    std::string s = {'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)};
    return s + std::string(payload);
}

// Height comes before width in the file, the reverse of the parameter order. The component entries
// are identical filler of 3 bytes.
std::string sof(std::uint8_t marker, int width, int height, int components = 3)
{
    std::string body = {8,
                        static_cast<char>(height >> 8),
                        static_cast<char>(height & 0xFF),
                        static_cast<char>(width >> 8),
                        static_cast<char>(width & 0xFF),
                        static_cast<char>(components)};
    for (int i = 0; i < components; ++i)
        body += std::string("\x01\x11\x00", 3);
    return segment(marker, body);
}

const std::string kSoi = "\xFF\xD8";
// A scan header of length 2, that is without fields, followed by text that contains no 0xFF and so
// no marker.
const std::string kSos = std::string("\xFF\xDA\x00\x02", 4) + "entropy-coded data";
// Version bytes 1 and 1, unit 1 for inches, 0x48 = 72 in both directions and a thumbnail of 0 x 0.
const std::string kJfif = segment(0xE0, std::string("JFIF\0\x01\x01\x01\x00\x48\x00\x48\0\0", 14));

struct TLoaded
{
    TJpegMeta jpeg;
    const TMetaData* child(const std::type_info& type) const
    {
        for (const auto& c : jpeg.Children) {
            const TMetaData& reader = *c;
            if (typeid(reader) == type)
                return c.get();
        }
        return nullptr;
    }
};

// Fills a reader that the caller owns, so that a test can also look at its children and thumbnail
// fields afterwards.
void load(TJpegMeta& jpeg, const std::string& bytes)
{
    const TByteSource source = TByteSource::fromMemory(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    TByteReader stream = source.reader();
    jpeg.LoadFromStream(stream);
}

TEST(Jpeg, StoresFrameHeader_OfTheFirstFrameSegment)
{
    struct Case
    {
        std::string_view name;
        std::string file;
        std::string_view process;
    };
    // DHT (0xC4) lies among the 0xC0 to 0xCF markers but is no frame header. Taken for one, its
    // bytes of 0x01 would give 0x0101 = 257 for both width and height.
    const Case cases[] = {
        {"baseline after DHT",
         kSoi + segment(0xC4, std::string(20, '\x01')) + sof(0xC0, 640, 480) + kSos,
         "Baseline DCT, Huffman coding"},
        {"progressive", kSoi + sof(0xC2, 640, 480) + kSos, "Progressive DCT, Huffman coding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJpegMeta jpeg;
        load(jpeg, c.file);
        EXPECT_EQ(jpeg.GetValue("ImageWidth"), "640");
        EXPECT_EQ(jpeg.GetValue("ImageHeight"), "480");
        EXPECT_EQ(jpeg.GetValue("EncodingProcess"), c.process);
        EXPECT_EQ(jpeg.GetValue("BitsPerSample"), "8");
        EXPECT_EQ(jpeg.GetValue("ColorComponents"), "3");
    }
}

TEST(Jpeg, ReadsJfif_AndStoresNoComment)
{
    TJpegMeta jpeg;
    load(jpeg, kSoi + kJfif + segment(0xFE, "a comment") + sof(0xC0, 8, 8) + kSos);
    EXPECT_EQ(jpeg.GetValue("JFIFVersion"), "1.01");
    EXPECT_EQ(jpeg.GetValue("ResolutionUnit"), "inches");
    EXPECT_EQ(jpeg.GetValue("XResolution"), "72");
    EXPECT_EQ(jpeg.GetValue("YResolution"), "72");
    EXPECT_EQ(jpeg.GetValue("ThumbnailWidth"), "");
    // The sum catches extra keys: five from the frame header and four from JFIF. A stored comment
    // or the 0 x 0 thumbnail size would raise it.
    EXPECT_EQ(jpeg.Values.size() + jpeg.Children[0].Values.size(), 5u + 4u);
}

// Without an offset the TIFF has one directory. With one, a second directory gets the thumbnail's
// offset (tag 513) and a length of 100 (tag 514). The offset counts from the TIFF header, not from
// the start of the file.
std::string exifPayload(std::string_view make, std::uint32_t thumbnailOffset = 0)
{
    TTiffBuilder tiff(false);
    // The comma operator makes sure the directory is added before its next-directory field is
    // asked for. The position must be taken now, because adding the second directory would change
    // which one is last.
    const std::uint32_t link = (tiff.addIfd({tiff.ascii(271, make)}), tiff.lastNextFieldOffset());
    if (thumbnailOffset != 0) {
        const std::uint32_t ifd1 =
            tiff.addIfd({tiff.longValue(513, thumbnailOffset), tiff.longValue(514, 100)});
        // Until this field is patched, nothing leads from the first directory to the second.
        tiff.put32(link, ifd1);
    }
    return std::string("Exif\0\0", 6) + tiff.bytes();
}

TEST(Jpeg, LocatesExifThumbnail_InTheFile)
{
    std::string file = kSoi + segment(0xE1, exifPayload("Canon", 1000));
    // 2 bytes of start marker plus 4 of segment marker and length. The Exif identifier takes 6
    // more, so the TIFF starts at 12 and the thumbnail at 12 + 1000 = 1012 in the file.
    const std::size_t payloadStart = 2 + 4;
    file += sof(0xC0, 8, 8) + kSos;
    // Pads the file to 1112 bytes, so the thumbnail range of 100 bytes ends exactly at the end of
    // the file.
    file.resize(payloadStart + 6 + 1000 + 100, '\0');
    TJpegMeta jpeg;
    load(jpeg, file);
    EXPECT_EQ(jpeg.ThumbnailOffset, static_cast<std::int64_t>(payloadStart + 6 + 1000));
    EXPECT_EQ(jpeg.ThumbnailLength, 100);
}

TEST(Jpeg, FeedsOneExifChild_FromEveryExifSegment)
{
    TJpegMeta jpeg;
    // The second block is in an APP2 segment, so Exif must be recognised by its identifier and not
    // by the marker. It joins the existing child, and the Make read first stays.
    load(jpeg, kSoi + segment(0xE1, exifPayload("First")) + segment(0xE2, exifPayload("Second")) +
                   sof(0xC0, 8, 8) + kSos);
    ASSERT_EQ(jpeg.Children.size(), 1u);
    EXPECT_EQ(jpeg.GetValue("Make"), "First");
}

TEST(Jpeg, ReadsJpsDescriptor)
{
    struct Case
    {
        std::string_view name;
        char flags, layout, type;
        std::string_view expectedType, expectedLayout, height, width;
    };
    // Flag 1 halves the height and flag 2 the width. The layout number is read according to the
    // type: 2 means side by side for stereo, 1 means left eye for mono.
    const Case cases[] = {
        {"stereo side by side", 2, 2, 1, "Stereo", "Side By Side", "Full height", "Half width"},
        {"mono left", 1, 1, 0, "Mono", "Left Eye", "Half height", "Full width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // After the 8-byte identifier come a block length of 4 and the four descriptor bytes, the
        // first of them 0. The 0 behind the type and the 5 form the two-byte length of the
        // comment.
        const std::string payload = std::string("_JPSJPS_\0\x04\0", 11) +
                                    std::string{c.flags, c.layout, c.type, 0} + "\x05" + "hello";
        TJpegMeta jpeg;
        load(jpeg, kSoi + segment(0xE3, payload) + sof(0xC0, 8, 8) + kSos);
        EXPECT_EQ(jpeg.GetValue("JPSType"), c.expectedType);
        EXPECT_EQ(jpeg.GetValue("JPSLayout"), c.expectedLayout);
        EXPECT_EQ(jpeg.GetValue("JPSHeightFlag"), c.height);
        EXPECT_EQ(jpeg.GetValue("JPSWidthFlag"), c.width);
        EXPECT_EQ(jpeg.GetValue("JPSComment"), "hello");
    }
}

// Two datasets 2:25 (0x19), with 5 + 5 and 5 + 4 bytes. The total of 19 fits the single size byte
// that the Photoshop tests write.
std::string iptcDatasets()
{
    return std::string("\x1C\x02\x19\x00\x05", 5) + "alpha" +
           std::string("\x1C\x02\x19\x00\x04", 5) + "beta";
}

TEST(Jpeg, ReadsAxsTrailer_OnlyWithoutApplicationSegments)
{
    const std::string image = sof(0xC0, 8, 8) + kSos + "\xFF\xD9";
    for (const bool withJfif : {false, true}) {
        SCOPED_TRACE(withJfif);
        std::string file = kSoi + (withJfif ? kJfif : "") + image;
        // The stored offset lies 12 bytes before the end of the image, and the datasets start 12
        // bytes after it, behind "IPTC" and 8 zeros. Without JFIF the image has 45 bytes, so 33 is
        // stored and the datasets start at 57, which is 33 + 24.
        const auto start = static_cast<std::uint32_t>(file.size()) - 12;
        file += "IPTC" + std::string(8, '\0') + iptcDatasets();
        // The trailer takes the last 12 bytes of the file: the name, the big-endian offset and 4
        // filler bytes.
        file += "AXS!" +
                std::string{static_cast<char>(start >> 24), static_cast<char>(start >> 16),
                            static_cast<char>(start >> 8), static_cast<char>(start)} +
                "xxxx";
        TJpegMeta jpeg;
        load(jpeg, file);
        EXPECT_EQ(jpeg.GetValue("Keywords"), withJfif ? "" : "alpha, beta");
    }
}

TEST(Jpeg, FindsIptc_AmongPhotoshopResources)
{
    // The 3 data bytes are padded to an even count. A walk that ignored the padding would look for
    // the next "8BIM" one byte too early.
    const std::string other = std::string("8BIM\x04\x25\0\0\0\0\0\x03", 12) + "abc" + '\0';
    const std::string data = iptcDatasets();
    // The resource has a name of 3 characters, which the walk must step over to reach the size.
    // The literal is split because \x takes all hex digits that follow, and "abc" would become
    // part of the escape.
    const std::string iptc = std::string("8BIM\x04\x04\x03"
                                         "abc\0\0\0",
                                         13) +
                             static_cast<char>(data.size()) + data;
    TJpegMeta jpeg;
    load(jpeg, kSoi + segment(0xED, std::string("Photoshop 3.0\0", 14) + other + iptc) +
                   sof(0xC0, 8, 8) + kSos);
    EXPECT_EQ(jpeg.GetValue("Keywords"), "alpha, beta");
}

// Writers that keep an old IPTC block beside a new one repeat its datasets: a value the first
// block gave is not listed again, while new values are added in file order.
TEST(Jpeg, TakesEachIptcValueOnce_FromRepeatingBlocks)
{
    auto dataset = [](int number, std::string_view text) {
        return std::string{'\x1C', '\x02', static_cast<char>(number), '\0',
                           static_cast<char>(text.size())} +
               std::string(text);
    };
    // The size is written in one byte after three zeros, so the data must stay below 256 bytes;
    // the two blocks have 31 and 41. No padding follows these odd sizes, as the segment ends
    // there.
    auto app13 = [](const std::string& data) {
        return segment(0xED, std::string("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0", 25) +
                                 static_cast<char>(data.size()) + data);
    };
    const std::string first = dataset(25, "alpha") + dataset(25, "beta") + dataset(5, "Harbour");
    // "Harbour", "alpha" and "beta" repeat the first block and "gamma" is new, so "gamma" alone is
    // added to the list.
    const std::string second = dataset(5, "Harbour") + dataset(25, "alpha") +
                               dataset(25, "beta") + dataset(25, "gamma");
    TJpegMeta jpeg;
    load(jpeg, kSoi + app13(first) + app13(second) + sof(0xC0, 8, 8) + kSos);
    EXPECT_EQ(jpeg.GetValue("Keywords"), "alpha, beta, gamma");
    EXPECT_EQ(jpeg.GetValue("ObjectName"), "Harbour");
}

// A resource whose size runs past the APP13 segment ends the resource walk only: the resources
// before it and the frame header after the segment are still read.
TEST(Jpeg, ReadsFrameHeader_AfterPhotoshopResourceRunningPastItsSegment)
{
    const std::string data = iptcDatasets();
    // The final zero pads the 19 data bytes to 20, so the overlong resource starts where the walk
    // expects it.
    const std::string iptc =
        std::string("8BIM\x04\x04\0\0\0\0\0", 11) + static_cast<char>(data.size()) + data + '\0';
    // The size field claims 0x7FFFFFF0 bytes, but 5 follow.
    const std::string overlong = std::string("8BIM\x04\x0C\0\0\x7F\xFF\xFF\xF0", 12) + "thumb";
    TJpegMeta jpeg;
    load(jpeg, kSoi + segment(0xED, std::string("Photoshop 3.0\0", 14) + iptc + overlong) +
                   sof(0xC0, 640, 480) + kSos);
    EXPECT_EQ(jpeg.GetValue("Keywords"), "alpha, beta");
    EXPECT_EQ(jpeg.GetValue("ImageWidth"), "640");
}

// Fill bytes before a marker and the standalone markers RSTn and TEM carry no length (ITU T.81);
// stray bytes after a segment and a damaged application segment are what real cameras and
// editors leave. The frame header after any of them is still found.
TEST(Jpeg, FindsTheFrameHeader_PastFillBytesStrayBytesAndDamagedSegments)
{
    struct Case
    {
        std::string_view name;
        std::string file;
    };
    // Both checks matter in each row: the JFIF version shows that the earlier segment was kept,
    // the width that the frame header was reached. In the first row substr(1) drops the JFIF
    // segment's own 0xFF, so of the three written before it two are fill. In the stray bytes, 0xFF
    // followed by 0 must not pass for a marker.
    const Case cases[] = {
        {"fill bytes",
         kSoi + "\xFF\xFF\xFF" + kJfif.substr(1) + "\xFF" + sof(0xC0, 640, 480) + kSos},
        {"RST0 and RST7", kSoi + kJfif + "\xFF\xD0\xFF\xD7" + sof(0xC0, 640, 480) + kSos},
        {"TEM", kSoi + kJfif + "\xFF\x01" + sof(0xC0, 640, 480) + kSos},
        {"stray bytes after a segment",
         kSoi + kJfif + std::string("\0\0garbage\xFF\0", 11) + sof(0xC0, 640, 480) + kSos},
        {"Exif identifier with nothing after it",
         kSoi + kJfif + segment(0xE1, std::string("Exif\0", 5)) + sof(0xC0, 640, 480) + kSos},
        {"Photoshop resource name running past its segment",
         kSoi + kJfif + segment(0xED, std::string("Photoshop 3.0\0", 14) + "8BIM\x04\x04\x40") +
             sof(0xC0, 640, 480) + kSos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJpegMeta jpeg;
        load(jpeg, c.file);
        EXPECT_EQ(jpeg.GetValue("ImageWidth"), "640");
        EXPECT_EQ(jpeg.GetValue("JFIFVersion"), "1.01");
    }
}

TEST(Jpeg, EndsWalk_AtDamage_KeepingWhatWasRead)
{
    struct Case
    {
        std::string_view name;
        std::string file;
        std::string_view make, width;
    };
    // The gap is one byte longer than kMaxJpegGapBytes, so the search gives up before the frame
    // header while the Exif values stay. The cut segment yields no Make at all. An application
    // segment whose identifier has no closing zero does not end the walk: the width behind it is
    // still read.
    const Case cases[] = {
        {"no marker within the gap limit",
         kSoi + segment(0xE1, exifPayload("Pentax")) + std::string(kMaxJpegGapBytes + 1, 'x') +
             sof(0xC0, 8, 8),
         "Pentax", ""},
        {"length below 2",
         kSoi + segment(0xE1, exifPayload("Leica")) + "\xFF\xE5\x00\x01" + sof(0xC0, 8, 8), "Leica",
         ""},
        {"segment cut short", kSoi + segment(0xE1, exifPayload("Ricoh")).substr(0, 30), "", ""},
        {"identifier without zero", kSoi + segment(0xEF, "Q 70") + sof(0xC0, 8, 8) + kSos, "", "8"},
        {"no start of image", "\xFF\xD9" + sof(0xC0, 8, 8), "", ""},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJpegMeta jpeg;
        load(jpeg, c.file);
        EXPECT_EQ(jpeg.GetValue("Make"), c.make);
        EXPECT_EQ(jpeg.GetValue("ImageWidth"), c.width);
    }
}

TEST(Jpeg, LoadsFromFile_ThroughTheFactoryExtension)
{
    // The directory object must outlive the load, since the reader opens the file by its path.
    test::TTempDir dir;
    const std::string path = dir.write("photo.JPG", kSoi + segment(0xE1, exifPayload("Olympus")) +
                                                        sof(0xC0, 4, 3) + kSos);
    TJpegMeta jpeg;
    jpeg.LoadFromFile(path);
    EXPECT_EQ(jpeg.GetValue("Make"), "Olympus");
    // The frame is 4 wide and 3 high, so swapped dimensions would show up here.
    EXPECT_EQ(jpeg.GetIntValue("ImageHeight"), 3);
}

} // namespace
} // namespace nmw
