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
    int occurrence;
    std::string name;
    std::string expected;
};

TEST(ReplaceMethod, ReplacesTermsOccurrencesAndExpressions)
{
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

TEST(ReplaceMethod, InvalidExpressionMarksEveryItemItApplies)
{
    TBatchMethodReplace method;
    method.ReplaceText = "(";
    method.ReplaceWith = "x";
    method.RegularExpressions = true;
    test::SetContainsCondition(method, "a");
    test::TTestItems items({"a1", "a2", "b3", "a4"});
    method.Execute(items.list(), false);
    EXPECT_EQ(items.codes(),
              (std::vector<int>{kErrInvalidRegex, kErrInvalidRegex, kErrOk, kErrInvalidRegex}));
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"a1", "a2", "b3", "a4"}));
    EXPECT_FALSE(items[3].ErrorMessage.empty());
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
    method.ReplaceWith = "<Name";
    test::TTestItems items({"abc"});
    method.Execute(items.list(), false);
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrInvalidTag}));
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"abc"}));
}

TEST(ReplaceMethod, RoundTripsBothStoredForms)
{
    TBatchMethodReplace method;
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
