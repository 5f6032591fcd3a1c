/*
 * Tests the condition that decides whether a batch method applies to an item. A condition picks
 * one text of the item, such as its old name or new path, compares it with a pattern by the chosen
 * match type and may negate the result. Evaluate lets every item pass while the condition is
 * inactive or its pattern is empty, so the tests activate it once it is set up. The rest covers
 * the JSON form, with its defaults and unknown words, and copying.
 */
#include "items/method_condition.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/regex.h"
#include "items/ren_info.h"

namespace nmw {
namespace {

// Builds an item that keeps its folder but gets a new name. With the path "/d/e/f.txt" and the new
// name "g.txt", newpathandname reads "/d/e/g.txt".
std::unique_ptr<TRenInfo> makeItem(const std::string& path, const std::string& newName)
{
    auto item = std::make_unique<TRenInfo>(path, true);
    item->NewName = newName;
    item->NewPath = item->Path;
    return item;
}

TEST(TBatchMethodCondition_Evaluate, FollowsFieldMatchAndNegation)
{
    struct Case
    {
        std::string_view name;
        std::string path, newName;
        TConditionField field;
        TConditionMatchType match;
        std::string_view pattern;
        bool notMatching;
        bool expected;
    };
    using F = TConditionField;
    using M = TConditionMatchType;
    // The match works without regard to case, also beyond ASCII. Lengths count bytes and the limit
    // itself does not pass: "abcdefgh" has 8 bytes and is not longer than 8, while "äöüä" has 4
    // letters but 8 bytes and is longer than 7. A pattern that is no number makes a length match
    // fail before negation, so with notMatching the item passes.
    const Case cases[] = {
        {"ext equals ignores case and dot", "/d/photo.jpg", "x.jpg", F::ext, M::equals, "JPG",
         false, true},
        {"no extension tests empty text", "/d/README", "README", F::ext, M::equals, "txt", false,
         false},
        {"name has no extension", "/d/notes.txt", "notes.txt", F::name, M::endswith, ".txt", false,
         false},
        {"newname has the extension", "/d/notes.txt", "notes.txt", F::newname, M::endswith, ".txt",
         false, true},
        {"newext without dot", "/d/a.txt", "a.MD", F::newext, M::equals, "md", false, true},
        {"contains ignores Unicode case", "/d/ÄRGER.txt", "x", F::name, M::contains, "ärg", false,
         true},
        {"startswith", "/d/IMG_1.jpg", "x", F::name, M::startswith, "img", false, true},
        {"not matching negates", "/d/IMG_1.jpg", "x", F::name, M::startswith, "img", true, false},
        {"path keeps trailing slash", "/d/e/f.txt", "f.txt", F::path, M::endswith, "/e/", false,
         true},
        {"pathandname is the old path", "/d/e/f.txt", "g.txt", F::pathandname, M::equals,
         "/D/E/F.TXT", false, true},
        {"newpathandname", "/d/e/f.txt", "g.txt", F::newpathandname, M::equals, "/d/e/g.txt", false,
         true},
        {"regex is case-insensitive", "/d/Holiday 2024.jpg", "x", F::name, M::regex,
         "^holiday \\d+$", false, true},
        {"lengthlonger 8 passes 9 bytes", "/d/abcdefghi.txt", "x", F::name, M::lengthlonger, "8",
         false, true},
        {"lengthlonger 8 fails 8 bytes", "/d/abcdefgh.txt", "x", F::name, M::lengthlonger, " 8 ",
         false, false},
        {"length counts UTF-8 bytes", "/d/äöüä.txt", "x", F::name, M::lengthlonger, "7", false,
         true},
        {"lengthshorter", "/d/abc.txt", "x", F::name, M::lengthshorter, "4", false, true},
        {"length not a number fails", "/d/abc.txt", "x", F::name, M::lengthshorter, "four", false,
         false},
        {"length not a number, negated, passes", "/d/abc.txt", "x", F::name, M::lengthshorter,
         "four", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = makeItem(c.path, c.newName);
        TBatchMethodCondition condition;
        condition.Field = c.field;
        condition.SetMatch(c.match);
        condition.SetPattern(c.pattern);
        condition.NotMatching = c.notMatching;
        // A new condition starts inactive and would pass every item, so without this call the
        // cases that expect false would fail.
        condition.SetActive(true);
        EXPECT_EQ(condition.Evaluate(*item), c.expected);
    }
}

TEST(TBatchMethodCondition_Evaluate, PassesEverything_WhenInactiveOrPatternEmpty)
{
    const auto item = makeItem("/d/a.txt", "a.txt");
    TBatchMethodCondition condition;
    // "zzz" does not occur in the name "a", so the item can pass only because the condition is
    // still inactive.
    condition.SetPattern("zzz");
    EXPECT_TRUE(condition.Evaluate(*item));
    condition.SetPattern("");
    // The empty pattern has to be handled before the negation. Every text contains the empty text,
    // so negating that match would turn the item away.
    condition.NotMatching = true;
    condition.SetActive(true);
    EXPECT_TRUE(condition.Evaluate(*item));
}

TEST(TBatchMethodCondition_Evaluate, Throws_WhenTheExpressionDoesNotCompile)
{
    const auto item = makeItem("/d/a.txt", "a.txt");
    TBatchMethodCondition condition;
    condition.SetMatch(TConditionMatchType::regex);
    condition.SetPattern("([");
    condition.SetActive(true);
    // The bad expression is reported by Evaluate and not by the setters: they run outside
    // EXPECT_THROW, where an exception would fail the test.
    EXPECT_THROW(condition.Evaluate(*item), TRegexError);
}

TEST(TBatchMethodCondition_Json, RoundTripsAndDefaults)
{
    TBatchMethodCondition condition;
    condition.SetPattern("IMG");
    condition.Field = TConditionField::newpathandname;
    condition.SetMatch(TConditionMatchType::lengthlonger);
    condition.NotMatching = true;
    condition.SetActive(true);
    // An ordered_json keeps its keys in the order they were added, so the dump can be compared as
    // one fixed text. The pattern "IMG" is saved unchanged although a length match cannot use it
    // as a number.
    const nlohmann::ordered_json saved = condition.SaveToJson();
    EXPECT_EQ(
        saved.dump(),
        R"({"pattern":"IMG","field":"newpathandname","match":"lengthlonger","notmatching":true,"active":true})");

    TBatchMethodCondition loaded;
    loaded.LoadFromJson(saved);
    // Saving again and comparing the two JSON values covers all five settings at once.
    EXPECT_EQ(loaded.SaveToJson(), saved);

    // Only a pattern: inactive, name/contains, passes every item.
    TBatchMethodCondition partial;
    partial.LoadFromJson(nlohmann::ordered_json::parse(R"({"pattern":"x"})"));
    EXPECT_FALSE(partial.Active());
    EXPECT_EQ(partial.Field, TConditionField::name);
    EXPECT_EQ(partial.Match(), TConditionMatchType::contains);
    const auto item = makeItem("/d/a.txt", "a.txt");
    // "x" is not in the name "a", so this passes only because a missing "active" key leaves the
    // condition inactive.
    EXPECT_TRUE(partial.Evaluate(*item));

    // Words are read without regard to case.
    TBatchMethodCondition upper;
    upper.LoadFromJson(nlohmann::ordered_json::parse(R"({"field":"EXT","match":"Regex"})"));
    EXPECT_EQ(upper.Field, TConditionField::ext);
    EXPECT_EQ(upper.Match(), TConditionMatchType::regex);
}

TEST(TBatchMethodCondition_Json, Throws_OnUnknownWords)
{
    TBatchMethodCondition condition;
    // Caught by hand because the message matters too. It names the word in lower case, "size" for
    // "Size". FAIL() ends the test if nothing was thrown.
    try {
        condition.LoadFromJson(nlohmann::ordered_json::parse(R"({"field":"Size"})"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown ConditionField (size)");
    }
    try {
        condition.LoadFromJson(nlohmann::ordered_json::parse(R"({"match":"LIKE"})"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown ConditionMatchType (like)");
    }
    // The cast makes enum values that have no word; turning them into text has to throw, so that
    // such a value cannot end up in saved JSON.
    EXPECT_THROW(FieldToText(static_cast<TConditionField>(9)), std::runtime_error);
    EXPECT_THROW(MatchToText(static_cast<TConditionMatchType>(7)), std::runtime_error);
}

TEST(TBatchMethodCondition_Copy, PreparesTheCopy)
{
    TBatchMethodCondition condition;
    condition.SetMatch(TConditionMatchType::regex);
    condition.SetPattern("^a");
    condition.SetActive(true);
    // Copied before the original has evaluated anything. The copy gets no setter call of its own,
    // so all that a regex match needs must come with the copy or be made when Evaluate runs.
    TBatchMethodCondition copy = condition;
    const auto item = makeItem("/d/abc.txt", "abc.txt");
    EXPECT_TRUE(copy.Evaluate(*item));
}

} // namespace
} // namespace nmw
