/*
 * Runs the add method on single names and on item lists and compares the new names and status
 * codes. A table covers how a position text is resolved, as a number, a search text or an
 * expression, from either end. The other tests cover the part of the name being changed, tags in
 * the position, errors recorded per item, the condition and the stored settings.
 */
#include "methods/add.h"

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using test::RunMethod;

// One run that inserts "X" into name; expected is the whole resulting name, equal to name where
// nothing may be inserted.
struct TAddCase
{
    std::string_view label;
    std::string position;
    bool backwards;
    bool regex;
    std::string name;
    std::string expected;
};

TEST(AddMethod, InsertsAtResolvedPosition)
{
    // Counting backwards, N stands for position length + 1 - N. For "abc", 1 gives 3 and inserts
    // before "c", 3 gives 1 and inserts in front, and 4 gives 0, which inserts nothing, while 5
    // falls below 0 and is moved to the front. Expressions work in bytes: each of the three
    // umlauts takes two, so byte position 3 lies just before the second letter.
    const TAddCase cases[] = {
        {"first", "1", false, false, "abc", "Xabc"},
        {"after last", "4", false, false, "abc", "abcX"},
        {"beyond the end appends", "9", false, false, "abc", "abcX"},
        {"zero inserts nothing", "0", false, false, "abc", "abc"},
        {"backwards 1: before the last", "1", true, false, "abc", "abXc"},
        {"backwards 0 appends", "0", true, false, "abc", "abcX"},
        {"backwards 3: front", "3", true, false, "abc", "Xabc"},
        {"backwards 4 resolves to 0", "4", true, false, "abc", "abc"},
        {"backwards 5 is below 0: front", "5", true, false, "abc", "Xabc"},
        {"search text: after it", "b", false, false, "abc", "abXc"},
        {"search text not found", "z", false, false, "abc", "abc"},
        {"a sign makes a text", "-2", false, false, "a-2b", "a-2Xb"},
        {"quoted digits are a text", "\"2\"", false, false, "a2b", "a2Xb"},
        {"characters, not bytes", "2", false, false, "äöü", "äXöü"},
        {"backwards on characters", "1", true, false, "äöü", "äöXü"},
        {"backwards search: before the last occurrence", "ö", true, false, "äöüö", "äöüXö"},
        {"search ignores case of non-ASCII letters", "Ö", false, false, "äöü", "äöXü"},
        {"expression: after the match, in bytes", "[öü]", false, true, "äöü", "äöXü"},
        {"expression: digits are a byte position", "3", false, true, "äöü", "äXöü"},
        {"expression that does not match inserts nothing", "z", false, true, "abc", "abc"},
    };
    for (const TAddCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodAdd method;
        method.AddText = "X";
        method.Position = c.position;
        method.Backwards = c.backwards;
        method.RegularExpressions = c.regex;
        EXPECT_EQ(RunMethod(method, c.name), c.expected);
    }
}

TEST(AddMethod, WritesBackThePart)
{
    TBatchMethodAdd method;
    method.AddText = "_x";
    method.Position = "99";
    EXPECT_EQ(RunMethod(method, "photo.jpg"), "photo_x.jpg");
    // The trailing slash marks a folder, whose dot does not start an extension: the text goes
    // after 2024, and the slash is not part of the new name.
    EXPECT_EQ(RunMethod(method, "photos.2024/"), "photos.2024_x");

    method.ApplyTo = TApplyTo::extension;
    method.AddText = ".";
    method.Position = "1";
    EXPECT_EQ(RunMethod(method, "a.txt"), "a..txt");
    method.AddText = "";
    // Even with nothing to insert, the empty extension is written back, and that adds the dot.
    EXPECT_EQ(RunMethod(method, "README"), "README.");
}

TEST(AddMethod, TagValuesAreSearchedAsText)
{
    // The fallback gives "3": as a number it would insert before the third character.
    TBatchMethodAdd method;
    method.AddText = "X";
    method.Position = "<NoSuchField|3>";
    // Found as a text, the 3 puts X behind itself; taken as a number it would have given
    // "abX3c.txt".
    EXPECT_EQ(RunMethod(method, "ab3c.txt"), "ab3Xc.txt");
}

TEST(AddMethod, MarksItemsWithStatusesInsteadOfFailing)
{
    TBatchMethodAdd method;
    method.AddText = "X";
    // An unclosed group, which does not compile as an expression.
    method.Position = "(";
    method.RegularExpressions = true;
    test::TTestItems items({"a", "b"});
    method.Execute(items.list(), false);
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrInvalidRegex, kErrInvalidRegex}));
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(items[0].ErrorMessage.empty());

    TBatchMethodAdd badTags;
    badTags.AddText = "<Name";
    badTags.Position = "1";
    test::TTestItems tagged({"a", "b"});
    // The second item carries an error before the run. It keeps that code, while the first, still
    // without one, gets the code for the bad tag.
    tagged[1].SetErrorCode(kErrInvalidRegex);
    badTags.Execute(tagged.list(), false);
    EXPECT_EQ(tagged.codes(), (std::vector<int>{kErrInvalidTag, kErrInvalidRegex}));
    EXPECT_EQ(tagged.newNames(), (std::vector<std::string>{"a", "b"}));
}

TEST(AddMethod, HonoursItsCondition)
{
    TBatchMethodAdd method;
    method.AddText = "X";
    method.Position = "1";
    test::SetContainsCondition(method, "b");
    // The item that fails the condition keeps its name and still appears in the result.
    EXPECT_EQ(RunMethod(method, {"abc", "xyz"}), (std::vector<std::string>{"Xabc", "xyz"}));
}

TEST(AddMethod, RoundTripsBothStoredForms)
{
    TBatchMethodAdd method;
    // The quotes and the semicolon belong to the value and must come back unchanged from either
    // form, as must the angle brackets of the tag below.
    method.Position = "\"x;y\"";
    method.AddText = "<Name>_";
    method.Backwards = true;
    method.ApplyTo = TApplyTo::extension;
    method.RegularExpressions = true;
    test::ExpectRoundTrips(method);

    TBatchMethodAdd loaded;
    // Only the method name is present, so the position has to come from its default.
    loaded.LoadFromJson(nlohmann::ordered_json::parse(R"({"methodname":"add"})"));
    EXPECT_EQ(loaded.Position, "1");
}

} // namespace
} // namespace nmw
