/*
 * Reads text fields at a stream's cursor and returns them as UTF-8. Counted readers share one
 * helper that cuts the count to what remains, then decode the bytes or pass them on unchanged;
 * zero-terminated readers first search for the end of the string. Legacy text goes through one
 * process-wide code page, which is either set by InitLegacyConverter or chosen at the first use.
 * Counts are in bytes, for UTF-16 too.
 */
#include "metadata/stream_strings.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace nmw {

namespace {

// Reads min(count, remaining) bytes: the lenient counted field.
std::string takeBytes(TByteReader& stream, std::uint64_t count)
{
    const std::uint64_t available = std::min(count, stream.remaining());
    return stream.string(available, kMaxTextBytes);
}

// The legacy code pages a system may name, compared with the folded system character set.
// Names outside this table (UTF-8 above all, which every current Linux system uses) fall back
// to the Western default.
struct TLegacyName
{
    std::string_view folded;
    std::string_view codePage;
};

// Searched from the top by folded name. The array size is written out, so a new row needs the
// number raised as well.
constexpr std::array<TLegacyName, 33> kLegacyNames = {{
    {"iso88591", "iso-8859-1"},   {"iso88592", "iso-8859-2"},   {"iso88593", "iso-8859-3"},
    {"iso88594", "iso-8859-4"},   {"iso88595", "iso-8859-5"},   {"iso88597", "iso-8859-7"},
    {"iso88599", "iso-8859-9"},   {"iso885910", "iso-8859-10"}, {"iso885913", "iso-8859-13"},
    {"iso885914", "iso-8859-14"}, {"iso885915", "iso-8859-15"}, {"iso885916", "iso-8859-16"},
    {"cp1250", "cp1250"},         {"cp1251", "cp1251"},         {"cp1252", "cp1252"},
    {"cp1253", "cp1253"},         {"cp1254", "cp1254"},         {"cp1255", "cp1255"},
    {"cp1256", "cp1256"},         {"cp1257", "cp1257"},         {"cp1258", "cp1258"},
    {"cp437", "cp437"},           {"cp850", "cp850"},           {"cp852", "cp852"},
    {"cp865", "cp865"},           {"cp866", "cp866"},           {"cp874", "cp874"},
    {"cp936", "cp936"},           {"cp950", "cp950"},           {"cp949", "cp949"},
    {"cp932", "cp932"},           {"koi8r", "koi8-r"},          {"macintosh", "macintosh"},
}};

// The single slot shared by LegacyConverter and both InitLegacyConverter overloads; empty until
// one of them fills it.
std::optional<TCodePage>& legacyChoice()
{
    static std::optional<TCodePage> choice;
    return choice;
}

} // namespace

void SkipBytes(TByteReader& stream, std::int64_t distance)
{
    if (distance == 0)
        return;
    if (distance > 0) {
        const auto forward = static_cast<std::uint64_t>(distance);
        // Comparing with what remains before adding keeps position + forward from wrapping round
        // on a huge distance.
        stream.seek(forward >= stream.remaining() ? stream.size() : stream.position() + forward);
        return;
    }
    // -distance without overflowing on INT64_MIN.
    const std::uint64_t back = static_cast<std::uint64_t>(-(distance + 1)) + 1;
    if (back > stream.position())
        throw TCorruptData("position before the start of the data");
    stream.seek(stream.position() - back);
}

bool StreamAtEnd(const TByteReader& stream)
{
    return stream.atEnd();
}

std::string ReadLegacyString(TByteReader& stream, std::uint64_t count)
{
    return LegacyConverter().toUtf8(takeBytes(stream, count));
}

std::string ReadRawString(TByteReader& stream, std::uint64_t count)
{
    return takeBytes(stream, count);
}

std::string ReadUtf8String(TByteReader& stream, std::uint64_t count)
{
    return takeBytes(stream, count);
}

std::string ReadUtf16LEString(TByteReader& stream, std::uint64_t count)
{
    return TCodePage::utf16le().toUtf8(takeBytes(stream, count));
}

std::string ReadUtf16BEString(TByteReader& stream, std::uint64_t count)
{
    return TCodePage::utf16be().toUtf8(takeBytes(stream, count));
}

std::string ReadUtf16BomString(TByteReader& stream, std::uint64_t count)
{
    if (count < 2)
        return {};
    // The mark counts towards the field, so once it is skipped only count - 2 bytes are left to
    // read: a count of 10 gives 8 bytes of text.
    if (stream.startsWith("\xFE\xFF")) {
        stream.skip(2);
        return ReadUtf16BEString(stream, count - 2);
    }
    if (stream.startsWith("\xFF\xFE")) {
        stream.skip(2);
        return ReadUtf16LEString(stream, count - 2);
    }
    return ReadUtf16LEString(stream, count - 2);
}

std::string ReadMacRomanString(TByteReader& stream, std::uint64_t count)
{
    return TCodePage::macRoman().toUtf8(takeBytes(stream, count));
}

std::string ReadZString(TByteReader& stream, const TCodePage& encoding)
{
    if (stream.atEnd())
        throw TCorruptData("no string at the end of the data");
    // Scan in chunks for the terminator, then read the string in one piece.
    TByteReader scan = stream.rest();
    std::uint64_t length = 0;
    bool terminated = false;
    std::array<std::uint8_t, 256> chunk{};
    while (!scan.atEnd() && !terminated) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), scan.remaining()));
        scan.read(std::span(chunk.data(), n));
        // The search stops at n, not at the end of the array, because a short last chunk leaves
        // bytes of the previous one behind it.
        const auto* zero = std::find(chunk.begin(), chunk.begin() + n, std::uint8_t{0});
        // Adds the whole chunk when it has no zero byte. A 300-byte string counts 256 from the
        // first chunk and 44 from the second.
        length += static_cast<std::uint64_t>(zero - chunk.begin());
        terminated = zero != chunk.begin() + n;
        // Tested after each chunk, so data without a terminator is given up soon after the limit
        // instead of being scanned to its end.
        if (length > kMaxTextBytes)
            throw TCorruptData("text too large");
    }
    std::string bytes = stream.string(length, kMaxTextBytes);
    // Without a terminator the string already reached the end of the data, and there is no zero
    // byte to step over.
    if (terminated)
        stream.skip(1);
    return bytes.empty() ? std::string() : encoding.toUtf8(bytes);
}

std::string ReadZUtf8String(TByteReader& stream)
{
    return ReadZString(stream, TCodePage::utf8());
}

std::string ReadZAsciiString(TByteReader& stream)
{
    return ReadZString(stream, TCodePage::usAscii());
}

TCodePage legacyCodePageFor(std::string_view foldedName)
{
    // If byName cannot supply the matching code page, the loop runs on and the default below is
    // used.
    for (const TLegacyName& entry : kLegacyNames)
        if (entry.folded == foldedName)
            if (auto codePage = TCodePage::byName(entry.codePage))
                return *codePage;
    // The Western default. Windows-1252 rather than ISO-8859-1: it agrees on every printable
    // Latin-1 character and also decodes the quotes, dashes and euro sign (0x80-0x9F) that
    // Windows programs write in their 8-bit text, where ISO-8859-1 has control codes.
    return TCodePage::windows1252();
}

// Returns a reference into the shared slot, so a later InitLegacyConverter also changes what a
// kept reference decodes with.
const TCodePage& LegacyConverter()
{
    std::optional<TCodePage>& choice = legacyChoice();
    if (!choice)
        choice = legacyCodePageFor(systemCodeSetName());
    return *choice;
}

// Replaces a choice already made, unlike LegacyConverter, which fills the slot only when it is
// empty.
void InitLegacyConverter()
{
    legacyChoice() = legacyCodePageFor(systemCodeSetName());
}

void InitLegacyConverter(std::string_view foldedName)
{
    legacyChoice() = legacyCodePageFor(foldedName);
}

} // namespace nmw
