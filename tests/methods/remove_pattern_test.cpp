/*
 * Checks the method that cuts text out of names, with plain terms and with regular expressions.
 * Each table row sets up a fresh method, runs it on one name and compares the new name. The later
 * tests use several items, to show that tags are evaluated for each item and that a pattern which
 * cannot be used leaves its mark on the items and not on their names.
 */
#include "methods/remove_pattern.h"

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using test::RunMethod;

struct TRemovePatternCase
{
    std::string_view label;
    std::string pattern;
    bool regex;
    bool caseSensitive;
    std::string name;
    std::string expected;
};

TEST(RemovePatternMethod, RemovesEveryOccurrence)
{
    // Plain patterns are split at "/" and a "*" spans text, so "x*y" takes "xBy" out of "AxByC".
    // One star changes the terms beside it too: with "b/x*y" the "b" of "bAxByC" stays.
    const TRemovePatternCase cases[] = {
        {"two terms", "(1)/(2)", false, false, "a(1)b(2)", "ab"},
        {"wildcard span", "x*y", false, false, "AxByC", "AC"},
        {"with a star a plain term is a span too", "b/x*y", false, false, "bAxByC", "bAC"},
        {"expression", "\\s+", true, false, "a b  c", "abc"},
        {"expression with a group reference", "(a)\\1", true, false, "aab", "b"},
        {"case-insensitive plain", "ABC", false, false, "xabcx", "xx"},
        {"case-insensitive non-ASCII", "Ü", false, false, "xüx", "xx"},
        {"case-sensitive", "ABC", false, true, "xabcx", "xabcx"},
        {"expression ignores case of non-ASCII", "ü", true, false, "ÜxÜ", "x"},
        {"a tag that is empty removes nothing", "<NoSuchField>", false, false, "abc", "abc"},
    };
    for (const TRemovePatternCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodRemovePattern method;
        method.Pattern = c.pattern;
        method.RegularExpressions = c.regex;
        method.CaseSensitive = c.caseSensitive;
        EXPECT_EQ(RunMethod(method, c.name + ".txt"), c.expected + ".txt");
    }
}

TEST(RemovePatternMethod, EvaluatesTagsPerItem)
{
    // The expression differs per item: "1$", "2$", "3$".
    test::registerMethodTestTags();
    TBatchMethodRemovePattern method;
    // The third item is c1 but has index 3, so "3$" finds nothing there. An expression built once
    // from the first item would have cut it to "c".
    method.Pattern = "<nmwtest index>$";
    method.RegularExpressions = true;
    EXPECT_EQ(RunMethod(method, {"a1.txt", "b2.txt", "c1.txt"}),
              (std::vector<std::string>{"a.txt", "b.txt", "c1.txt"}));
}

TEST(RemovePatternMethod, BadExpressionMarksItemAndGoesOn)
{
    TBatchMethodRemovePattern method;
    method.Pattern = "[";
    method.RegularExpressions = true;
    // The first name holds a real "[", so falling back to a plain search would show up as "ab".
    test::TTestItems items({"a[b", "c"});
    method.Execute(items.list(), false);
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrInvalidRegex, kErrInvalidRegex}));
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"a[b", "c"}));

    TBatchMethodRemovePattern unbalanced;
    // The term "a" is valid by itself, yet the unclosed tag spoils the whole pattern and "abc"
    // keeps its "a".
    unbalanced.Pattern = "a/<Name";
    test::TTestItems tagged({"abc"});
    unbalanced.Execute(tagged.list(), false);
    EXPECT_EQ(tagged.codes(), (std::vector<int>{kErrInvalidTag}));
    EXPECT_EQ(tagged.newNames(), (std::vector<std::string>{"abc"}));
}

TEST(RemovePatternMethod, RoundTripsBothStoredForms)
{
    TBatchMethodRemovePattern method;
    method.Pattern = "a;b\"";
    method.CaseSensitive = true;
    method.RegularExpressions = true;
    method.ApplyTo = TApplyTo::extension;
    test::ExpectRoundTrips(method);
}

} // namespace
} // namespace nmw
