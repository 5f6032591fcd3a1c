// The command palette without a window: names from captions and menus, the recent list across a
// restart, the loose filter and the stored shortcut differences.

#include "app/command_palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nmw {
namespace {

using TJson = nlohmann::ordered_json;

// The click handler does nothing but has to be there, since an item without one gets no command.
// The caller turns a leaf into a submenu by filling its Children afterwards.
TCommandSource leaf(std::string caption, std::string objectName = {}, std::uint16_t shortcut = 0)
{
    TCommandSource item;
    item.Caption = std::move(caption);
    item.ObjectName = std::move(objectName);
    item.Shortcut = shortcut;
    item.OnClick = [] {};
    return item;
}

// Keeps the palette's own order, so a comparison with a list checks the order of the commands as
// well as their names.
std::vector<std::string> names(const TCommandPalette& palette)
{
    std::vector<std::string> result;
    for (const auto& command : palette.Commands())
        result.push_back(command->Name);
    return result;
}

// Commands with these names and no prefix, sorted.
TCommandPalette paletteOf(const std::vector<std::string>& captions)
{
    TCommandPalette palette;
    for (const std::string& caption : captions)
        palette.AddControl("", caption, [] {});
    palette.SortByName();
    return palette;
}

// The last argument of CommandName is one more caption that yields no name, here "More". Every row
// passes it, so only a caption equal to it is affected.
TEST(CommandName, CaptionsBecomeNamesOrNone)
{
    struct Case
    {
        const char* prefix;
        const char* caption;
        std::optional<std::string> expected;
    };
    // Ampersands are dropped even when doubled, so "R&&D" gives "RD", and trailing dots go whether
    // there are two or three. A caption with nothing left after that, such as "...", has no name,
    // and neither does the separator "-". An empty prefix adds no " > ".
    const Case kCases[] = {
        {"List", "&Mark by pattern...", "List > Mark by pattern"},
        {"", "Start batch", "Start batch"},
        {"Load Method List", "Browse..", "Load Method List > Browse"},
        {"Methods", "R&&D", "Methods > RD"},
        {"List", "", std::nullopt},
        {"List", "-", std::nullopt},
        {"List", "More", std::nullopt},
        {"List", "...", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(CommandName(c.prefix, c.caption, "More"), c.expected);
    }
}

TEST(TCommandPalette_AddMenu, NamesLeavesBySubmenusAndLeavesOutSkippedItems)
{
    TCommandPalette palette;
    palette.SkippedItemNames = {"mniListClear", "mniMoveSelected"};
    palette.SkippedCaptions = {"Pair renaming"};
    // Copy has a click handler and children. Only the children become commands, and its caption is
    // just a part of their names.
    TCommandSource copy = leaf("Copy");
    copy.Children = {leaf("Value"), leaf("Table")};
    // Skipping by object name takes the whole submenu along: "Top" must not turn up under any
    // name.
    TCommandSource move = leaf("Move", "mniMoveSelected");
    move.Children = {leaf("Top")};
    // A submenu without a caption adds no level, so its child is named "List > Inside".
    TCommandSource unnamed;
    unnamed.Children = {leaf("Inside")};
    TCommandSource noClick = leaf("Does nothing");
    noClick.OnClick = nullptr;
    // This is no real QObject, only an address to compare with Target later, so AddMenu may store
    // the pointer but must not follow it.
    QObject* grid = reinterpret_cast<QObject*>(&palette);
    palette.AddMenu("List",
                    {leaf("&Mark by pattern...", "mniMarkByPattern", 0x4042), leaf("-"), copy,
                     move, leaf("Clear List", "mniListClear"), leaf("Pair renaming"), unnamed,
                     noClick},
                    grid);
    // Eight items go in and four names come out, in menu order because nothing sorts them here.
    // The separator, the two items skipped by object name, the one skipped by caption and the one
    // without a handler are gone.
    EXPECT_EQ(names(palette), (std::vector<std::string>{"List > Mark by pattern",
                                                        "List > Copy > Value",
                                                        "List > Copy > Table", "List > Inside"}));
    const TCommand& mark = *palette.Commands().front();
    EXPECT_EQ(mark.Shortcut, 0x4042);
    EXPECT_EQ(mark.DefaultShortcut, 0x4042);
    EXPECT_EQ(mark.Target, grid);
}

TEST(TCommandPalette_Recent, KeepsFiveMostRecentFirstAcrossARestart)
{
    TCommandPalette palette = paletteOf({"a", "b", "c", "d", "e", "f", "g"});
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        palette.AddToRecent(*palette.FindCommand(name));
    // The sixth use pushed "a" out.
    EXPECT_EQ(palette.SaveRecent(), (std::vector<std::string>{"f", "e", "d", "c", "b"}));
    // Using a recent command again moves it to the front without a second entry.
    palette.AddToRecent(*palette.FindCommand("c"));
    const std::vector<std::string> stored = palette.SaveRecent();
    // "c" leaves its fourth place and goes to the front; the others keep their order, and the list
    // stays at five.
    EXPECT_EQ(stored, (std::vector<std::string>{"c", "f", "e", "d", "b"}));

    // A new run: the stored order comes back (not the registration order); unknown names and
    // letter case do not matter.
    TCommandPalette restarted = paletteOf({"a", "b", "c", "d", "e", "f", "g"});
    // "C" finds "c" and "gone" is dropped. Adding the stored names one by one with AddToRecent
    // would reverse them to b, d, e, f, c, so loading has to keep the order as given.
    restarted.LoadRecent({"C", "gone", "f", "e", "d", "b"});
    EXPECT_EQ(restarted.SaveRecent(), stored);
}

TEST(TCommandPalette_PaletteLines, MatchesLettersInOrderAndPutsRecentFirstWithoutText)
{
    TCommandPalette palette =
        paletteOf({"List > Mark all", "List > Mark none", "Start batch", "Methods > Up"});
    struct Case
    {
        const char* text;
        std::vector<std::string> expected;
    };
    // The letters must occur in this order, with gaps allowed. "mkal" takes M and k from "Mark"
    // and a and l from "all", while "Mark none" has no a after its k. "lam" fails because no m
    // follows the a.
    const Case kCases[] = {
        {"mkal", {"List > Mark all"}},
        {"lam", {}},
        {"MKAL", {"List > Mark all"}},
        {"st", {"List > Mark all", "List > Mark none", "Start batch"}},
        {"", {"List > Mark all", "List > Mark none", "Methods > Up", "Start batch"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(palette.PaletteLines(c.text), c.expected);
    }
    palette.AddToRecent(*palette.FindCommand("Start batch"));
    // Without text the recent commands come first, then the "--" line, then the full list, in
    // which "Start batch" appears a second time.
    EXPECT_EQ(palette.PaletteLines(""),
              (std::vector<std::string>{"Start batch", "--", "List > Mark all",
                                        "List > Mark none", "Methods > Up", "Start batch"}));
    EXPECT_EQ(palette.PaletteLines("up"), (std::vector<std::string>{"Methods > Up"}));
    // The dividing line is text only, so choosing it must find no command.
    EXPECT_EQ(palette.FindCommand("--"), nullptr);
}

TEST(TRecentMethodListCommand, HasANameOnlyForAnExistingRecentFile)
{
    // The commands keep a pointer to this list, so it is declared before the palette and outlives
    // it.
    std::vector<std::string> recent{"/home/u/lists/photos.nmwr"};
    TCommandPalette palette;
    std::vector<std::string> loaded;
    // Two commands share a list of one file. Index 0 has an entry; index 1 lies past the end and
    // must give no line.
    for (int i = 0; i < 2; ++i) {
        auto command = std::make_unique<TRecentMethodListCommand>();
        command->Index = i;
        command->Name = "Load Method List > Recent > " + std::to_string(i);
        command->RecentFiles = &recent;
        command->LoadCaption = "Load Method List";
        command->OnExecute = [&loaded](TRecentMethodListCommand& c) {
            loaded.push_back(c.FileName());
        };
        palette.AddCommand(std::move(command));
    }
    // The shown name ends in the file name from the list, not in the "0" given as Name above. The
    // test makes no such file on disk, so the list entry alone decides.
    EXPECT_EQ(palette.PaletteLines("recent"),
              (std::vector<std::string>{"Load Method List > Recent > photos.nmwr"}));
    palette.FindCommand("Load Method List > Recent > photos.nmwr")->Execute();
    EXPECT_EQ(loaded, (std::vector<std::string>{"/home/u/lists/photos.nmwr"}));
}

TEST(TCommandPalette_Shortcuts, StoresOnlyDifferencesAndAppliesThem)
{
    TCommandPalette palette;
    palette.AddMenu("List", {leaf("Find", "", 0x4046), leaf("Mark all"), leaf("Remove", "", 0x2E)},
                    nullptr);
    palette.SortByName();
    TCommand& find = *palette.FindCommand("List > Find");
    TCommand& markAll = *palette.FindCommand("List > Mark all");
    TCommand& remove = *palette.FindCommand("List > Remove");

    // The starting table holds an old difference for Find and an entry that belongs to no command
    // of this palette.
    std::optional<TJson> stored = TJson{{"List > Find", 0x4047}, {"Not a command", 0x70}};
    find.Shortcut = find.DefaultShortcut; // back to its default
    markAll.Shortcut = 0x4041;
    remove.Shortcut = 0; // "Clear"
    palette.StoreShortcuts(stored);
    // Find is back at its default, so its entry is removed; the unknown entry stays. Remove is
    // stored as 0 because that differs from its default 0x2E. An ordered_json comparison also
    // checks the member order, so new entries must follow old ones.
    EXPECT_EQ(*stored, (TJson{{"Not a command", 0x70}, {"List > Mark all", 0x4041},
                              {"List > Remove", 0}}));

    TCommandPalette next;
    next.AddMenu("List", {leaf("Find", "", 0x4046), leaf("Mark all"), leaf("Remove", "", 0x2E)},
                 nullptr);
    next.ApplyShortcuts(&*stored);
    EXPECT_EQ(next.FindCommand("List > Find")->Shortcut, 0x4046);
    EXPECT_EQ(next.FindCommand("List > Mark all")->Shortcut, 0x4041);
    // A stored 0 clears the shortcut, whereas a missing entry, as for Find, leaves the default in
    // force.
    EXPECT_EQ(next.FindCommand("List > Remove")->Shortcut, 0);
    // Applying a difference must not touch the default, or the next StoreShortcuts would have
    // nothing to compare with.
    EXPECT_EQ(next.FindCommand("List > Remove")->DefaultShortcut, 0x2E);

    // No stored table at all: nothing is created and nothing changes.
    std::optional<TJson> none;
    TCommandPalette untouched;
    untouched.AddMenu("List", {leaf("Remove", "", 0x2E)}, nullptr);
    untouched.ApplyShortcuts(nullptr);
    EXPECT_EQ(untouched.FindCommand("List > Remove")->Shortcut, 0x2E);
    untouched.StoreShortcuts(none);
    // Even without a difference the table ends up as an empty object, which this dereference
    // relies on.
    EXPECT_EQ(*none, TJson::object());
}

} // namespace
} // namespace nmw
