/*
 * Loads, corrects and saves the program's settings as one JSON object, with a table that ties the
 * flat keys to members of TConfigSettings. Load reads the file, LoadFromJson takes the keys one by
 * one and then repairs values and reads the nested lists, and Save merges the current values into
 * a fresh read of the file. A file that cannot be parsed, or that holds values that make a loader
 * throw, is kept under another name, which TakeRecoveryNotice hands out. The data location lives
 * apart, in an ini file.
 */
#include "app/config.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <variant>

#include "app/app_info.h"
#include "app/app_paths.h"
#include "app/ini_file.h"
#include "app/json_text.h"
#include "app/platform/file_store.h"
#include "app/platform/whole_file.h"
#include "app/platform/unicode_case.h"
#include "app/shell_integration.h"
#include "app/utf8_text.h"

namespace nmw {

namespace {

// These lists step in when the loaded list is empty, so a user who clears one gets it back at the
// next load.
constexpr std::string_view kDefaultTitleCaseExceptions =
    "a;an;and;as;at;but;by;de;etc;for;in;nor;of;on;or;per;the;to;v;via;von;vs";
constexpr std::string_view kDefaultScriptExtensions = ".csv;.json;.txt";

// One row of the table that drives both loading and saving; a new flat setting needs a row here to
// be stored.
struct TFlatKey
{
    std::string_view key;
    // A variant of member pointers: the type of the pointer selects the conversion in loadFlatKey
    // and SaveToJson.
    TConfigMember member;
    // A key whose load rule is "fixed": missing or of another type, it takes this value.
    std::optional<std::string_view> fixedValue = std::nullopt;
};

// Merges several lambdas into one visitor by inheriting their call operators, so std::visit picks
// the lambda that fits the type held.
template <class... Ts> struct TOverloaded : Ts...
{
    using Ts::operator()...;
};
// Lets TOverloaded{...} deduce its base types from the lambdas passed in.
template <class... Ts> TOverloaded(Ts...) -> TOverloaded<Ts...>;

// Every flat key in file order.
const std::vector<TFlatKey>& flatKeys()
{
    // The order matters for loading too: "main.menu.sizing" changes mainMenuSizing2 as a side
    // effect, so "main.menu.sizing2" must come after it for the stored value to win.
    static const std::vector<TFlatKey> keys = {
        {"language", &TConfigSettings::language, ""},
        {"rename.replacechar", &TConfigSettings::renameReplacechar},
        {"rename.replacechar.disabled", &TConfigSettings::renameReplacecharDisabled},
        {"rename.incnr.zeropadding", &TConfigSettings::renameIncnrZeropadding},
        {"rename.incnr.skipunchecked", &TConfigSettings::renameIncnrSkipunchecked},
        {"rename.wordseparator", &TConfigSettings::renameWordseparator},
        {"rename.pairrename", &TConfigSettings::renamePairrename},
        {"rename.preservetimestamps", &TConfigSettings::renamePreservetimestamps},
        {"rename.titlecaseexceptions", &TConfigSettings::renameTitlecaseexceptions},
        {"main.list.grid", &TConfigSettings::mainListGrid},
        {"main.list.stripes", &TConfigSettings::mainListStripes},
        {"main.list.limit", &TConfigSettings::mainListLimit},
        {"main.helpgettingstarted", &TConfigSettings::mainHelpgettingstarted},
        {"main.checkforupdates", &TConfigSettings::mainCheckforupdates},
        {"main.website", &TConfigSettings::mainWebsite},
        {"main.methodquickadd", &TConfigSettings::mainMethodquickadd},
        {"main.methodquickadd.height", &TConfigSettings::mainMethodquickaddHeight},
        {"main.startbuttonleft", &TConfigSettings::mainStartbuttonleft},
        {"main.skipprerenaming", &TConfigSettings::mainSkipprerenaming},
        {"main.addfilesafterbatch", &TConfigSettings::mainAddfilesafterbatch},
        {"main.dragdrop.sort", &TConfigSettings::mainDragdropSort},
        {"main.menu.groupnames", &TConfigSettings::mainMenuGroupnames},
        {"main.menu.position", &TConfigSettings::mainMenuPosition},
        {"main.menu.sizing", &TConfigSettings::mainMenuSizing},
        {"main.menu.sizing2", &TConfigSettings::mainMenuSizing2},
        {"main.leftpanel.width", &TConfigSettings::mainLeftpanelWidth},
        {"main.leftpanel.collapsed", &TConfigSettings::mainLeftpanelCollapsed},
        {"main.rightpanel.width", &TConfigSettings::mainRightpanelWidth},
        {"main.rightpanel.collapsed", &TConfigSettings::mainRightpanelCollapsed},
        {"main.foldermode", &TConfigSettings::mainFoldermode},
        {"main.methods.folder", &TConfigSettings::mainMethodsFolder},
        {"main.folderpanel.path", &TConfigSettings::mainFolderpanelPath},
        {"main.folderpanel.showfiles", &TConfigSettings::mainFolderpanelShowfiles},
        {"main.folderpanel.fav.show", &TConfigSettings::mainFolderpanelFavShow},
        {"main.folderpanel.fav.height", &TConfigSettings::mainFolderpanelFavHeight},
        {"main.extensionchangewarning", &TConfigSettings::mainExtensionchangewarning},
        {"colormode", &TConfigSettings::colormode, "auto"},
        {"main.methoddescription", &TConfigSettings::mainMethoddescription, "auto"},
        {"main.methoddefaultconfig", &TConfigSettings::mainMethoddefaultconfig, "lastused"},
        {"main.panellocation.methods", &TConfigSettings::mainPanellocationMethods, "left"},
        {"main.panellocation.fileinfo", &TConfigSettings::mainPanellocationFileinfo, "left"},
        {"main.panellocation.preview", &TConfigSettings::mainPanellocationPreview, "left"},
        {"main.panellocation.folder", &TConfigSettings::mainPanellocationFolder, "left"},
        {"main.panellocation.watch", &TConfigSettings::mainPanellocationWatch, "left"},
        {"script.editor.tabsize", &TConfigSettings::scriptEditorTabsize},
        {"script.editor.fontsize", &TConfigSettings::scriptEditorFontsize},
        {"script.editor.scrollpasteol", &TConfigSettings::scriptEditorScrollpasteol},
        {"script.editor.suggestions", &TConfigSettings::scriptEditorSuggestions},
        {"script.read_file_extensions", &TConfigSettings::scriptReadFileExtensions},
        {"script.load.state", &TConfigSettings::scriptLoadState},
        {"script.load.ask", &TConfigSettings::scriptLoadAsk},
        {"script.strict", &TConfigSettings::scriptStrict},
        {"image.datefield", &TConfigSettings::imageDatefield},
        {"image.dontanalyze", &TConfigSettings::imageDontanalyze},
        {"video.dontanalyze", &TConfigSettings::videoDontanalyze},
        {"music.dontanalyze", &TConfigSettings::musicDontanalyze},
        {"document.dontanalyze", &TConfigSettings::documentDontanalyze},
        {"image.gps.population.min", &TConfigSettings::imageGpsPopulationMin},
        {"adddir.subfolders", &TConfigSettings::adddirSubfolders},
        {"adddir.path", &TConfigSettings::adddirPath},
        {"adddir.mask", &TConfigSettings::adddirMask},
        {"adddir.regex", &TConfigSettings::adddirRegex},
        {"adddir.notmatching", &TConfigSettings::adddirNotmatching},
        {"inserttag.pageindex", &TConfigSettings::inserttagPageindex},
        {"undo.listview.columns.width", &TConfigSettings::undoListviewColumnsWidth},
        {"targetfileactions.listview.columns.width",
         &TConfigSettings::targetfileactionsListviewColumnsWidth},
        {"targetfileactions.move.folder", &TConfigSettings::targetfileactionsMoveFolder},
        {"targetfileactions.rename.option", &TConfigSettings::targetfileactionsRenameOption},
        {"targetfileactions.rename.pattern", &TConfigSettings::targetfileactionsRenamePattern},
        {"addfolderchoice.files", &TConfigSettings::addfolderchoiceFiles},
        {"addfolderchoice.subfolders", &TConfigSettings::addfolderchoiceSubfolders},
        {"addfolderchoice.mask", &TConfigSettings::addfolderchoiceMask},
        {"addfolderchoice.regex", &TConfigSettings::addfolderchoiceRegex},
        {"addfolderchoice.notmatching", &TConfigSettings::addfolderchoiceNotmatching},
        {"addfolderchoice.addrootfolders", &TConfigSettings::addfolderchoiceAddrootfolders},
        {"addfolderchoice.addsubfolders", &TConfigSettings::addfolderchoiceAddsubfolders},
        {"csvimport.basefolder", &TConfigSettings::csvimportBasefolder},
        {"csvimport.separator", &TConfigSettings::csvimportSeparator},
        {"csvimport.header", &TConfigSettings::csvimportHeader},
        {"csvimport.column.original", &TConfigSettings::csvimportColumnOriginal},
        {"csvimport.column.new", &TConfigSettings::csvimportColumnNew},
        {"csvimport.encoding", &TConfigSettings::csvimportEncoding},
        {"csvsettings.encoding", &TConfigSettings::csvsettingsEncoding},
        {"csvsettings.separator", &TConfigSettings::csvsettingsSeparator},
        {"csvsettings.header", &TConfigSettings::csvsettingsHeader},
        {"csvsettings.quote", &TConfigSettings::csvsettingsQuote},
        {"csvsettings.quoteall", &TConfigSettings::csvsettingsQuoteall},
        {"export.format", &TConfigSettings::exportFormat},
        {"export.fields", &TConfigSettings::exportFields},
        {"export.fields.names", &TConfigSettings::exportFieldsNames},
        {"export.txt.encoding", &TConfigSettings::exportTxtEncoding},
        {"export.txt.field", &TConfigSettings::exportTxtField, ""},
        {"export.csv.encoding", &TConfigSettings::exportCsvEncoding},
        {"export.csv.separator", &TConfigSettings::exportCsvSeparator},
        {"export.csv.header", &TConfigSettings::exportCsvHeader},
        {"export.csv.quote", &TConfigSettings::exportCsvQuote},
        {"export.csv.quoteall", &TConfigSettings::exportCsvQuoteall},
        {"export.json.indentation", &TConfigSettings::exportJsonIndentation},
        {"export.json.compact", &TConfigSettings::exportJsonCompact},
        {"export.html.datalayout", &TConfigSettings::exportHtmlDatalayout},
        {"export.html.includeimages", &TConfigSettings::exportHtmlIncludeimages},
        {"jsconsole.filter.index", &TConfigSettings::jsconsoleFilterIndex},
        {"jsconsole.filter.match", &TConfigSettings::jsconsoleFilterMatch},
        {"jsconsole.filter.matchindex", &TConfigSettings::jsconsoleFilterMatchindex},
        {"watchfolder.path", &TConfigSettings::watchfolderPath},
        {"watchfolder.subfolders", &TConfigSettings::watchfolderSubfolders},
        {"watchfolder.mask", &TConfigSettings::watchfolderMask},
        {"watchfolder.regex", &TConfigSettings::watchfolderRegex},
    };
    return keys;
}

// An integral JSON number within 32 bits; 3.7, 1e12 and the like count as the wrong type.
std::optional<std::int32_t> jsonInt32(const TJson& value)
{
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    if (value.is_number_integer()) {
        // is_number_integer is true for unsigned numbers as well. They are read as unsigned,
        // because a value above the signed 64-bit range would turn negative when read as signed
        // and could pass for another number.
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (number <= static_cast<std::uint64_t>(kMax))
                return static_cast<std::int32_t>(number);
            return std::nullopt;
        }
        const auto number = value.get<std::int64_t>();
        if (number >= kMin && number <= kMax)
            return static_cast<std::int32_t>(number);
        return std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The range is tested first, since converting a double outside it to an integer is
        // undefined. 3.0 is taken as 3, while 3.7 becomes 3, differs from the original and is
        // refused.
        if (number >= kMin && number <= kMax && static_cast<std::int32_t>(number) == number)
            return static_cast<std::int32_t>(number);
    }
    return std::nullopt;
}

// The result points into the object and is valid only while that object lives unchanged. A member
// holding JSON null is found, so callers still have to test the type.
const TJson* member(const TJson& object, std::string_view key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A missing key or a value that is no array gives an empty list, and elements of other types are
// passed over: ["a", 3, "b"] loads as a and b.
std::vector<std::string> loadStringList(const TJson& root, std::string_view key)
{
    std::vector<std::string> list;
    const TJson* array = member(root, key);
    if (array == nullptr || !array->is_array())
        return list;
    for (const TJson& element : *array) {
        if (element.is_string())
            list.push_back(element.get<std::string>());
    }
    return list;
}

TJson saveStringList(const std::vector<std::string>& list)
{
    TJson array = TJson::array();
    for (const std::string& text : list)
        array.push_back(text);
    return array;
}

// The suffix ends in the seconds since the epoch, so files set aside at different times get
// different names.
std::string brokenSuffix()
{
    return ".broken-" + std::to_string(std::time(nullptr));
}

// The parsed config.json, an empty object when it is missing or empty; Bytes receives the file as
// read. A file that cannot be parsed, whose top level is no object, or that is larger than any
// settings file (kMaxConfigFileBytes) is moved aside first; notice then holds its new path.
TJson readConfigObject(const std::string& path, std::optional<std::string>& notice,
                       std::string& bytes)
{
    // Cleared up front, so the caller sees no old content when the file is missing.
    bytes.clear();
    if (!fileExists(path))
        return TJson::object();
    if (auto read = readWholeFileAtMost(path, kMaxConfigFileBytes)) {
        bytes = std::move(*read);
        // A file without any value counts as having no settings: it stays in place and raises no
        // notice.
        if (holdsNoJsonValue(bytes))
            return TJson::object();
        try {
            TJson root = parseJsonText(bytes);
            if (root.is_object())
                return root;
        } catch (const std::exception&) {
            // Not JSON: handled below like a top level that is no object.
        }
    }
    // Reached when the read gave nothing, the parser threw or the top level is no object. What was
    // read no longer stands for the settings in use, so it is dropped.
    bytes.clear();
    const auto aside = moveFileAside(path, brokenSuffix());
    // Going on would let Save write over a file whose content was not understood, so the failure
    // is passed to the caller.
    if (!aside)
        throw std::runtime_error("The settings file \"" + path +
                                 "\" cannot be read and cannot be moved aside.");
    notice = *aside;
    return TJson::object();
}

// Whether every text in the value (member names included) is valid UTF-8: JSON can carry nothing
// else, and writing such text would store another text than the one held.
bool holdsOnlyUtf8(const TJson& value)
{
    // get_ref looks at the stored string in place instead of copying it.
    if (value.is_string())
        return isValidUtf8(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            if (!isValidUtf8(name) || !holdsOnlyUtf8(member))
                return false;
        }
        return true;
    }
    if (value.is_array())
        return std::all_of(value.begin(), value.end(),
                           [](const TJson& element) { return holdsOnlyUtf8(element); });
    // Numbers, booleans and null carry no text.
    return true;
}

} // namespace

// Gives the word stored in the file. TextToImageDateField compares against these same words, so
// each one is spelled in a single place.
std::string ImageDateFieldToText(TImageDateField value)
{
    switch (value) {
    case TImageDateField::DateTaken:
        return "datetaken";
    case TImageDateField::DateDigitized:
        return "datedigitized";
    case TImageDateField::DateTimeOriginal:
        return "datetimeoriginal";
    case TImageDateField::GpsDateTime:
        return "gpsdatetime";
    case TImageDateField::ModifyDate:
        return "modifydate";
    case TImageDateField::DateCreated:
        return "datecreated";
    case TImageDateField::CreateDate:
        return "createdate";
    }
    throw std::runtime_error("Unknown TImageDateField (" + std::to_string(static_cast<int>(value)) +
                             ")");
}

TImageDateField TextToImageDateField(std::string_view word)
{
    const std::string lower = asciiLower(word);
    // Walks the enum by number, which needs its values to run without a gap from 0 to CreateDate:
    // ImageDateFieldToText throws for a number it does not know.
    for (int i = 0; i <= static_cast<int>(TImageDateField::CreateDate); ++i) {
        const auto value = static_cast<TImageDateField>(i);
        if (lower == ImageDateFieldToText(value))
            return value;
    }
    // Further spellings that are read but not written: "timedigitized" loads as DateDigitized and
    // is saved as "datedigitized".
    if (lower == "timedigitized")
        return TImageDateField::DateDigitized;
    if (lower == "dateoriginal" || lower == "exiftool_datetimeoriginal")
        return TImageDateField::DateTimeOriginal;
    if (lower == "exiftool_gpsdatetime")
        return TImageDateField::GpsDateTime;
    // An unknown word does not fail, so it also does not make LoadFromJson report a bad value.
    return TImageDateField::DateTaken;
}

std::string MethodDescriptionToText(TMethodDescription value)
{
    switch (value) {
    case TMethodDescription::Auto:
        return "auto";
    case TMethodDescription::Always:
        return "always";
    case TMethodDescription::Never:
        return "never";
    }
    throw std::runtime_error("Unknown TMethodDescription (" +
                             std::to_string(static_cast<int>(value)) + ")");
}

// Letter case is ignored, and any word besides the two tested here means Auto.
TMethodDescription TextToMethodDescription(std::string_view word)
{
    const std::string lower = asciiLower(word);
    if (lower == "always")
        return TMethodDescription::Always;
    if (lower == "never")
        return TMethodDescription::Never;
    return TMethodDescription::Auto;
}

// Anything but Blank is written as "lastused", matching the reader below, which takes any word but
// "blank" as LastUsed.
std::string MethodDefaultConfigToText(TMethodDefaultConfig value)
{
    return value == TMethodDefaultConfig::Blank ? "blank" : "lastused";
}

TMethodDefaultConfig TextToMethodDefaultConfig(std::string_view word)
{
    return asciiLower(word) == "blank" ? TMethodDefaultConfig::Blank
                                       : TMethodDefaultConfig::LastUsed;
}

// ---- TSortedTextList

namespace {

// Folds ASCII letters only; other characters compare by their bytes. Adding and searching both use
// this order, as the binary search needs the list sorted by the very comparison it applies.
bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    return asciiLower(a) < asciiLower(b);
}

} // namespace

void TSortedTextList::add(std::string_view item)
{
    // Finds the first entry that is not less than the item, which is both the place to insert and
    // the one place where an equal entry can be.
    const auto at = std::lower_bound(
        items_.begin(), items_.end(), item,
        [](const std::string& a, std::string_view b) { return lessIgnoringCase(a, b); });
    // Neither is less than the other, so they are equal but for case. The entry already there
    // keeps its spelling: adding "The" to a list with "the" changes nothing.
    if (at != items_.end() && !lessIgnoringCase(item, *at))
        return;
    items_.insert(at, std::string(item));
}

bool TSortedTextList::contains(std::string_view item) const
{
    return std::binary_search(
        items_.begin(), items_.end(), std::string(item),
        [](const std::string& a, const std::string& b) { return lessIgnoringCase(a, b); });
}

// Replaces the list. The parts are sorted and freed of duplicates by add, so text() may return
// them in another order than given: "von;a" comes back as "a;von".
void TSortedTextList::setText(std::string_view joined)
{
    items_.clear();
    std::size_t start = 0;
    while (start <= joined.size()) {
        // Without a further semicolon find gives npos, which min cuts to the length, so the last
        // part ends with the text. In "a;;b" the parts are 0 to 1, the empty 2 to 2, which is
        // skipped, and 3 to 4; start then becomes 5 and the loop ends.
        const auto end = std::min(joined.find(';', start), joined.size());
        if (end > start)
            add(joined.substr(start, end - start));
        start = end + 1;
    }
}

std::string TSortedTextList::text() const
{
    std::string joined;
    for (const std::string& item : items_) {
        if (!joined.empty())
            joined += ';';
        joined += item;
    }
    return joined;
}

// ---- TWindowSize, TWindowSizeList, TMethodDefaults

void TWindowSize::LoadFromJson(const TJson& object)
{
    // A missing key, a wrong type or a number beyond 32 bits leaves the field at the value it had.
    const auto readInt = [&](std::string_view key, std::int32_t& field) {
        if (const TJson* value = member(object, key))
            if (const auto number = jsonInt32(*value))
                field = *number;
    };
    readInt("width", width);
    readInt("height", height);
    readInt("left", left);
    readInt("top", top);
    readInt("monitors", monitors);
    if (const TJson* value = member(object, "maximized"); value && value->is_boolean())
        maximized = value->get<bool>();
}

TJson TWindowSize::SaveToJson() const
{
    TJson object = TJson::object();
    // Sizes below 100 are left out, so loading the entry into a new TWindowSize keeps that type's
    // initial size.
    if (width > 99)
        object["width"] = width;
    if (height > 99)
        object["height"] = height;
    // The position is written whatever its value, as no number here stands for "not set".
    object["left"] = left;
    object["top"] = top;
    if (monitors > 1)
        object["monitors"] = monitors;
    if (maximized)
        object["maximized"] = true;
    return object;
}

// A null pointer keeps the current entries, while an object, even an empty one, replaces them.
void TWindowSizeList::LoadFromJson(const TJson* object)
{
    if (object == nullptr)
        return;
    Clear();
    for (const auto& [name, value] : object->items()) {
        if (!value.is_object())
            continue;
        // A new object per entry, so a key missing in one window's entry does not take the value
        // of the window before it.
        TWindowSize size;
        size.LoadFromJson(value);
        entries_[name] = size;
    }
}

TJson TWindowSizeList::SaveToJson() const
{
    TJson object = TJson::object();
    for (const auto& [name, size] : entries_)
        object[name] = size.SaveToJson();
    return object;
}

// The pointer leads into the list itself, so it must not be kept across a Clear or a reload.
const TWindowSize* TWindowSizeList::find(const std::string& formName) const
{
    const auto found = entries_.find(formName);
    return found == entries_.end() ? nullptr : &found->second;
}

// Follows the same rule as the window sizes: null keeps the entries, an object replaces them, and
// members that are no objects are dropped.
void TMethodDefaults::LoadFromJson(const TJson* object)
{
    if (object == nullptr)
        return;
    Clear();
    for (const auto& [name, value] : object->items()) {
        if (value.is_object())
            entries_[name] = value;
    }
}

TJson TMethodDefaults::SaveToJson() const
{
    TJson object = TJson::object();
    for (const auto& [name, settings] : entries_)
        object[name] = settings;
    return object;
}

const TJson* TMethodDefaults::find(const std::string& methodName) const
{
    const auto found = entries_.find(methodName);
    return found == entries_.end() ? nullptr : &found->second;
}

void TMethodDefaults::set(const std::string& methodName, TJson settings)
{
    // Replaces the method's earlier settings as a whole; nothing is merged.
    entries_[methodName] = std::move(settings);
}

// ---- TConfig

TConfig::TConfig()
{
    SetDefaults();
}

void TConfig::SetDefaults()
{
    // Assigning a fresh TConfigSettings to the base part gives the flat settings the initial
    // values of their members, so they need no lines of their own here.
    static_cast<TConfigSettings&>(*this) = TConfigSettings{};
    // wordSeparators is derived from the text that was just reset and has to be rebuilt after it.
    SetWordSeparators(renameWordseparator);
    columnsFiles = TColumnList::CreateDefaults();
    columnsFolders = TColumnList::CreateDefaults();
    windowSizes.Clear();
    methodDefaults.Clear();
    methodsRecent.clear();
    favTags.clear();
    favFolders.clear();
    commandPaletteRecent.clear();
}

// Sets the text and the separators made from it together; assigning renameWordseparator alone
// would leave wordSeparators on the old text.
void TConfig::SetWordSeparators(std::string_view text)
{
    renameWordseparator = text;
    wordSeparators = makeWordSeparators(text);
}

void TConfig::SetMenuSizing(std::string_view sizing)
{
    // Remembers the sizing being left, if it is one of these two, and so has to run before the
    // assignment. Going from "normal" to "supercompact" stores "normal"; going on to "compact"
    // leaves that memory alone, because "supercompact" is not remembered.
    if (mainMenuSizing == "compact" || mainMenuSizing == "normal")
        mainMenuSizing2 = mainMenuSizing;
    mainMenuSizing = sizing;
}

bool TConfig::LoadFromJson(const TJson& root)
{
    // Each key loads on its own: a value that cannot be taken (a column of an unknown type, say)
    // gives that key its default, and the other keys still load.
    bool allTaken = true;
    // Runs one loader and, if it throws, resets just that setting and notes the failure. A value
    // of the wrong type usually does not throw: the loader ignores it, and it does not count as a
    // failure.
    const auto guarded = [&](auto&& load, auto&& reset) {
        try {
            load();
        } catch (const std::exception&) {
            reset();
            allTaken = false;
        }
    };
    const TConfigSettings defaults;
    // Keys missing from the file go through the loader as well, with a null value, because keys
    // with a fixed value must react to that. The others keep what they held before the call.
    for (const TFlatKey& flat : flatKeys()) {
        const TJson* value = member(root, flat.key);
        guarded(
            [&] { loadFlatKey(flat.key, value, flat.member, flat.fixedValue); },
            [&] { std::visit([&](auto field) { this->*field = defaults.*field; }, flat.member); });
    }

    // Corrections. The empty replacement is kept: it means "remove the character".
    if (!renameReplacechar.empty() &&
        kInvalidFileNameChars.find(renameReplacechar) != std::string_view::npos)
        renameReplacechar = "_";
    // Called even when the text is good: the table loader wrote renameWordseparator directly, and
    // the derived separators still belong to the old text.
    SetWordSeparators(renameWordseparator.empty() ? kDefaultWordSeparatorText
                                                  : std::string_view(renameWordseparator));
    // Empty can mean a missing key or a stored empty text; both lead to the built-in list.
    if (renameTitlecaseexceptions.empty())
        renameTitlecaseexceptions.setText(kDefaultTitleCaseExceptions);
    if (scriptReadFileExtensions.empty())
        scriptReadFileExtensions.setText(kDefaultScriptExtensions);
    // A limit that is too low jumps to 30000 instead of being raised to the minimum: 4999 becomes
    // 30000, while 5000 stays. Zero and negative numbers are covered too.
    if (mainListLimit < 5000)
        mainListLimit = 30000;
    // The stored word may be in any case; whatever is not "top" then becomes "list".
    mainMenuPosition = asciiLower(mainMenuPosition);
    if (mainMenuPosition != "top")
        mainMenuPosition = "list";
    // Runs after the table loop, so it corrects the value whether it came from its own key or from
    // SetMenuSizing.
    mainMenuSizing2 = asciiLower(mainMenuSizing2);
    if (mainMenuSizing2 != "normal")
        mainMenuSizing2 = "compact";
    // Unlike the list limit, a number outside the range moves to the nearer bound.
    imageGpsPopulationMin =
        std::clamp(imageGpsPopulationMin, kGpsPopulationMinLowest, kGpsPopulationMinHighest);

    // Nested members.
    for (const auto& [key, list] : {std::pair{"columns.files", &columnsFiles},
                                    std::pair{"columns.folders", &columnsFolders}}) {
        // A named copy: lambdas cannot capture a structured binding before C++20's later fixes
        // (clang 14 refuses it).
        TColumnList* const columns = list;
        // A missing or wrong-typed member leaves the columns as they are. If loading throws
        // halfway, the default set replaces the partly filled list.
        if (const TJson* value = member(root, key); value && value->is_array())
            guarded([&] { columns->LoadFromJson(*value); },
                    [&] { *columns = TColumnList::CreateDefaults(); });
    }
    // Turns a member of another type into a null pointer. The loaders for window sizes and method
    // defaults take that as "keep what is there", and SetKeyboardShortcuts takes it as "no table".
    const auto objectMember = [&](std::string_view key) -> const TJson* {
        const TJson* value = member(root, key);
        return value != nullptr && value->is_object() ? value : nullptr;
    };
    guarded([&] { windowSizes.LoadFromJson(objectMember("windowsizes")); },
            [&] { windowSizes.Clear(); });
    guarded([&] { methodDefaults.LoadFromJson(objectMember("methods.defaults")); },
            [&] { methodDefaults.Clear(); });
    // The plain text lists behave differently from the two above: without a usable array they
    // become empty.
    guarded([&] { methodsRecent = loadStringList(root, "methods.recent"); },
            [&] { methodsRecent.clear(); });
    guarded([&] { patterns = loadStringList(root, "patterns"); }, [&] { patterns.clear(); });
    guarded([&] { favTags = loadStringList(root, "fav_tags"); }, [&] { favTags.clear(); });
    guarded([&] { loadFavFolders(root); }, [&] { favFolders.clear(); });
    guarded([&] { commandPaletteRecent = loadStringList(root, "commandpalette.recent"); },
            [&] { commandPaletteRecent.clear(); });
    guarded([&] { SetKeyboardShortcuts(objectMember("keyboard.shortcuts")); },
            [&] { SetKeyboardShortcuts(nullptr); });
    // False makes Load put a copy of the file aside before a save can replace the values.
    return allTaken;
}

void TConfig::loadFlatKey(std::string_view key, const TJson* value, const TConfigMember& field,
                          std::optional<std::string_view> fixedValue)
{
    // This key goes through SetMenuSizing, which also maintains mainMenuSizing2, so it must not
    // reach the plain string branch below.
    if (key == "main.menu.sizing") {
        if (value != nullptr && value->is_string()) {
            SetMenuSizing(asciiLower(value->get<std::string>()));
            // An unknown word such as "big" is replaced by "compact", and "big" is not remembered
            // as the earlier sizing. A stored "compact" passes here as well, and the second call
            // sets mainMenuSizing2 to "compact" until its own key is loaded.
            if (mainMenuSizing != "normal" && mainMenuSizing != "supercompact")
                SetMenuSizing("compact");
        }
        return;
    }
    // The lambda is chosen by the member's type. A missing or wrong-typed value changes nothing
    // unless the row has a fixed value, which the text, description and default-config branches
    // apply.
    std::visit(TOverloaded{
                   [&](bool TConfigSettings::*field) {
                       if (value != nullptr && value->is_boolean())
                           this->*field = value->get<bool>();
                   },
                   [&](std::int32_t TConfigSettings::*field) {
                       if (value != nullptr)
                           if (const auto number = jsonInt32(*value))
                               this->*field = *number;
                   },
                   [&](std::string TConfigSettings::*field) {
                       if (value != nullptr && value->is_string())
                           this->*field = value->get<std::string>();
                       else if (fixedValue)
                           this->*field = *fixedValue;
                   },
                   [&](TSortedTextList TConfigSettings::*field) {
                       // Lower-cased for full Unicode first, since the list itself ignores case
                       // for ASCII letters only.
                       if (value != nullptr && value->is_string())
                           (this->*field).setText(utf8Lower(value->get<std::string>()));
                   },
                   [&](TImageDateField TConfigSettings::*field) {
                       if (value != nullptr && value->is_string())
                           this->*field = TextToImageDateField(value->get<std::string>());
                   },
                   [&](TMethodDescription TConfigSettings::*field) {
                       if (value != nullptr && value->is_string())
                           this->*field = TextToMethodDescription(value->get<std::string>());
                       else if (fixedValue)
                           this->*field = TextToMethodDescription(*fixedValue);
                   },
                   [&](TMethodDefaultConfig TConfigSettings::*field) {
                       if (value != nullptr && value->is_string())
                           this->*field = TextToMethodDefaultConfig(value->get<std::string>());
                       else if (fixedValue)
                           this->*field = TextToMethodDefaultConfig(*fixedValue);
                   },
               },
               field);
}

void TConfig::loadFavFolders(const TJson& root)
{
    // Cleared before the key is looked up, so a file without favourites empties the list.
    favFolders.clear();
    const TJson* folders = member(root, "fav_folders");
    if (folders == nullptr || !folders->is_array())
        return;
    for (const TJson& element : *folders) {
        if (!element.is_object())
            continue;
        const TJson* name = member(element, "name");
        const TJson* value = member(element, "value");
        // An entry needs both texts: one with a name but no value is dropped, and its neighbours
        // still load.
        if (name && name->is_string() && value && value->is_string())
            favFolders.push_back({name->get<std::string>(), value->get<std::string>()});
    }
}

std::vector<std::string> TConfig::SaveToJson(TJson& root) const
{
    // A value holding text that is not valid UTF-8 (a raw file name) cannot be stored as it is:
    // the key keeps what the file held, and the caller learns its name.
    std::vector<std::string> refused;
    // The value is checked as a whole, so one bad text in a list refuses the entire key. The
    // member in root is then not touched.
    const auto put = [&](std::string_view key, TJson value) {
        if (holdsOnlyUtf8(value))
            root[std::string(key)] = std::move(value);
        else
            refused.emplace_back(key);
    };
    // Written past the check above, on each save, so the file names the program version that last
    // wrote it.
    root["program"] = kAppTitleWithVersion;
    root["version"] = kAppVersion;
    for (const TFlatKey& flat : flatKeys()) {
        // Enums are stored as words, not numbers, so the file does not depend on the order of the
        // enum values.
        std::visit(TOverloaded{
                       [&](bool TConfigSettings::*field) { put(flat.key, this->*field); },
                       [&](std::int32_t TConfigSettings::*field) { put(flat.key, this->*field); },
                       [&](std::string TConfigSettings::*field) { put(flat.key, this->*field); },
                       [&](TSortedTextList TConfigSettings::*field) {
                           put(flat.key, utf8Lower((this->*field).text()));
                       },
                       [&](TImageDateField TConfigSettings::*field) {
                           put(flat.key, ImageDateFieldToText(this->*field));
                       },
                       [&](TMethodDescription TConfigSettings::*field) {
                           put(flat.key, MethodDescriptionToText(this->*field));
                       },
                       [&](TMethodDefaultConfig TConfigSettings::*field) {
                           put(flat.key, MethodDefaultConfigToText(this->*field));
                       },
                   },
                   flat.member);
    }
    put("columns.files", columnsFiles.SaveToJson());
    put("columns.folders", columnsFolders.SaveToJson());
    put("windowsizes", windowSizes.SaveToJson());
    put("methods.defaults", methodDefaults.SaveToJson());
    put("methods.recent", saveStringList(methodsRecent));
    put("patterns", saveStringList(patterns));
    put("fav_tags", saveStringList(favTags));
    TJson folders = TJson::array();
    // A braced list of pairs that start with a string becomes a JSON object, here with the members
    // "name" and "value".
    for (const TFavFolder& folder : favFolders)
        folders.push_back(TJson{{"name", folder.name}, {"value", folder.value}});
    put("fav_folders", std::move(folders));
    put("commandpalette.recent", saveStringList(commandPaletteRecent));
    // Without a table this key is not written, and a member already in root stays.
    if (keyboardShortcuts)
        put("keyboard.shortcuts", *keyboardShortcuts);
    return refused;
}

void TConfig::Load()
{
    // The folders are created before the first read, so they are there on a first start, when no
    // settings file exists.
    createFolderPath(GetAppPath(TAppPathKind::apkDataFolder));
    createFolderPath(GetAppPath(TAppPathKind::apkUndoLists));
    const std::string path = GetAppPath(TAppPathKind::apkConfigFile);
    std::string bytes;
    // If the file had to be moved aside, the notice is already set here and root is an empty
    // object, which loads without a failure.
    const TJson root = readConfigObject(path, recoveryNotice_, bytes);
    // The settings are usable even when this returns false; the steps below only preserve the old
    // file.
    if (LoadFromJson(root))
        return;
    // The next save writes defaults over the values that could not be taken: keep the file as it
    // was beside it, as for one that cannot be read at all.
    const auto aside = writeFileAside(path, bytes, brokenSuffix());
    // Without a copy the next save would destroy the values that were not taken, so loading ends
    // with an error.
    if (!aside)
        throw std::runtime_error("The settings file \"" + path +
                                 "\" holds bad values and cannot be copied aside.");
    // The original stays at its path; the notice names the copy.
    recoveryNotice_ = *aside;
}

namespace {

// One switch for the whole process, read by TConfig::Save before it touches the file.
bool gSettingsSaving = true;

} // namespace

void SetSettingsSaving(bool enabled)
{
    gSettingsSaving = enabled;
}

bool SettingsSavingEnabled()
{
    return gSettingsSaving;
}

void TConfig::RegisterContextMenuElevated(bool doRegister)
{
    if (doRegister)
        TContextMenu::Register();
    else
        TContextMenu::Unregister();
}

void TConfig::RegisterFileAssociationElevated(bool add)
{
    if (add)
        TFileAssociation::Add();
    else
        TFileAssociation::Remove();
}

bool TConfig::IsContextMenuRegistered()
{
    return TContextMenu::IsRegistered();
}

bool TConfig::IsFileAssociated()
{
    return TFileAssociation::IsAssociated();
}

void TConfig::Save()
{
    // Returns without an error, so callers cannot tell from this call that nothing was written.
    if (!gSettingsSaving)
        return;
    const std::string path = GetAppPath(TAppPathKind::apkConfigFile);
    std::string bytes;
    // The file is read again instead of being built from nothing, so members this class does not
    // write survive, and refused keys keep their stored value.
    TJson root = readConfigObject(path, recoveryNotice_, bytes);
    const std::vector<std::string> refused = SaveToJson(root);
    // Written before the refused keys are reported: the other settings are on disk even when this
    // method throws below.
    writeWholeFileReplacing(path, formatJsonText(root));
    if (refused.empty())
        return;
    std::string names;
    // Puts ", " before each name but the first.
    for (const std::string& key : refused)
        names += (names.empty() ? "" : ", ") + key;
    throw std::runtime_error("These settings hold text that is not valid UTF-8 and were not "
                             "saved: " +
                             names);
}

std::optional<std::string> TConfig::TakeRecoveryNotice()
{
    // The exchange empties the member, so a notice is handed out once and the next call gives
    // nothing until another file is put aside.
    return std::exchange(recoveryNotice_, std::nullopt);
}

TWindowSize& TConfig::GetWindowSize(const std::string& formName)
{
    return windowSizes.get(formName);
}

const TJson* TConfig::GetMethodDefaults(const std::string& methodName) const
{
    return methodDefaults.find(methodName);
}

void TConfig::SetMethodDefaults(const std::string& methodName, TJson& settings)
{
    // erase by key throws on a value that is no object, hence the test. The caller's own object
    // loses these members too, as it is passed by reference; absent ones are no error.
    if (settings.is_object()) {
        settings.erase("active");
        settings.erase("description");
        settings.erase("condition");
    }
    methodDefaults.set(methodName, settings);
}

// Keeps a copy, so the caller's table may go away afterwards. Null or a value that is no object
// removes the table.
void TConfig::SetKeyboardShortcuts(const TJson* shortcuts)
{
    if (shortcuts != nullptr && shortcuts->is_object())
        keyboardShortcuts = *shortcuts;
    else
        keyboardShortcuts.reset();
}

std::int32_t TConfig::GetDataLocation()
{
    // The location is read when first asked for, so callers need no separate load step.
    globalSettings_.EnsureLoaded();
    return globalSettings_.Location;
}

bool TConfig::IsPortable()
{
    return GetDataLocation() == 1;
}

void TConfig::SetDataLocation(std::int32_t location)
{
    const std::string path = GetAppPath(TAppPathKind::apkGlobalSettingsFile);
    // Loading the file first keeps its other entries, as save writes the whole file back.
    TIniFile ini = TIniFile::load(path);
    ini.writeInteger("globalsettings", "location", location);
    ini.save(path);
    // Reads the file again after saving; otherwise GetDataLocation would go on answering with the
    // location loaded earlier.
    globalSettings_.Load();
}

bool TConfig::PortableModeAllowed() const
{
    const std::string program = ProgramFolder();
    // rfind with position 0 can match at the start only, so this tests a prefix: "/usr/bin/" is
    // within "/usr/", while "/home/usr/" is not.
    const auto within = [&](std::string_view root) { return program.rfind(root, 0) == 0; };
    // The global settings file must already exist, and a program under one of these two system
    // folders is refused even if it does.
    return fileExists(GetAppPath(TAppPathKind::apkGlobalSettingsFile)) && !within("/usr/") &&
           !within("/opt/");
}

TConfig& Config()
{
    // Built on the first call and shared from then on. It starts with the defaults, so the stored
    // settings appear only after Load has been called on it.
    static TConfig config;
    return config;
}

} // namespace nmw
