// The settings window's two mappings without the window: a configuration loaded and stored again
// unchanged, the menu sizing pair, the colour-mode normalisation, refused word separators, and
// numbers that are no numbers.

#include "app/settings_form.h"

#include <gtest/gtest.h>

#include "app/config.h"

namespace nmw {
namespace {

// German is entry 0 and English entry 1, so the tests below can expect or pick a language by
// index; the second field is portable mode, off here.
const TSettingsMachineState kMachine{{{"de", "German"}, {"en", "English"}}, false, 0, false, false};

// Turns a configuration into JSON so that two can be compared whole: a saved key changed by
// mistake shows up as a difference even when no test names it.
TJson saved(const TConfig& config)
{
    TJson root = TJson::object();
    (void)config.SaveToJson(root);
    return root;
}

// A configuration with every key the window edits away from its default.
TConfig changedConfig()
{
    TConfig c;
    c.language = "de";
    c.mainListGrid = true;
    c.mainHelpgettingstarted = false;
    c.mainCheckforupdates = false;
    c.mainMethodquickadd = false;
    c.mainStartbuttonleft = true;
    c.mainDragdropSort = false;
    c.mainMenuPosition = "top";
    // Both halves of the sizing pair agree, as they do after a choice other than super compact; a
    // pair such as normal/compact would not come back unchanged from the form.
    c.mainMenuSizing = "normal";
    c.mainMenuSizing2 = "normal";
    c.mainMenuGroupnames = false;
    c.mainListStripes = true;
    c.mainMethoddescription = TMethodDescription::Never;
    c.mainMethoddefaultconfig = TMethodDefaultConfig::Blank;
    c.mainPanellocationMethods = "right";
    c.mainPanellocationWatch = "right";
    c.SetWordSeparators(" -_");
    c.renameReplacechar = "_";
    // With this flag set the load test expects replaceWithEnabled() to be false, although a
    // replacement character is set above.
    c.renameReplacecharDisabled = true;
    // The form shows 100 as the entry kAddFilesAtEndAsk.
    c.mainAddfilesafterbatch = 100;
    c.renameIncnrSkipunchecked = true;
    c.renameIncnrZeropadding = false;
    c.renameTitlecaseexceptions.setText("of;the");
    c.mainListLimit = 123456;
    c.mainSkipprerenaming = true;
    c.mainExtensionchangewarning = false;
    c.renamePreservetimestamps = true;
    c.imageDatefield = TImageDateField::CreateDate;
    c.imageDontanalyze = true;
    c.musicDontanalyze = true;
    c.videoDontanalyze = true;
    c.documentDontanalyze = true;
    // Inside the range of 1000 to 1000000 that the form keeps to, so it survives the round trip; a
    // value outside would come back clamped.
    c.imageGpsPopulationMin = 5000;
    c.scriptEditorTabsize = 4;
    c.scriptEditorScrollpasteol = false;
    c.scriptEditorFontsize = 14;
    c.scriptEditorSuggestions = false;
    c.scriptReadFileExtensions.setText(".md;.txt");
    c.scriptLoadAsk = false;
    c.scriptStrict = true;
    return c;
}

TEST(SettingsForm, LoadThenOk_StoresWhatWasThere_ButAnEmptyColorModeBecomesAuto)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed settings" : "defaults");
        TConfig original = changed ? changedConfig() : TConfig();
        original.colormode = "";
        TJson before = saved(original);

        TConfig config;
        ASSERT_TRUE(config.LoadFromJson(before));
        // Emptied again after loading, so that the form starts from the empty value whatever
        // loading made of it.
        config.colormode = "";
        const TSettingsFormState state = LoadSettingsForm(config, kMachine);
        const TSettingsApplyResult result = ApplySettingsForm(state, config);
        EXPECT_FALSE(result.invalidWordSeparators);
        EXPECT_FALSE(result.languageChanged);
        // The stored text goes from empty to "auto", yet this normalisation does not count as a
        // change of colour mode.
        EXPECT_FALSE(result.colorModeChanged);

        before["colormode"] = "auto";
        EXPECT_EQ(saved(config), before);
    }
}

TEST(SettingsForm, Load_ReadsEntriesAsTheWindowListsThem)
{
    const TConfig config = changedConfig();
    const TSettingsFormState s = LoadSettingsForm(config, kMachine);
    EXPECT_EQ(s.language, 0);
    EXPECT_EQ(s.menuPosition, 1);
    EXPECT_EQ(s.menuSizing, static_cast<int>(TMenuSizingEntry::Normal));
    EXPECT_EQ(s.methodDescription, 2);
    // "Last used" is the first entry, "Blank" the second.
    EXPECT_EQ(s.defaultMethodConfiguration, 1);
    EXPECT_EQ(s.panelPositions, (std::array<int, ppCount>{1, 0, 0, 0, 1}));
    EXPECT_EQ(s.addFilesAtEnd, kAddFilesAtEndAsk);
    EXPECT_EQ(s.imageDateField, 6);
    EXPECT_EQ(s.itemLimit, "123456");
    EXPECT_EQ(s.titleCaseExceptions, "of;the");
    EXPECT_FALSE(s.replaceWithEnabled());
    // Without portable mode the program folder is never the choice.
    EXPECT_FALSE(LoadSettingsForm(config, {{}, false, 1, false, false}).programFolder);
    EXPECT_TRUE(LoadSettingsForm(config, {{}, true, 1, false, false}).programFolder);
}

// mainMenuSizing holds the sizing in force and mainMenuSizing2 the last one other than super
// compact. From normal/compact, choosing super compact gives supercompact/normal; choosing it
// again keeps normal, because copying the current value then would lose the earlier choice.
// Compact and normal are written to both.
TEST(SettingsForm, MenuSizing_SuperCompactKeepsTheLastOtherChoice)
{
    struct Case
    {
        const char* name;
        const char* sizing;
        const char* sizing2;
        TMenuSizingEntry chosen;
        const char* expectedSizing;
        const char* expectedSizing2;
        bool groupNamesEnabled;
    };
    const Case cases[] = {
        {"super compact after normal", "normal", "compact", TMenuSizingEntry::SuperCompact,
         "supercompact", "normal", false},
        {"super compact again", "supercompact", "normal", TMenuSizingEntry::SuperCompact,
         "supercompact", "normal", false},
        {"compact", "supercompact", "normal", TMenuSizingEntry::Compact, "compact", "compact", true},
        {"normal", "compact", "compact", TMenuSizingEntry::Normal, "normal", "normal", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConfig config;
        config.mainMenuSizing = c.sizing;
        config.mainMenuSizing2 = c.sizing2;
        TSettingsFormState state = LoadSettingsForm(config, kMachine);
        state.menuSizing = static_cast<int>(c.chosen);
        // Asked before storing: the answer follows the entry picked in the form, not the
        // configuration.
        EXPECT_EQ(state.menuGroupNamesEnabled(), c.groupNamesEnabled);
        ApplySettingsForm(state, config);
        EXPECT_EQ(config.mainMenuSizing, c.expectedSizing);
        EXPECT_EQ(config.mainMenuSizing2, c.expectedSizing2);
    }
}

TEST(SettingsForm, Ok_ReportsLanguageAndColorModeChanges)
{
    TConfig config;
    config.language = "en";
    config.colormode = "";
    TSettingsFormState state = LoadSettingsForm(config, kMachine);
    state.language = 0;
    state.colorMode = static_cast<int>(TColorModeEntry::Dark);
    const TSettingsApplyResult result = ApplySettingsForm(state, config);
    EXPECT_TRUE(result.languageChanged);
    EXPECT_TRUE(result.colorModeChanged);
    EXPECT_EQ(config.language, "de");
    EXPECT_EQ(config.colormode, "dark");
}

TEST(SettingsForm, Ok_RefusesNonAsciiWordSeparators_StoringNothing)
{
    TConfig config;
    const TJson before = saved(config);
    TSettingsFormState state = LoadSettingsForm(config, kMachine);
    // A second, valid edit rides along, so a store that began before the separators were checked
    // would show up in the comparison with the earlier JSON.
    state.showGrid = !state.showGrid;
    state.wordSeparators = " é";
    EXPECT_TRUE(ApplySettingsForm(state, config).invalidWordSeparators);
    EXPECT_EQ(saved(config), before);
    // Checks the first byte of the two-byte UTF-8 letter; the cast keeps a negative char from
    // becoming a huge index.
    EXPECT_FALSE(config.wordSeparators.test(static_cast<unsigned char>("é"[0])));

    state.wordSeparators = " #";
    EXPECT_FALSE(ApplySettingsForm(state, config).invalidWordSeparators);
    EXPECT_TRUE(config.wordSeparators.test('#'));
    // The same state is accepted once the separators are ASCII, and the grid edit held back with
    // them earlier is now stored.
    EXPECT_EQ(config.mainListGrid, state.showGrid);
}

// Input must be a number as a whole: "12x" falls back just like empty text, rather than reading as
// 12. Population numbers out of range go to the nearer bound, 5 to 1000 and 99999999 to 1000000.
TEST(SettingsForm, Ok_NumbersThatAreNoNumbers)
{
    struct Case
    {
        const char* limit;
        const char* population;
        std::int32_t expectedLimit;
        std::int32_t expectedPopulation;
    };
    const Case cases[] = {
        {"abc", "x", 30000, 1000},
        {"", "", 30000, 1000},
        {"12x", "12x", 30000, 1000},
        {"500", "2500", 500, 2500},
        // The population keeps to the range the next start would clamp it to.
        {"500", "5", 500, 1000},
        {"500", "99999999", 500, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        TConfig config;
        // Differs from each expected limit, so falling back to 30000 can be told from keeping the
        // old value.
        config.mainListLimit = 777;
        TSettingsFormState state = LoadSettingsForm(config, kMachine);
        state.itemLimit = c.limit;
        state.gpsPopulationMinimum = c.population;
        ApplySettingsForm(state, config);
        EXPECT_EQ(config.mainListLimit, c.expectedLimit);
        EXPECT_EQ(config.imageGpsPopulationMin, c.expectedPopulation);
    }
}

} // namespace
} // namespace nmw
