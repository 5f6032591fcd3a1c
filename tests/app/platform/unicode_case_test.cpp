/*
 * Checks case mapping of UTF-8 text, first with full Unicode mappings and then for ASCII letters
 * alone. The last test walks the code points from U+0080 up and compares the two holdsChar
 * functions with what utf8Upper and utf8Lower really return, so a gap in either shows up at once.
 */
#include "app/platform/unicode_case.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <QChar>
#include <gtest/gtest.h>

#include "app/platform/ascii_case_mapping.h"

namespace nmw {
namespace {

TEST(UnicodeCase_MapsText_WithFullMappings, Table)
{
    struct Case
    {
        std::string_view name, input, lower, upper;
    };
    // Some literals are split, as in "A\xff" "b", because a hex escape takes in every hex digit
    // after it and b is one. Bytes that are not valid UTF-8 must come out unchanged while the
    // letters around them are still mapped.
    const Case cases[] = {
        {"ascii", "Hello World", "hello world", "HELLO WORLD"},
        {"umlauts", "Ärger über ÖL", "ärger über öl", "ÄRGER ÜBER ÖL"},
        {"sharp s grows", "straße", "straße", "STRASSE"},
        {"cyrillic", "Привет", "привет", "ПРИВЕТ"},
        {"empty", "", "", ""},
        {"invalid bytes kept", "A\xff" "b\xc3", "a\xff" "b\xc3", "A\xff" "B\xc3"},
        {"overlong slash kept", "\xc0\xaf" "X", "\xc0\xaf" "x", "\xc0\xaf" "X"},
        {"surrogate kept", "\xed\xa0\x80" "é", "\xed\xa0\x80" "é", "\xed\xa0\x80" "É"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8Lower(c.input), c.lower);
        EXPECT_EQ(utf8Upper(c.input), c.upper);
    }
}

TEST(UnicodeCase_AsciiFolding_LeavesOtherBytes, Table)
{
    EXPECT_EQ(asciiLower("ÄbC-1"), "Äbc-1");
    EXPECT_EQ(asciiUpper("äbC-1"), "äBC-1");
}

// Encodes one code point as UTF-8. It expects c to be at least 0x80, since ASCII would wrongly get
// two bytes. U+212A gives E2 84 AA.
std::string utf8Of(char32_t c)
{
    std::string out;
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

// The case-insensitive search relies on knowing every character beyond ASCII whose upper case is
// ASCII: one missing would make an ASCII search miss it.
TEST(UnicodeCase_CharsCaseMappedToAscii, AreEveryOneThereIs)
{
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        // Surrogates are no characters of their own and have no valid UTF-8 form.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // Beyond the first plane only letters with a case mapping can change; asking Qt about
        // the rest one by one would take the test many seconds.
        if (c > 0xFFFF && QChar::toUpper(c) == c && QChar::toLower(c) == c)
            continue;
        const std::string text = utf8Of(c);
        // Looks at the whole mapped text, as one character can map to several: "ß" becomes "SS"
        // and counts, but a result with even one byte beyond ASCII does not.
        const auto ascii = [](const std::string& mapped) {
            return std::all_of(mapped.begin(), mapped.end(),
                               [](char b) { return static_cast<unsigned char>(b) < 0x80; });
        };
        // The ASCII neighbours make the function find the character inside a text. ASSERT ends the
        // test at the first mismatch instead of reporting thousands.
        ASSERT_EQ(holdsCharUpperCasedToAscii("a" + text + "b"), ascii(utf8Upper(text)))
            << "U+" << std::hex << static_cast<int>(c);
        ASSERT_EQ(holdsCharLowerCasedToAscii("a" + text + "b"), ascii(utf8Lower(text)))
            << "U+" << std::hex << static_cast<int>(c);
    }
    // "è" is beyond ASCII, but so are both its case forms, so it must not be reported.
    EXPECT_FALSE(holdsCharUpperCasedToAscii("Crème IMG_0001.jpg"));
    EXPECT_FALSE(holdsCharLowerCasedToAscii("Crème IMG_0001.jpg"));
}

} // namespace
} // namespace nmw
