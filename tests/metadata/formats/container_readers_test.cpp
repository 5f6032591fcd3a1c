/*
 * Builds small media files in memory, byte by byte, and checks which key and value pairs the RIFF,
 * Ogg, Matroska, ASF, MPEG and IVF readers take from them. The builders nest from the inside out:
 * a body is assembled first, and the helper around it measures it and writes the size field. The
 * finished string goes through loadBytes, which yields a reader whose Values and loadError the
 * tests inspect. Damaged input is made by writing a size or count by hand instead of letting a
 * helper compute it. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "metadata/formats/asf_reader.h"
#include "metadata/formats/matroska_reader.h"
#include "metadata/formats/ogg_reader.h"
#include "metadata/formats/riff_reader.h"
#include "metadata/support/media_bytes.h"
#include "metadata/support/tiff_builder.h"

namespace nmw {
namespace {

using test::be;
using test::le;
using test::loadBytes;

// ---- RIFF ----

std::string chunk(std::string_view id, std::string_view body)
{
    // The size field holds the body length without the pad byte. "Holiday" is written with size 7
    // but occupies 8 bytes, so a reader has to round up to find the next chunk.
    std::string s = std::string(id) + le(body.size(), 4) + std::string(body);
    if (body.size() % 2)
        s += '\0';
    return s;
}

std::string riff(std::string_view form, std::string_view chunks)
{
    // The RIFF size counts the four-character form type as well as the chunks, hence the added 4.
    return "RIFF" + le(4 + chunks.size(), 4) + std::string(form) + std::string(chunks);
}

std::string waveFormat(int tag, int channels, std::uint32_t rate, int blockAlign, int bits)
{
    // A 16-byte format body. The byte rate is derived as rate * blockAlign, so 44100 Hz with
    // 4-byte blocks gives 176400, the divisor for durations taken from the data size.
    return chunk("fmt ", le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * blockAlign, 4) +
                             le(blockAlign, 2) + le(bits, 2));
}

// The declared 1764000 data bytes at 176400 bytes per second give 10 seconds, though only 16 bytes
// follow. Because that size runs past the end of the file, the data chunk has to come last. The
// bext body uses fixed-width fields: 256 bytes of description, 32 of originator, 32 of reference,
// then 10 of date and 8 of time, so the zero padding must keep these widths. "Me " also checks
// that trailing blanks are trimmed.
TEST(RiffMeta, ReadsWaveFormatDurationAndTexts)
{
    // The data chunk's declared size counts, not the bytes present.
    const std::string file =
        riff("WAVE", waveFormat(1, 2, 44100, 4, 16) +
                         chunk("LIST", "INFO" + chunk("INAM", "Holiday") + chunk("IART", "Me ")) +
                         chunk("bext", "Desc" + std::string(252, '\0') + "Orig" +
                                           std::string(28, '\0') + std::string(32, '\0') +
                                           "2024-05-17" + "08:30:00" + std::string(300, '\0')) +
                         "data" + le(1764000, 4) + std::string(16, '\0'));
    const auto wav = loadBytes<TRiffMeta>(file);
    EXPECT_EQ(wav->GetValue("AudioFormat"), "PCM");
    EXPECT_EQ(wav->GetValue("AudioChannels"), "2");
    EXPECT_EQ(wav->GetValue("AudioSampleRate"), "44100");
    EXPECT_EQ(wav->GetValue("BitsPerSample"), "16");
    EXPECT_EQ(wav->GetValue("Duration"), "10");
    EXPECT_EQ(wav->GetValue("Title"), "Holiday");
    EXPECT_EQ(wav->GetValue("Artist"), "Me");
    EXPECT_EQ(wav->GetValue("Description"), "Desc");
    EXPECT_EQ(wav->GetValue("Originator"), "Orig");
    EXPECT_EQ(wav->GetValue("OriginationDate"), "2024-05-17");
    EXPECT_EQ(wav->GetValue("OriginationTime"), "08:30:00");

    // Other formats take their duration from "fact"; without one there is none.
    const auto floatWav = loadBytes<TRiffMeta>(riff(
        "WAVE", waveFormat(3, 1, 8000, 4, 32) + chunk("fact", le(24000, 4)) + chunk("data", "")));
    // 24000 samples from the fact chunk at 8000 Hz make 3 seconds; the empty data chunk
    // contributes nothing.
    EXPECT_EQ(floatWav->GetValue("Duration"), "3");
    EXPECT_EQ(floatWav->GetValue("AudioFormat"), "IEEE float");
    EXPECT_FALSE(
        loadBytes<TRiffMeta>(riff("WAVE", waveFormat(0xFFFE, 1, 8000, 4, 32) + chunk("data", "")))
            ->Values.contains("Duration"));
    // A "TITL" chunk anywhere gives the title when no INAM came first.
    EXPECT_EQ(loadBytes<TRiffMeta>(riff("WAVE", chunk("TITL", "Tune")))->GetValue("Title"), "Tune");
    // The same TITL chunk that gave a title under WAVE gives nothing under a form type the reader
    // does not handle.
    EXPECT_TRUE(loadBytes<TRiffMeta>(riff("RMID", chunk("TITL", "Tune")))->Values.empty());
}

std::string strh(std::string_view type, std::string_view handler, std::uint32_t scale,
                 std::uint32_t rate, std::uint32_t length)
{
    // The 12 zero bytes cover the flags, priority, language and initial frames. Rate over scale is
    // the number of units per second, and length counts those units; the 0 between them is the
    // start time.
    return chunk("strh", std::string(type) + std::string(handler) + std::string(12, '\0') +
                             le(scale, 4) + le(rate, 4) + le(0, 4) + le(length, 4) +
                             std::string(20, '\0'));
}

TEST(RiffMeta, ReadsAviStreams)
{
    // Width and height sit 32 bytes into the main AVI header, after eight 4-byte fields that stay
    // zero here.
    const std::string avih =
        chunk("avih", std::string(32, '\0') + le(640, 4) + le(480, 4) + std::string(16, '\0'));
    // 30000 / 1001 is 29.97 and is expected as "30", so the rate is rounded, not truncated. 300
    // frames at that rate last 10.01 seconds, reported as "10". The format block is all zeros, so
    // the image size has to come from the avih chunk.
    const std::string video =
        chunk("LIST", "strl" + strh("vids", "FMP4", 1001, 30000, 300) +
                          chunk("strf", std::string(40, '\0')) + chunk("strn", "name"));
    const std::string audio =
        chunk("LIST", "strl" + strh("auds", "\0\0\0\0", 1, 96000, 0) +
                          chunk("strf", le(0x55, 2) + le(2, 2) + le(96000, 4) + le(0, 4)));
    // The movi payload spells a chunk id that would supply a title if the reader scanned into it.
    // The INFO list stands after movi, so the reader must step over the media data and carry on,
    // not stop there.
    const std::string file = riff("AVI ", chunk("LIST", "hdrl" + avih + video + audio) +
                                              chunk("LIST", "movi" + chunk("00dc", "TITL")) +
                                              chunk("LIST", "INFO" + chunk("ICRD", "2024-05-17")));
    const auto avi = loadBytes<TRiffMeta>(file);
    EXPECT_EQ(avi->GetValue("ImageWidth"), "640");
    EXPECT_EQ(avi->GetValue("ImageHeight"), "480");
    EXPECT_EQ(avi->GetValue("Codec"), "FMP4");
    EXPECT_EQ(avi->GetValue("FrameRate"), "30");
    EXPECT_EQ(avi->GetValue("Duration"), "10");
    EXPECT_EQ(avi->GetValue("AudioFormat"), "MP3");
    EXPECT_EQ(avi->GetValue("AudioSampleRate"), "96000");
    EXPECT_EQ(avi->GetValue("DateCreated"), "2024-05-17");
    EXPECT_FALSE(avi->Values.contains("Title")); // media data is never read
}

TEST(RiffMeta, ReadsWebPSizes)
{
    // VP8X stores each dimension minus one in 3 little-endian bytes after 4 bytes of flags: 0x0F9F
    // is 3999, read as 4000, and 0x0BB7 is 2999, read as 3000.
    const auto extended = loadBytes<TRiffMeta>(
        riff("WEBP", chunk("VP8X", std::string(4, '\0') + le(0x000F9F, 3) + le(0x000BB7, 3))));
    EXPECT_EQ(extended->GetValue("ImageWidth"), "4000");
    EXPECT_EQ(extended->GetValue("ImageHeight"), "3000");
    // A lossy key frame has a 3-byte frame tag, the start code 9D 01 2A, then two 16-bit fields
    // whose low 14 bits are the size and whose top 2 bits are a scale. The 0xC000 sets both scale
    // bits, so a reader that does not mask them would report 49472 instead of 320.
    const auto lossy =
        loadBytes<TRiffMeta>(riff("WEBP", chunk("VP8 ", std::string(3, '\0') + "\x9D\x01\x2A" +
                                                            le(0xC000 | 320, 2) + le(240, 2))));
    EXPECT_EQ(lossy->GetValue("ImageWidth"), "320");
    EXPECT_EQ(lossy->GetValue("ImageHeight"), "240");
    // The lossless header packs two 14-bit fields, each holding the dimension minus one, with the
    // width in the low bits. Both values straddle byte borders, so the reader has to assemble the
    // 32-bit word before it splits it.
    const std::uint32_t bits = (1023 - 1) | (767 - 1) << 14;
    const auto lossless = loadBytes<TRiffMeta>(riff("WEBP", chunk("VP8L", "\x2F" + le(bits, 4))));
    EXPECT_EQ(lossless->GetValue("ImageWidth"), "1023");
    EXPECT_EQ(lossless->GetValue("ImageHeight"), "767");
}

TEST(RiffMeta, ReadsWebPExifWithOrWithoutItsIdentifier)
{
    // Tag 0x010F is the camera make. The same TIFF bytes are tried bare and behind the 6-byte Exif
    // identifier; offsets inside TIFF data count from its own header, so the reader has to skip
    // the identifier before it resolves them.
    test::TTiffBuilder tiff(false);
    tiff.addIfd({tiff.ascii(0x010F, "Canon")});
    for (const std::string& prefix : {std::string(), std::string("Exif\0\0", 6)}) {
        const auto webp = loadBytes<TRiffMeta>(riff("WEBP", chunk("EXIF", prefix + tiff.bytes())));
        EXPECT_EQ(webp->GetValue("Make"), "Canon") << prefix.size();
    }
}

TEST(RiffMeta, BoundsListsByTheirSizeAndDepth)
{
    // A LIST claiming 4 GB is read within the file, allocating nothing for its claim.
    const auto huge = loadBytes<TRiffMeta>(
        riff("WAVE", "LIST" + le(0xFFFFFFF0, 4) + "INFO" + chunk("INAM", "Still read")));
    EXPECT_EQ(huge->GetValue("Title"), "Still read");
    // Lists nested thousands deep end at the depth limit.
    std::string nested = chunk("INAM", "deep");
    // Each pass wraps the previous result in another LIST, adding 12 bytes, so the INAM chunk ends
    // up 2000 levels down. Recursion without a limit would use a stack frame for each level; with
    // one, the title is never reached and an error is recorded.
    for (int i = 0; i < 2000; ++i)
        nested = chunk("LIST", "INFO" + nested);
    const auto deep = loadBytes<TRiffMeta>(riff("WAVE", nested));
    EXPECT_FALSE(deep->loadError().empty());
    EXPECT_FALSE(deep->Values.contains("Title"));
}

// ---- Ogg ----

// One page: the flags, then the body split into lacing values (a body of n * 255 bytes ends
// with a 0 value when complete).
std::string oggPage(std::uint8_t flags, std::string_view body, bool complete = true)
{
    // A body of 600 bytes gives the lacing values 255, 255, 90. One of 510 gives 255, 255, 0 when
    // complete and just 255, 255 when not, and the missing short value tells the reader that the
    // packet goes on. An empty complete body still gets one 0.
    std::string lacing;
    std::size_t left = body.size();
    while (left >= 255) {
        lacing += '\xFF';
        left -= 255;
    }
    if (complete || left > 0)
        lacing += static_cast<char>(left);
    // The 20 zero bytes cover the granule position, serial number, sequence number and checksum,
    // so the pages built here share serial 0 and carry no real checksum; a reader that verified
    // checksums would fail these tests. The segment count is a single byte, which limits a
    // complete body to 65024 bytes.
    return "OggS" + std::string(1, '\0') + static_cast<char>(flags) + std::string(20, '\0') +
           static_cast<char>(lacing.size()) + lacing + std::string(body);
}

std::string comments(std::initializer_list<std::string_view> list)
{
    // Vorbis comment layout with little-endian lengths: the vendor string, the number of comments,
    // then each comment behind its own length. The views may point at temporaries in the call,
    // since the result copies their bytes before the call ends.
    std::string s = le(6, 4) + "vendor" + le(list.size(), 4);
    for (std::string_view c : list)
        s += le(c.size(), 4) + std::string(c);
    return s;
}

TEST(OggMeta, ReadsVorbisOpusAndTheoraHeaders)
{
    const std::string ident =
        "\x01vorbis" + le(0, 4) + "\x02" + le(44100, 4) + std::string(10, 'x');
    // The packet is 135 bytes long and is cut at 50 and 100. The second cut falls inside the
    // 4-byte length of COVER_ART, so the comments can only be parsed from the joined pieces.
    // TITLE=T=U checks that the split is at the first equals sign, and NOEQUALS has no key to
    // store.
    const std::string comment =
        "\x03vorbis" + comments({"ARTIST=A", "TITLE=T=U", "NOEQUALS", "COVERART=xx",
                                 "COVERARTMIME=image/png", "COVER_ART=kept", "ALBUM ARTIST=B"});
    // The comment header spread over three pages.
    const std::string file = oggPage(0, "continued page before any packet") + oggPage(2, ident) +
                             oggPage(0, comment.substr(0, 50), false) +
                             oggPage(1, comment.substr(50, 50), false) +
                             oggPage(1, comment.substr(100)) + oggPage(0, "audio");
    const auto vorbis = loadBytes<TOggMeta>(file);
    EXPECT_EQ(vorbis->GetValue("AudioChannels"), "2");
    EXPECT_EQ(vorbis->GetValue("AudioSampleRate"), "44100");
    EXPECT_EQ(vorbis->GetValue("Artist"), "A");
    EXPECT_EQ(vorbis->GetValue("Title"), "T=U");
    EXPECT_EQ(vorbis->GetValue("CoverArt"), "kept"); // COVERART=xx before it was dropped
    EXPECT_EQ(vorbis->GetValue("AlbumArtist"), "B");
    EXPECT_FALSE(vorbis->Values.contains("Coverartmime"));

    const auto opus = loadBytes<TOggMeta>(
        oggPage(2, "OpusHead\x01\x01" + le(312, 2) + le(48000, 4) + std::string(3, '\0')) +
        oggPage(0, "OpusTags" + comments({})));
    EXPECT_EQ(opus->GetValue("AudioChannels"), "1");
    EXPECT_EQ(opus->GetValue("AudioSampleRate"), "48000");
    // Exactly two values: the vendor string is not stored and the empty comment list adds nothing.
    EXPECT_EQ(opus->Values.size(), 2u);

    // Unlike the Vorbis header, the Theora one is big-endian. Seven bytes of version and
    // macroblock counts come before the 3-byte picture width and height, and the frame rate is a
    // fraction. 30000 / 1001 is kept to two decimals as 29.97; a zero denominator must give no
    // rate.
    auto theora = [](std::uint32_t den) {
        return oggPage(2, "\x80theora" + std::string(7, '\0') + be(1280, 3) + be(720, 3) +
                              std::string(2, '\0') + be(30000, 4) + be(den, 4) +
                              std::string(10, '\0'));
    };
    const auto video = loadBytes<TOggMeta>(theora(1001));
    EXPECT_EQ(video->GetValue("ImageWidth"), "1280");
    EXPECT_EQ(video->GetValue("ImageHeight"), "720");
    EXPECT_EQ(video->GetValue("FrameRate"), "29.97");
    EXPECT_FALSE(loadBytes<TOggMeta>(theora(0))->Values.contains("FrameRate"));
}

TEST(OggMeta, DropsOversizedPacketsAndPassesOverGarbage)
{
    // A 2 MB comment header (cover art) is dropped with its continuation pages; the next stream's
    // headers are still read.
    const std::string big = "\x03vorbis" + comments({"TITLE=lost", std::string(2000000, 'x')});
    std::string file;
    // Pieces of 51000 bytes fill 200 lacing values of 255, so no piece but the last ends the
    // packet. The 2000039 bytes take 40 pages, and those after the first carry flag 1 for a
    // continued packet. The title lies in the first page, so its absence shows that the whole
    // packet is dropped and not parsed up to the limit.
    for (std::size_t at = 0; at < big.size(); at += 255 * 200) {
        const std::string part = big.substr(at, 255 * 200);
        file += oggPage(at == 0 ? 0 : 1, part, at + part.size() >= big.size());
    }
    // The four stray bytes make the reader search for the next OggS signature instead of expecting
    // a page right after the last one.
    file += "junk" + oggPage(2, "OpusHead\x01\x02" + le(0, 2) + le(16000, 4));
    const auto meta = loadBytes<TOggMeta>(file);
    EXPECT_FALSE(meta->Values.contains("Title"));
    EXPECT_EQ(meta->GetValue("AudioSampleRate"), "16000");
    // A comment longer than its packet reads what is there and ends the load.
    const auto cut = loadBytes<TOggMeta>(
        oggPage(2, "\x03vorbis" + le(0, 4) + le(2, 4) + le(5, 4) + "A=one" + le(1000000, 4) + "B"));
    EXPECT_EQ(cut->GetValue("A"), "one");
    EXPECT_TRUE(loadBytes<TOggMeta>(std::string(1000, 'z'))->Values.empty());

    // A raw comment key and its normalized form. A space, underscore or colon before another
    // character is removed and the next letter is upper-cased; a trailing underscore has nothing
    // after it and stays.
    struct Case
    {
        std::string_view in, out;
    };
    for (const Case& c : {Case{"ARTIST", "Artist"}, Case{"ALBUM ARTIST", "AlbumArtist"},
                          Case{"REPLAYGAIN_TRACK_GAIN", "ReplaygainTrackGain"}, Case{"a:b", "AB"},
                          Case{"END_", "End_"}, Case{"", ""}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TOggMeta::NormalizeOggKey(c.in), c.out);
    }
}

// ---- Matroska ----

std::string ebmlSize(std::uint64_t size)
{
    // The leading 1 bit marks the length of the number, so a first byte of 01 means 8 bytes with
    // 56 bits of value: size 5 becomes 01 00 00 00 00 00 00 05. The size must stay below 2^56 or
    // it would overwrite the marker.
    return be(size | (1ull << 56), 8); // the 8-byte form
}

std::string element(std::uint64_t id, std::string_view body)
{
    // EBML ids are written with their own length marker included, so the significant bytes of the
    // constant are the encoding: 0x4282 becomes 42 82. The loop takes the lowest byte first and
    // inserts at the front, which gives big-endian order.
    std::string idBytes;
    for (std::uint64_t v = id; v != 0; v >>= 8)
        idBytes.insert(idBytes.begin(), static_cast<char>(v & 0xFF));
    return idBytes + ebmlSize(body.size()) + std::string(body);
}

std::string matroskaFloat(double value)
{
    // Copies the bit pattern of the double, not its numeric value, since the element stores an
    // IEEE 754 number in big-endian order.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    return be(bits, 8);
}

std::string segmentInfo(std::uint64_t scale, double duration, std::string_view extra = {})
{
    // The scale is nanoseconds per tick and the duration is a floating-point number of ticks, so
    // only their product is a time: 1000000 * 5000 ns is 5 seconds. Further Info children go in
    // through extra.
    return element(0x1549A966, element(0x2AD7B1, be(scale, 4)) +
                                   element(0x4489, matroskaFloat(duration)) + std::string(extra));
}

TEST(MatroskaMeta, ReadsSegmentInfoTracksAndTags)
{
    // The default duration of 41708333 ns per frame gives 10^9 / 41708333 = 23.976 frames per
    // second. Display unit 3 means that the display size is an aspect ratio.
    const std::string track =
        element(0xAE, element(0x83, be(1, 1)) + element(0x86, "V_VP9") +
                          element(0x23E383, be(41708333, 4)) + element(0x22B59C, "eng") +
                          element(0xE0, element(0xB0, be(1920, 2)) + element(0xBA, be(1080, 2)) +
                                            element(0x54B2, be(3, 1))));
    // The codec id is split at its first slash only, so the rest keeps its own slash as
    // "MPEG4/LC"; V_VP9 has no slash and must not produce that key. This second track also has a
    // type, yet TrackType stays that of the first.
    const std::string audio = element(
        0xAE, element(0x83, be(2, 1)) + element(0x86, "A_AAC/MPEG4/LC") +
                  element(0xE1, element(0xB5, matroskaFloat(48000)) + element(0x9F, be(6, 1))));
    // Each name is paired with the string in the same simple tag. The names come out with only the
    // first letter in upper case and the underscore kept, unlike the Ogg keys.
    const std::string tags =
        element(0x1254C367,
                element(0x7373, element(0x67C8, element(0x45A3, "TITLE") + element(0x4487, "X")) +
                                    element(0x67C8, element(0x45A3, "DATE_RELEASED") +
                                                        element(0x4487, "2020"))));
    // Date 0 counts nanoseconds from the start of 2001, so it is a real date here and not a
    // missing one. The cluster holds a second DocType element, which must not change the value
    // read from the header.
    const std::string file =
        element(0x1A45DFA3, element(0x4282, "webm")) +
        element(0x18538067,
                segmentInfo(1000000, 5000.0, element(0x4461, be(0, 8)) + element(0x4D80, "mux")) +
                    element(0x1654AE6B, track + audio) + tags +
                    element(0x1F43B675, element(0x4282, "after the cluster")));
    const auto mkv = loadBytes<TMatroskaMeta>(file);
    EXPECT_EQ(mkv->GetValue("DocType"), "webm");
    EXPECT_EQ(mkv->GetValue("Duration"), "5");
    EXPECT_EQ(mkv->GetValue("DateUTC"), "2001-01-01 00:00:00Z");
    EXPECT_EQ(mkv->GetValue("MuxingApp"), "mux");
    EXPECT_EQ(mkv->GetValue("TrackType"), "Video");
    EXPECT_EQ(mkv->GetValue("VideoCodecID"), "V_VP9");
    EXPECT_EQ(mkv->GetValue("VideoCodecMajor"), "VP9");
    EXPECT_FALSE(mkv->Values.contains("VideoCodecSurfix"));
    EXPECT_EQ(mkv->GetValue("AudioCodecID"), "A_AAC/MPEG4/LC");
    EXPECT_EQ(mkv->GetValue("AudioCodecSurfix"), "MPEG4/LC");
    EXPECT_EQ(mkv->GetValue("FrameRate"), "23.976");
    EXPECT_EQ(mkv->GetValue("ImageWidth"), "1920");
    EXPECT_EQ(mkv->GetValue("ImageHeight"), "1080");
    EXPECT_EQ(mkv->GetValue("DisplayUnit"), "Display aspect ratio");
    EXPECT_EQ(mkv->GetValue("Language"), "eng");
    EXPECT_EQ(mkv->GetValue("AudioSampleRate"), "48000");
    EXPECT_EQ(mkv->GetValue("AudioChannels"), "6");
    EXPECT_EQ(mkv->GetValue("Title"), "X");
    EXPECT_EQ(mkv->GetValue("Date_released"), "2020");

    // The same 5 seconds from a scale ten times finer, and from an Info element without a header
    // or segment around it.
    EXPECT_EQ(loadBytes<TMatroskaMeta>(segmentInfo(100000, 50000.0))->GetValue("Duration"), "5");
    EXPECT_EQ(loadBytes<TMatroskaMeta>(element(0x23E383, be(40000000, 4)))->GetValue("FrameRate"),
              "25");
}

TEST(MatroskaMeta, ReportsMalformedNumbers)
{
    // A first byte of 0 has no marker bit within the allowed length, so the id cannot be decoded.
    // The value read before it has to survive the error.
    const auto zero = loadBytes<TMatroskaMeta>(element(0x4282, "mkv") + std::string(4, '\0'));
    EXPECT_EQ(zero->GetValue("DocType"), "mkv");
    EXPECT_EQ(zero->loadError(), "EBML variable-length integer too long");
    // An EBML float is 0, 4 or 8 bytes long, so 3 bytes are reported as an error instead of being
    // padded or cut.
    const auto badFloat = loadBytes<TMatroskaMeta>(element(0xB5, "abc"));
    EXPECT_EQ(badFloat->loadError(), "Invalid ElementSize: 3");
    // A string claiming 2^50 bytes reads what is there.
    const auto huge =
        loadBytes<TMatroskaMeta>(std::string("\x42\x82", 2) + ebmlSize(1ull << 50) + "matroska");
    EXPECT_EQ(huge->GetValue("DocType"), "matroska");
}

// ---- ASF ----

std::string guid(std::string_view text)
{
    // "8CABDCA1-A947-11CF-8EE4-00C00C205365" in its byte layout.
    auto hex = [&](std::size_t at, int bytes, bool little) {
        // Converts the digit pairs from the given position into bytes, reversing them for the
        // little-endian fields. The text must be a full 36-character GUID, because the positions
        // are fixed and stoi throws on anything that does not start as a number.
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += static_cast<char>(std::stoi(std::string(text.substr(at + 2 * i, 2)), nullptr, 16));
        if (little)
            std::reverse(s.begin(), s.end());
        return s;
    };
    // The first three groups are little-endian integers and the last two are plain bytes: 8CABDCA1
    // is written as A1 DC AB 8C, while 8EE4 stays 8E E4.
    return hex(0, 4, true) + hex(9, 2, true) + hex(14, 2, true) + hex(19, 2, false) +
           hex(24, 6, false);
}

std::string asfObject(std::string_view id, std::string_view body)
{
    // The object size includes its own header, 16 bytes of GUID and 8 of size.
    return guid(id) + le(body.size() + 24, 8) + std::string(body);
}

std::string utf16(std::string_view ascii)
{
    // Little-endian UTF-16 for ASCII input only, without a terminator; callers that need one
    // append two zero bytes.
    std::string s;
    for (char c : ascii)
        s += std::string(1, c) + '\0';
    return s;
}

std::string asfFile(std::string_view objects)
{
    // The header is 30 bytes long: GUID, size, object count and two reserved bytes. The count is
    // fixed at 3 even when a test passes a single object, so it does not have to match the
    // contents.
    return guid("75B22630-668E-11CF-A6D9-00AA0062CE6C") + le(objects.size() + 30, 8) + le(3, 4) +
           "\x01\x02" + std::string(objects);
}

TEST(AsfMeta, ReadsHeaderObjects)
{
    // Times are in 100 ns units but the preroll is in milliseconds. The play time of 126.46
    // seconds less 3000 ms leaves 123.46, reported as "123".
    const std::string properties = asfObject("8CABDCA1-A947-11CF-8EE4-00C00C205365",
                                             std::string(24, '\0') + le(132223104000000000ull, 8) +
                                                 le(0, 8) + le(1234567890 + 30000000, 8) +
                                                 le(0, 8) + le(3000, 8) + std::string(16, '\0'));
    // The name length is in bytes and includes the 2-byte terminator, so "WM/AlbumArtist" is
    // written as 30. Type 0 is UTF-16 text, 1 is raw bytes and 3 is a 32-bit integer.
    auto descriptor = [](std::string_view name, int type, std::string_view value) {
        const std::string n = utf16(name) + std::string(2, '\0');
        return le(n.size(), 2) + n + le(type, 2) + le(value.size(), 2) + std::string(value);
    };
    // The WM/ prefix is removed from the keys and the picture's bytes are not stored. "Short"
    // declares an integer but has one byte of value, so it must be skipped without upsetting the
    // walk.
    const std::string content =
        asfObject("D2D0A440-E307-11D2-97F0-00A0C95EA850",
                  le(4, 2) + descriptor("WM/AlbumArtist", 0, utf16("Band") + std::string(2, '\0')) +
                      descriptor("WM/Picture", 1, "bytes") +
                      descriptor("WM/TrackNumber", 3, le(7, 4)) + descriptor("Short", 3, "x"));
    // The stream type GUID marks the stream as video. The type-specific data begins 54 bytes into
    // the body, and its declared 8 bytes are just the width and height.
    const std::string video =
        asfObject("B7DC0791-A9B7-11CF-8EE6-00C00C205365",
                  guid("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B") + std::string(24, '\0') + le(8, 4) +
                      le(0, 4) + std::string(6, '\0') + le(640, 4) + le(360, 4));
    const auto asf = loadBytes<TAsfMeta>(asfFile(properties + content + video));
    EXPECT_EQ(asf->GetValue("Duration"), "123"); // the 3 s preroll taken off
    EXPECT_EQ(asf->GetValue("CreationDate"), "2020-01-01 00:00:00Z");
    EXPECT_EQ(asf->GetValue("AlbumArtist"), "Band");
    EXPECT_FALSE(asf->Values.contains("Picture"));
    EXPECT_EQ(asf->GetValue("TrackNumber"), "7");
    EXPECT_FALSE(asf->Values.contains("Short"));
    EXPECT_EQ(asf->GetValue("HasVideo"), "1");
    EXPECT_EQ(asf->GetValue("ImageWidth"), "640");
    EXPECT_EQ(asf->GetValue("ImageHeight"), "360");
    // A header object smaller than its own fields, or one claiming more than the file: no
    // allocation for the claim.
    EXPECT_TRUE(loadBytes<TAsfMeta>(guid("75B22630-668E-11CF-A6D9-00AA0062CE6C") + le(10, 8) +
                                    std::string(6, '\0') + properties)
                    ->Values.empty());
    // The six zero bytes also make the object count 0, yet the video object behind them is still
    // expected to be read.
    const auto claim = loadBytes<TAsfMeta>(guid("75B22630-668E-11CF-A6D9-00AA0062CE6C") +
                                           le(~0ull, 8) + std::string(6, '\0') + video);
    EXPECT_EQ(claim->GetValue("ImageWidth"), "640");

}

// Writers that do not know the time leave 0 or the 1970 epoch itself: neither is a date.
TEST(AsfMeta, CreationPlaceholdersGiveNoDate)
{
    struct Case
    {
        std::uint64_t creation; // 100-ns units since 1601
        std::string_view expected;
    };
    // 116444736000000000 is the distance from 1601 to 1970 in 100 ns units. The last case adds
    // 10000000 units, one second, to show that only the exact epoch is refused and not the times
    // near it.
    const Case cases[] = {
        {0, "<none>"},
        {116444736000000000ull, "<none>"},
        {116444736010000000ull, "1970-01-01 00:00:01Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creation);
        const std::string properties =
            asfObject("8CABDCA1-A947-11CF-8EE4-00C00C205365",
                      std::string(24, '\0') + le(c.creation, 8) + le(0, 8) + le(1234567890, 8) +
                          le(0, 8) + le(0, 8) + std::string(16, '\0'));
        const auto asf = loadBytes<TAsfMeta>(asfFile(properties));
        // A null pointer means that the key is absent, so the check can tell a missing date from a
        // stored empty one.
        const std::string* value = asf->Values.find("CreationDate");
        EXPECT_EQ(value != nullptr ? *value : "<none>", c.expected);
    }
}

TEST(MpegAndIvf, ReadTheirHeaders)
{
    // After the sequence header code come a 12-bit width and a 12-bit height: 55 63 00 splits into
    // 0x556 = 1366 and 0x300 = 768. The low half of 14 is rate code 4, which stands for
    // 30000/1001.
    const auto mpeg = loadBytes<TMpegMeta>(be(0x1B3, 4) + std::string("\x55\x63\x00\x14", 4));
    EXPECT_EQ(mpeg->GetValue("ImageWidth"), "1366");
    EXPECT_EQ(mpeg->GetValue("ImageHeight"), "768");
    EXPECT_EQ(mpeg->GetValue("FrameRate"), "29.97");
    // A pack header start code is not a sequence header, so it gives no values.
    EXPECT_TRUE(loadBytes<TMpegMeta>(be(0x1BA, 4) + std::string(10, '\0'))->Values.empty());

    // The 32-byte IVF header, whose own length is stored at offset 6. Rate over scale gives the
    // frame rate, rounded to "30" here; a scale of 0 must give none.
    auto ivf = [](std::uint32_t rate, std::uint32_t scale) {
        return "DKIF" + le(0, 2) + le(32, 2) + "VP80" + le(176, 2) + le(144, 2) + le(rate, 4) +
               le(scale, 4) + std::string(8, '\0');
    };
    const auto video = loadBytes<TIvfMeta>(ivf(30000, 1001));
    EXPECT_EQ(video->GetValue("ImageWidth"), "176");
    EXPECT_EQ(video->GetValue("ImageHeight"), "144");
    EXPECT_EQ(video->GetValue("FrameRate"), "30");
    EXPECT_FALSE(loadBytes<TIvfMeta>(ivf(30, 0))->Values.contains("FrameRate"));
    // The data ends after the width, and not even that field may be stored from a header that is
    // cut short.
    EXPECT_TRUE(
        loadBytes<TIvfMeta>("DKIF" + le(0, 2) + le(16, 2) + "VP80" + le(176, 2))->Values.empty());
}

} // namespace
} // namespace nmw
