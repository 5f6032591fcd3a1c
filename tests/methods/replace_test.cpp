/*
 * Checks the method that replaces text in names, by plain terms or by a regular expression, for
 * all matches or for one chosen match. The first table covers single names. The tests after it use
 * several items and the test tags, because search text and replacement are evaluated for each
 * item, and an expression may thus compile for one item and fail for the next. Errors are followed
 * through a second method run on the same items.
 */
#include "methods/replace.h"

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using test::RunMethod;

struct TReplaceCase
{
    std::string_view label;
    std::string find;
    std::string with;
    bool regex;
    bool caseSensitive;
    // 0 replaces every match, a higher number only that one, counted from the left: 2 turns
    // "banana" into "banona". A number beyond the matches changes nothing.
    int occurrence;
    std::string name;
    std::string expected;
};

TEST(ReplaceMethod, ReplacesTermsOccurrencesAndExpressions)
{
    // In plain text "/" and "\" separate terms, while an expression is taken whole, so "a/b" then
    // matches the slash itself. With a star in any term a plain term no longer matches alone:
    // "x/a*c" on "xabcx" replaces "abc" and leaves both "x". In an expression the replacement may
    // name groups as "\1" or as "$1".
    const TReplaceCase cases[] = {
        {"two terms", "a/b", "x", false, false, 0, "abc", "xxc"},
        {"backslash separates too", "a\\b", "x", false, false, 0, "abc", "xxc"},
        {"removal", "-/_", "", false, false, 0, "a-b_c", "abc"},
        {"a star makes every term a span", "x/a*c", "Y", false, false, 0, "xabcx", "xYx"},
        {"second occurrence only", "a", "o", false, false, 2, "banana", "banona"},
        {"occurrence beyond the count", "a", "o", false, false, 5, "banana", "banana"},
        {"case-insensitive non-ASCII", "É", "e", false, false, 0, "café", "cafe"},
        {"case-sensitive keeps other case", "É", "e", false, true, 0, "café", "café"},
        {"back-references with backslash", "(\\d+)-(\\d+)", "\\2-\\1", true, false, 0, "12-34",
         "34-12"},
        {"back-references with dollar", "(\\w+) (\\w+)", "$2 $1", true, false, 0, "été hiver",
         "hiver été"},
        {"an expression is never split", "a/b", "x", true, false, 0, "a/b", "x"},
        {"expression ignores case of non-ASCII", "é+", "e", true, false, 0, "ÉÉa", "ea"},
        {"second match only", "a", "o", true, false, 2, "banana", "banona"},
        {"empty find changes nothing", "", "x", false, false, 0, "abc", "abc"},
    };
    for (const TReplaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodReplace method;
        method.ReplaceText = c.find;
        method.ReplaceWith = c.with;
        method.RegularExpressions = c.regex;
        method.CaseSensitive = c.caseSensitive;
        method.Occurrence = c.occurrence;
        EXPECT_EQ(RunMethod(method, c.name + ".txt"), c.expected + ".txt");
    }
}

// The first item the expression fails on is marked and keeps its name; the method ends there, so
// the items after it keep their names and status 100, and the next method still runs on all.
TEST(ReplaceMethod, InvalidExpressionMarksOnlyTheFirstItemAndEndsTheMethod)
{
    // <nmwtest newname> gives the item's new name: here an expression that compiles for some
    // items and not for others.
    test::registerMethodTestTags();
    using Codes = std::vector<int>;
    using Names = std::vector<std::string>;
    struct TCase
    {
        std::string_view label;
        std::string find;
        std::string condition; // the new name must contain it; "(" is the expression "(" instead
        Codes codes;
        Names names;
    };
    constexpr int kBad = kErrInvalidRegex;
    // In the third case each name is its own expression: "a1" matches itself and becomes "x", then
    // "b(2" does not compile and the method ends. The last item would fail too, but is not reached
    // and stays kErrOk.
    const TCase cases[] = {
        {"every item", "(", "", {kBad, kErrOk, kErrOk, kErrOk}, {"e1", "b(2", "b3", "e(4"}},
        {"from the first item the condition lets in",
         "(",
         "b",
         {kErrOk, kBad, kErrOk, kErrOk},
         {"e1", "b(2", "b3", "e(4"}},
        {"items before the failing one keep their change",
         "<nmwtest newname>",
         "",
         {kErrOk, kBad, kErrOk, kErrOk},
         {"x", "b(2", "b3", "e(4"}},
        {"the condition's own expression",
         "a",
         "(",
         {kBad, kErrOk, kErrOk, kErrOk},
         {"e1", "b(2", "b3", "e(4"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodReplace method;
        method.ReplaceText = c.find;
        method.ReplaceWith = "x";
        method.RegularExpressions = true;
        if (!c.condition.empty())
            test::SetContainsCondition(method, c.condition);
        // Set after the helper, which makes a condition that looks for the text; this turns the
        // "(" into an expression that cannot compile, so here the condition fails and not the
        // search text.
        if (c.condition == "(")
            method.Condition.SetMatch(TConditionMatchType::regex);
        // Turns every "a" that is left into "e", which shows that the second method ran. In the
        // first case "a1" is marked and still becomes "e1", so a mark does not keep an item out of
        // later methods, and their run does not clear it.
        TBatchMethodReplace next;
        next.ReplaceText = "a";
        next.ReplaceWith = "e";
        test::TTestItems items({"a1", "b(2", "b3", "a(4"});
        method.Execute(items.list(), false);
        next.Execute(items.list(), false);
        EXPECT_EQ(items.codes(), c.codes);
        EXPECT_EQ(items.newNames(), c.names);
        // A message must be there exactly when the code is an error.
        for (const TRenInfo* item : items.list())
            EXPECT_EQ(item->ErrorMessage.empty(), item->ErrorCode == kErrOk) << item->NewName;
    }
}

TEST(ReplaceMethod, EvaluatesTagsPerItem)
{
    // <nmwtest index> gives 1, 2, 3 for the three items.
    test::registerMethodTestTags();
    struct TCase
    {
        std::string_view label;
        std::string find;
        std::string with;
        bool regex;
        std::vector<std::string> expected;
    };
    // The tag is filled in before the search: the second item looks for "2", so "a1b2" becomes
    // "a1b#". In the last case the index is followed by the group, so the first item puts "1b" in
    // place of "b" and gives "a11b2".
    const TCase cases[] = {
        {"in the search text", "<nmwtest index>", "#", false, {"a#b2", "a1b#", "a#"}},
        {"in the replacement", "b", "<nmwtest index>", false, {"a112", "a122", "a3"}},
        {"in an expression's replacement", "(b)", "<nmwtest index>\\1", true,
         {"a11b2", "a12b2", "a3"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodReplace method;
        method.ReplaceText = c.find;
        method.ReplaceWith = c.with;
        method.RegularExpressions = c.regex;
        EXPECT_EQ(RunMethod(method, {"a1b2", "a1b2", "a3"}), c.expected);
    }
}

TEST(ReplaceMethod, MalformedTagsLeaveNamesAlone)
{
    TBatchMethodReplace method;
    method.ReplaceText = "a";
    // The search text is valid and would match "abc", so an unchanged name shows that the broken
    // replacement is not inserted as plain text.
    method.ReplaceWith = "<Name";
    test::TTestItems items({"abc"});
    method.Execute(items.list(), false);
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrInvalidTag}));
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"abc"}));
}

TEST(ReplaceMethod, RoundTripsBothStoredForms)
{
    TBatchMethodReplace method;
    // Holds a term separator, a semicolon and quotes, which must come back from storage as
    // ordinary characters of the text.
    method.ReplaceText = "a;b/\"c\"";
    method.ReplaceWith = "x";
    method.CaseSensitive = true;
    method.RegularExpressions = true;
    method.ApplyTo = TApplyTo::nameandextension;
    method.Occurrence = 3;
    test::ExpectRoundTrips(method);
}

} // namespace
} // namespace nmw
