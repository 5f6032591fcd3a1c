#pragma once

// What the settings window shows, as plain values: one field per control (check-box states,
// drop-down entries, texts), and the two mappings between it and the configuration. Load fills the
// record from a configuration; OK stores the record into one. The window (ui/dialogs/settings.h)
// only copies these fields to and from its controls, and does what lies outside the configuration
// object (shortcuts, saving, the settings folder, the desktop registration).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/lang.h"

namespace nmw {

class TConfig;

// Drop-down entry indexes, in the order the window lists them.
enum class TMenuSizingEntry { SuperCompact = 0, Compact = 1, Normal = 2 };
enum class TColorModeEntry { Auto = 0, Dark = 1, Light = 2 };
// "Add files when batch ends": None, All items, with errors, without errors, unchanged, Ask.
inline constexpr int kAddFilesAtEndAsk = 5;
// The stored value of "Ask".
inline constexpr std::int32_t kAddFilesAfterBatchAsk = 100;
// The item limit stored when the text is no number.
inline constexpr std::int32_t kDefaultListLimit = 30000;

// The panels whose side the window sets, in this order.
enum TPanelPosition { ppMethods, ppFileInfo, ppPreview, ppFolder, ppWatch, ppCount };

struct TSettingsFormState
{
    // "Environment"
    std::vector<TLanguage> languages;
    // -1: none selected.
    int language = -1;
    // Only when portable mode is allowed does the window offer the settings folder.
    bool portableAllowed = false;
    bool programFolder = false;
    bool explorerContextMenu = false;
    bool fileAssociation = false;

    // "Program"
    bool showGrid = false;
    bool showHelpGettingStarted = true;
    bool checkForUpdatesAtStart = true;
    bool showMethodButtonBar = true;
    bool startButtonLeft = false;
    bool dragDropSort = true;
    int menuPosition = 0;
    int menuSizing = static_cast<int>(TMenuSizingEntry::Normal);
    bool menuGroupNames = true;
    int colorMode = 0;
    bool gridStripes = false;
    int methodDescription = 0;
    int defaultMethodConfiguration = 0;
    std::array<int, ppCount> panelPositions{};

    // "Renaming"
    std::string wordSeparators;
    std::string replaceWith;
    bool disableReplaceWith = false;
    int addFilesAtEnd = 0;
    bool checkedAffectsIncNr = false;
    bool useZeroPadding = true;
    std::string titleCaseExceptions;
    std::string itemLimit;
    bool skipPreRenaming = false;
    bool extensionChangeWarning = true;
    bool preserveTimestamps = false;

    // "Media files"
    int imageDateField = 0;
    bool dontAnalyzeImage = false;
    bool dontAnalyzeMusic = false;
    bool dontAnalyzeVideo = false;
    bool dontAnalyzeDocument = false;
    std::string gpsPopulationMinimum;

    // "JS Script editor"
    int tabIndentSize = 2;
    bool scrollPastEndOfLine = true;
    int editorFontSize = 10;
    bool codeSuggestions = true;
    std::string scriptReadFileExtensions;
    bool scriptAskBeforeLoad = true;
    bool scriptStrictMode = false;

    // "Show menu group names" can be chosen unless the menu is super compact.
    bool menuGroupNamesEnabled() const;
    // "Replace unsupported with" can be edited while "Don't replace" is off.
    bool replaceWithEnabled() const { return !disableReplaceWith; }
};

// The parts of the settings window's state that the configuration object does not hold.
struct TSettingsMachineState
{
    std::vector<TLanguage> languages;
    bool portableAllowed = false;
    // The data location of "globalsettings": 1 = the program folder.
    std::int32_t dataLocation = 0;
    bool contextMenuRegistered = false;
    bool fileAssociated = false;
};

// The window's controls for a configuration.
TSettingsFormState LoadSettingsForm(const TConfig& config, const TSettingsMachineState& machine);

// What OK found besides the stored values.
struct TSettingsApplyResult
{
    // The word separators hold a byte outside 1..127: nothing was stored.
    bool invalidWordSeparators = false;
    // The language or the colour mode changed; each takes effect at the next start.
    bool languageChanged = false;
    bool colorModeChanged = false;
};

// Stores the record into the configuration (nothing at all when the word separators are
// invalid). Saving, shortcuts, the settings folder and the registration are the window's.
TSettingsApplyResult ApplySettingsForm(const TSettingsFormState& state, TConfig& config);

// True when every byte of the text lies in 1..127.
bool ValidWordSeparators(std::string_view text);

} // namespace nmw
