/*
 * Exercises TRegex from compiling and matching to replacing. exec starts a walk over a subject and
 * execNext moves it on; match, matchPos and substitute then read the current match, so a
 * successful exec has to come first. ReplaceMatches, ReplaceNthMatch and replaceAll take the
 * subject themselves and do the walk in one call. Looped tables label each row with SCOPED_TRACE,
 * so a failure names its case.
 */
#include "app/regex.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace nmw {
namespace {

// The number n counts matches from one and 0 means every match; a negative n, or one beyond the
// last match, leaves the input as it was.
TEST(RegexReplaceMatches_ReplacesChosenMatch, Table)
{
    struct Case
    {
        std::string_view name, input, expression, replacement;
        int n;
        std::string_view expected;
    };
    // A missing group expands to "$", so "x$9" inserts "x$"; when that "$" is all there is,
    // nothing is inserted, unless the template itself is just "$". Empty matches count too: x*
    // matches "abc" at its start, after a, after b and at the end, so the fourth one gives "abc-".
    const Case cases[] = {
        {"every match", "aXbXc", "X", "-", 0, "a-b-c"},
        {"second match", "aXbXc", "X", "-", 2, "aXb-c"},
        {"first match", "aXbXc", "X", "-", 1, "a-bXc"},
        {"beyond the count", "aXbXc", "X", "-", 5, "aXbXc"},
        {"negative", "aXbXc", "X", "-", -1, "aXbXc"},
        {"no match, every", "abc", "X", "-", 0, "abc"},
        {"no match, first", "abc", "X", "-", 1, "abc"},
        {"group 1 of every match", "a12b3", "(\\d+)", "[$1]", 0, "a[12]b[3]"},
        {"swapped groups", "12-34", "(\\d+)-(\\d+)", "$2-$1", 0, "34-12"},
        {"missing group adds nothing", "a1b", "(\\d)", "$9", 0, "ab"},
        {"lone dollar stays", "a1b", "(\\d)", "$", 0, "a$b"},
        {"missing group with text", "a1b", "(\\d)", "x$9", 0, "ax$b"},
        {"upper-case the group", "banana", "([aeiou])", "\\U$1", 0, "bAnAnA"},
        {"lower-case the group", "BANANA", "([AEIOU])", "\\L$1", 0, "BaNaNa"},
        {"empty matches counted", "abc", "x*", "-", 0, "-a-b-c-"},
        {"fourth empty match", "abc", "x*", "-", 4, "abc-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRegex regex{std::string(c.expression)};
        EXPECT_EQ(regex.ReplaceMatches(c.input, c.replacement, true, c.n), c.expected);
    }
}

// With the third argument false the template goes in as it stands, dollars and backslashes
// included.
TEST(RegexReplaceMatches_KeepsTemplate_WithoutSubstitution, Plain)
{
    TRegex regex("(\\d)");
    EXPECT_EQ(regex.ReplaceMatches("a1b2", "$1\\U", false, 0), "a$1\\Ub$1\\U");
    EXPECT_EQ(regex.ReplaceMatches("a1b2", "$9", false, 2), "a1b$9");
}

// Here the index starts at zero, unlike n in ReplaceMatches, so index 2 is already beyond the two
// matches of "aXbXc".
TEST(RegexReplaceNthMatch_CountsFromZero, Table)
{
    TRegex regex("X");
    EXPECT_EQ(regex.ReplaceNthMatch("aXbXc", "-", 0, true), "a-bXc");
    EXPECT_EQ(regex.ReplaceNthMatch("aXbXc", "-", 1, true), "aXb-c");
    EXPECT_EQ(regex.ReplaceNthMatch("aXbXc", "-", 2, true), "aXbXc");
    // No special case for a lone "$" here.
    TRegex digits("(\\d+)");
    EXPECT_EQ(digits.ReplaceNthMatch("a1b22", "$9", 1, true), "a1b$");
    EXPECT_EQ(digits.ReplaceNthMatch("img_007_12", "-005", 0, true), "img_-005_12");
}

TEST(RegexSubstitute_ExpandsTemplate, Table)
{
    TRegex regex("(?<year>\\d{4})-(\\d\\d)(x)?");
    ASSERT_TRUE(regex.exec("on 2024-05 ok"));
    // Groups are counted from the expression, so the optional (x) is included although it took no
    // part in this match. The named group is also number 1.
    ASSERT_EQ(regex.groupCount(), 3);
    struct Case
    {
        std::string_view tmpl, expected;
    };
    const Case cases[] = {
        {"$&", "2024-05"},
        {"$0|${0}|${&}", "2024-05|2024-05|2024-05"},
        {"$1/$2", "2024/05"},
        {"${1}0", "20240"},
        {"${year}!", "2024!"},
        {"[$3]", "[]"},                 // group that did not take part
        {"[$4]", "[$]"},                // group the expression does not have
        {"[$12]", "[$]"},               // all digits count
        {"[${nope}]", "[$]"},           // unknown name
        {"$ $x ${ ${1", "$ $x ${ ${1"}, // no reference
        {"\\$1 \\\\ \\a", "$1 \\ a"},   // escaped characters
        {"a\\nb", "a\nb"},
        {"tail\\", "tail\\"},
        {"\\Uab$1cd", "AB2024CD"},
        {"\\LAB\\UcD", "abCD"},
        {"\\uabc \\lXYZ", "Abc xYZ"},
        {"\\u\\Läpfel", "Äpfel"},
        {"\\Ustraße", "STRASSE"},
        {"\\U\\é", "É"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl);
        EXPECT_EQ(regex.substitute(c.tmpl), c.expected);
    }
}

// Positions are in bytes and start at one. "ä" fills bytes 1 and 2, so the digit after it is at 3.
TEST(RegexExec_WalksMatches_WithPositionsInBytes, Digits)
{
    TRegex regex("(\\d+)|(z)");
    std::vector<std::string> texts;
    std::vector<std::ptrdiff_t> positions;
    for (bool found = regex.exec("ä1b22c333"); found; found = regex.execNext()) {
        texts.emplace_back(regex.match(0));
        positions.push_back(regex.matchPos(0));
        // Group 2 never takes part here. Its text is empty, as for an empty match, so only the -1
        // tells the two apart.
        EXPECT_EQ(regex.matchPos(2), -1);
        EXPECT_EQ(regex.matchLen(2), -1);
        EXPECT_EQ(regex.match(2), "");
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "22", "333"}));
    EXPECT_EQ(positions, (std::vector<std::ptrdiff_t>{3, 5, 8}));
    EXPECT_EQ(regex.matchPos(0), -1); // the walk has ended
}

TEST(RegexExecNext_Terminates_OnEmptyMatches, Table)
{
    struct Case
    {
        std::string_view name, expression, input, expected;
    };
    // After an empty match the walk tries for a non-empty one at the same place before it steps on
    // by a character. For "x*|b" on "ab" that gives an empty match before a, one before b, then b
    // itself, then one at the end: "-a---".
    const Case cases[] = {
        {"empty everywhere", "x*", "abc", "-a-b-c-"},
        {"empty right after a match", "x*", "xab", "--a-b-"},
        {"non-empty preferred after empty", "x*|b", "ab", "-a---"},
        {"whole characters", "x*", "äö", "-ä-ö-"},
        {"empty subject", "x*", "", "-"},
        {"stray bytes stepped over", "x*", "a\xff", "-a-\xff-"},
        {"anchors", "^|$", "ab", "-ab-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRegex regex{std::string(c.expression)};
        EXPECT_EQ(regex.replaceAll(c.input, "-", false), c.expected);
    }
}

// A stray byte is not matched by ".", so "b\xff" stays while "bc" is replaced, and matching goes
// on past the bad byte.
TEST(RegexExec_MatchesText_WhenSubjectIsNotUtf8, InvalidBytes)
{
    TRegex regex("b.");
    EXPECT_EQ(regex.replaceAll("a\xff"
                               "bc\xfe"
                               "b\xff",
                               "-", false),
              "a\xff-\xfe"
              "b\xff");
    TRegex any(".");
    EXPECT_EQ(any.replaceAll("\xc3\xa4\xc3", "-", false), "-\xc3");
}

TEST(RegexOptions_ChangeMatching, CaseAndLaziness)
{
    TRegex sensitive("é");
    EXPECT_FALSE(sensitive.exec("CAFÉ"));
    TRegex insensitive("é", TRegexOptions{.caseInsensitive = true});
    EXPECT_TRUE(insensitive.exec("CAFÉ"));
    TRegex inlineSwitch("(?i)é");
    EXPECT_TRUE(inlineSwitch.exec("CAFÉ"));

    TRegex greedy("<(.*)>");
    ASSERT_TRUE(greedy.exec("<a><b>"));
    EXPECT_EQ(greedy.match(1), "a><b");
    // The lazy option makes a plain ".*" stop at the first ">" instead of the last.
    TRegex lazy("<(.*)>", TRegexOptions{.lazy = true});
    ASSERT_TRUE(lazy.exec("<a><b>"));
    EXPECT_EQ(lazy.match(1), "a");

    TRegex dot("a.b");
    EXPECT_TRUE(dot.exec("a\nb")); // "." takes line breaks too

    TRegex word("^\\w+$");
    EXPECT_TRUE(word.exec("Ärger")); // Unicode letters are word characters
}

// Building the object does not throw; the error comes with compile or the first use. An empty
// expression counts as an error, and ReplaceMatches raises it even with n = -1, where nothing
// would be replaced.
TEST(RegexError_IsRaised_ForBadExpressions, Table)
{
    for (std::string_view expression : {"(", "[a-", "a{2,1}", "", "\xff"}) {
        SCOPED_TRACE(expression);
        TRegex regex{std::string(expression)};
        EXPECT_THROW(regex.compile(), TRegexError);
        EXPECT_THROW(regex.exec("abc"), TRegexError);
        EXPECT_THROW(regex.ReplaceMatches("abc", "x", true, -1), TRegexError);
    }
    TRegex regex("(");
    try {
        regex.exec("x");
        FAIL() << "no error";
    } catch (const TRegexError& error) {
        // Offset 1 is the end of the one-character expression, where the parenthesis is still
        // open.
        EXPECT_EQ(std::string(error.what()), "Error at offset 1: missing closing parenthesis");
    }
}

// The final "!" rules out a match, and the nested quantifiers can split the run of letters in a
// huge number of ways. Giving up has to raise an error, since false would claim that there is no
// match.
TEST(RegexError_IsRaised_WhenEngineGivesUp, CatastrophicBacktracking)
{
    TRegex regex("^(\\w+\\s?)*$");
    const std::string subject = std::string(5000, 'a') + " a!";
    EXPECT_THROW(regex.exec(subject), TRegexError);
}

TEST(RegexSetExpression_Recompiles, ChangedPattern)
{
    TRegex regex("a");
    EXPECT_EQ(regex.replaceAll("abc", "-", false), "-bc");
    regex.setExpression("b");
    EXPECT_EQ(regex.replaceAll("abc", "-", false), "a-c");
    regex.setOptions(TRegexOptions{.caseInsensitive = true});
    EXPECT_EQ(regex.replaceAll("aBc", "-", false), "a-c");
    // The current match, the expression and the options must all survive the move: b is still
    // found at position 2, and "bB" is still matched without regard to case.
    ASSERT_TRUE(regex.exec("xb"));
    TRegex moved = std::move(regex);
    EXPECT_EQ(moved.matchPos(0), 2);
    EXPECT_EQ(moved.replaceAll("bB", "-", false), "--");
}

// The callback gets the regex at its current match and can read groups and positions from it; in
// "a7b12" the digits start at 2 and 4.
TEST(RegexReplaceAll_UsesCallback_PerMatch, Callback)
{
    TRegex regex("(\\d+)");
    const std::string result = regex.replaceAll("a7b12", [](const TRegex& match) {
        return "<" + std::to_string(match.matchPos(1)) + ":" + std::string(match.match(1)) + ">";
    });
    EXPECT_EQ(result, "a<2:7>b<4:12>");
    // The callback is ours, not the engine's: its exceptions reach the caller unchanged.
    EXPECT_THROW(
        regex.replaceAll("1", [](const TRegex&) -> std::string { throw std::logic_error("stop"); }),
        std::logic_error);
}

TEST(RegexCompile_SharesCode_AcrossObjects, ManyObjects)
{
    // The same per-item pattern built again and again, as the methods do for every item.
    for (int i = 0; i < 2000; ++i) {
        // Even rounds ignore case and odd ones do not, so code shared by pattern alone would fail:
        // round 4 gives "4", but round 3 finds no match and returns "ITEM3".
        TRegex regex("item(\\d+)", TRegexOptions{.caseInsensitive = (i % 2) == 0});
        ASSERT_EQ(regex.ReplaceMatches("ITEM" + std::to_string(i), "$1", true, 0),
                  (i % 2) == 0 ? std::to_string(i) : "ITEM" + std::to_string(i));
    }
    // More distinct patterns than the cache holds still work.
    for (int i = 0; i < 600; ++i) {
        TRegex regex("x" + std::to_string(i));
        ASSERT_TRUE(regex.exec("ax" + std::to_string(i)));
    }
}

// Only a backslash before a digit becomes a dollar; "\n" and a backslash at the end stay, so the
// result can go straight into ReplaceMatches as a template.
TEST(DollarBackrefs_TurnsBackslashDigits, Table)
{
    EXPECT_EQ(DollarBackrefs("\\2-\\1"), "$2-$1");
    EXPECT_EQ(DollarBackrefs("[\\1]\\n\\"), "[$1]\\n\\");
    TRegex regex("(\\d+)-(\\d+)");
    EXPECT_EQ(regex.ReplaceMatches("12-34", DollarBackrefs("\\2-\\1"), true, 0), "34-12");
}

} // namespace
} // namespace nmw
