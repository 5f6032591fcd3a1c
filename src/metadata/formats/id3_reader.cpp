/*
 * Reads an ID3v2 tag at the start of a stream and stores its known frames as text values. The tag
 * header comes first, because it sets MajorVersion, on which the width of frame ids, the coding of
 * sizes and the meaning of flag bits depend in later steps. The frames are then read one after
 * another from a reader cut out for the tag, until it is used up or padding begins. A frame's id
 * is translated to a value name by a table, its body decoded by its leading encoding byte, and a
 * genre number replaced by its name.
 */
#include "metadata/formats/id3_reader.h"

#include <array>
#include <charconv>
#include <unordered_map>

#include "metadata/formats/media_values.h"
#include "metadata/stream_strings.h"

namespace nmw {

namespace {

// Decodes a size stored with seven useful bits in each byte, a form ID3 uses so that a size cannot
// look like an MPEG frame sync. The top bit of each byte is dropped without a check, and the
// result is at most 28 bits wide.
std::uint32_t syncsafe(std::uint32_t raw)
{
    // For the bytes 00 00 02 01 this gives 2 * 128 + 1 = 257, where a plain big-endian reading
    // would give 513.
    return ((raw >> 24) & 0x7F) << 21 | ((raw >> 16) & 0x7F) << 14 | ((raw >> 8) & 0x7F) << 7 |
           (raw & 0x7F);
}

// Pairs a frame id with the name its value is stored under. Both views refer to string literals,
// so entries can be copied and handed out freely.
struct TFrameName
{
    // Four characters for versions 3 and 4, three for version 2, matched exactly and with regard
    // to case.
    std::string_view id;
    // Several ids may share a key, as TALB and TAL do with "Album", but the wording can also
    // differ by version: TRCK gives "Track number" and TRK gives "Track". Code that looks values
    // up by name has to expect both.
    std::string_view key;
};

// Frame ids of versions 3 and 4, then of version 2. TYER (the year frame of version 2.3) is read
// as "Year", the key version 2.2's TYE gives, so that the year of the most common tag version is
// found.
constexpr std::array<TFrameName, 112> kFrameNames{{
    {"COMM", "Comments"},
    {"GEOB", "General encapsulated object"},
    {"MCDI", "Music CD identifier"},
    {"OWNE", "Ownership frame"},
    {"PRIV", "Private frame"},
    {"PCNT", "Play counter"},
    {"POPM", "Popularimeter"},
    {"SYLT", "Synchronised lyric"},
    {"TALB", "Album"},
    {"TBPM", "BPM"},
    {"TCOM", "Composer"},
    {"TCON", "Genre"},
    {"TCOP", "Copyright message"},
    {"TDEN", "Encoding time"},
    {"TDLY", "Playlist delay"},
    {"TDOR", "Original release time"},
    {"TDRC", "Recording time"},
    {"TDRL", "Release time"},
    {"TDTG", "Tagging time"},
    {"TENC", "Encoded by"},
    {"TEXT", "Lyricist"},
    {"TFLT", "File type"},
    {"TIPL", "Involved people list"},
    {"TIT1", "Content group description"},
    {"TIT2", "Title"},
    {"TIT3", "Subtitle"},
    {"TKEY", "Initial key"},
    {"TLAN", "Language(s)"},
    {"TLEN", "Length"},
    {"TMCL", "Musician credits list"},
    {"TMED", "Media type"},
    {"TMOO", "Mood"},
    {"TOAL", "Original album"},
    {"TOFN", "Original filename"},
    {"TOLY", "Original lyricist"},
    {"TOPE", "Original artist"},
    {"TOWN", "File owner"},
    {"TPE1", "Lead performer"},
    {"TPE2", "Band"},
    {"TPE3", "Conductor"},
    {"TPE4", "Interpreted by"},
    {"TPOS", "Part of a set"},
    {"TPRO", "Produced notice"},
    {"TPUB", "Publisher"},
    {"TRCK", "Track number"},
    {"TRSN", "Internet radio station name"},
    {"TRSO", "Internet radio station owner"},
    {"TSOA", "Album sort order"},
    {"TSOP", "Performer sort order"},
    {"TSOT", "Title sort order"},
    {"TSRC", "ISRC (international standard recording code)"},
    {"TSSE", "Software"},
    {"TSST", "Set subtitle"},
    {"USER", "Terms of use"},
    {"USLT", "Unsynchronised lyric"},
    {"WCOM", "Commercial information"},
    {"WCOP", "Copyright"},
    {"WOAF", "Official audio file webpage"},
    {"WOAR", "Official artist"},
    {"WOAS", "Official audio source webpage"},
    {"WORS", "Official Internet radio station homepage"},
    {"WPAY", "Payment"},
    {"WPUB", "Publishers official webpage"},
    {"TYER", "Year"},
    {"CNT", "PlayCounter"},
    {"COM", "Comment"},
    {"IPL", "InvolvedPeople"},
    {"POP", "Popularimeter"},
    {"SLT", "SynLyrics"},
    {"TAL", "Album"},
    {"TBP", "BeatsPerMinute"},
    {"TCM", "Composer"},
    {"TCO", "Genre"},
    {"TCP", "Compilation"},
    {"TCR", "Copyright"},
    {"TDA", "Date"},
    {"TDY", "PlaylistDelay"},
    {"TEN", "EncodedBy"},
    {"TFT", "FileType"},
    {"TIM", "Time"},
    {"TKE", "InitialKey"},
    {"TLA", "Language"},
    {"TLE", "Length"},
    {"TMT", "Media"},
    {"TOA", "OriginalArtist"},
    {"TOF", "OriginalFileName"},
    {"TOL", "OriginalLyricist"},
    {"TOR", "OriginalReleaseYear"},
    {"TOT", "OriginalAlbum"},
    {"TP1", "Artist"},
    {"TP2", "Band"},
    {"TP3", "Conductor"},
    {"TP4", "InterpretedBy"},
    {"TPA", "PartOfSet"},
    {"TPB", "Publisher"},
    {"TRC", "ISRC"},
    {"TRD", "RecordingDates"},
    {"TRK", "Track"},
    {"TSI", "Size"},
    {"TSS", "EncoderSettings"},
    {"TT1", "Grouping"},
    {"TT2", "Title"},
    {"TT3", "Subtitle"},
    {"TXT", "Lyricist"},
    {"TYE", "Year"},
    {"ULT", "Lyrics"},
    {"WAF", "FileURL"},
    {"WAR", "ArtistURL"},
    {"WAS", "SourceURL"},
    {"WCM", "CommercialURL"},
    {"WCP", "CopyrightURL"},
    {"WPB", "PublisherURL"},
}};

// The ID3v1 genres (0 to 79) and the extended list players use (80 to 191).
constexpr std::array<std::string_view, 192> kGenreNames{"Blues",
                                                        "Classic Rock",
                                                        "Country",
                                                        "Dance",
                                                        "Disco",
                                                        "Funk",
                                                        "Grunge",
                                                        "Hip-Hop",
                                                        "Jazz",
                                                        "Metal",
                                                        "New Age",
                                                        "Oldies",
                                                        "Other",
                                                        "Pop",
                                                        "R&B",
                                                        "Rap",
                                                        "Reggae",
                                                        "Rock",
                                                        "Techno",
                                                        "Industrial",
                                                        "Alternative",
                                                        "Ska",
                                                        "Death Metal",
                                                        "Pranks",
                                                        "Soundtrack",
                                                        "Euro-Techno",
                                                        "Ambient",
                                                        "Trip-Hop",
                                                        "Vocal",
                                                        "Jazz+Funk",
                                                        "Fusion",
                                                        "Trance",
                                                        "Classical",
                                                        "Instrumental",
                                                        "Acid",
                                                        "House",
                                                        "Game",
                                                        "Sound Clip",
                                                        "Gospel",
                                                        "Noise",
                                                        "AlternRock",
                                                        "Bass",
                                                        "Soul",
                                                        "Punk",
                                                        "Space",
                                                        "Meditative",
                                                        "Instrumental Pop",
                                                        "Instrumental Rock",
                                                        "Ethnic",
                                                        "Gothic",
                                                        "Darkwave",
                                                        "Techno-Industrial",
                                                        "Electronic",
                                                        "Pop-Folk",
                                                        "Eurodance",
                                                        "Dream",
                                                        "Southern Rock",
                                                        "Comedy",
                                                        "Cult",
                                                        "Gangsta",
                                                        "Top 40",
                                                        "Christian Rap",
                                                        "Pop/Funk",
                                                        "Jungle",
                                                        "Native American",
                                                        "Cabaret",
                                                        "New Wave",
                                                        "Psychadelic",
                                                        "Rave",
                                                        "Showtunes",
                                                        "Trailer",
                                                        "Lo-Fi",
                                                        "Tribal",
                                                        "Acid Punk",
                                                        "Acid Jazz",
                                                        "Polka",
                                                        "Retro",
                                                        "Musical",
                                                        "Rock & Roll",
                                                        "Hard Rock",
                                                        "Folk",
                                                        "Folk-Rock",
                                                        "National Folk",
                                                        "Swing",
                                                        "Fast Fusion",
                                                        "Bebob",
                                                        "Latin",
                                                        "Revival",
                                                        "Celtic",
                                                        "Bluegrass",
                                                        "Avantgarde",
                                                        "Gothic Rock",
                                                        "Progressive Rock",
                                                        "Psychedelic Rock",
                                                        "Symphonic Rock",
                                                        "Slow Rock",
                                                        "Big Band",
                                                        "Chorus",
                                                        "Easy Listening",
                                                        "Acoustic",
                                                        "Humour",
                                                        "Speech",
                                                        "Chanson",
                                                        "Opera",
                                                        "Chamber Music",
                                                        "Sonata",
                                                        "Symphony",
                                                        "Booty Bass",
                                                        "Primus",
                                                        "Porn Groove",
                                                        "Satire",
                                                        "Slow Jam",
                                                        "Club",
                                                        "Tango",
                                                        "Samba",
                                                        "Folklore",
                                                        "Ballad",
                                                        "Power Ballad",
                                                        "Rhythmic Soul",
                                                        "Freestyle",
                                                        "Duet",
                                                        "Punk Rock",
                                                        "Drum Solo",
                                                        "Acapella",
                                                        "Euro-House",
                                                        "Dance Hall",
                                                        "Goa",
                                                        "Drum & Bass",
                                                        "Club-House",
                                                        "Hardcore",
                                                        "Terror",
                                                        "Indie",
                                                        "BritPop",
                                                        "Afro-Punk",
                                                        "Polsk Punk",
                                                        "Beat",
                                                        "Christian Gangsta Rap",
                                                        "Heavy Metal",
                                                        "Black Metal",
                                                        "Crossover",
                                                        "Contemporary Christian",
                                                        "Christian Rock",
                                                        "Merengue",
                                                        "Salsa",
                                                        "Thrash Metal",
                                                        "Anime",
                                                        "JPop",
                                                        "Synthpop",
                                                        "Abstract",
                                                        "Art Rock",
                                                        "Baroque",
                                                        "Bhangra",
                                                        "Big Beat",
                                                        "Breakbeat",
                                                        "Chillout",
                                                        "Downtempo",
                                                        "Dub",
                                                        "EBM",
                                                        "Eclectic",
                                                        "Electro",
                                                        "Electroclash",
                                                        "Emo",
                                                        "Experimental",
                                                        "Garage",
                                                        "Global",
                                                        "IDM",
                                                        "Illbient",
                                                        "Industro-Goth",
                                                        "Jam Band",
                                                        "Krautrock",
                                                        "Leftfield",
                                                        "Lounge",
                                                        "Math Rock",
                                                        "New Romantic",
                                                        "Nu-Breakz",
                                                        "Post-Punk",
                                                        "Post-Rock",
                                                        "Psytrance",
                                                        "Shoegaze",
                                                        "Space Rock",
                                                        "Trop Rock",
                                                        "World Music",
                                                        "Neoclassical",
                                                        "Audiobook",
                                                        "Audio Theatre",
                                                        "Neue Deutsche Welle",
                                                        "Podcast",
                                                        "Indie Rock",
                                                        "G-Funk",
                                                        "Dubstep",
                                                        "Garage Rock",
                                                        "Psybient"};

// Gives the frame names as a hash map, so that a lookup for each frame does not scan the whole
// array. Ids of all versions share the one map without clashing, because they differ in length.
const std::unordered_map<std::string_view, std::string_view>& frameTable()
{
    // Built by the first call and kept afterwards; the language makes this initialisation run once
    // even when several threads arrive together.
    static const auto table = [] {
        std::unordered_map<std::string_view, std::string_view> map;
        map.reserve(kFrameNames.size());
        // emplace keeps the first entry for an id, so a repeated id further down in the array
        // would have no effect.
        for (const TFrameName& entry : kFrameNames)
            map.emplace(entry.id, entry.key);
        return map;
    }();
    return table;
}

} // namespace

// Returns an empty view for an unknown id, which ReadFrame takes as the sign to skip the frame. A
// table entry therefore must not have an empty key. The returned view stays valid, since it refers
// to a literal.
std::string_view TID3::FrameKey(std::string_view frameId)
{
    const auto& table = frameTable();
    const auto it = table.find(frameId);
    return it == table.end() ? std::string_view() : it->second;
}

// Replaces a genre given as a number in parentheses by its name: "(17)" gives "Rock". Text after
// the parenthesis is dropped in that case, so "(17)Loud" gives "Rock" too. Whatever does not start
// with a valid number in parentheses, such as "Rock", "17" or "(RX)", is returned unchanged.
std::string TID3::ResolveGenre(std::string_view value)
{
    const auto close = value.find(')');
    // The order of the tests matters: once a parenthesis has been found the value is not empty, so
    // front() may be called. A position below 2 leaves no room for a digit between the
    // parentheses, as in "()".
    if (close == std::string_view::npos || close < 2 || value.front() != '(')
        return std::string(value);
    const std::string_view number = value.substr(1, close - 1);
    int index = -1;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), index);
    // The number must fill the parentheses completely and lie within the list. "(12a)" fails on
    // the end pointer, "(-1)" on the sign, "(192)" on the upper bound, and a number too large for
    // int on the error code; each comes back as it was.
    if (ec != std::errc() || end != number.data() + number.size() || index < 0 ||
        index >= static_cast<int>(kGenreNames.size()))
        return std::string(value);
    return std::string(kGenreNames[static_cast<std::size_t>(index)]);
}

// Data without a readable tag header stores nothing and raises no error here.
void TID3::ReadFromStream(TByteReader& stream)
{
    std::uint32_t tagSize = 0;
    if (!ReadTagHeader(stream, tagSize))
        return;
    // The stream moves past the whole tag at once, so the reader that owns the stream goes on
    // after it whatever the frames hold; a tag longer than the data is clamped to it.
    TByteReader tag = SubClamped(stream, tagSize);
    // Ends in one of two ways: the tag's bytes are used up, or ReadFrame reports padding. Each
    // pass reads at least a frame id, so the loop moves forward.
    while (!StreamAtEnd(tag)) {
        if (!ReadFrame(tag))
            break;
    }
}

// Checks the fixed 10-byte header and passes over an extended header if one is announced. Sets
// MajorVersion, which ReadFrameSize and ReadFrame rely on, so it has to run before them. When it
// returns false, tagSize must not be used, and the stream may already have moved past the marker
// and the version.
bool TID3::ReadTagHeader(TByteReader& stream, std::uint32_t& tagSize)
{
    // Ten bytes cover the marker (3), version (1), revision (1), flags (1) and size (4), so the
    // fixed fields below are known to be present.
    if (stream.remaining() < 10 || !stream.startsWith("ID3"))
        return false;
    stream.skip(3);
    MajorVersion = stream.u8();
    // Versions 1 and 2 are both read with the short frame layout; anything above 4 is refused,
    // because its layout is not known here.
    if (MajorVersion == 0 || MajorVersion > 4)
        return false;
    stream.skip(1); // revision
    const std::uint8_t flags = stream.u8();
    // The tag size is coded with seven bits to the byte in each version, unlike frame sizes, where
    // that holds for version 4 alone.
    tagSize = syncsafe(stream.u32be());
    // The version is tested as well because bit 0x40 announces an extended header from version 3
    // on, while in version 2 it stands for compression.
    if ((MajorVersion == 3 || MajorVersion == 4) && (flags & 0x40) != 0) {
        // Version 4 counts the size field itself, version 3 only what follows it.
        if (MajorVersion == 4) {
            const std::uint32_t size = syncsafe(stream.u32be());
            // The four size bytes are already read, so a size of 10 leaves 6 to skip. The signed
            // type lets a size below 4 become negative instead of wrapping to a huge count.
            SkipBytes(stream, static_cast<std::int64_t>(size) - 4);
        } else {
            SkipBytes(stream, stream.u32be());
        }
    }
    return true;
}

// Reads the size field that follows a frame id, moving the tag past it. The same four bytes mean
// different things by version: 00 00 01 7F is 383 in version 3, but 1 * 128 + 127 = 255 in version
// 4. Reading one as the other would put the next frame at the wrong place.
std::uint32_t TID3::ReadFrameSize(TByteReader& tag) const
{
    // The short layout has a three-byte size without the seven-bit coding.
    if (MajorVersion <= 2)
        return tag.u24be();
    const std::uint32_t raw = tag.u32be();
    return MajorVersion == 4 ? syncsafe(raw) : raw;
}

// Reads one frame and stores its value if the id is known and the body can be decoded. Returns
// false only for padding; a frame that is skipped or has an unknown encoding still gives true, so
// that the frames behind it are read. On those paths the tag is moved past the body before
// returning.
bool TID3::ReadFrame(TByteReader& tag)
{
    // An id starting with a zero byte cannot be a frame, since ids consist of capital letters and
    // digits; the space after the last frame is filled with zeros.
    const std::string id = ReadRawString(tag, MajorVersion <= 2 ? 3 : 4);
    if (id.empty() || id.front() == '\0')
        return false; // the tag's padding
    // Signed, so that announced extra bytes larger than the body cannot wrap the size around.
    std::int64_t size = ReadFrameSize(tag);
    bool skipWhole = false;
    // Counts the extra bytes that certain flags put between the frame header and the text. They
    // are part of the declared size and have to be taken off it.
    std::int64_t prefix = 0;
    // Frames of the short layout have no flag bytes, so nothing is read for them and both
    // variables keep their defaults.
    if (MajorVersion >= 3) {
        tag.skip(1); // status byte
        const std::uint8_t format = tag.u8();
        // Versions 3 and 4 give the format bits different places, so each test picks its mask by
        // version. Bit 0x40, for instance, means grouping in version 4 but encryption in version
        // 3.
        const bool v4 = MajorVersion == 4;
        if ((format & (v4 ? 0x40 : 0x20)) != 0)
            prefix += 1; // grouping identity
        if (v4 && (format & 0x01) != 0)
            prefix += 4; // data length indicator
        // Compressed or encrypted bodies are passed over whole, as their bytes are not readable as
        // text.
        skipWhole = (format & (v4 ? 0x08 : 0x80)) != 0 || (format & (v4 ? 0x04 : 0x40)) != 0;
    }
    const std::string_view key = FrameKey(id);
    // A body no longer than its announced extra bytes holds no text.
    if (skipWhole || key.empty() || size <= prefix) {
        // Skips the full declared size, extra bytes included, because prefix has not been taken
        // off yet.
        SkipBytes(tag, size);
        return true;
    }
    SkipBytes(tag, prefix);
    // The test above guarantees that at least 1 remains, which is the encoding byte, so size - 1
    // below cannot go negative. A version 4 frame of 20 bytes with a data length indicator leaves
    // 16: one encoding byte and 15 of text.
    size -= prefix;
    // Cutting the body out moves the tag to the next frame at once, so nothing the decoding does
    // with the body can shift the frames that follow.
    TByteReader body = SubClamped(tag, static_cast<std::uint64_t>(size));
    const std::uint8_t encoding = body.u8();
    const std::uint64_t count = static_cast<std::uint64_t>(size - 1);
    std::string value;
    // The four encodings of the ID3v2 standard. Versions before 4 define just 0 and 1, but all
    // four are accepted whatever the version.
    switch (encoding) {
    case 0:
        value = ReadLegacyString(body, count);
        break;
    case 1:
        value = ReadUtf16BomString(body, count);
        break;
    case 2:
        value = ReadUtf16BEString(body, count);
        break;
    case 3:
        value = ReadUtf8String(body, count);
        break;
    default:
        // The body has already been taken from the tag, so the frame is dropped without a value
        // and reading goes on.
        return true;
    }
    // The genre frame has one id in the long layout and another in the short one. Its number is
    // resolved before storing, so "(17)" is stored as "Rock".
    if (id == "TCON" || id == "TCO")
        value = ResolveGenre(value);
    AddValue(key, value);
    return true;
}

} // namespace nmw
