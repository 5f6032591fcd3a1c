/*
 * Checks how bytes in old character sets become UTF-8, and how the string readers built on that
 * move a TByteReader. A TCodePage is looked up by name or Windows number and converts whole byte
 * strings; the stream functions first take the bytes from the reader and then decode them. The
 * converter for text of unstated encoding is shared state set by InitLegacyConverter, so the test
 * that changes it restores it through a scope object. Bad bytes give replacement characters, not
 * errors.
 */
#include "metadata/code_pages.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "metadata/byte_reader.h"
#include "metadata/stream_strings.h"

namespace nmw {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Copies the bytes into a vector the source takes over, so a temporary string can be passed
// without leaving the source pointing at freed memory.
TByteSource sourceOf(std::string_view bytes)
{
    return TByteSource::fromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string decode(std::string_view codePage, std::string_view bytes)
{
    const auto cp = TCodePage::byName(codePage);
    // Returns a marker no case expects, so a name that is not found fails the comparison instead
    // of reading an empty optional.
    if (!cp)
        return "<unknown>";
    return cp->toUtf8(bytes);
}

// Puts the legacy converter back to the test programme's choice whatever a test picked.
class LegacyConverterScope
{
public:
    // The choice stays in force after the call, so the destructor undoes it at the end of the
    // scope, whichever way that is left.
    explicit LegacyConverterScope(std::string_view folded) { InitLegacyConverter(folded); }
    ~LegacyConverterScope() { InitLegacyConverter(); }
};

TEST(CodePage, DecodesSingleAndMultiByteCodePages)
{
    struct Case
    {
        std::string_view name, codePage, bytes, expected;
    };
    // Undefined or cut-off bytes become U+FFFD, but high bytes in ASCII become a question mark,
    // and UTF-8 is passed on unchecked, a stray 0xFF included. Texts holding a NUL need the sv
    // suffix, because a view made from a plain literal stops at the first one.
    const Case cases[] = {
        {"1252 euro and quotes", "windows-1252", "\x80 \x93x\x94", "€ “x”"},
        {"1252 latin-1 range", "cp1252", "caf\xE9", "café"},
        {"1252 undefined byte", "CP1252", "a\x81z", "a\uFFFDz"},
        {"ISO-8859-1 keeps C1 codes", "ISO-8859-1", "\x80\xE9", "\u0080é"},
        {"1251 Cyrillic", "cp1251", "\xC0\xE1", "Аб"},
        {"Shift-JIS", "Shift_JIS", "\x93\xFA\x96\x7B", "日本"},
        {"Shift-JIS half-width kana", "cp932", "\xB1", "ｱ"},
        {"Shift-JIS cut lead byte", "sjis", "a\x93", "a\uFFFD"},
        {"Korean alias", "ks_c_5601-1987", "\xC7\xD1", "한"},
        {"GBK", "gbk", "\xD6\xD0", "中"},
        {"Big5", "big5", "\xA4\xA4", "中"},
        {"Mac Roman alias", "x-mac-roman", "\x8E", "é"},
        {"KOI8-R", "KOI8-R", "\xE1", "А"},
        {"ASCII high bytes", "us-ascii", "a\xE9z", "a?z"},
        {"UTF-8 passes through", "utf-8", "\xC3\xA9\xFF", "\xC3\xA9\xFF"},
        {"NUL kept", "cp1252", "a\0b"sv, "a\0b"sv},
        {"empty", "cp932", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.codePage, c.bytes), c.expected);
    }
}

// iconv writes into a buffer of fixed size: text whose UTF-8 form spans many buffers comes out
// whole, with no character split or lost where one buffer ends, and a bad byte at its very end
// still gives its replacement character.
TEST(CodePage, DecodesLongText_AcrossOutputBuffers)
{
    struct Case
    {
        std::string_view name, codePage, unitIn, unitOut, badEnd;
    };
    const Case cases[] = {
        {"1252, three bytes out per byte", "cp1252", "\x80", "€", "\x81"},
        {"Shift-JIS, odd unit", "cp932", "a\x93\xFA", "a日", "\x93"},
        {"Big5", "big5", "\xA4\xA4", "中", "\xA4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in, expected;
        // Thirty thousand units give 90,000 bytes of output for windows-1252 and 120,000 for the
        // Shift-JIS case, whose three-byte input unit keeps shifting where characters start.
        for (int i = 0; i < 30000; ++i) {
            in += c.unitIn;
            expected += c.unitOut;
        }
        in += c.badEnd;
        expected += "\uFFFD";
        const std::string out = decode(c.codePage, in);
        // Compared first because the two lengths are short to print and show how much was lost.
        EXPECT_EQ(out.size(), expected.size());
        EXPECT_TRUE(out == expected); // not EXPECT_EQ: a failure would print 90 KB
    }
}

TEST(CodePage, DecodesUtf16InBothByteOrders)
{
    struct Case
    {
        std::string_view name, bytes, le, be;
    };
    // U+1F600 is the pair D83D DE00, stored low byte first as 3D D8 00 DE; read in the other order
    // the same bytes are two unrelated characters. An odd last byte is left out. The
    // lone-surrogate literal is written in two pieces because A is a hex digit and would otherwise
    // join the escape before it.
    const Case cases[] = {
        {"ASCII", "A\0b\0"sv, "Ab", "\u4100\u6200"},
        {"surrogate pair", "\x3D\xD8\x00\xDE"sv, "😀", "\u3DD8\u00DE"},
        {"lone high surrogate",
         "\x3D\xD8"
         "A\0"sv,
         "\uFFFDA", "\u3DD8\u4100"},
        {"odd byte ignored", "A\0B"sv, "A", "\u4100"},
        {"NUL kept", "\0\0A\0"sv, "\0A"sv, "\0\u4100"sv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TCodePage::utf16le().toUtf8(c.bytes), c.le);
        EXPECT_EQ(TCodePage::utf16be().toUtf8(c.bytes), c.be);
    }
}

TEST(CodePage, RefusesUnknownNames_AndKnowsWindowsNumbers)
{
    // UTF-7 is a real encoding and is refused all the same, so a name has to be one the lookup
    // accepts, not merely one that exists.
    for (std::string_view unknown : {"", "klingon", "../../etc/passwd", "UTF-7", "cp99999"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(TCodePage::byName(unknown));
    }
    EXPECT_FALSE(TCodePage::byNumber(12345));
    EXPECT_EQ(TCodePage::byNumber(1252), TCodePage::windows1252());
    EXPECT_EQ(TCodePage::byNumber(65001), TCodePage::utf8());
    EXPECT_EQ(TCodePage::byNumber(20127), TCodePage::usAscii());
    EXPECT_EQ(TCodePage::byNumber(10000), TCodePage::macRoman());
    EXPECT_EQ(TCodePage::byNumber(932)->name(), "CP932");
    // Aliases end in one common name, so results can be compared whichever spelling a file used.
    EXPECT_EQ(TCodePage::byName("Windows-31J")->name(), "CP932");
}

TEST(LegacyConverter, FollowsTheSystemCharacterSet_WithWindows1252AsTheDefault)
{
    // Folding lowers the case and drops the hyphens; the cases below pass names already in that
    // form.
    EXPECT_EQ(foldCodePageName("ISO-8859-15"), "iso885915");
    EXPECT_EQ(foldCodePageName("UTF-8"), "utf8");
    EXPECT_EQ(foldCodePageName("KOI8-R"), "koi8r");

    struct Case
    {
        std::string_view folded, bytes, expected;
    };
    // UTF-8, the C locale and names without a table fall back to windows-1252. The byte 0x80 tells
    // the two Western sets apart: it is the euro sign in windows-1252 and the control code U+0080
    // in Latin-1.
    const Case cases[] = {
        {"cp1251", "\xC0", "А"},
        {"utf8", "\xE9\x80", "é€"},          // UTF-8 systems: the Western default
        {"ansi_x3.41968", "\xE9", "é"},      // the C locale
        {"iso88591", "\xE9\x80", "é\u0080"}, // a Latin-1 locale really is Latin-1
        {"iso885915", "\xA4", "€"},
        {"koi8r", "\xE1", "А"},
        {"cp932", "\x93\xFA", "日"},
        {"iso88598", "\xE9", "é"}, // not a legacy table name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folded);
        // Lives for one round of the loop, so each case starts from the restored converter.
        LegacyConverterScope scope(c.folded);
        const TByteSource source = sourceOf(c.bytes);
        TByteReader r = source.reader();
        EXPECT_EQ(ReadLegacyString(r, c.bytes.size()), c.expected);
        EXPECT_TRUE(r.atEnd());
    }
}

TEST(StreamStrings, ReadUtf16_WithAndWithoutByteOrderMark)
{
    struct Case
    {
        std::string_view name, bytes;
        std::uint64_t count;
        std::string_view expected;
        std::uint64_t endPosition;
    };
    // The count includes the two bytes of the mark. Without a mark they are not consumed, but the
    // text is still count - 2 bytes long, so 8 gives ABC and stops at 6. A count below 2 reads
    // nothing, and one past the end is cut to what is there.
    const Case cases[] = {
        {"LE mark",
         "\xFF\xFE"
         "A\0B\0C\0"sv,
         8, "ABC", 8},
        {"BE mark", "\xFE\xFF\0A\0B\0C"sv, 8, "ABC", 8},
        {"no mark reads count - 2 bytes", "A\0B\0C\0D\0"sv, 8, "ABC", 6},
        {"count below the mark", "\xFF\xFE"sv, 1, "", 0},
        {"mark only", "\xFF\xFE"sv, 2, "", 2},
        {"count past the end",
         "\xFF\xFE"
         "A\0"sv,
         100, "A", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TByteSource source = sourceOf(c.bytes);
        TByteReader r = source.reader();
        EXPECT_EQ(ReadUtf16BomString(r, c.count), c.expected);
        EXPECT_EQ(r.position(), c.endPosition);
    }

    const TByteSource arial = sourceOf("\0A\0r\0i\0a\0l"s);
    TByteReader r = arial.reader();
    // The length is in bytes, so five characters take 10.
    EXPECT_EQ(ReadUtf16BEString(r, 10), "Arial");
    EXPECT_TRUE(StreamAtEnd(r));
}

TEST(StreamStrings, ReadZeroTerminatedStrings)
{
    const TByteSource source = sourceOf("\0ab\0cd"s);
    TByteReader r = source.reader();
    EXPECT_EQ(ReadZUtf8String(r), "");
    // An empty string still consumes its terminator; otherwise the next read would return empty
    // again.
    EXPECT_EQ(r.position(), 1u);
    EXPECT_EQ(ReadZUtf8String(r), "ab");
    EXPECT_EQ(ReadZAsciiString(r), "cd"); // no terminator: up to the end
    EXPECT_TRUE(StreamAtEnd(r));
    // A missing terminator is accepted as long as some bytes remain, but starting at the very end
    // is an error. A loop over such strings has to test for the end first.
    EXPECT_THROW(ReadZUtf8String(r), TCorruptData);

    const TByteSource latin = sourceOf("caf\xE9\0"s);
    TByteReader l = latin.reader();
    EXPECT_EQ(ReadZString(l, TCodePage::windows1252()), "café");
    // A string longer than the scan chunk.
    const std::string longText(1000, 'x');
    const TByteSource longSource = sourceOf(longText + "\0y"s);
    TByteReader lr = longSource.reader();
    EXPECT_EQ(ReadZAsciiString(lr), longText);
    // Reading on with y shows that the cursor stopped right after the terminator and not at the
    // end of a scanned chunk.
    EXPECT_EQ(ReadZAsciiString(lr), "y");
}

TEST(StreamStrings, CountedFields_TakeOnlyWhatRemains)
{
    const TByteSource source = sourceOf("RIFF");
    TByteReader r = source.reader();
    // A 4 GB declared length on 4 bytes allocates 4 bytes.
    EXPECT_EQ(ReadRawString(r, 0xFFFFFFFFull), "RIFF");
    EXPECT_TRUE(StreamAtEnd(r));
    // Counted reads at the end return an empty text and do not throw, unlike the zero-terminated
    // ones.
    EXPECT_EQ(ReadUtf8String(r, 10), "");
    EXPECT_EQ(ReadMacRomanString(r, 3), "");

    const TByteSource mac = sourceOf("\x8E\xA5");
    TByteReader m = mac.reader();
    EXPECT_EQ(ReadMacRomanString(m, 2), "é•");
}

TEST(StreamStrings, SkipBytes_MovesRelativeToTheCursor)
{
    const TByteSource source = sourceOf("0123456789");
    TByteReader r = source.reader();
    SkipBytes(r, 0);
    EXPECT_EQ(r.position(), 0u);
    SkipBytes(r, 5);
    // A negative count goes back, here from 5 to 3.
    SkipBytes(r, -2);
    EXPECT_EQ(r.position(), 3u);
    EXPECT_THROW(SkipBytes(r, -4), TCorruptData);
    EXPECT_EQ(r.position(), 3u);
    // Going forward past the end stops at the end, whereas going back past the start throws and
    // leaves the cursor alone.
    SkipBytes(r, std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(StreamAtEnd(r));
    // The smallest int64 has no positive counterpart, so code that simply negates the count would
    // overflow here.
    EXPECT_THROW(SkipBytes(r, std::numeric_limits<std::int64_t>::min()), TCorruptData);

    const TByteSource empty = sourceOf("");
    EXPECT_TRUE(StreamAtEnd(empty.reader()));
}

} // namespace
} // namespace nmw
