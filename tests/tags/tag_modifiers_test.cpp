/*
 * Runs the tag modifiers on plain values and compares the results. One test goes through a table
 * of keyword, value, parameters and expected text; the other walks the registered modifiers to see
 * what each does to an empty value. Both use the fixture's helper, which finds a modifier's id by
 * its keyword and has the tag parser change the value in place.
 */
#include "tags/tag_modifiers.h"

#include <gtest/gtest.h>

#include "app/config.h"
#include "items/ren_info.h"
#include "support/temp_dir.h"
#include "tags/tag_parser.h"

namespace nmw {
namespace {

// Parameters and the expected text own their strings, because one expected value is built at run
// time; the views refer to literals.
struct TModifierCase
{
    std::string_view keyword;
    std::string_view value;
    std::vector<std::string> params;
    std::string expected;
};

class TagModifier : public testing::Test
{
protected:
    std::string apply(std::string_view keyword, std::string value, const TTagParams& params)
    {
        // Id 0 means an unknown keyword. The check is an EXPECT because GoogleTest's ASSERT macros
        // cannot be used in a function that returns a value, so the call goes on after a failure.
        const std::uint8_t id = TPreparedTags::FindModifierId(keyword);
        EXPECT_NE(id, 0) << keyword;
        TagParser().ApplyTagModifier(id, value, params, item_, 0);
        return value;
    }

    test::TTempDir dir_;
    // Built from dir_, which must therefore stay declared above it.
    TRenInfo item_{dir_.file("item.bin"), true};
};

// Positions count characters from 1. Position 0 or one past the end leaves the value alone in
// "remove", while "insert" puts its text at the end. "replace", "prefix" and "suffix" compare
// regardless of letter case, so "img_0001" already has the prefix "IMG_".
TEST_F(TagModifier, TransformsValue_ForEachModifierCase)
{
    // The pad width is capped at 1024 characters: a width of 2000000000 gives 1023 zeros and the
    // "7".
    const std::string wide(1024, '0');
    // Arithmetic works on whole 64-bit numbers and leaves the value as it was when either side is
    // no such number, the result would overflow or the divisor is 0. Division drops the fraction
    // towards zero, so -7 / 2 is -3. A pad width with a leading zero counts by its length: "05"
    // means two digits, not five.
    const TModifierCase cases[] = {
        {"substr", "Anna", {"2"}, ""},
        {"substr", "abcdef", {"2", "3"}, "bcd"},
        {"rsubstr", "abcdef", {"1", "3"}, "def"},
        {"remove", "abcdef", {"1", "3"}, "def"},
        {"remove", "abcdef", {"4"}, "abc"},
        {"remove", "abcdef", {"2", "99"}, "a"},
        {"remove", "abcdef", {"0"}, "abcdef"},
        {"remove", "abcdef", {"9"}, "abcdef"},
        {"remove", "abcdef", {"b"}, "ab"},
        {"remove", "ÄÖxy", {"1", "2"}, "xy"},
        {"replace", "Anna", {"A", "b"}, "bnnb"},
        {"replace", "Anna", {"", "b"}, "Anna"},
        {"replace", "Anna", {"n"}, "Aa"},
        {"lower", "ABCDEF", {"3"}, "ABcdef"},
        {"upper", "abcdef", {"2", "3"}, "aBCDef"},
        {"upper", "abc", {"x"}, "ABC"},
        {"upper", "äbc", {}, "ÄBC"},
        {"titlecase", "abc def ghi", {"5", "3"}, "abc Def ghi"},
        {"titlecase", "war and peace", {}, "War and Peace"},
        {"word", "my holiday photo", {"2"}, "holiday"},
        {"word", "my holiday photo", {"2", "2"}, "holiday photo"},
        {"word", "my holiday photo", {"9"}, "my holiday photo"},
        {"append", "a", {"b"}, "ab"},
        {"prepend", "a", {"b"}, "ba"},
        {"prefix", "img_0001", {"IMG_"}, "img_0001"},
        {"prefix", "0001", {"IMG_"}, "IMG_0001"},
        {"prefix", "0001", {}, "0001"},
        {"suffix", "a.jpg", {".JPG"}, "a.jpg"},
        {"suffix", "a", {".JPG"}, "a.JPG"},
        {"pad", "42", {"5"}, "00042"},
        {"pad", "42", {"5", "_"}, "___42"},
        {"pad", "123", {"2"}, "123"},
        {"pad", "7", {"000"}, "007"},
        {"pad", "7", {"05"}, "07"},
        {"pad", "7", {"3x"}, "7"},
        {"pad", "7", {"2000000000"}, wide.substr(0, 1023) + "7"},
        {"add", "-3", {"5"}, "2"},
        {"add", "007", {"1"}, "8"},
        {"add", "7", {"x"}, "7"},
        {"add", "12.5", {"1"}, "12.5"},
        {"add", "12a", {"1"}, "12a"},
        {"add", "9223372036854775807", {"1"}, "9223372036854775807"},
        {"subtract", "3", {"10"}, "-7"},
        {"multiply", "4", {"3"}, "12"},
        {"multiply", "5000000000000000000", {"2"}, "5000000000000000000"},
        {"divide", "7", {"2"}, "3"},
        {"divide", "-7", {"2"}, "-3"},
        {"divide", "7", {"0"}, "7"},
        {"divide", "-9223372036854775808", {"-1"}, "-9223372036854775808"},
        {"trim", " a b ", {}, "a b"},
        {"trim", "\t x \n", {}, "x"},
        {"insert", "abc", {"X"}, "Xabc"},
        {"insert", "abc", {"X", "3"}, "abXc"},
        {"insert", "abc", {"X", "9"}, "abcX"},
        {"insert", "äbc", {"X", "2"}, "äXbc"},
        {"default", "abc", {"x"}, "abc"},
        {"alt", "abc", {"Name"}, "abc"},
    };
    for (const TModifierCase& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " on " + std::string(c.value));
        EXPECT_EQ(apply(c.keyword, std::string(c.value), c.params), c.expected);
    }
}

TEST_F(TagModifier, LeavesEmptyValueEmpty_ExceptDefaultAndAlt)
{
    // Taking the keywords from the registry covers a newly added modifier without a change here.
    // The parameters "1" and "2" are ones that "append" or "prefix" would otherwise put into the
    // result.
    for (const TTagModifierEntry& entry : TagModifiers()) {
        SCOPED_TRACE(entry.Keyword);
        const std::string result = apply(entry.Keyword, "", {"1", "2"});
        if (entry.Keyword == "default")
            EXPECT_EQ(result, "1");
        else
            EXPECT_EQ(result, "");
    }
    EXPECT_EQ(apply("default", "", {}), "");
    EXPECT_EQ(apply("alt", "", {}), "");
}

} // namespace
} // namespace nmw
