/*
 * Checks how items that want the same new name are told apart, working on names held in memory. A
 * test builds a list with chosen new names, gets a rule from the manager by its key, and ties it
 * to the list. Resolve then rewrites the new name and the status code inside the items, and the
 * test reads both back. The rule needs its Items and a Prepare() before the first Resolve. The
 * last test checks the manager alone: its keys, captions, lookups and the settings it hands on.
 */
#include "batch/run/name_collision.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "items/batch_list.h"
#include "items/ren_info.h"

namespace nmw {
namespace {

// A list of items under /p/ that are not on disk, each already given a new name as the methods
// would; the rules look at new names only.
struct TRuleFixture
{
    TBatchList list;

    explicit TRuleFixture(const std::vector<std::string>& newNames, bool isFile = true)
    {
        for (std::size_t i = 0; i < newNames.size(); ++i) {
            // Old names are old0.jpg, old1.jpg and so on, unlike the new names, so a result shows
            // which of the two a rule built on.
            TRenInfo& item =
                list.Add(std::make_unique<TRenInfo>("/p/old" + std::to_string(i) + ".jpg", isFile));
            item.NewPath = "/p/";
            item.NewName = newNames[i];
            // A known starting status, so another code read later comes from the rule.
            item.SetErrorCode(kErrOk);
        }
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (std::size_t i = 0; i < list.Count(); ++i)
            result.push_back(list[i].NewName);
        return result;
    }

    std::vector<int> statuses() const
    {
        std::vector<int> result;
        for (std::size_t i = 0; i < list.Count(); ++i)
            result.push_back(list[i].ErrorCode);
        return result;
    }

    std::unique_ptr<TNameCollisionRule> rule(std::string_view key, std::string startValue = {},
                                             std::string pattern = {})
    {
        TNameCollisionRuleManager manager;
        manager.Separator = "_";
        manager.StartValue = std::move(startValue);
        manager.Pattern = std::move(pattern);
        // The manager is gone when this method returns, so its settings must be filled in before
        // CreateRule passes them on.
        std::unique_ptr<TNameCollisionRule> result = manager.CreateRule(manager.FindByKey(key));
        // The rule works on this fixture's own list, so the fixture must outlive the rule and stay
        // in place.
        result->Items = &list;
        result->Prepare();
        return result;
    }
};

TEST(TNameCollisionRule_Resolve, GivesTheSequencesOfEachRule)
{
    struct Case
    {
        std::string_view name;
        std::string_view key;
        std::string startValue;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"numbers from the start value, its length as digits",
         "append_number",
         "7",
         {"a_7.jpg", "a_8.jpg", "a_9.jpg"}},
        {"empty start value: 001", "append_number", "", {"a_001.jpg", "a_002.jpg", "a_003.jpg"}},
        {"zero-padded start value",
         "append_number",
         "0005",
         {"a_0005.jpg", "a_0006.jpg", "a_0007.jpg"}},
        {"no number: 1, one digit", "append_number", "x", {"a_1.jpg", "a_2.jpg", "a_3.jpg"}},
        {"lower-case letters run on", "append_character", "z", {"a_z.jpg", "a_aa.jpg", "a_ab.jpg"}},
        {"upper-case letters run on", "append_character", "Y", {"a_Y.jpg", "a_Z.jpg", "a_AA.jpg"}},
        {"letters start at A", "append_character", "", {"a_A.jpg", "a_B.jpg", "a_C.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resolve changes the names, so each case needs a fresh list.
        TRuleFixture fixture({"a.jpg", "a.jpg", "a.jpg"});
        const auto rule = fixture.rule(c.key, c.startValue);
        // One call renames the whole group: with start value 7 the items get 7, 8 and 9. Letters
        // carry like digits, so aa follows z.
        rule->Resolve(fixture.list[0], 0);
        EXPECT_EQ(fixture.names(), c.expected);
        // The status is spelled out as a number, so renumbering it fails here.
        EXPECT_EQ(fixture.statuses(), (std::vector<int>{130, 130, 130}));
    }
}

TEST(TNameCollisionRule_Resolve, StartsAgainAndTouchesOnlyItemsFromIndexWithTheSamePath)
{
    // Item 0 is before Index, item 2 has another name; names compare exactly, as the runner
    // compares them, so neither A.JPG nor Ä.jpg and ä.jpg match.
    TRuleFixture fixture({"a.jpg", "a.jpg", "b.jpg", "A.JPG", "\xc3\x84.jpg", "\xc3\xa4.jpg"});
    const auto rule = fixture.rule("append_number");
    rule->Resolve(fixture.list[1], 1);
    EXPECT_EQ(fixture.names(), (std::vector<std::string>{"a.jpg", "a_001.jpg", "b.jpg", "A.JPG",
                                                         "\xc3\x84.jpg", "\xc3\xa4.jpg"}));
    // The same rule object is used again, and its counter starts over: item 4 gets _001, not _002.
    rule->Resolve(fixture.list[4], 4);
    EXPECT_EQ(fixture.list[4].NewName, "\xc3\x84_001.jpg");
    EXPECT_EQ(fixture.list[5].NewName, "\xc3\xa4.jpg");
}

TEST(TNameCollisionRule_Resolve, IgnoreRestoresTheOldNameOfLaterItems)
{
    for (const bool isFile : {true, false}) {
        SCOPED_TRACE(isFile ? "files" : "folders");
        TBatchList list;
        // A folder whose name holds a dot keeps exactly that name.
        const std::string second = isFile ? "/q/photo.jpg" : "/q/my.folder";
        list.Add(std::make_unique<TRenInfo>("/p/a.jpg", isFile));
        // The second item comes from another folder, so restoring it must bring back /q/ as well
        // as the name.
        list.Add(std::make_unique<TRenInfo>(second, isFile));
        for (std::size_t i = 0; i < 2; ++i) {
            list[i].NewPath = "/p/";
            list[i].NewName = "x.jpg";
        }
        TNameCollisionRuleIgnore rule;
        rule.Items = &list;
        rule.Prepare();
        rule.Resolve(list[0], 0);
        // The item passed in keeps the contested name; the later one gives way and gets a status
        // of its own.
        EXPECT_EQ(list[0].NewName, "x.jpg");
        EXPECT_EQ(list[1].GetNewFullName(), second);
        EXPECT_EQ(list[1].ErrorCode, kErrIgnoredDuplicate);
    }
}

TEST(TNameCollisionRule_Resolve, PatternRulesChangeOnlyTheItemAndNeedBalancedTags)
{
    TRuleFixture fixture({"photo.jpg", "photo.jpg"});
    auto rule = fixture.rule("newname", "", "<Name>-copy");
    // <Name> stands for the old name without its extension, here old1. Item 0 has the same new
    // name but stays as it is.
    rule->Resolve(fixture.list[1], 1);
    EXPECT_EQ(fixture.names(), (std::vector<std::string>{"photo.jpg", "old1-copy.jpg"}));
    EXPECT_EQ(fixture.list[1].ErrorCode, kErrCollisionRule);

    // This rule adds to the current new name, before the extension: photo, the separator, then v2.
    rule = fixture.rule("append_pattern", "", "v2");
    rule->Resolve(fixture.list[0], 0);
    EXPECT_EQ(fixture.list[0].NewName, "photo_v2.jpg");

    // The tag is never closed, so the name must stay as the step before left it, with no further
    // suffix.
    rule = fixture.rule("append_pattern", "", "<Name");
    rule->Resolve(fixture.list[0], 0);
    EXPECT_EQ(fixture.list[0].NewName, "photo_v2.jpg");
}

TEST(TNameCollisionRule_Resolve, SubSecondsAreAppendedWithoutACounter)
{
    TRuleFixture fixture({"a.jpg", "a.jpg", "a.jpg"});
    fixture.list[0].SetSubsecond("12");
    fixture.list[1].SetSubsecond("34");
    fixture.list[2].SetSubsecond("34");
    const auto rule = fixture.rule("append_imgsubsec");
    rule->Resolve(fixture.list[0], 0);
    // Each item gets its own sub-seconds, so the last two still share a_34.jpg after the call.
    EXPECT_EQ(fixture.names(), (std::vector<std::string>{"a_12.jpg", "a_34.jpg", "a_34.jpg"}));
}

TEST(TNameCollisionRule_Resolve, AnItemWithoutSubSecondsGetsTheSeparatorAlone)
{
    // Against a file already on disk, "a_.jpg" is a free name.
    TRuleFixture fixture({"a.jpg", "a.jpg"});
    // Item 0 is left without sub-seconds on purpose: its suffix is the separator and nothing more.
    fixture.list[1].SetSubsecond("34");
    const auto rule = fixture.rule("append_imgsubsec");
    rule->Resolve(fixture.list[0], 0);
    EXPECT_EQ(fixture.names(), (std::vector<std::string>{"a_.jpg", "a_34.jpg"}));
    EXPECT_EQ(fixture.list[0].ErrorCode, kErrCollisionRule);
}

TEST(TNameCollisionRuleManager, MapsKeysCaptionsAndRules)
{
    TNameCollisionRuleManager manager;
    // The order counts: a rule's position here is the index that GetEntry and IndexOfRule use.
    const std::vector<std::string> expectedKeys = {
        "fail",           "ignore", "append_number", "append_character", "append_imgsubsec",
        "append_pattern", "newname"};
    ASSERT_EQ(manager.GetCaptions().size(), expectedKeys.size());
    EXPECT_EQ(manager.GetCaptions()[2], "Append number");
    for (std::int32_t i = 0; i < TNameCollisionRuleManager::kRuleCount; ++i) {
        const TNameCollisionRuleEntry& entry = manager.GetEntry(i);
        EXPECT_EQ(entry.Key, expectedKeys[static_cast<std::size_t>(i)]);
        const auto rule = manager.CreateRule(entry);
        EXPECT_EQ(manager.IndexOfRule(*rule), i);
        EXPECT_EQ(manager.FindByRule(*rule).Key, entry.Key);
    }
    // Keys are found whatever their letter case, and an unknown key falls back to "fail", while an
    // index past the last entry, 6, throws.
    EXPECT_EQ(manager.FindByKey("Append_Number").Key, "append_number");
    EXPECT_EQ(manager.FindByKey("nonsense").Key, "fail");
    EXPECT_THROW(manager.GetEntry(7), std::out_of_range);

    manager.Separator = "-";
    manager.Pattern = "<Name>";
    manager.StartValue = "5";
    // Entry 2 is append_number, yet it receives the pattern too: settings are passed on whether or
    // not the rule's key suggests them.
    const auto rule = manager.CreateRule(manager.GetEntry(2));
    EXPECT_EQ(rule->Separator, "-");
    EXPECT_EQ(rule->Pattern, "<Name>");
    EXPECT_EQ(rule->StartValue, "5");
}

} // namespace
} // namespace nmw
