/*
 * Checks the method that builds a new name from a mask, which is plain text mixed with tags in
 * angle brackets that are worked out for each item. The value replaces the name, the extension or
 * both, and is written to the item's NewName, where the next method picks it up. Problems are left
 * as codes on the items. The fixture registers the test tags once, before its first test, and
 * hands out a fresh method for each mask.
 */
#include "methods/new_name.h"

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using Names = std::vector<std::string>;
using Codes = std::vector<int>;

class NewName : public testing::Test
{
protected:
    // The masks below that use nmwtest tags depend on this registration.
    static void SetUpTestSuite() { test::registerMethodTestTags(); }

    static std::unique_ptr<TBatchMethodNewName> method(std::string_view mask,
                                                       TApplyTo applyTo = TApplyTo::name)
    {
        auto m = std::make_unique<TBatchMethodNewName>();
        m->Mask = mask;
        m->ApplyTo = applyTo;
        return m;
    }
};

TEST_F(NewName, ReplacesThePartWithTheMaskValue)
{
    struct Case
    {
        std::string_view name;
        // Only this text is given to the item; the field above is just a label for failure
        // messages.
        std::string_view newName;
        std::string_view mask;
        TApplyTo applyTo;
        std::string_view expected;
    };
    using A = TApplyTo;
    // In the first case the tag gives the whole current name, "a.txt", then "_x" follows and the
    // old extension is put back, hence "a.txt_x.txt". For the extension a dot is added only when
    // the value does not bring one, so "jpg" and ".jpg" give the same name, and an empty value
    // leaves the dot alone. The trailing slash marks a folder, whose ".2024" is not an extension
    // and so is not kept.
    constexpr Case kCases[] = {
        {"name keeps the extension", "a.txt", "<nmwtest newname>_x", A::name, "a.txt_x.txt"},
        {"name and extension drops it", "a.txt", "b_x", A::nameandextension, "b_x"},
        {"extension without dot", "a.txt", "jpg", A::extension, "a.jpg"},
        {"extension with dot", "a.txt", "<nmwtest echo:.jpg>", A::extension, "a.jpg"},
        {"extension appended", "README", "jpg", A::extension, "README.jpg"},
        {"empty value leaves a lone dot", "a.txt", "<nmwtest echo>", A::extension, "a."},
        {"folder takes the whole value", "photos.2024/", "new", A::name, "new"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TTestItems items{c.newName};
        auto m = method(c.mask, c.applyTo);
        m->Execute(items.list(), true);
        EXPECT_EQ(items[0].NewName, c.expected);
        EXPECT_EQ(items[0].ErrorCode, kErrOk);
    }
}

TEST_F(NewName, EmptyMaskTouchesNothing)
{
    test::TTestItems items{"a.txt", "b"};
    // Set by hand, so the test can see that an empty mask leaves the codes alone as well as the
    // names.
    items[1].SetErrorCode(0);
    method("")->Execute(items.list(), false);
    EXPECT_EQ(items.newNames(), (Names{"a.txt", "b"}));
    EXPECT_EQ(items.codes(), (Codes{kErrOk, 0}));
}

TEST_F(NewName, CountsIndexesOverEveryItemOfTheList)
{
    test::TTestItems items{"a.txt", "b.doc", "c.txt"};
    auto m = method("<nmwtest index>");
    // The condition lets only the txt items through, but the index counts the whole list: "b.doc"
    // is left out and still uses up 2, so "c.txt" gets 3.
    m->Condition.Field = TConditionField::ext;
    m->Condition.SetMatch(TConditionMatchType::equals);
    m->Condition.SetPattern("txt");
    m->Condition.SetActive(true);
    m->Execute(items.list(), true);
    EXPECT_EQ(items.newNames(), (Names{"1.txt", "b.doc", "3.txt"}));
}

TEST_F(NewName, MalformedMaskMarksItemsWithoutErrorAndKeepsNames)
{
    test::TTestItems items{"a.txt", "b.txt"};
    // An item that already has an error keeps its own code; only the other one is marked for the
    // unclosed tag.
    items[1].SetErrorCode(kErrFileExists);
    method("x<nmwtest index")->Execute(items.list(), true);
    EXPECT_EQ(items.newNames(), (Names{"a.txt", "b.txt"}));
    EXPECT_EQ(items.codes(), (Codes{kErrInvalidTag, kErrFileExists}));
}

TEST_F(NewName, WritesTheValueOfAMaskWhoseTagFails)
{
    test::TTestItems items{"a.txt"};
    // This tag is well formed but fails when it is worked out. Unlike with a malformed mask, the
    // name is still written, with nothing in place of the tag, and the item is marked as well.
    method("x<nmwtest fail>y")->Execute(items.list(), true);
    EXPECT_EQ(items[0].NewName, "xy.txt");
    EXPECT_EQ(items[0].ErrorCode, kErrInvalidTag);
}

TEST_F(NewName, SecondMethodSeesTheFirstOnesResult)
{
    test::TTestItems items{"a.txt"};
    method("b")->Execute(items.list(), true);
    // The tag gives "b.txt", the result of the first method, and not the "a.txt" the item started
    // with.
    method("<nmwtest newname>!", TApplyTo::nameandextension)->Execute(items.list(), true);
    EXPECT_EQ(items[0].NewName, "b.txt!");
}

TEST_F(NewName, PersistsItsKeysInOrderInBothForms)
{
    auto m = method("<Name>_x", TApplyTo::extension);
    m->TagPage = 3;
    EXPECT_EQ(m->SaveToJson().dump(), R"({"methodname":"newname","active":true,)"
                                      R"("mask":"<Name>_x","tagpage":3,"applyto":"extension"})");

    TBatchMethodNewName loaded;
    loaded.LoadFromJson(m->SaveToJson());
    EXPECT_EQ(loaded.Mask, "<Name>_x");
    EXPECT_EQ(loaded.TagPage, 3);
    EXPECT_EQ(loaded.ApplyTo, TApplyTo::extension);

    // The object still holds page 3 and extension from the load before, so this shows that missing
    // keys go back to their defaults.
    loaded.LoadFromJson(nlohmann::ordered_json::parse(R"({"mask":"m"})"));
    EXPECT_EQ(loaded.TagPage, 0);
    EXPECT_EQ(loaded.ApplyTo, TApplyTo::name);
    EXPECT_THROW(loaded.LoadFromJson(nlohmann::ordered_json::parse(R"({"applyto":"both"})")),
                 std::runtime_error);

    TKeyValueSettings values;
    // Only the method's own keys are expected here, with the page number as text; the method name
    // and the active flag are not part of this map.
    m->SaveToStrings(values);
    EXPECT_EQ(values, (TKeyValueSettings{
                          {"mask", "<Name>_x"}, {"tagpage", "3"}, {"applyto", "extension"}}));

    TBatchMethodNewName legacy;
    // A page that is not a number reads as 0 in the older form and raises no error.
    legacy.LoadLegacy(R"(methodname:"newname";mask:"<Name>$?$59$:$";tagpage:"x";)"
                      R"(applyto:"NameAndExtension";)");
    EXPECT_EQ(legacy.Mask, "<Name>;");
    EXPECT_EQ(legacy.TagPage, 0);
    EXPECT_EQ(legacy.ApplyTo, TApplyTo::nameandextension);
}

} // namespace
} // namespace nmw
