/*
 * Checks the base class that the renaming methods share, mostly through a small subclass that
 * counts its runs, and the lookup that turns a stored name into a method object. A method has two
 * stored forms: JSON, and an older text of name, colon, quoted value and semicolon, which is
 * parsed into key and value pairs before LoadFromStrings sees it. The tests go from running a
 * method, through the text conversions, to both stored forms. Wrong JSON types are tried on real
 * methods, because the counting method adds no JSON settings of its own.
 */
#include "methods/batch_method.h"
#include "methods/method_index.h"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/resource_strings.h"
#include "items/ren_info.h"

namespace nmw {
namespace {

// A method that only counts its runs and keeps what the older form gave it.
class TCountingMethod : public TBatchMethod
{
public:
    std::string Caption() const override { return "Counting"; }
    std::string MethodName() const override { return "counting"; }
    void LoadFromStrings(const TKeyValueSettings& values) override { loaded = values; }
    void SaveToStrings(TKeyValueSettings&) const override {}

    // Goes up by one per call of Apply, so a test can tell whether Execute got that far.
    int applied = 0;
    TKeyValueSettings loaded;

protected:
    void Apply(TRenInfoList&, bool) override { ++applied; }
};

TEST(TBatchMethod_Execute, AppliesOnlyWhenActiveAndItemsExist)
{
    TRenInfo item("/d/a.txt", true);
    TRenInfoList one{&item};
    TRenInfoList none;

    TCountingMethod method;
    // The method is active here, so the count stays 0 only because the list is empty.
    method.Execute(none, true);
    EXPECT_EQ(method.applied, 0);
    method.Execute(one, true);
    EXPECT_EQ(method.applied, 1);
    // With an item in the list, the inactive flag alone must stop the run; the count stays at 1
    // from the call before.
    method.Active = false;
    method.Execute(one, false);
    EXPECT_EQ(method.applied, 1);
}

TEST(ApplyTo, ConvertsWordsAndRejectsOthersWithExactMessages)
{
    struct Case
    {
        std::string_view text;
        TApplyTo expected;
    };
    // Empty text gives name, and the words match in any letter case.
    constexpr Case kCases[] = {
        {"", TApplyTo::name},
        {"name", TApplyTo::name},
        {"Extension", TApplyTo::extension},
        {"NAMEANDEXTENSION", TApplyTo::nameandextension},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ApplyToFromText(c.text), c.expected);
    }
    EXPECT_EQ(ApplyToToText(TApplyTo::name), "name");
    EXPECT_EQ(ApplyToToText(TApplyTo::extension), "extension");
    EXPECT_EQ(ApplyToToText(TApplyTo::nameandextension), "nameandextension");

    try {
        ApplyToFromText("Both");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message holds the word in lower case, so "Both" is reported as "both".
        EXPECT_STREQ(e.what(), "ApplyTo not recognized (both)");
    }
    try {
        // The cast makes a value that none of the three words stands for; it must throw with its
        // number in the message instead of giving some text.
        ApplyToToText(static_cast<TApplyTo>(7));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown ApplyTo (7)");
    }
}

TEST(ReadKeyValueSettings, ParsesEntriesAndEscapes)
{
    struct Case
    {
        std::string_view name;
        std::string_view text;
        TKeyValueSettings expected;
    };
    // An escape is a character number between $?$ and $:$. Numbers 34 and 59, the quote and the
    // semicolon, are decoded here because together they would end a value. Numbers 13 and 10 are
    // left as they are, and UnescapeLineBreaks decodes them.
    const Case cases[] = {
        {"two entries",
         R"(methodname:"replace";active:"1";)",
         {{"methodname", "replace"}, {"active", "1"}}},
        {"blanks before names are skipped", R"(  a:"1";   b:"2";)", {{"a", "1"}, {"b", "2"}}},
        {"quote and semicolon escapes",
         R"(text:"say $?$34$:$hi$?$34$:$$?$59$:$ ok";)",
         {{"text", "say \"hi\"; ok"}}},
        {"line breaks stay escaped",
         R"(text:"a$?$13$:$$?$10$:$b";)",
         {{"text", "a$?$13$:$$?$10$:$b"}}},
        {"empty value not stored", R"(a:"";b:"x";)", {{"b", "x"}}},
        {"later entry wins", R"(a:"1";a:"2";)", {{"a", "2"}}},
        {"value may hold a colon and quote",
         R"(mask:"<Date:"yyyy">";x:"1";)",
         {{"mask", "<Date:\"yyyy\">"}, {"x", "1"}}},
        {"unterminated value gives nothing", R"(abc:"def)", {}},
        {"value runs to the first quote and semicolon", R"(junk:"x b:"2";)", {{"junk", "x b:\"2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value ends only where a quote is directly followed by a semicolon. In the last case
        // the quote before 2 is followed by a digit, so b never becomes an entry and junk takes
        // everything up to the final pair. An empty value leaves no entry at all, so a reader of
        // the map sees it as a missing key.
        EXPECT_EQ(ReadKeyValueSettings(c.text), c.expected);
    }
}

TEST(TBatchMethod_LineBreaks, EscapeAndUnescapeAreInverse)
{
    // Carriage return and line feed are escaped one by one: the pair gives two escapes, a lone
    // line feed gives one. That is why a text with mixed line ends comes back exactly.
    EXPECT_EQ(TBatchMethod::EscapeLineBreaks("a\r\nb\nc"), "a$?$13$:$$?$10$:$b$?$10$:$c");
    EXPECT_EQ(TBatchMethod::UnescapeLineBreaks("a$?$13$:$$?$10$:$b$?$10$:$c"), "a\r\nb\nc");
}

TEST(TBatchMethod_JsonArrays, ConvertBothWays)
{
    const auto array = nlohmann::ordered_json::parse(R"(["a", ""])");
    EXPECT_EQ(TBatchMethod::JsonArrayToStrings(&array), (std::vector<std::string>{"a", ""}));
    // A null pointer counts as an empty list, while a single element that is not a string makes
    // the whole conversion throw.
    EXPECT_TRUE(TBatchMethod::JsonArrayToStrings(nullptr).empty());
    const auto mixed = nlohmann::ordered_json::parse(R"(["a", 3])");
    EXPECT_THROW(TBatchMethod::JsonArrayToStrings(&mixed), std::runtime_error);
    EXPECT_EQ(TBatchMethod::StringsToJsonArray({"x", "y"}).dump(), R"(["x","y"])");
}

TEST(TBatchMethod_Json, WritesCommonKeysInOrderAndOnlyWhenSet)
{
    TCountingMethod method;
    // Comparing the dumped text also checks the key order, since ordered_json keeps keys in the
    // order they were added. The description and the condition are left out while unset, but
    // active is written even when it is true.
    EXPECT_EQ(method.SaveToJson().dump(), R"({"methodname":"counting","active":true})");

    method.Description = "note";
    method.Active = false;
    // Only the pattern and the active flag are set, so the field, match and notmatching values in
    // the expected text are the defaults of the condition.
    method.Condition.SetPattern("jpg");
    method.Condition.SetActive(true);
    EXPECT_EQ(method.SaveToJson().dump(),
              R"({"methodname":"counting","description":"note","active":false,)"
              R"("condition":{"pattern":"jpg","field":"name","match":"contains",)"
              R"("notmatching":false,"active":true}})");
}

TEST(TBatchMethod_Json, ReadsCommonKeysWithDefaults)
{
    TCountingMethod method;
    // Values other than the defaults are put in first, so that loading an empty object proves that
    // missing keys reset the fields instead of leaving them alone.
    method.Description = "old";
    method.Active = false;
    method.LoadFromJson(nlohmann::ordered_json::object());
    EXPECT_EQ(method.Description, "");
    EXPECT_TRUE(method.Active);
    EXPECT_FALSE(method.Condition.Active());

    method.LoadFromJson(nlohmann::ordered_json::parse(
        R"({"description":"d","active":false,"condition":{"pattern":"x","active":true}})"));
    EXPECT_EQ(method.Description, "d");
    EXPECT_FALSE(method.Active);
    EXPECT_TRUE(method.Condition.Active());
    EXPECT_EQ(method.Condition.Pattern(), "x");
}

// A setting of another type than the method writes is a load error naming the key, never a
// silent default; a missing key still reads as the default.
TEST(TBatchMethod_Json, RefusesSettingsOfTheWrongType)
{
    struct Case
    {
        const char* method;
        const char* json;
        const char* message;
    };
    // The type expected depends on the method: an array is wrong for replace but right for
    // listreplace. A wrong element inside a list gets a message without the key, and the number 1
    // is not accepted for true.
    const Case cases[] = {
        {"replace", R"({"replace": [1, 2]})",
         "The method setting \"replace\" holds an array where a text is expected"},
        {"replace", R"({"casesensitive": "yes"})",
         "The method setting \"casesensitive\" holds a string where true or false is expected"},
        {"renumber", R"({"numberlength": "3"})",
         "The method setting \"numberlength\" holds a string where a whole number is expected"},
        {"listreplace", R"({"replace": ["a", 1]})",
         "A list of lines holds a number where a text is expected"},
        {"newcase", R"({"regularexpressions": 1})",
         "The method setting \"regularexpressions\" holds a number where true or false is "
         "expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // An unknown name gives null, so the check below has to end the test before the pointer is
        // used.
        const std::unique_ptr<TBatchMethod> method = MethodClassFromName(c.method);
        ASSERT_NE(method, nullptr);
        try {
            method->LoadFromJson(nlohmann::ordered_json::parse(c.json));
            // ADD_FAILURE records the failure and carries on, so the remaining cases still run;
            // FAIL would return from the test.
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The same object is used again after the refused load: it must still accept an empty
        // object.
        EXPECT_NO_THROW(method->LoadFromJson(nlohmann::ordered_json::object()));
    }
}

TEST(TBatchMethod_LoadLegacy, ReadsDescriptionActiveFlagAndOwnValues)
{
    struct Case
    {
        std::string_view text;
        bool active;
    };
    // Active stays true when the key is missing. An empty value acts the same, because the parser
    // does not store it. Only "0" and "false" switch the method off here.
    constexpr Case kCases[] = {
        {R"(methodname:"x";active:"1";)", true},      {R"(methodname:"x";)", true},
        {R"(methodname:"x";active:"";)", true},       {R"(methodname:"x";active:"0";)", false},
        {R"(methodname:"x";active:"false";)", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TCountingMethod method;
        method.LoadLegacy(c.text);
        EXPECT_EQ(method.Active, c.active);
    }

    TCountingMethod method;
    // The older form names the key methoddescription, where JSON has description. The mask shows
    // that escapes are decoded before LoadFromStrings is called: number 59 between a and b arrives
    // as a semicolon.
    method.LoadLegacy(R"(methodname:"x";methoddescription:"my note";mask:"a$?$59$:$b";)");
    EXPECT_EQ(method.Description, "my note");
    EXPECT_EQ(method.loaded.at("mask"), "a;b");
}

TEST(MethodIndex, ListsKindsInMenuOrderWithSeparators)
{
    const TMethodIndexList& list = GetMethodIndexList();
    std::vector<std::string> names;
    for (const TMethodIndexEntry& entry : list)
        names.push_back(entry.MethodName);
    // The entries with an empty name are the separators, at indexes 12 and 14.
    EXPECT_EQ(names,
              (std::vector<std::string>{"newname", "newcase", "move", "remove", "removepattern",
                                        "renumber", "replace", "add", "list", "listreplace", "swap",
                                        "trim", "", "timestamp", "", "script"}));
    EXPECT_EQ(list.front().Caption, "New Name");
    // A separator has no caption and an empty Create, so code that walks the list must test Create
    // before calling it.
    EXPECT_TRUE(list[12].Caption.empty());
    EXPECT_FALSE(list[12].Create);
}

TEST(MethodClassFromName, ComparesExactlyAndAcceptsCaptionsAndLegacyNames)
{
    ASSERT_NE(MethodClassFromName("newname"), nullptr);
    EXPECT_EQ(MethodClassFromName("newname")->MethodName(), "newname");
    ASSERT_NE(MethodClassFromName("TRenMethod_NewName"), nullptr);
    ASSERT_NE(MethodClassFromName("New Name"), nullptr);
    // Letter case and blanks count: "NewName" is neither the name "newname" nor the caption "New
    // Name".
    EXPECT_EQ(MethodClassFromName("NewName"), nullptr);
    EXPECT_EQ(MethodClassFromName("trenmethod_newname"), nullptr);
    EXPECT_EQ(MethodClassFromName("outputfolder"), nullptr);
    // The separators have empty names and captions too, yet empty text must not match one of them.
    EXPECT_EQ(MethodClassFromName(""), nullptr);

    // Captions are looked up in the current resource strings, so a changed string is accepted at
    // once and the former caption no longer matches.
    SetResourceString("lang.methodname_newname", "Neuer Name");
    EXPECT_NE(MethodClassFromName("Neuer Name"), nullptr);
    EXPECT_EQ(MethodClassFromName("New Name"), nullptr);
    // The strings are shared by the whole process, so they are put back for later tests. The
    // checks above use EXPECT, which does not leave the test, so this line is reached even when
    // they fail.
    ResetResourceStrings();
}

} // namespace
} // namespace nmw
