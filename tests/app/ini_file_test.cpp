/*
 * Checks how TIniFile turns bytes into text and back: it detects the encoding, finds values
 * without regard to case, and rewrites single lines while the others stay as they were. The table
 * tests and the rewriting test work in memory, from fromBytes() to toBytes(); two tests go through
 * load() and save() in a temporary folder. The UTF-16 conversions build input here and are tested
 * themselves at the end.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace nmw {
namespace {

// Two bytes a character, low byte first: "[a]" becomes 5B 00 61 00 5D 00. No byte-order mark is
// added; callers that want one put FF FE in front.
std::string utf16le(std::string_view ascii)
{
    return utf8ToUtf16(ascii, false);
}

TEST(IniFile_ReadsLocation_InEveryEncoding, Table)
{
    const std::string text = "; installed\r\n[GlobalSettings]\r\nLocation = 1\r\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        TTextEncoding encoding;
        bool bom;
    };
    const Case cases[] = {
        {"utf-8", text, TTextEncoding::Utf8, false},
        {"utf-8 bom", "\xEF\xBB\xBF" + text, TTextEncoding::Utf8, true},
        {"utf-16le bom", "\xFF\xFE" + utf16le(text), TTextEncoding::Utf16Le, true},
        {"utf-16be bom", "\xFE\xFF" + utf8ToUtf16(text, true), TTextEncoding::Utf16Be, true},
        {"utf-16le plain", utf16le(text), TTextEncoding::Utf16Le, false},
        {"utf-16be plain", utf8ToUtf16(text, true), TTextEncoding::Utf16Be, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TIniFile ini = TIniFile::fromBytes(c.bytes);
        EXPECT_EQ(ini.readInteger("globalsettings", "location", 0), 1);
        EXPECT_EQ(ini.encoding(), c.encoding);
        EXPECT_EQ(ini.hasByteOrderMark(), c.bom);
        // A rewrite of an unchanged file gives back the same bytes.
        EXPECT_EQ(ini.toBytes(), c.bytes);
    }
}

// Without a byte-order mark, only text that looks like UTF-16 throughout is read as UTF-16; a stray
// zero byte in UTF-8 text changes nothing, and a rewrite stays UTF-8.
TEST(IniFile_StaysUtf8, WithAStrayZeroByte)
{
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes; a plain literal turned into a string would end at the
    // first one.
    for (const std::string& bytes :
         {"[globalsettings]\r\nlocation=1\r\nnote=a\0b\r\n"s,
          "; \0\n[globalsettings]\nlocation=1\n"s, "[globalsettings]\nlocation=1\n\0"s}) {
        TIniFile ini = TIniFile::fromBytes(bytes);
        EXPECT_EQ(ini.encoding(), TTextEncoding::Utf8);
        EXPECT_EQ(ini.readInteger("globalsettings", "location", 0), 1);
        ini.writeInteger("globalsettings", "location", 0);
        // Equal positions mean that nothing before the key moved or was re-encoded. In the first
        // text "[globalsettings]\r\n" takes 18 bytes, so both searches give 18.
        EXPECT_EQ(ini.toBytes().find("location=0"), bytes.find("location=1"));
    }
    // Short UTF-16 without a mark is still recognised.
    EXPECT_EQ(TIniFile::fromBytes(utf16le("[a]")).encoding(), TTextEncoding::Utf16Le);
    EXPECT_EQ(TIniFile::fromBytes(utf8ToUtf16("[a]\r\nb=\u00e9\u4e2d", true)).encoding(),
              TTextEncoding::Utf16Be);
}

TEST(IniFile_ReadInteger_FallsBack_WhenValueIsNoNumber, Table)
{
    const TIniFile ini =
        TIniFile::fromBytes("[s]\nneg=-1\nword=x\nmixed=1x\nempty=\nbig=9999999999\n"
                            "plus=+7\n");
    EXPECT_EQ(ini.readInteger("s", "neg", 0), -1);
    EXPECT_EQ(ini.readInteger("s", "word", 5), 5);
    EXPECT_EQ(ini.readInteger("s", "mixed", 5), 5);
    EXPECT_EQ(ini.readInteger("s", "empty", 5), 5);
    // 9999999999 is above 2147483647, the largest signed 32-bit number; the default comes back,
    // not a clipped value.
    EXPECT_EQ(ini.readInteger("s", "big", 5), 5);
    EXPECT_EQ(ini.readInteger("s", "plus", 0), 7);
    EXPECT_EQ(ini.readInteger("s", "missing", 3), 3);
    EXPECT_EQ(ini.readInteger("other", "neg", 3), 3);
}

TEST(IniFile_WriteString_KeepsOtherLines_WhenRewriting, Cases)
{
    TIniFile ini = TIniFile::fromBytes("; comment\r\n[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
    ini.writeString("A", "X", "10"); // replaced in place, names compared without case
    ini.writeString("a", "z", "3");  // appended at the end of its section
    ini.writeString("c", "w", "4");  // new section at the end
    // z lands before the blank line that closes [a], and the new section gets a blank line in
    // front. The replaced key takes the spelling of the call, X, while the header stays [a].
    EXPECT_EQ(ini.toBytes(),
              "; comment\r\n[a]\r\nX=10\r\nz=3\r\n\r\n[b]\r\ny=2\r\n\r\n[c]\r\nw=4\r\n");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ini.sectionValues("a"),
              (std::vector<std::pair<std::string, std::string>>{{"X", "10"}, {"z", "3"}}));
}

TEST(IniFile_Save_KeepsUtf16AndBom_WhenFileHadThem, RoundTrip)
{
    test::TTempDir temp;
    const std::string path =
        temp.write("g", "\xFF\xFE" + utf16le("[globalsettings]\r\nlocation=0\r\n"));
    TIniFile ini = TIniFile::load(path);
    ini.writeInteger("globalsettings", "location", 1);
    ini.save(path);
    EXPECT_EQ(test::readFile(path), "\xFF\xFE" + utf16le("[globalsettings]\r\nlocation=1\r\n"));
}

TEST(IniFile_Load_GivesEmptyUtf8File_WhenMissing, NewFile)
{
    test::TTempDir temp;
    TIniFile ini = TIniFile::load(temp.file("missing"));
    EXPECT_FALSE(ini.value("globalsettings", "location"));
    ini.writeInteger("globalsettings", "location", 1);
    ini.save(temp.file("missing"));
    // A new file has no byte-order mark and ends its lines with a bare line feed.
    EXPECT_EQ(test::readFile(temp.file("missing")), "[globalsettings]\nlocation=1\n");
}

TEST(Utf16_ConvertsSurrogatePairs_AndReplacesBrokenOnes, Cases)
{
    const std::string text = "ä€😀";
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text, false), false), text);
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text, true), true), text);
    // The length is given because the literal holds zero bytes, and the literal is split because A
    // is a hex digit and would join \xD8. Bytes 00 D8 are the high surrogate D800 without its
    // partner: it becomes U+FFFD, and the A after it is kept.
    EXPECT_EQ(utf16ToUtf8(std::string("\x00\xD8"
                                      "A\x00",
                                      4),
                          false),
              "\xEF\xBF\xBD"
              "A");
    // Three bytes make one whole unit and a half; the odd last byte is dropped.
    EXPECT_EQ(utf16ToUtf8(std::string("A\x00\x42", 3), false), "A");
}

} // namespace
} // namespace nmw
