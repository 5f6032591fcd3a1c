#include <gtest/gtest.h>

#include <string>

#include "metadata/formats/aiff_reader.h"
#include "metadata/formats/flac_reader.h"
#include "metadata/formats/id3_reader.h"
#include "metadata/formats/mp3_reader.h"
#include "metadata/support/media_bytes.h"

namespace nmw {
namespace {

using test::be;
using test::le;
using test::loadBytes;

std::string syncsafe(std::uint32_t v)
{
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
            static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

// A frame of version 3 or 4 (4-byte id, size, status and format bytes).
std::string frame(int version, std::string_view id, std::string_view body, char format = 0,
                  char status = 0)
{
    const auto size = static_cast<std::uint32_t>(body.size());
    return std::string(id) + (version == 4 ? syncsafe(size) : be(size, 4)) + status + format +
           std::string(body);
}

std::string tag(int version, std::string_view frames, char flags = 0,
                std::string_view extended = {})
{
    std::string body = std::string(extended) + std::string(frames);
    return std::string("ID3") + static_cast<char>(version) + '\0' + flags +
           syncsafe(static_cast<std::uint32_t>(body.size())) + body;
}

std::string text(std::string_view s, char encoding = 0)
{
    return encoding + std::string(s);
}

TEST(ID3, ReadsTextFramesOfEveryVersionAndEncoding)
{
    const std::string v3 =
        tag(3, frame(3, "TIT2", text("Song")) + frame(3, "TIT2", text("Second")) +
                   frame(3, "TPE1",
                         std::string("\x01\xFF\xFE"
                                     "A\0r\0t\0",
                                     9)) +
                   frame(3, "TALB", std::string("\x02\0A\0l\0b", 7)) +
                   frame(3, "TCOM", text("Bach\xC3\xA9", 3)) + frame(3, "TYER", text("1999")) +
                   frame(3, "TENC", text("x", 5)) + frame(3, "TXXX", text("skipped")) +
                   std::string(20, '\0'));
    const auto id3 = loadBytes<TID3>(v3);
    EXPECT_EQ(id3->MajorVersion, 3);
    EXPECT_EQ(id3->GetValue("Title"), "Song"); // the first of two frames
    EXPECT_EQ(id3->GetValue("Lead performer"), "Art");
    EXPECT_EQ(id3->GetValue("Album"), "Alb");
    EXPECT_EQ(id3->GetValue("Composer"), "Bach\xC3\xA9");
    EXPECT_EQ(id3->GetValue("Year"), "1999");
    EXPECT_FALSE(id3->Values.contains("Encoded by")); // encoding 5
    EXPECT_TRUE(id3->loadError().empty());

    const std::string v2 = std::string("ID3\x02\0\0", 6) + syncsafe(20) + "TT2" + be(5, 3) +
                           text("Song") + "TP1" + be(3, 3) + text("Me");
    const auto id3v2 = loadBytes<TID3>(v2);
    EXPECT_EQ(id3v2->GetValue("Title"), "Song");
    EXPECT_EQ(id3v2->GetValue("Artist"), "Me");
}

TEST(ID3, HonoursSizesAndFlags)
{
    // 00 00 0F 76 is syncsafe 2038, not 3958: the owning stream stands right after the tag.
    std::string big = std::string("ID3\x03\0\0\0\0\x0F\x76", 10) + frame(3, "TIT2", text("T")) +
                      std::string(2038 - 12, '\0') + "AFTER";
    TID3 id3;
    const TByteSource source = TByteSource::fromMemory(test::bytesOf(big));
    TByteReader stream = source.reader();
    id3.LoadFromStream(stream);
    EXPECT_EQ(stream.position(), 10u + 2038u);

    // Extended headers: version 3 counts the bytes after the size, version 4 the whole header.
    EXPECT_EQ(
        loadBytes<TID3>(tag(3, frame(3, "TIT2", text("A")), 0x40, be(6, 4) + std::string(6, '\0')))
            ->GetValue("Title"),
        "A");
    EXPECT_EQ(loadBytes<TID3>(
                  tag(4, frame(4, "TIT2", text("B")), 0x40, syncsafe(12) + std::string(8, '\0')))
                  ->GetValue("Title"),
              "B");

    // Version 4 format 0x41: a grouping byte, then four data-length bytes, then the text.
    EXPECT_EQ(loadBytes<TID3>(tag(4, frame(4, "TIT2", "G" + be(2, 4) + text("C"), 0x41)))
                  ->GetValue("Title"),
              "C");
    // Version 3: status 0x40 is read normally; format 0x40 (encrypted) is skipped.
    const auto flagged = loadBytes<TID3>(
        tag(3, frame(3, "TIT2", text("D"), 0, 0x40) + frame(3, "TALB", text("E"), 0x40)));
    EXPECT_EQ(flagged->GetValue("Title"), "D");
    EXPECT_FALSE(flagged->Values.contains("Album"));
    // A size of 0 or one smaller than its announced extra bytes holds no text, and must not wrap.
    const auto tiny =
        loadBytes<TID3>(tag(4, frame(4, "TIT2", "", 0x41) + frame(4, "TALB", "xy", 0x01) +
                                   frame(4, "TPE1", text("F"))));
    EXPECT_FALSE(tiny->Values.contains("Title"));
    EXPECT_EQ(tiny->GetValue("Lead performer"), "F");
    // A frame claiming 4 GB inside a small tag reads what is there, allocating no more.
    const auto huge =
        loadBytes<TID3>(tag(3, "TIT2" + be(0xFFFFFFF0, 4) + std::string(2, '\0') + text("cut")));
    EXPECT_EQ(huge->GetValue("Title"), "cut");
    // A tag longer than the file is clamped; version 5 and a missing signature store nothing.
    EXPECT_EQ(
        loadBytes<TID3>(tag(3, frame(3, "TIT2", text("G"))).substr(0, 20) + "")->GetValue("Title"),
        "");
    EXPECT_TRUE(loadBytes<TID3>(tag(5, frame(3, "TIT2", text("H"))))->Values.empty());
    EXPECT_TRUE(loadBytes<TID3>("ID2" + std::string(20, 'x'))->Values.empty());
}

TEST(ID3, ResolvesGenreReferences)
{
    struct Case
    {
        std::string_view in, out;
    };
    for (const Case& c :
         {Case{"(0)", "Blues"}, Case{"(17)Rock", "Rock"}, Case{"(4)Eurodisco", "Disco"},
          Case{"(191)", "Psybient"}, Case{"(255)", "(255)"}, Case{"(RX)", "(RX)"},
          Case{"(-1)", "(-1)"}, Case{"17", "17"}, Case{"Jazz", "Jazz"}, Case{"()", "()"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TID3::ResolveGenre(c.in), c.out);
    }
    EXPECT_EQ(loadBytes<TID3>(tag(3, frame(3, "TCON", text("(0)"))))->GetValue("Genre"), "Blues");
}

TEST(Mp3, ReadsTheFirstFrameHeaderAfterTheTag)
{
    const std::string file = tag(3, frame(3, "TIT2", text("Song"))) + "\x00\xFF\x00" +
                             std::string("\xFF\xFB\x90\x64", 4) + std::string(100, '\0');
    const auto mp3 = loadBytes<TMp3Meta>(file);
    EXPECT_EQ(mp3->GetValue("Title"), "Song"); // through the TID3 child
    EXPECT_EQ(mp3->GetValue("AudioSampleRate"), "44100");
    EXPECT_EQ(mp3->GetValue("ChannelMode"), "Joint Stereo");

    // MPEG 2.5 with rate index 3: no rate, but a channel mode; version bits 01: neither.
    const auto v25 = loadBytes<TMp3Meta>(std::string("\xFF\xE3\x0C\xC0", 4));
    EXPECT_FALSE(v25->Values.contains("AudioSampleRate"));
    EXPECT_EQ(v25->GetValue("ChannelMode"), "Mono");
    EXPECT_TRUE(loadBytes<TMp3Meta>(std::string("\xFF\xEB\x90\x64", 4))->Values.empty());
    // A sync split across the search's chunks is still found.
    const auto far = loadBytes<TMp3Meta>(std::string(65535, 'x') + "\xFF\xFB\x94\x00");
    EXPECT_EQ(far->GetValue("AudioSampleRate"), "48000");
}

std::string flacBlock(int type, bool last, std::string_view body)
{
    return static_cast<char>(type | (last ? 0x80 : 0)) + be(body.size(), 3) + std::string(body);
}

std::string streamInfo(std::uint32_t rate, int channels, int bits, std::uint64_t samples)
{
    const std::uint64_t fields = static_cast<std::uint64_t>(rate) << 44 |
                                 static_cast<std::uint64_t>(channels - 1) << 41 |
                                 static_cast<std::uint64_t>(bits - 1) << 36 | samples;
    return std::string(10, '\0') + be(fields, 8) + std::string(16, '\0');
}

std::string vorbisComments(std::initializer_list<std::string_view> comments,
                           std::uint32_t count = 0)
{
    std::string s = le(6, 4) + "vendor" + le(count ? count : comments.size(), 4);
    for (std::string_view c : comments)
        s += le(c.size(), 4) + std::string(c);
    return s;
}

TEST(Flac, ReadsStreamInfoAndComments)
{
    const std::string file =
        "fLaC" + flacBlock(0, false, streamInfo(44100, 2, 16, 441000)) +
        flacBlock(4, true, vorbisComments({"TITLE=a=b", "ALBUM_ARTIST=X", "NOEQUALS", "title=2"}));
    const auto flac = loadBytes<TFlacMeta>(file);
    EXPECT_EQ(flac->GetValue("AudioSampleRate"), "44100");
    EXPECT_EQ(flac->GetValue("AudioChannels"), "2");
    EXPECT_EQ(flac->GetValue("BitsPerSample"), "16");
    EXPECT_EQ(flac->GetValue("TotalSamples"), "441000");
    EXPECT_EQ(flac->GetValue("Duration"), "10");
    EXPECT_EQ(flac->GetValue("Title"), "a=b");
    EXPECT_EQ(flac->GetValue("AlbumArtist"), "X");
    EXPECT_EQ(flac->Values.size(), 7u);
    EXPECT_EQ(TFlacMeta::NormalizeCommentKey("REPLAYGAIN_TRACK_GAIN"), "ReplaygainTrackGain");
    EXPECT_EQ(TFlacMeta::NormalizeCommentKey("TRACKNUMBER"), "Tracknumber");
}

TEST(Flac, KeepsLongCountsAndSurvivesDamagedBlocks)
{
    // 13.5 hours at 44.1 kHz: the sample count exceeds 2^31 and stays a positive count.
    const auto longFile =
        loadBytes<TFlacMeta>("fLaC" + flacBlock(0, true, streamInfo(44100, 2, 16, 3000000000ull)));
    EXPECT_EQ(longFile->GetValue("TotalSamples"), "3000000000");
    EXPECT_EQ(longFile->GetValue("Duration"), "68027");
    // A comment count of four billion in a small block: the comments there are kept, nothing is
    // allocated for the rest, and the load ends with the damage reported.
    const auto damaged = loadBytes<TFlacMeta>(
        "fLaC" + flacBlock(4, false, vorbisComments({"ARTIST=A"}, 0xFFFFFFFF)) +
        flacBlock(0, true, streamInfo(8000, 1, 8, 8000)));
    EXPECT_EQ(damaged->GetValue("Artist"), "A");
    EXPECT_FALSE(damaged->loadError().empty());
    // The last block lacks its flag: the walk ends at the end of the data with an error.
    const auto unterminated =
        loadBytes<TFlacMeta>("fLaC" + flacBlock(0, false, streamInfo(8000, 1, 8, 8000)));
    EXPECT_EQ(unterminated->GetValue("Duration"), "1");
    EXPECT_FALSE(unterminated->loadError().empty());
    EXPECT_TRUE(loadBytes<TFlacMeta>("OggS")->Values.empty());
}

std::string iff(std::string_view id, std::string_view body)
{
    std::string s = std::string(id) + be(body.size(), 4) + std::string(body);
    if (body.size() % 2)
        s += '\0';
    return s;
}

std::string aiff(std::string_view chunks)
{
    return "FORM" + be(4 + chunks.size(), 4) + "AIFF" + std::string(chunks);
}

TEST(Aiff, ReadsCommonAndTextChunks)
{
    const std::string comm =
        be(2, 2) + be(88200, 4) + be(16, 2) + std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
    const std::string file =
        aiff(iff("NAME", "Odd") + iff("COMM", comm) + iff("AUTH", "Me") + iff("(c) ", "2024") +
             iff("ID3 ", tag(3, frame(3, "TIT2", text("Song")))));
    const auto meta = loadBytes<TAiffMeta>(file);
    EXPECT_EQ(meta->GetValue("AudioChannels"), "2");
    EXPECT_EQ(meta->GetValue("AudioSampleRate"), "44100");
    EXPECT_EQ(meta->GetValue("Duration"), "2");
    EXPECT_EQ(meta->GetValue("Name"), "Odd"); // the pad byte after it is stepped over
    EXPECT_EQ(meta->GetValue("Author"), "Me");
    EXPECT_EQ(meta->GetValue("Copyright"), "2024");
    EXPECT_EQ(meta->GetValue("Title"), "Song");
}

TEST(Aiff, RefusesDamagedRatesAndBackwardSizes)
{
    // Exponent 0x7FFF is an infinity or NaN: no rate, no duration, no undefined conversion.
    const std::string inf =
        be(1, 2) + be(100, 4) + be(16, 2) + std::string("\x7F\xFF\x80\0\0\0\0\0\0\0", 10);
    const auto meta = loadBytes<TAiffMeta>(aiff(iff("COMM", inf)));
    EXPECT_EQ(meta->GetValue("AudioChannels"), "1");
    EXPECT_FALSE(meta->Values.contains("AudioSampleRate"));
    EXPECT_FALSE(meta->Values.contains("Duration"));
    // A negative chunk size ends the form instead of walking backwards.
    const auto backwards =
        loadBytes<TAiffMeta>(aiff(iff("NAME", "A") + "AUTH" + be(0xFFFFFFF0, 4) + "xx"));
    EXPECT_EQ(backwards->GetValue("Name"), "A");
    TByteSource source = TByteSource::fromBytes({0x40, 0x0E, 0xAC, 0x44});
    TByteReader shortStream = source.reader();
    EXPECT_EQ(TAiffMeta::ReadExtended(shortStream), 0.0);
}

} // namespace
} // namespace nmw
