/*
 * Checks the text helpers, mostly with tables of inputs and expected results. Positions are
 * 1-based and 0 means not found, but the unit differs: FindTextFrom and the regex variant count
 * bytes, while the left and right position functions count characters. Case folding differs too,
 * from A-Z only to Unicode, and rows with letters such as É or ß fix which one applies. The
 * long-search and sort tests use random texts from fixed seeds and compare with a plain reference
 * or check properties of the result.
 */
#include "app/text_utils.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/regex.h"
#include "app/tolerant_sort.h"

namespace nmw {
namespace {

// The extension starts at the last dot after the last slash, and a dot that opens the name does
// not count: ".profile" gains ".txt", while "dir.d/file" ignores the folder's dot. The new
// extension may come with or without its dot; an empty one leaves the dot, so "photo.jpeg" becomes
// "photo.".
TEST(Extensions_FollowLastDotOfFileNamePart, Table)
{
    struct Case
    {
        std::string_view name, ext, changed, extension;
    };
    const Case cases[] = {
        {"photo.jpeg", "jpg", "photo.jpg", "jpeg"},
        {"photo.jpeg", ".jpg", "photo.jpg", "jpeg"},
        {"photo.jpeg", "", "photo.", "jpeg"},
        {"README", "txt", "README.txt", ""},
        {"archive.tar.gz", "zip", "archive.tar.zip", "gz"},
        {".profile", "txt", ".profile.txt", ""},
        {"Makefile", "", "Makefile.", ""},
        {"name.", "txt", "name.txt", ""},
        {"dir.d/file", "txt", "dir.d/file.txt", ""},
        {"dir/.hidden", "x", "dir/.hidden.x", ""},
        {"/home/u/a.b/c.d", "e", "/home/u/a.b/c.e", "d"},
        // ":" and "\" are ordinary name bytes on this system.
        {"a.b:c", "txt", "a.txt", "b:c"},
        {"a\\b.c", "d", "a\\b.d", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChangeExtension(c.name, c.ext), c.changed);
        EXPECT_EQ(ExtractExtensionNoDot(c.name), c.extension);
    }
}

// Dots are cut from the end first and control bytes removed everywhere afterwards, without a
// second look at the dots. The third row loses its dot, then the tab and 0x1F, and ends as "ab";
// the other order would turn the second row into "abc".
TEST(StripTrailingDotsAndControls_CleansNewNames, Table)
{
    struct Case
    {
        std::string_view input, expected;
    };
    const Case cases[] = {
        {"name...", "name"},
        {"abc.\x01", "abc."}, // the control byte hides the dot from the first step
        {"a\tb\x1f.", "ab"},
        {"...", ""},
        {"", ""},
        {"é\x7f.x", "é\x7f.x"}, // DEL and bytes from 128 up stay
        {std::string_view("a\0b.", 4), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(StripTrailingDotsAndControls(c.input), c.expected);
    }
}

// The offset and the result are 1-based byte positions; an offset of 0 searches from the start,
// and one past the end finds nothing. Ignoring case folds A-Z only, so É does not find é, and "cb"
// in "ABCB" from 2 is found at 3.
TEST(FindTextFrom_FindsBytePosition, Table)
{
    struct Case
    {
        std::string_view sub, text;
        bool caseSensitive;
        int offset, expected;
    };
    const Case cases[] = {
        {"b", "abcb", true, 1, 2},   {"b", "abcb", true, 3, 4}, {"b", "abcb", true, 5, 0},
        {"B", "abcb", false, 1, 2},  {"B", "abcb", true, 1, 0}, {"b", "abcb", true, 0, 2},
        {"", "abc", true, 1, 0},     {"É", "xé", false, 1, 0},  {"é", "xé", false, 1, 2},
        {"cb", "ABCB", false, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sub) + " in " + std::string(c.text));
        EXPECT_EQ(FindTextFrom(c.sub, c.text, c.caseSensitive, c.offset), c.expected);
    }
}

// The pattern is split at its first star, and the span runs from the part before it through the
// next match of the part after it; an empty part reaches to that end of the text. For "a*b*" in
// "xaYb*z" the parts are "a" and "b*", so "aYb*" is replaced and "xRz" remains. Without a star, or
// when a part is missing in that order, the text stays as it is.
TEST(ReplaceWildcardSpan_ReplacesFirstSpan, Table)
{
    struct Case
    {
        std::string_view name, text, pattern, replacement;
        bool caseSensitive;
        std::string_view expected;
    };
    const Case cases[] = {
        {"bracketed part", "IMG (copy) 001", "(*)", "", false, "IMG  001"},
        {"only the first span", "a(b)c(d)", "(*)", "-", true, "a-c(d)"},
        {"trailing star, any case", "my IMG_001.x", "img*", "N", false, "my N"},
        {"trailing star, exact case", "my IMG_001", "img*", "N", true, "my IMG_001"},
        {"leading star", "a.jpg.b", "*.jpg", "X", true, "X.b"},
        {"star alone", "anything", "*", "all", true, "all"},
        {"no star", "a(b)", "(b)", "-", true, "a(b)"},
        {"after missing", "a(b", "(*)", "-", true, "a(b"},
        {"after only before the start", "b)a(", "(*)", "-", true, "b)a("},
        {"before missing", "ab)", "(*)", "-", true, "ab)"},
        {"second star is literal", "xaYb*z", "a*b*", "R", true, "xRz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplaceWildcardSpan(c.text, c.pattern, c.replacement, c.caseSensitive),
                  c.expected);
    }
}

// Occurrence 0 replaces all, n only the nth, and a negative or too large n nothing. When case is
// ignored the two ways fold differently: the nth folds A-Z only, while replacing all folds
// Unicode, where ß becomes ss. "SS" therefore matches the whole ß, but "s" does not match half of
// it, since a match has to cover whole characters of the source.
TEST(ReplaceTextOccurrence_ReplacesAllOrNth, Table)
{
    struct Case
    {
        std::string_view name, text, find, replacement;
        bool caseSensitive;
        int occurrence;
        std::string_view expected;
    };
    const Case cases[] = {
        {"second", "a-b-c", "-", "_", true, 2, "a-b_c"},
        {"all", "a-b-c", "-", "_", true, 0, "a_b_c"},
        {"beyond the count", "a-b-c", "-", "_", true, 3, "a-b-c"},
        {"negative", "a-b-c", "-", "_", true, -1, "a-b-c"},
        {"empty find", "abc", "", "_", false, 0, "abc"},
        {"non-overlapping", "aaaa", "aa", "b", true, 2, "aab"},
        {"nth folds A-Z", "bAnana", "a", "o", false, 2, "bAnona"},
        {"nth leaves other letters", "ÉéA", "é", "x", false, 1, "ÉxA"},
        {"all folds Unicode", "éclair École", "É", "X", false, 0, "Xclair Xcole"},
        {"all, exact case", "éclair École", "É", "X", true, 0, "éclair Xcole"},
        {"all, length-changing fold", "Straße", "SS", "_", false, 0, "Stra_e"},
        {"all, never half a character", "Straße", "s", "_", false, 0, "_traße"},
        {"all, replacement holds find", "aXa", "a", "aa", false, 0, "aaXaa"},
        {"all, ASCII find beside other letters", "Crème_img_IMG", "IMG", "x", false, 0,
         "Crème_x_x"},
        {"all, ASCII find not there", "Crème_im_G", "IMG", "x", false, 0, "Crème_im_G"},
        {"all, ASCII find matches dotless i", "\u0131mg IMG", "img", "x", false, 0, "x x"},
        {"all, ASCII find matches a ligature", "\uFB01le FILE", "fi", "_", false, 0, "_le _LE"},
        {"all, ASCII find matches long s", "\u017Fun Sun", "s", "z", false, 0, "zun zun"},
        {"all, a byte-order mark folds to nothing", "I\uFEFFMG_1", "img", "x", false, 0, "x_1"},
        {"all, stray bytes",
         "\xff"
         "a\xff"
         "A",
         "a", "-", false, 0, "\xff-\xff-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            ReplaceTextOccurrence(c.text, c.find, c.replacement, c.caseSensitive, c.occurrence),
            c.expected);
        std::string inPlace(c.text);
        ReplaceTextOccurrenceIn(inPlace, c.find, c.replacement, c.caseSensitive, c.occurrence);
        EXPECT_EQ(inPlace, c.expected);
    }
}

// Only the text is folded to lower case, so the search text has to come in lower case: "AB" is not
// found even in "ABab". Matches do not overlap, giving 2 for "aa" in "aaaa".
TEST(CountOccurrences_FoldsOnlyText, Table)
{
    EXPECT_EQ(CountOccurrences("a-b-c", "-"), 2);
    EXPECT_EQ(CountOccurrences("ABab", "ab"), 2);
    EXPECT_EQ(CountOccurrences("ABab", "AB"), 0);
    EXPECT_EQ(CountOccurrences("aaaa", "aa"), 2);
    EXPECT_EQ(CountOccurrences("abc", ""), 0);
}

// Long search texts are found by a search linear in both lengths: the results are those of the
// plain search (in texts of few letters, where matches overlap and nearly match everywhere), and
// a quarter MiB searched for in half a MiB of nearly the same letters ends at once.
TEST(LongSearchTexts_AreFoundLikeShortOnes, RandomTexts)
{
    std::mt19937 random(7);
    // One letter in seven is drawn from all four, the others from lower-case a and b alone, so
    // case matters now and then while long stretches nearly match.
    const auto text = [&](std::size_t size) {
        std::string t;
        for (std::size_t i = 0; i < size; ++i)
            t += "abAB"[random() % (i % 7 == 0 ? 4 : 2)];
        return t;
    };
    const auto lower = [](std::string t) {
        std::transform(t.begin(), t.end(), t.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return t;
    };
    // The plain reference: matches are looked for in the folded text but cut from the original,
    // which works because folding A-Z keeps every byte position. Passing the unfolded texts twice
    // gives the exact-case result.
    const auto replaceAll = [](const std::string& t, const std::string& find,
                               const std::string& with, const std::string& foldedT,
                               const std::string& foldedFind) {
        std::string out;
        std::size_t last = 0;
        for (std::size_t at = foldedT.find(foldedFind); at != std::string::npos;
             at = foldedT.find(foldedFind, last)) {
            out += t.substr(last, at - last) + with;
            last = at + find.size();
        }
        return out + t.substr(last);
    };
    for (int round = 0; round < 200; ++round) {
        const std::string hay = text(400 + random() % 400);
        const std::size_t length = 33 + random() % 40;
        // Cut from the text, so a match exists unless the letter overwritten in every third round
        // spoils it; those rounds try near misses.
        std::string needle = hay.substr(random() % (hay.size() - length), length);
        if (round % 3 == 0)
            needle[random() % length] = 'b';
        SCOPED_TRACE(hay + " / " + needle);
        const std::size_t from = random() % 100;
        const std::size_t exact = hay.find(needle, from);
        EXPECT_EQ(FindTextFrom(needle, hay, true, static_cast<int>(from) + 1),
                  exact == std::string::npos ? 0 : static_cast<int>(exact) + 1);
        const std::size_t folded = lower(hay).find(lower(needle), from);
        EXPECT_EQ(FindTextFrom(needle, hay, false, static_cast<int>(from) + 1),
                  folded == std::string::npos ? 0 : static_cast<int>(folded) + 1);
        EXPECT_EQ(ReplaceTextOccurrence(hay, needle, "<>", true, 0),
                  replaceAll(hay, needle, "<>", hay, needle));
        EXPECT_EQ(ReplaceTextOccurrence(hay, needle, "<>", false, 0),
                  replaceAll(hay, needle, "<>", lower(hay), lower(needle)));
        // Searching from the right is exact in case and answers with the start of the match, hence
        // the plain rfind.
        const std::size_t last = hay.rfind(needle);
        EXPECT_EQ(ResolvePositionFromRight(hay, needle, static_cast<int>(hay.size()), false),
                  last == std::string::npos ? 0 : static_cast<int>(last) + 1);
        // From the left, case is ignored and the answer is the position after the match, hence the
        // size added.
        const std::size_t first = lower(hay).find(lower(needle));
        EXPECT_EQ(ResolvePositionFromLeft(hay, needle, 1, false),
                  first == std::string::npos ? 0 : static_cast<int>(first + needle.size()) + 1);
    }

    // 2^19 letters against 2^18 + 1: comparing at each start until the final "b" fails would take
    // about 2^36 steps.
    const std::string hay(1 << 19, 'a');
    const std::string needle = std::string(1 << 18, 'a') + "b";
    EXPECT_EQ(FindTextFrom(needle, hay, false, 1), 0);
    EXPECT_EQ(ReplaceTextOccurrence(hay, needle, "x", false, 0), hay);
    EXPECT_EQ(ResolvePositionFromRight(hay, "b" + needle.substr(1), 1 << 19, false), 0);
}

// Replacing every occurrence stops where the text would pass the given size.
TEST(ReplaceTextOccurrence_StopsAtTheGivenSize, Table)
{
    const std::string text(1000, 'a');
    EXPECT_EQ(ReplaceTextOccurrence(text, "a", "bb", false, 0, 2000), std::string(2000, 'b'));
    EXPECT_THROW(ReplaceTextOccurrence(text, "a", "bb", false, 0, 1999), std::length_error);
    // The limit bears on replacing only: with no match, 1000 bytes come back although the size
    // given is 10.
    EXPECT_EQ(ReplaceTextOccurrence(text, "A", "bb", true, 0, 10), text);
}

TEST(CleanRegexErrorMessage_RemovesFirstPrefix, Table)
{
    EXPECT_EQ(CleanRegexErrorMessage("TRegExpr compile: missing )"), "missing )");
    EXPECT_EQ(CleanRegexErrorMessage("x tregexpr COMPILE: y TRegExpr compile: z"),
              "x y TRegExpr compile: z");
    EXPECT_EQ(CleanRegexErrorMessage("Error at offset 1"), "Error at offset 1");
}

TEST(StripMatchingQuotes_RemovesPairedQuotes, Table)
{
    EXPECT_EQ(StripMatchingQuotes("'ab'"), "ab");
    EXPECT_EQ(StripMatchingQuotes("\"ab\""), "ab");
    EXPECT_EQ(StripMatchingQuotes("'ab\""), "'ab\"");
    EXPECT_EQ(StripMatchingQuotes("''"), "");
    EXPECT_EQ(StripMatchingQuotes("'"), "");
    EXPECT_EQ(StripMatchingQuotes("ab"), "ab");
    EXPECT_EQ(StripMatchingQuotes(""), "");
}

// A row for the three position functions. A spec of plain digits is a number, any other is text or
// a pattern, and quotes can turn digits into text. from is 1-based; countMode asks for a number of
// characters or bytes instead of a position.
struct TPositionCase
{
    std::string_view name, text, spec;
    int from;
    bool countMode;
    int expected;
};

// A number gives from + number - 1, so "2" from 3 is 4. A text gives the position just after its
// match: "CD" in "abcdef" matches at 3 and gives 5, while counting from 2 gives the 1 character
// before it. A from of 0 is taken as 1. Folding may lengthen a text, as with İ, but positions stay
// those of the source.
TEST(ResolvePositionFromLeft_CountsCharacters, Table)
{
    const TPositionCase cases[] = {
        {"number", "abcdef", "2", 3, false, 4},
        {"number, count", "abcdef", "2", 3, true, 2},
        {"number from 0", "abcdef", "2", 0, false, 2},
        {"zero", "abcdef", "0", 1, false, 0},
        {"number too large", "abcdef", "99999999999", 1, false, 0},
        {"text, any case", "abcdef", "CD", 1, false, 5},
        {"text, count", "abcdef", "CD", 2, true, 1},
        {"text from later", "abab", "ab", 2, false, 5},
        {"text from later, count", "abab", "ab", 2, true, 1},
        {"quoted digit is text", "a2b", "\"2\"", 1, false, 3},
        {"apostrophes", "a b", "' '", 1, false, 3},
        {"lone quote is text", "a'b", "'", 1, false, 3},
        {"not found", "abcdef", "'zz'", 1, false, 0},
        {"empty quotes", "abc", "\"\"", 1, false, 0},
        {"from beyond the end", "abc", "c", 9, false, 0},
        {"UTF-8 characters", "Ärger_x", "_", 1, false, 7},
        {"UTF-8 any case", "xÄy", "'ä'", 1, false, 3},
        {"UTF-8 count", "ÄÖü", "Ü", 2, true, 1},
        {"lower case longer than source", "İx", "x", 1, false, 3},
        {"from after a UTF-8 character", "éab", "A", 2, false, 3},
        {"Kelvin sign is k", "a\u212Ab", "k", 1, false, 3},
    };
    for (const TPositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolvePositionFromLeft(c.text, c.spec, c.from, c.countMode), c.expected);
    }
}

// A text gives the start of its last match ending at or before from, so "bc" in "abcabc" from 5
// gives 2, because the later one ends at 6. Counting gives the characters between the match and
// from, 3 for "c" in "abcdef", or all of from when nothing matches. A number counts back: 6 - 2 +
// 1 is 5. Case matters here, unlike from the left.
TEST(ResolvePositionFromRight_SearchesBackwards, Table)
{
    const TPositionCase cases[] = {
        {"text, count", "abcdef", "c", 6, true, 3},
        {"not found, count", "abcdef", "x", 6, true, 6},
        {"text", "abcdef", "c", 6, false, 3},
        {"not found", "abcdef", "x", 6, false, 0},
        {"number", "abcdef", "2", 6, false, 5},
        {"number, count", "abcdef", "2", 6, true, 2},
        {"ends at or before from", "abcabc", "bc", 5, false, 2},
        {"exact case", "abc", "C", 3, false, 0},
        {"quoted", "a'b'", "\"'\"", 4, false, 4},
        {"UTF-8", "äbäb", "b", 4, false, 4},
        {"UTF-8 first character", "äbäb", "ä", 2, false, 1},
        {"from beyond the end", "abc", "a", 10, false, 1},
        {"from 0", "abc", "a", 0, false, 0},
    };
    for (const TPositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolvePositionFromRight(c.text, c.spec, c.from, c.countMode), c.expected);
    }
}

// Works like the search from the left, but in bytes: in "äb" the ä takes two, so the position
// after b is 4. From 3 in "abcabc" the pattern b matches at 5, which gives position 6 or a count
// of 2. A lone quote yields 0 here, where the search from the left looks for it as text.
TEST(ResolvePositionByRegex_CountsBytes, Table)
{
    const TPositionCase cases[] = {
        {"after the match", "abc123def", "\\d+", 1, false, 7},
        {"before the match, count", "abc123def", "\\d+", 1, true, 3},
        {"quoted", "abc123def", "'\\d+'", 1, false, 7},
        {"any case", "abc", "B", 1, false, 3},
        {"number", "abcdef", "3", 2, false, 4},
        {"no match", "abc", "x", 1, false, 0},
        {"lone quote", "a'b", "'", 1, false, 0},
        {"empty", "abc", "", 1, false, 0},
        {"bytes of UTF-8", "äb", "b", 1, false, 4},
        {"from later, position", "abcabc", "b", 3, false, 6},
        {"from later, count", "abcabc", "b", 3, true, 2},
        {"from beyond the end", "abc", "a", 9, false, 0},
    };
    for (const TPositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolvePositionByRegex(c.text, c.spec, c.from, c.countMode), c.expected);
    }
    EXPECT_THROW(ResolvePositionByRegex("abc", "(", 1, false), TRegexError);
}

// Digit runs compare by value only where the bytes before them are the same; otherwise, or when a
// run has more than 19 digits or exceeds 9223372036854775807, plain text with letters folded to
// upper case decides. So "img9" comes before "img10", but "IMG9" after it, because 9 sorts after
// 1.
TEST(NaturalCompare_OrdersNumbersByValue_OnlyAfterTheSameBytes, Table)
{
    struct Case
    {
        std::string_view a, b;
        int expected;
    };
    const Case cases[] = {
        {"img9", "img10", -1},
        {"img10", "img100", -1},
        {"file2", "file10", -1},
        {"x10-2", "x10-10", -1}, // equal numbers go on with the rest
        {"photo", "photo1", -1},
        {"a01b", "a1b", 0}, // leading zeros do not count
        {"a01", "a1b", -1},
        // The texts before the numbers differ in case: plain text decides.
        {"Img10", "img10", 0},
        {"IMG9", "img10", 1},
        {"img2", "IMG9", -1},
        // Digits at different positions: plain text, where "1" < "B".
        {"a10", "ab9", -1},
        {"a_", "aa", 1}, // letters fold to upper case, which sorts before "_"
        {"a-1", "a1", -1},
        {"", "", 0},
        {"", "a", -1},
        {"a", "A", 0},
        {"ä", "z", 1}, // bytes above 127 after ASCII
        // A 20-digit run, and 19 digits above the signed 64-bit maximum, compare as text.
        {"a12345678901234567890", "a9", -1},
        {"a9999999999999999999", "a10", 1},
        {"a9223372036854775807", "a9223372036854775806", 1},     // the maximum is a number
        {"a09223372036854775807b", "a9223372036854775807a", -1}, // 20 digits: text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        EXPECT_EQ(NaturalCompare(c.a, c.b), c.expected);
        EXPECT_EQ(NaturalCompare(c.b, c.a), -c.expected);
    }
    const std::vector<std::string> list{"b10", "B9"};
    EXPECT_EQ(NaturalCompareListItems(list, 0, 1), -1);
    // Many equal numbers in a row: the rest is compared again each time, without recursion.
    std::string many;
    for (int i = 0; i < 200000; ++i)
        many += "a1";
    // The added digits join the last 1, so the final runs read 12 and 110: by value 12 is less,
    // while as text it would be greater.
    EXPECT_EQ(NaturalCompare(many + "2", many + "10"), -1);
}

// Texts made of pieces with letters in both cases, leading zeros and separators on both sides of
// the digit range, so that equal values, case twins and cycles of the natural order are common.
constexpr std::string_view kPieces[] = {"a", "A", "9", "10", "01", "2", "_", "-"};

// Builds each text from 0 to 6 pieces, so empty and equal texts can occur. The generator is taken
// by reference, and each call goes on where the last one stopped.
std::vector<std::string> randomTexts(std::mt19937& random, std::size_t count)
{
    std::uniform_int_distribution<std::size_t> length(0, 6);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    std::vector<std::string> texts(count);
    for (std::string& text : texts) {
        for (std::size_t n = length(random); n > 0; --n)
            text += kPieces[pick(random)];
    }
    return texts;
}

// The natural order is no strict weak order, which std::sort requires; in a cycle no arrangement
// puts each text before all those it is less than. stableSortTolerant therefore only has to leave
// neighbours in order and lose nothing.
TEST(StableSortTolerant_LeavesNeighboursInOrder, EvenWhenTheNaturalOrderCycles)
{
    std::mt19937 random(7);
    for (std::size_t count : {0, 1, 2, 15, 16, 17, 33, 2000, 5001}) {
        SCOPED_TRACE(count);
        std::vector<std::string> texts = randomTexts(random, count);
        if (count >= 3) // a cycle: img9 < img10 < IMG2 < img9
            texts.insert(texts.end(), {"img10", "IMG2", "img9"});
        std::vector<std::string> sorted = texts;
        stableSortTolerant(sorted, [](const std::string& a, const std::string& b) {
            return NaturalCompare(a, b) < 0;
        });
        for (std::size_t i = 1; i < sorted.size(); ++i)
            ASSERT_LE(NaturalCompare(sorted[i - 1], sorted[i]), 0)
                << sorted[i - 1] << " " << sorted[i];
        std::vector<std::string> before = texts;
        std::sort(before.begin(), before.end());
        std::vector<std::string> after = sorted;
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after); // a permutation
    }
    // Stable: equal keys keep their order (pairs of key and input position).
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < 1000; ++i)
        pairs.emplace_back(static_cast<int>(random() % 7), i);
    // The comparison sees only the key, while is_sorted looks at whole pairs, so it fails if equal
    // keys change places.
    stableSortTolerant(pairs, [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end()));
    // A comparison that answers at random still gives a permutation, in bounds.
    std::vector<int> numbers(3000);
    // Each number is its own index, so after the final sort a lost or doubled element shows at its
    // place.
    std::iota(numbers.begin(), numbers.end(), 0);
    stableSortTolerant(numbers, [&random](int, int) { return random() % 2 == 0; });
    std::sort(numbers.begin(), numbers.end());
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(numbers[static_cast<std::size_t>(i)], i);
}

// The same texts in two starting orders must come out identical. A tolerant sort alone would not
// ensure that, since with cycles several results have all neighbours in order.
TEST(SortNatural_DependsOnlyOnTheTexts, Shuffled)
{
    std::mt19937 random(11);
    std::vector<std::string> texts = randomTexts(random, 2000);
    texts.insert(texts.end(), {"img10", "IMG2", "img9", "Img10", "img010"});
    std::vector<std::string> other = texts;
    std::shuffle(other.begin(), other.end(), random);
    sortNatural(texts);
    sortNatural(other);
    EXPECT_EQ(texts, other);

    std::vector<std::string> names{"img10", "IMG9", "img2"};
    sortNatural(names);
    EXPECT_EQ(names, (std::vector<std::string>{"img2", "img10", "IMG9"}));

    // The very order the comparison gives, which the sort takes a short cut to: runs of digits
    // too long for their value, and equal values that go on to the rest of the texts, included.
    for (std::string& text : texts)
        if (random() % 3 == 0)
            text += random() % 2 == 0 ? "12345678901234567890" : "9223372036854775808x1";
    std::vector<std::string> compared = texts;
    // Sorting by bytes first gives the tolerant sort one fixed starting order, whatever order the
    // texts came in; sortNatural has to end with the same list.
    std::sort(compared.begin(), compared.end());
    stableSortTolerant(compared, [](const std::string& a, const std::string& b) {
        return NaturalCompare(a, b) < 0;
    });
    sortNatural(texts);
    EXPECT_EQ(texts, compared);
}

// Letters are digits 1 to 26 with no zero: 28 is 1 * 26 + 2, or AB, and 702 is 26 * 26 + 26, or
// ZZ, after which a third letter starts. Zero and negative numbers give empty text.
TEST(Letters_NumberInBijectiveBase26, Table)
{
    struct Case
    {
        std::int64_t n;
        std::string_view upper;
    };
    const Case cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"}, {28, "AB"},
                          {702, "ZZ"}, {703, "AAA"}, {0, ""},    {-5, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(NumberToLetters(c.n, false), c.upper);
    }
    EXPECT_EQ(NumberToLetters(28, true), "ab");
    EXPECT_EQ(LettersToNumber("ab", true), 28);
    EXPECT_EQ(LettersToNumber("a-b", true), 28);
    EXPECT_EQ(LettersToNumber("AA", false), 27);
    // The flag sets which case counts from 1; a letter of the other case keeps its distance, so a
    // is 97 - 64 = 33 and, with lower case chosen, A is 65 - 96 = -31.
    EXPECT_EQ(LettersToNumber("a", false), 33);
    EXPECT_EQ(LettersToNumber("", false), 0);
    EXPECT_EQ(LettersToNumber("A", true), -31);
    LettersToNumber(std::string(100, 'z'), true); // wraps, no overflow
    for (std::int64_t n = 1; n <= 1000; ++n) {
        ASSERT_EQ(LettersToNumber(NumberToLetters(n, false), false), n);
        ASSERT_EQ(LettersToNumber(NumberToLetters(n, true), true), n);
    }
}

// The start is 1-based, with 0 taken as 1, and the word ends before the next separator. A start on
// a separator gives an empty word that is not at the end, as at 6 in "hello world"; a start past
// the text gives an empty word with atEnd set.
TEST(NextWord_StopsAtSeparator, Table)
{
    const TWordSeparators defaults = makeWordSeparators(kDefaultWordSeparatorText);
    struct Case
    {
        std::string_view text;
        int start;
        std::string_view word;
        bool atEnd;
    };
    const Case cases[] = {
        {"hello world", 1, "hello", false},
        {"hello world", 7, "world", true},
        {"hello world", 6, "", false},
        {"hello world", 20, "", true},
        {"a(b).txt", 3, "b", false},
        {"", 1, "", true},
        {"x!", 0, "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.start));
        // Set to the opposite of the expected answer, so a call that leaves it untouched fails.
        bool atEnd = !c.atEnd;
        EXPECT_EQ(NextWord(c.text, c.start, atEnd, defaults), c.word);
        EXPECT_EQ(atEnd, c.atEnd);
    }
    bool atEnd = true;
    EXPECT_EQ(NextWord("a b_c", 1, atEnd, makeWordSeparators("_")), "a b");
    EXPECT_FALSE(atEnd);
    // Each byte of a non-ASCII separator counts on its own.
    const TWordSeparators dash = makeWordSeparators("–");
    EXPECT_EQ(NextWord("x–y", 1, atEnd, dash), "x");
    EXPECT_TRUE(isWordSeparator(dash, '\x80'));
    EXPECT_EQ(defaults.count(), kDefaultWordSeparatorText.size());
}

TEST(SmallTests_AnswerAsDocumented, Table)
{
    // The letters must occur in the given order, with gaps allowed, and in the same case.
    EXPECT_TRUE(MatchesSubsequence("settings", "stg"));
    EXPECT_TRUE(MatchesSubsequence("settings", ""));
    EXPECT_TRUE(MatchesSubsequence("", ""));
    EXPECT_FALSE(MatchesSubsequence("", "a"));
    EXPECT_FALSE(MatchesSubsequence("abc", "cb"));
    EXPECT_FALSE(MatchesSubsequence("abc", "abcd"));
    EXPECT_FALSE(MatchesSubsequence("abc", "B"));

    const std::vector<std::string> list{"Alpha", "beta", "STRASSE"};
    EXPECT_EQ(IndexOfContaining(list, "ET", false), 1);
    EXPECT_EQ(IndexOfContaining(list, "ET", true), -1);
    EXPECT_EQ(IndexOfContaining(list, "et", true), 1);
    // Ignoring case folds ß to ss, so the search meets STRASSE.
    EXPECT_EQ(IndexOfContaining(list, "straße", false), 2);
    EXPECT_EQ(IndexOfContaining(list, "x", false), -1);
    EXPECT_EQ(IndexOfContaining({}, "a", false), -1);

    EXPECT_TRUE(IsDigitsOnly("0123"));
    EXPECT_FALSE(IsDigitsOnly(""));
    EXPECT_FALSE(IsDigitsOnly("12a"));
    EXPECT_FALSE(IsDigitsOnly("-1"));
    // An Arabic-Indic digit: it is a digit in Unicode, but not one of the ASCII digits 0 to 9.
    EXPECT_FALSE(IsDigitsOnly("١"));
}

TEST(StatusCodes_BelongToOkSets, AllCodes)
{
    const std::set<int> ok{100, 115, 122, 125, 127, 128, 129, 130};
    // The note codes are a subset of the success codes, so 128 to 130 answer true to both
    // questions.
    const std::set<int> note{128, 129, 130};
    for (int code = 0; code <= 200; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(IsSuccessCode(code), ok.count(code) == 1);
        EXPECT_EQ(IsNoteSuccessCode(code), note.count(code) == 1);
    }
}

TEST(DiacriticsTable_MapsBothCases, Samples)
{
    const TDiacriticsTable& table = DiacriticsTable();
    struct Case
    {
        std::string_view variant, base;
    };
    const Case cases[] = {
        {"É", "E"}, {"é", "e"}, {"Ø", "O"}, {"ø", "o"}, {"Ặ", "A"}, {"ặ", "a"},
        {"Ł", "L"}, {"ł", "l"}, {"İ", "I"}, {"Ÿ", "Y"}, {"ÿ", "y"}, {"Ž", "Z"},
        {"Ё", "Е"}, {"ё", "е"}, {"Ҵ", "Ю"}, {"ҵ", "ю"}, {"Ҍ", "Я"}, {"Ӯ", "У"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        const auto found = table.find(std::string(c.variant));
        ASSERT_NE(found, table.end());
        EXPECT_EQ(found->second, c.base);
    }
    // A plain base letter and ß have no entry, so a lookup has to allow for finding nothing.
    EXPECT_EQ(table.count("E"), 0u);
    EXPECT_EQ(table.count("ß"), 0u);

    TDiacriticsTable own;
    // The group is given in upper case only; the lower-case pairs are added along with it.
    AddDiacriticsGroup(own, "C", "Ç Ć");
    EXPECT_EQ(own, (TDiacriticsTable{{"Ç", "C"}, {"ç", "c"}, {"Ć", "C"}, {"ć", "c"}}));
}

// An entry is quoted only when it holds the separator or the quote, and a quote inside is doubled:
// it's becomes 'it''s'. Blanks need no quotes, and an empty entry stays as nothing between two
// separators.
TEST(DelimitedText, RoundTripsEntriesHoldingSeparatorsQuotesAndBlanks)
{
    const std::vector<std::string> entries{"Filename", "New Path", "a;b", "it's", "", "Metadata"};
    const std::string joined = JoinDelimitedText(entries, ';', '\'');
    EXPECT_EQ(joined, "Filename;New Path;'a;b';'it''s';;Metadata");
    EXPECT_EQ(SplitDelimitedText(joined, ';', '\''), entries);
    // Empty text is an empty list, not a list of one empty entry.
    EXPECT_TRUE(SplitDelimitedText("", ';', '\'').empty());
    // A quote that is never closed takes the rest of the text, separators included.
    EXPECT_EQ(SplitDelimitedText("'open;x", ';', '\''), (std::vector<std::string>{"open;x"}));
}

} // namespace
} // namespace nmw
