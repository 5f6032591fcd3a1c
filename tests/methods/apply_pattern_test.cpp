/*
 * Checks the helpers that methods share for changing one part of each item's name. TakePart and
 * WriteBackPart cut the part out and put it back, and ApplyToParts runs a callback between those
 * two steps, with the condition and the status codes around it. TApplyPreparation yields the run
 * status that ApplyToParts is given, and ResolvePosition turns a prepared position text into a
 * number. The fixture supplies the condition, which lets every item through until a test activates
 * it.
 */
#include "methods/apply_pattern.h"

#include <gtest/gtest.h>

#include "app/regex.h"
#include "support/method_runs.h"
#include "tags/prepared_tags.h"

namespace nmw {
namespace {

using Names = std::vector<std::string>;
using Codes = std::vector<int>;

class ApplyPattern : public testing::Test
{
protected:
    // Runs once before the first test of the suite, since the tests below use tags named nmwtest.
    static void SetUpTestSuite() { test::registerMethodTestTags(); }

    // GoogleTest builds a new fixture for each test, so a condition set in one test does not reach
    // the next.
    TBatchMethodCondition condition_;
};

TEST_F(ApplyPattern, TakesAndWritesBackThePartByApplyToAndItemKind)
{
    struct Case
    {
        std::string_view newName;
        TApplyTo applyTo;
        std::string_view part;
        std::string_view written;
    };
    using A = TApplyTo;
    // A leading dot does not start an extension, so .profile is all name. A folder, marked by the
    // trailing slash, gives its whole name whichever part is asked for. Writing an extension to a
    // name without one adds the dot.
    constexpr Case kCases[] = {
        {"a.b.txt", A::name, "a.b", "X.txt"},
        {"a.b.txt", A::extension, "txt", "a.b.X"},
        {"a.b.txt", A::nameandextension, "a.b.txt", "X"},
        {"README", A::name, "README", "X"},
        {"README", A::extension, "", "README.X"},
        {".profile", A::name, ".profile", "X"},
        {".profile", A::extension, "", ".profile.X"},
        {"photos.2024/", A::name, "photos.2024", "X"},
        {"photos.2024/", A::extension, "photos.2024", "X"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.newName) + " " + ApplyToToText(c.applyTo));
        test::TTestItems items{c.newName};
        EXPECT_EQ(TakePart(items[0], c.applyTo), c.part);
        WriteBackPart(items[0], c.applyTo, "X");
        EXPECT_EQ(items[0].NewName, c.written);
    }

    // A dot at the start of the new extension is not doubled, and an empty extension leaves the
    // dot standing.
    test::TTestItems items{"a.txt", "b.txt"};
    WriteBackPart(items[0], TApplyTo::extension, ".jpg");
    WriteBackPart(items[1], TApplyTo::extension, "");
    EXPECT_EQ(items.newNames(), (Names{"a.jpg", "b."}));
}

TEST_F(ApplyPattern, GivesEveryItemItsListIndexAndSkipsThoseFailingTheCondition)
{
    test::TTestItems items{"a.txt", "b.doc", "c.txt"};
    condition_.Field = TConditionField::ext;
    condition_.SetMatch(TConditionMatchType::equals);
    condition_.SetPattern("txt");
    condition_.SetActive(true);
    // The index is the place in the whole list, not a count of the items changed: b.doc is
    // skipped, yet c.txt still gets 2.
    ApplyToParts(items.list(), condition_, TApplyTo::name, kErrOk,
                 [](TRenInfo&, int index, std::string& part) { part += std::to_string(index); });
    EXPECT_EQ(items.newNames(), (Names{"a0.txt", "b.doc", "c2.txt"}));
}

TEST_F(ApplyPattern, MarksOnlyItemsWithoutErrorWhenTheRunStatusIs116)
{
    test::TTestItems items{"a.txt", "b.txt", "c.txt"};
    items[1].SetErrorCode(kErrFileExists);
    // Code 0 counts as no error here, so this item is marked just like the untouched first one.
    items[2].SetErrorCode(0);
    bool called = false;
    // With a run status other than kErrOk the callback is not run for any item; the status is only
    // copied to items that have no error yet.
    ApplyToParts(items.list(), condition_, TApplyTo::name, kErrInvalidTag,
                 [&](TRenInfo&, int, std::string&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(items.codes(), (Codes{kErrInvalidTag, kErrFileExists, kErrInvalidTag}));
    EXPECT_EQ(items.newNames(), (Names{"a.txt", "b.txt", "c.txt"}));
}

// An error from earlier neither stops the transformation nor is cleared by its success.
TEST_F(ApplyPattern, TransformsItemsThatAlreadyCarryAnError)
{
    test::TTestItems items{"a.txt"};
    items[0].SetErrorCode(kErrDuplicate);
    ApplyToParts(items.list(), condition_, TApplyTo::name, kErrOk,
                 [](TRenInfo&, int, std::string& part) { part = "b"; });
    EXPECT_EQ(items.newNames(), (Names{"b.txt"}));
    EXPECT_EQ(items[0].ErrorCode, kErrDuplicate);
}

TEST_F(ApplyPattern, MarksRegexErrorsPerItemAndGoesOn)
{
    // Changes the part before throwing, so the test also shows that a half-finished change is
    // thrown away.
    const auto transform = [](TRenInfo& item, int, std::string& part) {
        part = "changed";
        if (item.Name != "ok")
            throw TRegexError("TRegExpr compile: missing )");
    };
    // The two actions differ only for README. Writing the old, empty extension back adds a dot,
    // while keepName leaves the name alone; a.txt comes out the same either way.
    for (const TRegexErrorAction action :
         {TRegexErrorAction::writeBack, TRegexErrorAction::keepName}) {
        test::TTestItems items{"README", "ok", "a.txt"};
        ApplyToParts(items.list(), condition_, TApplyTo::extension, kErrOk, transform, action);
        EXPECT_EQ(items.codes(), (Codes{kErrInvalidRegex, kErrOk, kErrInvalidRegex}));
        // The stored message is the exception text without its "TRegExpr compile: " prefix.
        EXPECT_EQ(items[0].ErrorMessage, "missing )");
        // Writing back the unchanged part gives an extension-less name its lone dot.
        const std::string readme = action == TRegexErrorAction::writeBack ? "README." : "README";
        EXPECT_EQ(items.newNames(), (Names{readme, "ok.changed", "a.txt"}));
    }
}

// The expression of the condition fails before it can select anything, so both items get the code
// and the callback's change reaches neither name.
TEST_F(ApplyPattern, MarksEveryItemWhenTheConditionExpressionIsBad)
{
    test::TTestItems items{"a.txt", "b.txt"};
    condition_.SetMatch(TConditionMatchType::regex);
    condition_.SetPattern("(");
    condition_.SetActive(true);
    ApplyToParts(items.list(), condition_, TApplyTo::name, kErrOk,
                 [](TRenInfo&, int, std::string& part) { part = "x"; });
    EXPECT_EQ(items.codes(), (Codes{kErrInvalidRegex, kErrInvalidRegex}));
    EXPECT_FALSE(items[0].ErrorMessage.empty());
    EXPECT_EQ(items.newNames(), (Names{"a.txt", "b.txt"}));
}

TEST_F(ApplyPattern, PreparationGives116ForMalformedOrUnbalancedTexts)
{
    // Both checks feed one status, which stays kErrOk as long as each text passes.
    TApplyPreparation good;
    EXPECT_NE(good.Prepare("<nmwtest index>_x"), nullptr);
    good.CheckBalanced("<a><b>");
    EXPECT_EQ(good.RunStatus(), kErrOk);

    TApplyPreparation malformed;
    // A tag without its closing bracket gives a null pointer as well as the error status.
    EXPECT_EQ(malformed.Prepare("<nmwtest index"), nullptr);
    EXPECT_EQ(malformed.RunStatus(), kErrInvalidTag);

    TApplyPreparation unbalanced;
    // CheckBalanced returns nothing to the test; its verdict shows only in Ok().
    unbalanced.CheckBalanced("a<b");
    EXPECT_FALSE(unbalanced.Ok());
}

TEST_F(ApplyPattern, ResolvesPositionsFromEitherEndAndSearchesTagValuesAsText)
{
    struct Case
    {
        std::string_view name;
        std::string_view spec;
        int from;
        bool countMode, fromRight, useRegex;
        int expected;
    };
    // From the right, 2 in "abcdef" becomes 6 + 1 - 2 = 5, and a text found from that side gives
    // its own start, 3 for "c". From the left, a text or expression gives the position after the
    // match, so "c" as an expression yields 4. The value of a tag is searched for even if it is a
    // digit: "3" is absent from "abcdef" and gives 0, but in "ab3def" it gives 4. Three umlauts
    // count as 3 characters, not 6 bytes.
    constexpr Case kCases[] = {
        {"abcdef", "2", 1, false, true, false, 5},
        {"abcdef", "c", 1, false, true, false, 3},
        {"abcdef", "3", 1, false, false, false, 3},
        {"abcdef", "<nmwtest echo:3>", 1, false, false, false, 0},
        {"ab3def", "<nmwtest echo:3>", 1, false, false, false, 4},
        {"abcdef", "<nmwtest echo:cd>", 1, true, false, false, 2},
        {"äöü", "1", 1, false, true, false, 3},
        {"abcdef", "c", 1, false, false, true, 4},
        {"abcdef", "x", 1, false, false, true, 0},
    };
    test::TTestItems items{"item.txt"};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::string(c.spec));
        const auto spec = TPreparedTags::GetPreparedTags(c.spec);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(ResolvePosition(c.name, *spec, 0, c.from, items[0], c.countMode, c.fromRight,
                                  c.useRegex),
                  c.expected);
    }

    // As a tag text the lone bracket is valid, so preparing it succeeds; it fails only when used
    // as an expression. The exception leaves ResolvePosition, and it has the type that
    // ApplyToParts turns into an item code.
    const auto bad = TPreparedTags::GetPreparedTags("(");
    ASSERT_NE(bad, nullptr);
    EXPECT_THROW(ResolvePosition("abc", *bad, 0, 1, items[0], false, false, true), TRegexError);
}

} // namespace
} // namespace nmw
