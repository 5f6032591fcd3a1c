#pragma once

// The one settings object of the program, TConfig, and the process-wide instance Config(). Every
// user setting is a plain member with its default; Load reads them all from config.json in the data
// folder and Save writes them all back (replacing the file as a whole, keeping members the program
// does not know, in their place). A setting becomes persistent only through an explicit Save.
//
// Member names are the config.json keys in camelCase: "main.list.grid" is mainListGrid,
// "script.read_file_extensions" is scriptReadFileExtensions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/global_settings.h"
#include "app/word_separators.h"
#include "app/columns.h"

namespace nmw {

using TJson = nlohmann::ordered_json;

// The largest config.json that is read; a larger one is kept aside as broken. Real files stay far
// below it, and parsing one this size already takes a noticeable time.
inline constexpr std::int64_t kMaxConfigFileBytes = 16 * 1024 * 1024;

// The characters file names cannot hold, in the order the replacement rule and status 102 use.
inline constexpr std::string_view kInvalidFileNameChars = "<>:\"/\\|*?";

// Field for image date and time operations ("image.datefield").
enum class TImageDateField {
    DateTaken,
    DateDigitized,
    DateTimeOriginal,
    GpsDateTime,
    ModifyDate,
    DateCreated,
    CreateDate,
};

// Whether a method's header shows its configuration ("main.methoddescription").
enum class TMethodDescription { Auto, Always, Never };

// What a newly added method starts with ("main.methoddefaultconfig").
enum class TMethodDefaultConfig { Blank, LastUsed };

std::string ImageDateFieldToText(TImageDateField value);
// Lower-cases the word; "timedigitized", "dateoriginal", "exiftool_datetimeoriginal" and
// "exiftool_gpsdatetime" are accepted as older names; any other word gives DateTaken.
TImageDateField TextToImageDateField(std::string_view word);
std::string MethodDescriptionToText(TMethodDescription value);
TMethodDescription TextToMethodDescription(std::string_view word);
std::string MethodDefaultConfigToText(TMethodDefaultConfig value);
TMethodDefaultConfig TextToMethodDefaultConfig(std::string_view word);

// A sorted list of texts persisted as one text with ";" between the items (only ";" splits, so
// blanks belong to the items). Items compare without regard to ASCII case; adding an item that
// is already there does nothing.
class TSortedTextList
{
public:
    TSortedTextList() = default;
    explicit TSortedTextList(std::string_view joined) { setText(joined); }

    void clear() { items_.clear(); }
    void add(std::string_view item);
    bool contains(std::string_view item) const;
    const std::vector<std::string>& items() const { return items_; }
    bool empty() const { return items_.empty(); }
    // Replaces the items by those of a ";"-joined text; empty items are skipped.
    void setText(std::string_view joined);
    std::string text() const;

    bool operator==(const TSortedTextList&) const = default;

private:
    std::vector<std::string> items_;
};

// The stored placement of one window; -1 means nothing stored.
class TWindowSize
{
public:
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int32_t left = -1;
    std::int32_t top = -1;
    // How many monitors there were when the placement was stored.
    std::int32_t monitors = 1;
    bool maximized = false;

    // Members that are missing or of another JSON type leave the field as it is.
    void LoadFromJson(const TJson& object);
    // Sizes of 99 pixels or less, one monitor and a normal state are left out.
    TJson SaveToJson() const;
};

// Form name (exact) to placement, written in name order.
class TWindowSizeList
{
public:
    void Clear() { entries_.clear(); }
    // Nothing happens without an object; otherwise the list is replaced by the object's members.
    // A member that is no object is skipped.
    void LoadFromJson(const TJson* object);
    TJson SaveToJson() const;

    TWindowSize& get(const std::string& formName) { return entries_[formName]; }
    const TWindowSize* find(const std::string& formName) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, TWindowSize> entries_;
};

// Method identifier (exact) to the method's remembered settings object, written in identifier
// order.
class TMethodDefaults
{
public:
    void Clear() { entries_.clear(); }
    void LoadFromJson(const TJson* object);
    TJson SaveToJson() const;

    const TJson* find(const std::string& methodName) const;
    void set(const std::string& methodName, TJson settings);
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, TJson> entries_;
};

struct TFavFolder
{
    std::string name;
    std::string value;

    bool operator==(const TFavFolder&) const = default;
};

// The flat settings with their defaults, in the order config.json lists them.
struct TConfigSettings
{
    std::string language;
    std::string renameReplacechar = "-";
    bool renameReplacecharDisabled = false;
    bool renameIncnrZeropadding = true;
    bool renameIncnrSkipunchecked = false;
    std::string renameWordseparator = " .,_-()[]{}!";
    bool renamePairrename = true;
    bool renamePreservetimestamps = false;
    TSortedTextList renameTitlecaseexceptions{
        "a;an;and;as;at;but;by;de;etc;for;in;nor;of;on;or;per;the;to;v;via;von;vs"};
    bool mainListGrid = false;
    bool mainListStripes = false;
    std::int32_t mainListLimit = 30000;
    bool mainHelpgettingstarted = true;
    bool mainCheckforupdates = true;
    // The product web site's base address ("https://host"); empty: the built-in kProductWebsite.
    std::string mainWebsite;
    bool mainMethodquickadd = true;
    std::int32_t mainMethodquickaddHeight = 140;
    bool mainStartbuttonleft = false;
    bool mainSkipprerenaming = false;
    std::int32_t mainAddfilesafterbatch = 0;
    bool mainDragdropSort = true;
    bool mainMenuGroupnames = true;
    std::string mainMenuPosition = "list";
    std::string mainMenuSizing = "compact";
    std::string mainMenuSizing2 = "compact";
    std::int32_t mainLeftpanelWidth = 326;
    bool mainLeftpanelCollapsed = false;
    std::int32_t mainRightpanelWidth = 326;
    bool mainRightpanelCollapsed = false;
    bool mainFoldermode = false;
    std::string mainMethodsFolder;
    std::string mainFolderpanelPath;
    bool mainFolderpanelShowfiles = false;
    bool mainFolderpanelFavShow = false;
    std::int32_t mainFolderpanelFavHeight = 125;
    bool mainExtensionchangewarning = true;
    std::string colormode;
    TMethodDescription mainMethoddescription = TMethodDescription::Auto;
    TMethodDefaultConfig mainMethoddefaultconfig = TMethodDefaultConfig::LastUsed;
    std::string mainPanellocationMethods = "left";
    std::string mainPanellocationFileinfo = "left";
    std::string mainPanellocationPreview = "left";
    std::string mainPanellocationFolder = "left";
    std::string mainPanellocationWatch = "left";
    std::int32_t scriptEditorTabsize = 2;
    std::int32_t scriptEditorFontsize = 10;
    bool scriptEditorScrollpasteol = true;
    bool scriptEditorSuggestions = true;
    TSortedTextList scriptReadFileExtensions{".csv;.json;.txt"};
    std::string scriptLoadState = "inactive";
    bool scriptLoadAsk = true;
    bool scriptStrict = false;
    TImageDateField imageDatefield = TImageDateField::DateTaken;
    bool imageDontanalyze = false;
    bool videoDontanalyze = false;
    bool musicDontanalyze = false;
    bool documentDontanalyze = false;
    // The loader clamps it to this range; the settings dialog takes no value outside it.
    static constexpr std::int32_t kGpsPopulationMinLowest = 1000;
    static constexpr std::int32_t kGpsPopulationMinHighest = 1000000;
    std::int32_t imageGpsPopulationMin = kGpsPopulationMinLowest;
    bool adddirSubfolders = true;
    std::string adddirPath;
    std::string adddirMask = "*.*";
    std::string adddirRegex;
    bool adddirNotmatching = false;
    std::int32_t inserttagPageindex = 1;
    std::string undoListviewColumnsWidth;
    std::string targetfileactionsListviewColumnsWidth;
    std::string targetfileactionsMoveFolder;
    std::string targetfileactionsRenameOption = "surfix";
    std::string targetfileactionsRenamePattern = "_old";
    std::string addfolderchoiceFiles = "files";
    bool addfolderchoiceSubfolders = true;
    std::string addfolderchoiceMask = "*.*";
    std::string addfolderchoiceRegex;
    bool addfolderchoiceNotmatching = false;
    bool addfolderchoiceAddrootfolders = true;
    bool addfolderchoiceAddsubfolders = false;
    std::string csvimportBasefolder;
    std::string csvimportSeparator = ";";
    bool csvimportHeader = false;
    std::int32_t csvimportColumnOriginal = 1;
    std::int32_t csvimportColumnNew = 2;
    std::int32_t csvimportEncoding = 0;
    std::int32_t csvsettingsEncoding = 0;
    std::string csvsettingsSeparator = ";";
    bool csvsettingsHeader = true;
    std::string csvsettingsQuote = "\"";
    bool csvsettingsQuoteall = false;
    std::string exportFormat = "csv";
    std::string exportFields = "active";
    std::string exportFieldsNames;
    std::string exportTxtEncoding = "UTF-8";
    std::string exportTxtField;
    std::string exportCsvEncoding = "UTF-8";
    std::string exportCsvSeparator = ";";
    bool exportCsvHeader = true;
    std::string exportCsvQuote = "\"";
    bool exportCsvQuoteall = false;
    std::int32_t exportJsonIndentation = 2;
    bool exportJsonCompact = false;
    std::string exportHtmlDatalayout = "table";
    bool exportHtmlIncludeimages = false;
    std::int32_t jsconsoleFilterIndex = 0;
    std::string jsconsoleFilterMatch;
    std::int32_t jsconsoleFilterMatchindex = 1;
    std::string watchfolderPath;
    bool watchfolderSubfolders = false;
    std::string watchfolderMask;
    std::string watchfolderRegex;
};

// A pointer to one flat setting of TConfigSettings, whatever its type.
using TConfigMember =
    std::variant<bool TConfigSettings::*, std::int32_t TConfigSettings::*,
                 std::string TConfigSettings::*, TSortedTextList TConfigSettings::*,
                 TImageDateField TConfigSettings::*, TMethodDescription TConfigSettings::*,
                 TMethodDefaultConfig TConfigSettings::*>;

class TConfig : public TConfigSettings
{
public:
    // All defaults; reads nothing.
    TConfig();

    // The column sets of the file and folder lists ("columns.files", "columns.folders").
    TColumnList columnsFiles = TColumnList::CreateDefaults();
    TColumnList columnsFolders = TColumnList::CreateDefaults();

    TWindowSizeList windowSizes;
    TMethodDefaults methodDefaults;
    std::vector<std::string> methodsRecent;
    std::vector<std::string> patterns;
    std::vector<std::string> favTags;
    std::vector<TFavFolder> favFolders;
    std::vector<std::string> commandPaletteRecent;
    // The keyboard-shortcut table, held whole, or nothing.
    std::optional<TJson> keyboardShortcuts;

    TWordSeparators wordSeparators;

    // Every default; empties the window sizes, the method defaults and the lists except
    // "patterns", and leaves the keyboard-shortcut table alone.
    void SetDefaults();

    // Makes sure the data folder and the undo folder exist, then reads config.json. A file that
    // cannot be parsed, whose top level is no object, or that is larger than kMaxConfigFileBytes,
    // is renamed aside (config.json.broken-<unix time>) and the defaults stay. A file with values
    // that cannot be taken loads all others and is copied aside the same way. TakeRecoveryNotice
    // tells the caller once, so the user can be told.
    void Load();
    // Re-reads config.json, sets every known key (in place, or appended when new), keeps the
    // members it does not know and replaces the file as a whole, so an interrupted save leaves the
    // old file. Throws std::runtime_error when the file cannot be read or written; the settings
    // keep their values. Also throws, after saving everything else, naming the settings whose
    // text is not valid UTF-8: those keep the value the file held. Does nothing while
    // SettingsSavingEnabled() is false.
    void Save();

    // The path a broken config.json was moved (or copied) to by the last Load or Save, once; then
    // nothing.
    std::optional<std::string> TakeRecoveryNotice();

    std::int32_t GetListLimit() const { return mainListLimit; }

    // Stores the text and rebuilds the byte set from it (each byte of a non-ASCII character marks
    // its own value).
    void SetWordSeparators(std::string_view text);
    // Remembers a "compact" or "normal" sizing in mainMenuSizing2, then sets mainMenuSizing.
    void SetMenuSizing(std::string_view sizing);

    // Applies the flat keys and the nested members of a parsed config.json object, each on its
    // own: a value that cannot be taken gives its key the default. False when that happened.
    bool LoadFromJson(const TJson& root);
    // Sets every key in the object, keeping the members it already holds where they stand. A key
    // whose value holds text that is not valid UTF-8 (a raw file name) keeps what the object held;
    // the names of such keys are returned.
    std::vector<std::string> SaveToJson(TJson& root) const;

    // The placement stored under the form name; a default one is added when there is none.
    TWindowSize& GetWindowSize(const std::string& formName);
    // The stored settings of a method kind, or nullptr; owned by the configuration.
    const TJson* GetMethodDefaults(const std::string& methodName) const;
    // Removes "active", "description" and "condition" from the given object (the caller's object
    // changes), then stores a copy under the identifier, replacing what was there.
    void SetMethodDefaults(const std::string& methodName, TJson& settings);
    // Holds a copy of the object, or nothing when it is no object.
    void SetKeyboardShortcuts(const TJson* shortcuts);

    // The "location" value of "globalsettings" (read on first use), and portable mode (value 1).
    std::int32_t GetDataLocation();
    bool IsPortable();
    // Writes the location into "globalsettings" (keeping its encoding) and reads it again. Moves
    // no data. Throws std::runtime_error when the file cannot be written.
    void SetDataLocation(std::int32_t location);
    // True when "globalsettings" exists in the program folder and the program folder does not
    // lie in the system's install tree (/usr/, /opt/), where it cannot belong to one user.
    bool PortableModeAllowed() const;

    // The desktop integration, for the settings dialog's check boxes. They run in this process:
    // the files are the user's own, so no other rights are needed. Throw std::runtime_error
    // naming every file that could not be written or removed (the others are done).
    static void RegisterContextMenuElevated(bool doRegister);
    static void RegisterFileAssociationElevated(bool add);
    static bool IsContextMenuRegistered();
    static bool IsFileAssociated();

private:
    void loadFlatKey(std::string_view key, const TJson* value, const TConfigMember& field,
                     std::optional<std::string_view> fixedValue);
    void loadFavFolders(const TJson& root);

    TGlobalSettings globalSettings_;
    std::optional<std::string> recoveryNotice_;
};

// The process-wide configuration: all defaults until somebody calls Load. GUI thread only.
TConfig& Config();

// Off once the settings are being cleared: TConfig::Save then writes nothing, and the window
// saves no method list at exit, so the ending instance cannot bring back what was cleared.
void SetSettingsSaving(bool enabled);
bool SettingsSavingEnabled();

} // namespace nmw
