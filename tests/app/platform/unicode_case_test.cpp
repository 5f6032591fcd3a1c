#include "app/platform/unicode_case.h"

#include <string_view>

#include <gtest/gtest.h>

namespace nmw {
namespace {

TEST(UnicodeCase_MapsText_WithFullMappings, Table)
{
    struct Case
    {
        std::string_view name, input, lower, upper;
    };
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

} // namespace
} // namespace nmw
