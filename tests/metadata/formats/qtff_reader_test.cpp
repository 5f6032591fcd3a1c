#include "metadata/formats/qtff_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "metadata/exif_reader.h"
#include "metadata/support/media_bytes.h"
#include "metadata/support/tiff_builder.h"
#include "metadata/xmp_reader.h"

namespace nmw {
namespace {

using test::be;
using test::loadBytes;

std::string atom(std::string_view type, std::string_view body)
{
    return be(body.size() + 8, 4) + std::string(type) + std::string(body);
}

std::string fullBox(std::string_view type, int version, std::string_view body)
{
    return atom(type, static_cast<char>(version) + std::string(3, '\0') + std::string(body));
}

std::string mvhd(std::uint32_t scale, std::uint32_t duration, std::uint32_t created = 0)
{
    return fullBox("mvhd", 0,
                   be(created, 4) + be(created, 4) + be(scale, 4) + be(duration, 4) +
                       std::string(80, '\0'));
}

std::string tkhd(int width, int height)
{
    return atom("tkhd", std::string(76, '\0') + be(width, 2) + std::string(2, '\0') +
                            be(height, 2) + std::string(2, '\0'));
}

std::string hdlr(std::string_view type)
{
    return fullBox("hdlr", 0, std::string(4, '\0') + std::string(type) + std::string(13, '\0'));
}

std::string mdhd(std::uint32_t scale)
{
    return fullBox("mdhd", 0, std::string(8, '\0') + be(scale, 4) + std::string(8, '\0'));
}

std::string videoTrack(int width, int height, std::uint32_t scale, std::uint32_t samples,
                       std::uint32_t delta)
{
    const std::string stts = fullBox("stts", 0, be(1, 4) + be(samples, 4) + be(delta, 4));
    return atom("trak", tkhd(width, height) + atom("mdia", mdhd(scale) + hdlr("vide") +
                                                               atom("minf", atom("stbl", stts))));
}

std::string movie(std::string_view moovBody)
{
    return atom("ftyp", "isom" + std::string(4, '\0')) + atom("moov", moovBody);
}

TEST(QtffMeta, ReadsMovieHeaderTracksAndFrameRates)
{
    const std::string audioTrack = atom(
        "trak", tkhd(0, 0) + atom("mdia", mdhd(44100) + hdlr("soun") +
                                              atom("minf", atom("stbl", fullBox("stts", 0, "")))));
    const auto meta = loadBytes<TQtffMeta>(movie(mvhd(600, 7500, 3786912000u) + audioTrack +
                                                 videoTrack(1920, 1080, 30000, 300, 1001)));
    EXPECT_EQ(meta->GetValue("HeaderFileType"), "isom");
    EXPECT_EQ(meta->GetValue("Duration"), "12"); // 12.5 rounds to even
    EXPECT_EQ(meta->GetValue("CreationTime"), "2024-01-01 00:00:00Z");
    EXPECT_EQ(meta->GetValue("ImageWidth"), "1920");
    EXPECT_EQ(meta->GetValue("ImageHeight"), "1080");
    EXPECT_EQ(meta->GetValue("FrameRate"), "29.97");

    EXPECT_EQ(
        loadBytes<TQtffMeta>(movie(videoTrack(640, 480, 24000, 10, 1001)))->GetValue("FrameRate"),
        "23.976");
    // The larger picture wins whatever the track order.
    const auto two = loadBytes<TQtffMeta>(movie(videoTrack(640, 480, 25, 1, 1) +
                                                videoTrack(1280, 720, 25, 1, 1) +
                                                videoTrack(320, 240, 25, 1, 1)));
    EXPECT_EQ(two->GetValue("ImageWidth"), "1280");
    EXPECT_EQ(two->GetValue("ImageHeight"), "720");
    // Not a movie: nothing.
    EXPECT_TRUE(loadBytes<TQtffMeta>(atom("free", "xxxx"))->Values.empty());
    EXPECT_TRUE(loadBytes<TQtffMeta>(atom("junk", "xxxx") + "garbage")->Values.empty());
}

// 0 and the 1970 epoch (seconds since 1904) are what writers leave when they know no time.
TEST(QtffMeta, MovieHeaderPlaceholdersGiveNoDate)
{
    struct Case
    {
        std::uint32_t created;
        std::string_view expected;
    };
    const Case cases[] = {
        {0, "<none>"},
        {2082844800u, "<none>"},
        {2082844801u, "1970-01-01 00:00:01Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created);
        const auto meta = loadBytes<TQtffMeta>(movie(mvhd(600, 600, c.created)));
        for (const std::string_view key : {"CreationTime", "ModifyTime"}) {
            const std::string* value = meta->Values.find(key);
            EXPECT_EQ(value != nullptr ? *value : "<none>", c.expected) << key;
        }
    }
}

TEST(QtffMeta, ReadsTheMovieAfterAnyLeadingTopLevelBoxes)
{
    const std::string moov = atom("moov", mvhd(600, 6000) + videoTrack(640, 480, 25, 1, 1));
    for (const std::string& lead :
         {atom("free", std::string(16, '\0')), atom("wide", "") + atom("mdat", "frames"),
          atom("skip", "") + atom("ftyp", "qt  " + std::string(4, '\0'))}) {
        const auto meta = loadBytes<TQtffMeta>(lead + moov);
        EXPECT_EQ(meta->GetValue("Duration"), "10") << lead.substr(4, 4);
        EXPECT_EQ(meta->GetValue("ImageWidth"), "640") << lead.substr(4, 4);
    }
}

TEST(QtffMeta, ReadsUserDataItemListsAndLocations)
{
    const std::string location = "+37.3349-122.0090+031.130/";
    const std::string udta =
        atom("udta", atom("\xA9xyz", be(location.size(), 2) + "\x15\xC7" + location) +
                         atom("\xA9nam", be(5, 2) + std::string(2, '\0') + "Title"));
    const auto quickTime = loadBytes<TQtffMeta>(movie(udta));
    EXPECT_EQ(quickTime->GetValue("Title"), "Title");
    EXPECT_EQ(quickTime->GetValue("GPSLatitude"), "37 deg 20' 5.64\" N");
    EXPECT_EQ(quickTime->GetValue("GPSLongitude"), "122 deg 0' 32.40\" W");
    EXPECT_EQ(quickTime->GetValue("GPSAltitude"), "31.130");
    EXPECT_FALSE(quickTime->Values.contains("GPSCoordinates"));

    auto data = [](std::uint32_t type, std::string_view payload) {
        return atom("data", be(type, 4) + be(0, 4) + std::string(payload));
    };
    const std::string keys =
        fullBox("keys", 0,
                be(2, 4) + atom("mdta", "com.apple.quicktime.location.ISO6709") +
                    atom("mdta", "com.apple.quicktime.make"));
    const std::string ilst =
        atom("ilst", atom(be(1, 4), data(1, location)) + atom(be(2, 4), data(1, "Apple")) +
                         atom(be(9, 4), data(1, "out of range")) +
                         atom("trkn", data(0, be(0, 2) + be(3, 2) + be(12, 2) + be(0, 2))) +
                         atom("\xA9"
                              "ART",
                              data(1, "Artist")) +
                         atom("\xA9"
                              "alb",
                              atom("data", be(1, 4) + be(1, 4) + "localised")));
    const auto mdta = loadBytes<TQtffMeta>(movie(fullBox("meta", 0, keys + ilst)));
    EXPECT_EQ(mdta->GetValue("GPSLatitude"), "37 deg 20' 5.64\" N");
    EXPECT_EQ(mdta->GetValue("Make"), "Apple");
    EXPECT_EQ(mdta->GetValue("Track"), "3 of 12");
    EXPECT_EQ(mdta->GetValue("Artist"), "Artist");
    EXPECT_FALSE(mdta->Values.contains("Album")); // only locale 0 is read
    EXPECT_EQ(TQtffMeta::NormalizeMdtaKey("com.apple.quicktime.location.ISO6709"),
              "LocationISO6709");
}

TEST(QtffMeta, FormatsIso6709Locations)
{
    struct Case
    {
        std::string_view text, latitude, longitude, altitude;
    };
    for (const Case& c : {
             Case{"+37.3349-122.0090+031.130/", "37 deg 20' 5.64\" N", "122 deg 0' 32.40\" W",
                  "31.130"},
             Case{"-3720.09+12200.54/", "37 deg 20' 5.40\" S", "122 deg 0' 32.40\" E", ""},
             Case{"+372005.64-1220032.40-010/", "37 deg 20' 5.64\" N", "122 deg 0' 32.40\" W",
                  "-10"},
         }) {
        SCOPED_TRACE(c.text);
        std::string latitude, longitude, altitude;
        ASSERT_TRUE(TQtffMeta::ParseIso6709(c.text, latitude, longitude, altitude));
        EXPECT_EQ(latitude, c.latitude);
        EXPECT_EQ(longitude, c.longitude);
        EXPECT_EQ(altitude, c.altitude);
    }
    std::string a, b, c;
    EXPECT_FALSE(TQtffMeta::ParseIso6709("37.3349,-122.0090", a, b, c));
    // A number no coordinate can hold gives no text rather than an undefined conversion.
    EXPECT_EQ(TQtffMeta::FormatDms(true, std::string(30, '9'), '+'), "");
    EXPECT_EQ(TQtffMeta::FormatDms(true, "12345678901234567890.5", '+'), "");
}

TEST(QtffMeta, ReadsAudioDescriptionsAndBitrates)
{
    const std::string esds = fullBox("esds", 0,
                                     std::string("\x03\x80\x80\x80\x22", 5) + std::string(3, '\0') +
                                         std::string("\x04\x80\x80\x80\x14", 5) +
                                         std::string(5, '\0') + be(160000, 4) + be(128000, 4));
    const std::string sound = be(0, 8) + be(2, 2) + be(16, 2) + be(0, 4) + be(44100u << 16, 4);
    const std::string entry = "mp4a" + std::string(6, '\0') + be(1, 2) + sound + esds;
    const std::string stsd = fullBox("stsd", 0, be(1, 4) + be(entry.size() + 4, 4) + entry);
    const std::string track =
        atom("trak", atom("mdia", mdhd(44100) + hdlr("soun") + atom("minf", atom("stbl", stsd))));
    const auto meta = loadBytes<TQtffMeta>(movie(track));
    EXPECT_EQ(meta->GetValue("AudioFormat"), "mp4a");
    EXPECT_EQ(meta->GetValue("AudioChannels"), "2");
    EXPECT_EQ(meta->GetValue("AudioSampleType"), "16bit");
    EXPECT_EQ(meta->GetValue("AudioSampleRate"), "44100");
    EXPECT_EQ(meta->GetValue("AudioBitrate"), "128000");

    // Without esds: the bit rate from the sample sizes and the movie's duration.
    const std::string stsz =
        fullBox("stsz", 0, be(0, 4) + be(3, 4) + be(1000, 4) + be(1000, 4) + be(2000, 4));
    const std::string sized =
        atom("trak", atom("mdia", mdhd(44100) + hdlr("soun") + atom("minf", atom("stbl", stsz))));
    EXPECT_EQ(loadBytes<TQtffMeta>(movie(mvhd(1, 2) + sized))->GetValue("AudioBitrate"), "16000");
}

TEST(QtffMeta, EndsDamagedAndDeepWalks)
{
    // An atom running past the end ends the walk quietly with what was read.
    const std::string cut = movie(mvhd(1, 5) + atom("trak", tkhd(10, 20)) + be(1000, 4) + "trak");
    const auto meta = loadBytes<TQtffMeta>(cut);
    EXPECT_EQ(meta->GetValue("Duration"), "5");
    EXPECT_EQ(meta->GetValue("ImageWidth"), "10");
    EXPECT_TRUE(meta->loadError().empty());
    // Two thousand nested tracks: the depth limit ends the walk instead of the stack.
    std::string nested = tkhd(1, 1);
    for (int i = 0; i < 2000; ++i)
        nested = atom("trak", nested);
    const auto deep = loadBytes<TQtffMeta>(movie(nested));
    EXPECT_FALSE(deep->loadError().empty());
    EXPECT_FALSE(deep->Values.contains("ImageWidth"));
    // A 64-bit size below 16 is damage, not a loop.
    EXPECT_EQ(loadBytes<TQtffMeta>(movie(be(1, 4) + "trak" + be(8, 8)))->Values.size(), 1u);
}

TEST(QtffMeta, SetsTheCanonThumbnailOnlyForARealPreview)
{
    const std::uint8_t uuid[] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                                 0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
    const std::string canon(reinterpret_cast<const char*>(uuid), 16);
    const std::string file =
        movie(atom("uuid", canon + atom("THMB", std::string(16, '\0') + "JPEGDATA")));
    const auto meta = loadBytes<TQtffMeta>(file);
    EXPECT_EQ(meta->ThumbnailLength, 8);
    EXPECT_EQ(file.substr(static_cast<std::size_t>(meta->ThumbnailOffset), 8), "JPEGDATA");
    // A THMB body of 16 bytes or fewer holds no preview: no negative length is recorded.
    const auto empty = loadBytes<TQtffMeta>(movie(atom("uuid", canon + atom("THMB", "short"))));
    EXPECT_FALSE(empty->HasThumbnail());
}

// ---- HEIF items ----

std::string infe(int version, std::uint32_t id, std::string_view type,
                 std::string_view contentType = {})
{
    std::string body = (version == 3 ? be(id, 4) : be(id, 2)) + be(0, 2) + std::string(type) +
                       std::string(1, '\0');
    if (type == "mime")
        body += std::string(contentType) + std::string(1, '\0') + std::string(1, '\0');
    return fullBox("infe", version, body);
}

struct TExtent
{
    std::uint64_t offset, length;
};

struct TLocation
{
    std::uint32_t id;
    std::vector<TExtent> extents;
};

// An iloc box of version 1 with 4-byte offsets and lengths, and index fields of indexSize bytes.
std::string iloc(const std::vector<TLocation>& items, int indexSize = 0, int offsetSize = 4)
{
    std::string body = be(static_cast<std::uint32_t>(offsetSize << 12 | 4 << 8 | indexSize), 2) +
                       be(items.size(), 2);
    for (const TLocation& item : items) {
        body += be(item.id, 2) + be(0, 2) + be(0, 2) + be(item.extents.size(), 2);
        for (const TExtent& e : item.extents)
            body += std::string(static_cast<std::size_t>(indexSize), '\x07') +
                    be(e.offset, offsetSize) + be(e.length, 4);
    }
    return fullBox("iloc", 1, body);
}

std::string ispe(std::uint32_t width, std::uint32_t height)
{
    return fullBox("ispe", 0, be(width, 4) + be(height, 4));
}

// A HEIF file whose items' data follow the meta box; locations are given relative to that data
// and moved to file offsets.
std::string heif(std::string_view iinfChildren, std::vector<TLocation> locations,
                 std::string_view data, int indexSize = 0, int offsetSize = 4)
{
    const std::string ftyp = atom("ftyp", "heic" + std::string(4, '\0'));
    const std::string iprp =
        atom("iprp", atom("ipco", ispe(512, 512) + ispe(4032, 3024) + ispe(320, 240)));
    auto build = [&](std::uint64_t base) {
        std::vector<TLocation> moved = locations;
        for (TLocation& l : moved)
            for (TExtent& e : l.extents)
                e.offset += base;
        const std::string iinf = fullBox("iinf", 0, be(2, 2) + std::string(iinfChildren));
        return ftyp + fullBox("meta", 0, iinf + iloc(moved, indexSize, offsetSize) + iprp);
    };
    const std::uint64_t base = build(0).size();
    return build(base) + std::string(data);
}

std::string exifItem()
{
    test::TTiffBuilder tiff(false);
    tiff.addIfd({tiff.ascii(0x010F, "Apple"), tiff.ascii(0x0110, "iPhone")});
    return be(6, 4) + std::string("Exif\0\0", 6) + tiff.bytes();
}

const std::string kXmp =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
    "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/heic'/></rdf:RDF></x:xmpmeta>";

TEST(HeifItems, HandsTheExifAndXmpItemsToTheirReaders)
{
    const std::string exif = exifItem();
    const std::string file = heif(
        infe(2, 1, "hvc1") + infe(2, 2, "Exif") + infe(2, 3, "mime", "application/rdf+xml") +
            infe(2, 4, "mime", "text/plain"),
        {{2, {{0, exif.size()}}}, {3, {{exif.size(), kXmp.size()}}}, {4, {{0, 4}}}}, exif + kXmp);
    const auto meta = loadBytes<TQtffMeta>(file);
    EXPECT_EQ(meta->GetValue("ImageWidth"), "4032"); // the largest ispe
    EXPECT_EQ(meta->GetValue("ImageHeight"), "3024");
    EXPECT_EQ(meta->GetValue("Make"), "Apple");
    ASSERT_NE(meta->Children.FindByClass<TXmp>(), nullptr);
    EXPECT_EQ(meta->GetValue("Format"), "image/heic");
    EXPECT_TRUE(meta->loadError().empty());
}

TEST(HeifItems, FindsTheTiffHeaderWhereverTheExifItemPutsIt)
{
    test::TTiffBuilder tiff(true);
    tiff.addIfd({tiff.ascii(0x010F, "Apple")});
    const std::string identifier("Exif\0\0", 6);
    // The distance field, then what lies between it and the TIFF header: what the format
    // prescribes, the bare header of many phones, and a distance that does not match.
    const std::vector<std::string> items{be(6, 4) + identifier, be(0, 4), be(0, 4) + identifier,
                                         be(4, 4) + identifier, be(2, 4) + "??" + identifier};
    for (const std::string& head : items) {
        const std::string exif = head + tiff.bytes();
        const auto meta =
            loadBytes<TQtffMeta>(heif(infe(2, 2, "Exif"), {{2, {{0, exif.size()}}}}, exif));
        EXPECT_EQ(meta->GetValue("Make"), "Apple") << testing::PrintToString(head);
    }
    // No TIFF header at all: nothing is read, and nothing raised.
    const std::string junk = be(0, 4) + "no tiff here";
    const auto none =
        loadBytes<TQtffMeta>(heif(infe(2, 2, "Exif"), {{2, {{0, junk.size()}}}}, junk));
    EXPECT_EQ(none->Children.FindByClass<TExif>(), nullptr);
    EXPECT_TRUE(none->loadError().empty());
}

TEST(HeifItems, JoinsExtentsAndReadsExtentIndexes)
{
    const std::string exif = exifItem();
    const std::size_t half = exif.size() / 2;
    // The second half first in the file, so joining in extent order matters.
    const std::string data = exif.substr(half) + exif.substr(0, half);
    const std::string split = heif(
        infe(3, 2, "Exif"), {{2, {{exif.size() - half, half}, {0, exif.size() - half}}}}, data, 4);
    EXPECT_EQ(loadBytes<TQtffMeta>(split)->GetValue("Model"), "iPhone");
    // Offset size 2 is not a size iloc allows: nothing is extracted and nothing raised.
    const auto odd =
        loadBytes<TQtffMeta>(heif(infe(2, 2, "Exif"), {{2, {{0, exif.size()}}}}, exif, 0, 2));
    EXPECT_EQ(odd->GetValue("Make"), "");
    EXPECT_EQ(odd->GetValue("ImageWidth"), "4032");
}

TEST(HeifItems, BoundsWhatExtentsMayGather)
{
    // 2000 extents each claiming 4 GB from offset 0: each is cut at the end of the file and the
    // item at its cap, so memory never grows with the claims.
    std::vector<TExtent> extents(2000, TExtent{0, 0xFFFFFFFF});
    const auto meta =
        loadBytes<TQtffMeta>(heif(infe(2, 2, "Exif"), {{2, extents}}, std::string(64, 'x')));
    EXPECT_EQ(meta->GetValue("Make"), "");
    EXPECT_EQ(meta->GetValue("ImageWidth"), "4032");
    // A location whose item count runs past its box keeps the items read before.
    const auto cut = loadBytes<TQtffMeta>(
        atom("ftyp", "avif") + fullBox("meta", 0, fullBox("iloc", 1, be(0x4400, 2) + be(500, 2))));
    EXPECT_EQ(cut->GetValue("HeaderFileType"), "avif");
    EXPECT_TRUE(cut->loadError().empty());
}

// Runs the item-location reader over one "iloc" body of its own.
class TLocationProbe : public TQtffMeta
{
public:
    std::vector<TQtffItemLocation> Read(std::string_view ilocBody)
    {
        const TByteSource source = TByteSource::fromMemory(test::bytesOf(ilocBody));
        TByteReader body = source.reader();
        std::vector<TQtffItemLocation> locations;
        ReadItemLocations(body, locations);
        return locations;
    }
};

// An extent costs the bytes of its index, offset and length fields, which may all be 0 bytes
// wide: what is kept for a location must still be paid for by bytes of the box.
TEST(HeifItems, KeepsOnlyExtentsTheBoxPaysFor)
{
    struct Case
    {
        std::string_view what;
        int version;
        std::uint16_t sizes; // offset, length, base offset and index size, 4 bits each
        std::uint16_t items, extents;
        std::string extent; // the bytes of one extent
        std::size_t kept;   // extents kept in all
    };
    const Case cases[] = {
        {"no field at all", 0, 0x0000, 3, 0xFFFF, "", 0},
        {"index fields only", 1, 0x0004, 2, 1000, be(7, 4), 0},
        {"offsets, no lengths", 0, 0x4000, 2, 1000, be(9, 4), 0},
        {"lengths of 0", 0, 0x4400, 2, 1000, be(9, 4) + be(0, 4), 0},
        {"lengths only", 0, 0x0400, 2, 1000, be(5, 4), 2000},
        {"index, offset and length", 1, 0x4404, 3, 10, be(1, 4) + be(2, 4) + be(3, 4), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string item =
            be(1, 2) + (c.version == 1 ? be(0, 2) : "") + be(0, 2) + be(c.extents, 2);
        for (int e = 0; e < c.extents; ++e)
            item += c.extent;
        std::string body = std::string(1, static_cast<char>(c.version)) + std::string(3, '\0') +
                           be(c.sizes, 2) + be(c.items, 2);
        for (int i = 0; i < c.items; ++i)
            body += item;
        TLocationProbe probe;
        const std::vector<TQtffItemLocation> locations = probe.Read(body);
        std::size_t kept = 0;
        for (const TQtffItemLocation& location : locations)
            kept += location.Extents.size();
        EXPECT_EQ(kept, c.kept);
    }
    // An extent count beyond the box is refused before anything is kept for it; the items
    // before it stay.
    const std::string whole = be(1, 2) + be(0, 2) + be(1, 2) + be(4, 4) + be(8, 4);
    const std::string cut = be(2, 2) + be(0, 2) + be(0xFFFF, 2) + be(4, 4) + be(8, 4);
    TLocationProbe probe;
    const auto locations =
        probe.Read(std::string(4, '\0') + be(0x4400, 2) + be(2, 2) + whole + cut);
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations[0].ItemID, 1u);
}

std::string crasher(std::string_view name)
{
    std::ifstream file(std::string(NMW_TEST_DATA_DIR) + "/metadata/crashers/qtff/" +
                           std::string(name),
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Items are built once and all of them together from at most the file's bytes, however many
// entries name them and however far their extents reach.
TEST(HeifItems, GatherAtMostTheFileWhateverTheEntriesClaim)
{
    const std::string exif = exifItem();
    const std::string plain =
        heif(infe(2, 2, "Exif") + infe(2, 3, "mime", "application/rdf+xml"),
             {{2, {{0, exif.size()}}}, {3, {{exif.size(), kXmp.size()}}}}, exif + kXmp);
    EXPECT_EQ(loadBytes<TQtffMeta>(plain)->heifItemBytes(), exif.size() + kXmp.size());

    // 100 entries naming one item that starts with an intact EXIF block and then claims the whole
    // file 500 times over: it is read once, and from no more than the file.
    std::string entries;
    for (int i = 0; i < 100; ++i)
        entries += infe(2, 2, "Exif");
    std::vector<TExtent> extents{{0, exif.size()}};
    extents.insert(extents.end(), 500, TExtent{0, 0xFFFFFFFF});
    const std::string shared = heif(entries, {{2, extents}}, exif);
    const auto sharedMeta = loadBytes<TQtffMeta>(shared);
    EXPECT_EQ(sharedMeta->GetValue("Make"), "Apple");
    EXPECT_LE(sharedMeta->heifItemBytes(), shared.size());

    // 300 distinct items, each claiming the whole file.
    std::string many;
    std::vector<TLocation> locations;
    for (std::uint32_t id = 1; id <= 300; ++id) {
        many += infe(2, id, "Exif");
        locations.push_back({id, {{0, 0xFFFFFFFF}}});
    }
    const std::string distinct = heif(many, locations, exif);
    EXPECT_LE(loadBytes<TQtffMeta>(distinct)->heifItemBytes(), distinct.size());

    // The saved file of 100 entries naming one item of 4,000 extents that each span the file.
    // (Its sibling of 65,535 items of extents read from no byte is the first case of
    // KeepsOnlyExtentsTheBoxPaysFor at full size, replayed under the fuzz replay's memory cap.)
    const std::string slow = crasher("slow_exif_entries_share_item.heic");
    ASSERT_GT(slow.size(), 30'000u);
    EXPECT_LE(loadBytes<TQtffMeta>(slow)->heifItemBytes(), slow.size());
}

} // namespace
} // namespace nmw
