/*
 * Checks two methods that work from lists of lines. One gives each item the line at its own
 * position as its new name; the other runs pairs of find and replacement lines over every name.
 * Lines may hold tags, which are worked out per item, and a bad tag or expression ends up as a
 * status code on the item, not as an exception. Both methods must come back unchanged from their
 * stored forms, and the replacing one must also cope with lists stored as another JSON type.
 */
#include "methods/list.h"
#include "methods/list_replace.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using test::RunMethod;

TEST(ListMethod, GivesEachItemItsLine)
{
    TBatchMethodList method;
    // The break after "two" ends that line and does not start an empty third one.
    method.SetNewNamesText("one\r\ntwo\r\n");
    EXPECT_EQ(method.NewNames, (std::vector<std::string>{"one", "two"}));
    // A condition does not apply: the list goes by position.
    test::SetContainsCondition(method, "zzz");
    // There are two lines for three items, so the third keeps its name. The extensions stay
    // because only the name part is replaced by default.
    EXPECT_EQ(RunMethod(method, {"a.txt", "b.jpg", "c.png"}),
              (std::vector<std::string>{"one.txt", "two.jpg", "c.png"}));

    method.ApplyTo = TApplyTo::nameandextension;
    test::TTestItems items({"a", "b"});
    // An item that already has an error is passed over: b keeps its name although "two" stands at
    // its position.
    items[1].SetErrorCode(kErrInvalidRegex);
    method.Execute(items.list(), false);
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"one", "b"}));
}

TEST(ListMethod, TagsOnlyWhenTheListHasThem)
{
    TBatchMethodList method;
    // The unknown field falls back to the text after the bar, so the first line gives x_1. The
    // unclosed tag in the third line marks only the third item, which keeps its name.
    method.NewNames = {"<NoSuchField|x>_1", "plain", "<bad"};
    test::TTestItems items({"a", "b", "c"});
    method.Execute(items.list(), false);
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"x_1", "plain", "c"}));
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrOk, kErrOk, kErrInvalidTag}));
}

TEST(ListMethod, SplitsLinesAtAnyBreak)
{
    TBatchMethodList method;
    // A carriage return, a line feed and the two together each count as one break, so the double
    // pair after c gives exactly one empty line.
    method.SetNewNamesText("a\rb\nc\r\n\r\nd");
    EXPECT_EQ(method.NewNames, (std::vector<std::string>{"a", "b", "c", "", "d"}));
    // Writing puts a break after every line, the last included. Reading drops that final break, so
    // the text can go back and forth without growing.
    EXPECT_EQ(method.NewNamesText(), "a\r\nb\r\nc\r\n\r\nd\r\n");
}

TEST(ListMethod, RoundTripsBothStoredForms)
{
    TBatchMethodList method;
    // Quotes and semicolons are the marks that end a value in the older form. The empty line has
    // to survive as well, since losing it would move "three" up to another item.
    method.NewNames = {"one;", "\"two\"", "", "three"};
    method.ApplyTo = TApplyTo::extension;
    test::ExpectRoundTrips(method);
}

struct TListReplaceCase
{
    std::string_view label;
    // The line at an index here belongs to the line at the same index in the list below.
    std::vector<std::string> find;
    std::vector<std::string> with;
    bool regex;
    bool caseSensitive;
    std::string name;
    std::string expected;
};

TEST(ListReplaceMethod, ReplacesLinePairsInOrder)
{
    // Each pair works on the result of the one before: "ab" becomes "bb" and then "cc". A find
    // line without a partner is replaced by nothing. A star takes as little as it can, so "IMG*_"
    // removes "IMG_" from "IMG_01_a" and not "IMG_01_". Where one line has a star, the plain line
    // "a" leaves "abc" alone, and "b*c" then turns it into "ay".
    const TListReplaceCase cases[] = {
        {"pairs chain", {"a", "b"}, {"b", "c"}, false, false, "ab", "cc"},
        {"missing replacement removes", {"x", "y"}, {"z"}, false, false, "xy", "z"},
        {"wildcard lines expand", {"IMG*_\\DSC*_"}, {""}, false, false, "IMG_01_a", "01_a"},
        {"a star anywhere makes every line a span",
         {"a", "b*c"},
         {"x", "y"},
         false,
         false,
         "abc",
         "ay"},
        {"expression with back-reference", {"(\\d+)"}, {"[\\1]"}, true, false, "a12", "a[12]"},
        {"case-insensitive non-ASCII", {"É"}, {"e"}, false, false, "été", "ete"},
        {"expression ignores case of non-ASCII", {"é"}, {"e"}, true, false, "ÉtÉ", "ete"},
        {"case-sensitive", {"A"}, {"x"}, false, true, "aA", "ax"},
        {"empty find lines are skipped", {"", "a"}, {"x", "y"}, false, false, "a", "y"},
    };
    for (const TListReplaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodListReplace method;
        method.ReplaceList = c.find;
        method.ReplaceWithList = c.with;
        method.RegularExpressions = c.regex;
        method.CaseSensitive = c.caseSensitive;
        EXPECT_EQ(RunMethod(method, c.name + ".txt"), c.expected + ".txt");
    }
}

TEST(ListReplaceMethod, EvaluatesTagsPerItem)
{
    // <nmwtest index> gives 1, 2, 3 for the three items; the lines without tags stay as typed.
    test::registerMethodTestTags();
    TBatchMethodListReplace method;
    method.ReplaceList = {"<nmwtest index>", "z"};
    method.ReplaceWithList = {"#", "<nmwtest index>"};
    // For the first item the index is 1: "a1z2" becomes "a#z2", then z turns into 1 and gives
    // "a#12". For the second, the 2 is replaced first and z then becomes 2, which gives "a12#".
    EXPECT_EQ(RunMethod(method, {"a1z2", "a1z2", "a3"}),
              (std::vector<std::string>{"a#12", "a12#", "a#"}));
}

TEST(ListReplaceMethod, StatusesInsteadOfFailures)
{
    TBatchMethodListReplace method;
    method.ReplaceList = {"(", "b"};
    method.ReplaceWithList = {"x", "y"};
    method.RegularExpressions = true;
    test::TTestItems items({"ab", "cb"});
    method.Execute(items.list(), false);
    // The bad line marks the item; the next line still applies.
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrInvalidRegex, kErrInvalidRegex}));
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"ay", "cy"}));

    // Unlike a bad expression, a malformed tag stops all pairs: removing b would have given "a",
    // but the name stays "ab". The tag error is also the code that remains, although the first
    // find line is still a bad expression.
    method.ReplaceWithList = {"<bad", ""};
    test::TTestItems tagged({"ab"});
    method.Execute(tagged.list(), false);
    EXPECT_EQ(tagged.codes(), (std::vector<int>{kErrInvalidTag}));
    EXPECT_EQ(tagged.newNames(), (std::vector<std::string>{"ab"}));
}

TEST(ListReplaceMethod, RoundTripsBothStoredForms)
{
    TBatchMethodListReplace method;
    method.ReplaceList = {"a;", "\"b\""};
    // One replacement line more than there are find lines, with an empty one in the middle:
    // neither list may be cut or filled up to match the other.
    method.ReplaceWithList = {"x", "", "z"};
    method.CaseSensitive = true;
    method.RegularExpressions = true;
    method.ApplyTo = TApplyTo::nameandextension;
    test::ExpectRoundTrips(method);
}

// Either list stored as anything but an array loads as an empty list, so that the method list
// still opens; a line that is not a text is still refused, and so are the other settings.
TEST(ListReplaceMethod, ReadsAListOfAnotherTypeAsEmpty)
{
    using Lines = std::vector<std::string>;
    struct TCase
    {
        std::string_view json;
        Lines find;
        Lines with;
    };
    const TCase cases[] = {
        {R"({"replace":["a","b"],"replacewith":["x"]})", {"a", "b"}, {"x"}},
        {R"({"replace":"a","replacewith":["x"]})", {}, {"x"}},
        {R"({"replace":["a"],"replacewith":"x"})", {"a"}, {}},
        {R"({"replace":7,"replacewith":{"0":"x"}})", {}, {}},
        {R"({"replace":null,"replacewith":true})", {}, {}},
        {R"({})", {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.json);
        TBatchMethodListReplace method;
        // Old lines are put in first, so an empty result shows that the load cleared the list and
        // did not just skip the key.
        method.ReplaceList = {"old"};
        method.ReplaceWithList = {"old"};
        method.LoadFromJson(nlohmann::ordered_json::parse(c.json));
        EXPECT_EQ(method.ReplaceList, c.find);
        EXPECT_EQ(method.ReplaceWithList, c.with);
    }

    // In the last text the list alone would load as empty; it is the wrong type of casesensitive
    // that makes the load throw.
    for (const char* refused : {R"({"replace":[1,2]})", R"({"replacewith":["x",null]})",
                                R"({"replace":"a","casesensitive":"yes"})"}) {
        SCOPED_TRACE(refused);
        TBatchMethodListReplace method;
        EXPECT_THROW(method.LoadFromJson(nlohmann::ordered_json::parse(refused)),
                     std::runtime_error);
    }
}

} // namespace
} // namespace nmw
