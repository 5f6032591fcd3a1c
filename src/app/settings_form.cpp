/*
 * Translates between the configuration and a plain record that mirrors the settings window, in
 * both directions. LoadSettingsForm turns stored texts and enums into entry indexes, and
 * ApplySettingsForm turns them back, so the two must change together. The window shows the record
 * in between, and machine facts such as the file association travel only from load to the record.
 * ApplySettingsForm checks the word separators before its first write, then reports language and
 * colour mode changes through its result.
 */
#include "app/settings_form.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "app/config.h"
#include "app/platform/unicode_case.h"

namespace nmw {

namespace {

// The whole text as a decimal number within 32 bits; nothing otherwise.
std::optional<std::int32_t> parseInteger(std::string_view text)
{
    // from_chars takes an optional minus and digits, but no leading space or plus sign. "250"
    // gives 250. "12a" stops at the "a", so at differs from end and the result is empty.
    // "3000000000" exceeds 32 bits and comes back with an error.
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// Keeps an index inside a list of count entries; an index outside it becomes the first entry. With
// count 7, 6 stays 6, while 7 and -1 both give 0.
int entryOf(int index, int count)
{
    return index >= 0 && index < count ? index : 0;
}

// The key of a panel's side; Config is TConfig or const TConfig.
template <typename Config>
auto panelKey(Config& config, int panel) -> decltype(&config.mainPanellocationMethods)
{
    // Returns a pointer into the given configuration, so one loop over the panels can read or
    // write the right key. For a const TConfig the pointer is to const. The default branch serves
    // ppWatch and also catches a new panel that was given no case of its own.
    switch (panel) {
    case ppMethods:
        return &config.mainPanellocationMethods;
    case ppFileInfo:
        return &config.mainPanellocationFileinfo;
    case ppPreview:
        return &config.mainPanellocationPreview;
    case ppFolder:
        return &config.mainPanellocationFolder;
    default:
        return &config.mainPanellocationWatch;
    }
}

} // namespace

bool TSettingsFormState::menuGroupNamesEnabled() const
{
    // Depends on the record's current menuSizing, so the answer must be asked for again after that
    // entry changes.
    return menuSizing != static_cast<int>(TMenuSizingEntry::SuperCompact);
}

bool ValidWordSeparators(std::string_view text)
{
    for (const char c : text) {
        // Plain char may be signed, which would make bytes above 127 negative; the cast gives
        // their real value. A UTF-8 "é" is the bytes 195 and 169, so it is refused. An empty text
        // passes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 1 || byte > 127)
            return false;
    }
    return true;
}

// A stored value that matches no entry is shown as a default one, and a later OK then writes that
// default. An unknown menu sizing, for example, shows as Normal and is stored as "normal".
TSettingsFormState LoadSettingsForm(const TConfig& config, const TSettingsMachineState& machine)
{
    TSettingsFormState s;
    s.portableAllowed = machine.portableAllowed;
    s.languages = machine.languages;
    // Stays -1 when no listed language has the configured code; ApplySettingsForm then leaves the
    // configured language alone.
    s.language = -1;
    for (std::size_t i = 0; i < s.languages.size(); ++i)
        if (s.languages[i].code == config.language)
            s.language = static_cast<int>(i);

    // Each of these copies has its mirror in ApplySettingsForm. A setting copied only there would
    // be overwritten on OK with the record's initial value.
    s.showGrid = config.mainListGrid;
    s.showHelpGettingStarted = config.mainHelpgettingstarted;
    s.checkForUpdatesAtStart = config.mainCheckforupdates;
    s.showMethodButtonBar = config.mainMethodquickadd;
    s.startButtonLeft = config.mainStartbuttonleft;
    s.dragDropSort = config.mainDragdropSort;
    s.menuGroupNames = config.mainMenuGroupnames;
    s.gridStripes = config.mainListStripes;
    s.disableReplaceWith = config.renameReplacecharDisabled;
    s.checkedAffectsIncNr = config.renameIncnrSkipunchecked;
    s.useZeroPadding = config.renameIncnrZeropadding;
    s.skipPreRenaming = config.mainSkipprerenaming;
    s.extensionChangeWarning = config.mainExtensionchangewarning;
    s.preserveTimestamps = config.renamePreservetimestamps;
    s.dontAnalyzeImage = config.imageDontanalyze;
    s.dontAnalyzeMusic = config.musicDontanalyze;
    s.dontAnalyzeVideo = config.videoDontanalyze;
    s.dontAnalyzeDocument = config.documentDontanalyze;
    s.scrollPastEndOfLine = config.scriptEditorScrollpasteol;
    s.codeSuggestions = config.scriptEditorSuggestions;
    s.scriptAskBeforeLoad = config.scriptLoadAsk;
    s.scriptStrictMode = config.scriptStrict;

    // The cast needs the enum's numbers to agree with the entries that ApplySettingsForm decodes:
    // 1 is Always, 2 is Never.
    s.methodDescription = static_cast<int>(config.mainMethoddescription);
    s.defaultMethodConfiguration =
        config.mainMethoddefaultconfig == TMethodDefaultConfig::Blank ? 1 : 0;
    s.menuPosition = config.mainMenuPosition == "top" ? 1 : 0;
    s.menuSizing = config.mainMenuSizing == "supercompact"
                       ? static_cast<int>(TMenuSizingEntry::SuperCompact)
                   : config.mainMenuSizing == "compact" ? static_cast<int>(TMenuSizingEntry::Compact)
                                                        : static_cast<int>(TMenuSizingEntry::Normal);
    s.colorMode = config.colormode == "dark"    ? static_cast<int>(TColorModeEntry::Dark)
                  : config.colormode == "light" ? static_cast<int>(TColorModeEntry::Light)
                                                : static_cast<int>(TColorModeEntry::Auto);
    s.itemLimit = std::to_string(config.GetListLimit());
    for (int panel = 0; panel < ppCount; ++panel)
        s.panelPositions[static_cast<std::size_t>(panel)] =
            *panelKey(config, panel) == "right" ? 1 : 0;
    s.replaceWith = config.renameReplacechar;
    s.wordSeparators = config.renameWordseparator;
    s.titleCaseExceptions = config.renameTitlecaseexceptions.text();
    // "Ask" is stored as 100 but is entry 5 in the list. Stored 0 to 4 are their own entry, and
    // other values, even a stored 5, show entry 0.
    s.addFilesAtEnd = config.mainAddfilesafterbatch == kAddFilesAfterBatchAsk
                          ? kAddFilesAtEndAsk
                          : entryOf(config.mainAddfilesafterbatch, kAddFilesAtEndAsk);
    s.imageDateField = entryOf(static_cast<int>(config.imageDatefield), 7);
    s.gpsPopulationMinimum = std::to_string(config.imageGpsPopulationMin);
    s.tabIndentSize = config.scriptEditorTabsize;
    s.editorFontSize = config.scriptEditorFontsize;
    s.scriptReadFileExtensions = config.scriptReadFileExtensions.text();

    // A data location of 1 counts only while portable mode is allowed; otherwise the box stays
    // off.
    s.programFolder = machine.portableAllowed && machine.dataLocation == 1;
    s.explorerContextMenu = machine.contextMenuRegistered;
    s.fileAssociation = machine.fileAssociated;
    return s;
}

TSettingsApplyResult ApplySettingsForm(const TSettingsFormState& s, TConfig& config)
{
    TSettingsApplyResult result;
    // Must stay ahead of every write to config, because a refusal promises that nothing was
    // stored.
    if (!ValidWordSeparators(s.wordSeparators)) {
        result.invalidWordSeparators = true;
        return result;
    }

    if (s.language >= 0 && s.language < static_cast<int>(s.languages.size())) {
        const std::string& code = s.languages[static_cast<std::size_t>(s.language)].code;
        if (!code.empty()) {
            // Compared before the assignment below, which would otherwise make the two codes
            // equal.
            result.languageChanged = code != config.language;
            config.language = code;
        }
    }

    config.mainListGrid = s.showGrid;
    config.mainHelpgettingstarted = s.showHelpGettingStarted;
    config.mainCheckforupdates = s.checkForUpdatesAtStart;
    config.mainMethodquickadd = s.showMethodButtonBar;
    config.mainStartbuttonleft = s.startButtonLeft;
    config.mainDragdropSort = s.dragDropSort;
    // Stored even while super compact disables the control, so the choice is still there when
    // another sizing is picked.
    config.mainMenuGroupnames = s.menuGroupNames;
    config.mainListStripes = s.gridStripes;
    config.renameReplacecharDisabled = s.disableReplaceWith;
    config.renameIncnrSkipunchecked = s.checkedAffectsIncNr;
    config.renameIncnrZeropadding = s.useZeroPadding;
    config.mainSkipprerenaming = s.skipPreRenaming;
    config.mainExtensionchangewarning = s.extensionChangeWarning;
    config.renamePreservetimestamps = s.preserveTimestamps;
    config.imageDontanalyze = s.dontAnalyzeImage;
    config.musicDontanalyze = s.dontAnalyzeMusic;
    config.videoDontanalyze = s.dontAnalyzeVideo;
    config.documentDontanalyze = s.dontAnalyzeDocument;
    config.scriptEditorScrollpasteol = s.scrollPastEndOfLine;
    config.scriptEditorSuggestions = s.codeSuggestions;
    config.scriptLoadAsk = s.scriptAskBeforeLoad;
    config.scriptStrict = s.scriptStrictMode;

    config.mainMethoddescription = s.methodDescription == 1   ? TMethodDescription::Always
                                   : s.methodDescription == 2 ? TMethodDescription::Never
                                                              : TMethodDescription::Auto;
    config.mainMethoddefaultconfig = s.defaultMethodConfiguration == 1
                                         ? TMethodDefaultConfig::Blank
                                         : TMethodDefaultConfig::LastUsed;

    config.mainMenuPosition = s.menuPosition == 1 ? "top" : "list";
    const std::string sizing =
        s.menuSizing == static_cast<int>(TMenuSizingEntry::SuperCompact) ? "supercompact"
        : s.menuSizing == static_cast<int>(TMenuSizingEntry::Compact)    ? "compact"
                                                                          : "normal";
    config.SetMenuSizing(sizing);
    // The second key takes only "normal" or "compact". Choosing super compact skips this
    // assignment, so it does not replace the size noted there.
    if (sizing != "supercompact")
        config.mainMenuSizing2 = sizing;

    const std::string colorMode = s.colorMode == static_cast<int>(TColorModeEntry::Dark)  ? "dark"
                                  : s.colorMode == static_cast<int>(TColorModeEntry::Light) ? "light"
                                                                                           : "auto";
    // An empty stored mode counts as "auto", so pressing OK with Auto selected does not report a
    // change.
    if (config.colormode.empty())
        config.colormode = "auto";
    if (colorMode != config.colormode) {
        config.colormode = colorMode;
        result.colorModeChanged = true;
    }

    // Text that parseInteger refuses, such as an empty field or "12a", stores 30000 and raises no
    // error.
    config.mainListLimit = parseInteger(s.itemLimit).value_or(kDefaultListLimit);
    for (int panel = 0; panel < ppCount; ++panel)
        *panelKey(config, panel) =
            s.panelPositions[static_cast<std::size_t>(panel)] == 1 ? "right" : "left";

    // Kept even when replacing is disabled, so switching it on again brings back the same text.
    config.renameReplacechar = s.replaceWith;
    config.SetWordSeparators(s.wordSeparators);
    config.renameTitlecaseexceptions.setText(s.titleCaseExceptions);

    // Reverses the mapping made on load: entry 5 becomes 100, 0 to 4 are stored as they are, and
    // an index such as -1 becomes 0.
    config.mainAddfilesafterbatch =
        s.addFilesAtEnd == kAddFilesAtEndAsk ? kAddFilesAfterBatchAsk : entryOf(s.addFilesAtEnd, 5);
    config.imageDatefield = static_cast<TImageDateField>(entryOf(s.imageDateField, 7));

    // What the next start would clamp it to, so this session uses the same value.
    config.imageGpsPopulationMin =
        std::clamp(parseInteger(s.gpsPopulationMinimum).value_or(config.imageGpsPopulationMin),
                   TConfigSettings::kGpsPopulationMinLowest, TConfigSettings::kGpsPopulationMinHighest);
    config.scriptEditorTabsize = s.tabIndentSize;
    config.scriptEditorFontsize = s.editorFontSize;
    // The text goes through asciiLower first, so the next load may show it in different case than
    // typed.
    config.scriptReadFileExtensions.setText(asciiLower(s.scriptReadFileExtensions));
    return result;
}

} // namespace nmw
