/*
 * Checks the method that removes parts of a name, chosen by pattern, by kind of character or by a
 * range of positions. Two tables run it on single names, one for kinds and locations, one for
 * ranges. The other tests look at the expression the method builds, at what happens when an
 * expression does not compile, and at loading stored settings. The kind decides which of the text
 * fields count, so the tables can fill fields that a row does not need.
 */
#include "methods/remove.h"

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using test::RunMethod;

struct TRemoveCase
{
    std::string_view label;
    TRemoveType type;
    TRemoveLocation location;
    std::string pattern; // Pattern, CharList or CharExceptions as the kind needs
    bool regex;
    bool caseSensitive;
    std::string name;
    std::string expected;
};

TEST(RemoveMethod, RemovesByKindAndLocation)
{
    using T = TRemoveType;
    using L = TRemoveLocation;
    // At the start or end a whole run goes, not one match: "\d" at the start of "12a3" removes
    // both 1 and 2 and leaves the 3 behind the letter. The diacritics kind is the exception to
    // removal, as it keeps the base letter: "Crème" becomes "Creme". A listed "e" takes a
    // combining accent along, so no loose accent is left on the "x".
    const TRemoveCase cases[] = {
        {"patterns anywhere", T::pattern, L::anywhere, "-/_", false, false, "a-b_c-d", "abcd"},
        {"pattern at the start", T::pattern, L::start, "-/_", false, false, "-a-", "a-"},
        {"pattern at the end", T::pattern, L::end, "-/_", false, false, "-a-", "-a"},
        {"start ignores ASCII case", T::pattern, L::start, "IMG_", false, false, "img_001", "001"},
        {"start with case", T::pattern, L::start, "IMG_", false, true, "img_001", "img_001"},
        {"wildcard span", T::pattern, L::anywhere, "(*)", false, false, "a(1)b", "ab"},
        {"plain anywhere folds non-ASCII", T::pattern, L::anywhere, "Ä", false, false, "bäb", "bb"},
        {"expression", T::pattern, L::anywhere, "\\d+", true, false, "a1b22", "ab"},
        {"expression at the end", T::pattern, L::end, "\\d+", true, false, "a1b22", "a1b"},
        {"expression at the start", T::pattern, L::start, "\\d", true, false, "12a3", "a3"},
        {"numbers with exceptions", T::numbers, L::anywhere, "5", false, false, "a1b5c9", "ab5c"},
        {"not numbers", T::notnumbers, L::anywhere, "", false, false, "a1b5", "15"},
        {"word characters at the start", T::wordchars, L::start, "", false, false, "abc-def",
         "-def"},
        {"non-word characters", T::nonwordchars, L::anywhere, "", false, false, "a-é b", "aéb"},
        {"upper case", T::uppercase, L::anywhere, "", false, false, "AbC dÉ", "b d"},
        {"lower case", T::lowercase, L::anywhere, "", false, false, "AbC dÉ", "AC É"},
        {"diacritics", T::diacritics, L::anywhere, "", false, false, "Crème Brûlée",
         "Creme Brulee"},
        {"decomposed accent", T::diacritics, L::anywhere, "", false, false, "e\u0301t\u00e9",
         "ete"},
        {"listed characters, any case", T::charlist, L::anywhere, "ae", false, false, "AbEd", "bd"},
        {"listed non-ASCII, any case", T::charlist, L::anywhere, "é", false, false, "ÉtÉ", "t"},
        {"listed character takes its accent", T::charlist, L::anywhere, "e", true, false,
         "e\u0301x", "x"},
    };
    for (const TRemoveCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodRemove method;
        method.RemoveType = c.type;
        method.Location = c.location;
        method.Pattern = c.pattern;
        method.CharList = c.pattern;
        // Exceptions are the characters to keep, as the 5 in "a1b5c9" shows. The charlist rows get
        // the same text as list and as exceptions and still lose those characters, so that kind
        // pays no heed to exceptions.
        method.CharExceptions = c.type == T::pattern ? "" : c.pattern;
        method.RegularExpressions = c.regex;
        method.CaseSensitive = c.caseSensitive;
        // The extension has to come through whole. The non-word kind would take its dot and the
        // lower case kind its letters if the removal reached past the name.
        EXPECT_EQ(RunMethod(method, c.name + ".jpg"), c.expected + ".jpg");
    }
}

// Start and count are text because either may be a number or something to look for. A start text
// sets the range just after its match: "c" with count 1 removes the "d" of "abcdef". A count text
// ends the range just before its match: from 2 up to "_" removes only the "b" of "ab_cd".
struct TRangeCase
{
    std::string start;
    std::string count;
    // Counts positions from the end and removes towards the front: start 3, count 5 on "abcdef"
    // begins at "d" and takes "d", "c", "b" and "a", leaving "ef".
    bool backwards;
    bool regex;
    std::string name;
    std::string expected;
};

TEST(RemoveMethod, RemovesRanges)
{
    // Positions begin at 1. Position 0, or one past the end, removes nothing, while a count that
    // is too large stops at the edge of the name. Without expressions positions are characters, so
    // position 2 of "aéb" is the whole "é".
    const TRangeCase cases[] = {
        {"2", "3", false, false, "abcdef", "aef"},
        {"2", "10", false, false, "abcdef", "a"},
        {"7", "1", false, false, "abcdef", "abcdef"},
        {"0", "1", false, false, "abcdef", "abcdef"},
        {"1", "2", true, false, "abcdef", "abcd"},
        {"5", "1", true, false, "abc", "abc"},
        {"3", "5", true, false, "abcdef", "ef"},
        {"2", "1", false, false, "aéb", "ab"},
        {"1", "1", true, false, "aéb", "aé"},
        {"c", "1", false, false, "abcdef", "abcef"},
        {"2", "_", false, false, "ab_cd", "a_cd"},
        // With expressions positions are bytes: "é" is two of them.
        {"2", "2", false, true, "aéb", "ab"},
        {"é", "1", false, true, "aébc", "aéc"},
        {"z", "1", false, true, "abc", "abc"},
    };
    for (const TRangeCase& c : cases) {
        SCOPED_TRACE(c.start + " " + c.count + " " + c.name);
        // RemoveType is left at its default, the position kind, which is the one that uses Start
        // and Count.
        TBatchMethodRemove method;
        method.Start = c.start;
        method.Count = c.count;
        method.Backwards = c.backwards;
        method.RegularExpressions = c.regex;
        EXPECT_EQ(RunMethod(method, c.name), c.expected);
    }
}

TEST(RemoveMethod, ExpressionsThatDoNotCompileMarkEveryItem)
{
    // A "\" at the end of the exceptions leaves the character class open; a stray "(" breaks a
    // pattern or a range expression. Neither may end the run: every item the method applies to
    // shows the error.
    TBatchMethodRemove exceptions;
    // RegularExpressions is not set here: the character kinds work through an expression in any
    // case, so their exceptions can still stop it from compiling.
    exceptions.RemoveType = TRemoveType::numbers;
    exceptions.CharExceptions = "\\";
    TBatchMethodRemove pattern;
    pattern.RemoveType = TRemoveType::pattern;
    pattern.RegularExpressions = true;
    pattern.Pattern = "a(";
    TBatchMethodRemove range;
    range.Start = "1";
    range.Count = "x(";
    range.RegularExpressions = true;
    for (TBatchMethodRemove* method : {&exceptions, &pattern, &range}) {
        // Lets in a1 and c1 but not b2. The skipped item must keep kErrOk, so the error belongs to
        // the items the method handles and not to the whole run.
        test::SetContainsCondition(*method, "1");
        test::TTestItems items({"a1", "b2", "c1"});
        method->Execute(items.list(), false);
        EXPECT_EQ(items.codes(), (std::vector<int>{kErrInvalidRegex, kErrOk, kErrInvalidRegex}));
        EXPECT_EQ(items.newNames(), (std::vector<std::string>{"a1", "b2", "c1"}));
        EXPECT_FALSE(items[0].ErrorMessage.empty());
    }
}

TEST(RemoveMethod, EmptyExpressionRemovesNothing)
{
    TBatchMethodRemove method;
    method.RemoveType = TRemoveType::pattern;
    method.RegularExpressions = true;
    // An empty expression compiles and matches at every position, so the run must end with neither
    // an error nor a changed name.
    test::TTestItems items({"abc"});
    method.Execute(items.list(), false);
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrOk}));
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"abc"}));
}

TEST(RemoveMethod, BuildsAnchoredExpressions)
{
    TBatchMethodRemove method;
    method.RemoveType = TRemoveType::pattern;
    method.RegularExpressions = true;
    method.Location = TRemoveLocation::end;
    method.Pattern = "x$";
    // The "$" already in the pattern is not doubled, and the "+" goes after it.
    EXPECT_EQ(method.BuildRemoveRegex(), "x$+");
    method.Pattern = "x*";
    // A pattern that ends in its own quantifier gets no "+", only the anchor.
    EXPECT_EQ(method.BuildRemoveRegex(), "x*$");
    method.Location = TRemoveLocation::start;
    method.Pattern = "^x";
    EXPECT_EQ(method.BuildRemoveRegex(), "^x+");
    method.RemoveType = TRemoveType::numbers;
    method.CharExceptions = "5";
    // Location is still start from above. The class means neither a non-digit nor 5, so on "1254"
    // it would take "12" and stop at the 5.
    EXPECT_EQ(method.BuildRemoveRegex(), "^[^\\D5]+");
}

TEST(RemoveMethod, RoundTripsBothStoredForms)
{
    TBatchMethodRemove method;
    method.RemoveType = TRemoveType::charlist;
    method.Start = "<Name>";
    method.Count = "3";
    method.Pattern = "a/b";
    method.CharList = "xyz";
    method.CharExceptions = "_";
    method.Backwards = true;
    method.CaseSensitive = true;
    method.ApplyTo = TApplyTo::nameandextension;
    method.RegularExpressions = true;
    method.Location = TRemoveLocation::end;
    test::ExpectRoundTrips(method);

    TBatchMethodRemove words;
    words.LoadFromJson(
        nlohmann::ordered_json::parse(R"({"removetype":"Numbers","location":"END","start":""})"));
    // Words are compared exactly: other spellings give the first value.
    EXPECT_EQ(words.RemoveType, TRemoveType::position);
    EXPECT_EQ(words.Location, TRemoveLocation::anywhere);
    // An empty start in the stored text loads as "1", the first position.
    EXPECT_EQ(words.Start, "1");
}

} // namespace
} // namespace nmw
