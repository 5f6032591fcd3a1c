/*
 * Brings the patterns, method list and settings of an older installation into the running one.
 * GetOldPath names the old files; for the data files it asks GetOldDataFolder, which keeps its
 * first answer for the process. HasOldSettings should run before ImportOldSettings on the same
 * object, because it records whether config.json was missing while that can still be seen.
 * ImportOldSettings puts the patterns into Config() and hands over to ConvertOldSettings, which
 * reads the INI file through TOldSettings, with a default for each key, and saves once at the end.
 */
#include "app/version_convert.h"

#include <optional>
#include <cstdio>
#include <stdexcept>

#include <QFile>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/ini_file.h"
#include "app/platform/app_location.h"
#include "app/platform/file_store.h"
#include "app/platform/unicode_case.h"
#include "app/platform/whole_file.h"
#include "app/text_utils.h"
#include "app/utf8_text.h"
#include "app/value_format.h"

namespace nmw {

namespace {

constexpr std::string_view kMainSection = "Namewright";
// Versions are compared in the packed form that FormatVersion takes: 3 * 1000000 + 88 * 10000
// gives 3880000. The upper bound is exclusive, so 3990000 (3.99) passes and 4000000 does not.
constexpr std::int32_t kFirstVersion = 3880000;
constexpr std::int32_t kNextMajorVersion = 4000000;
// The old files are small; anything far larger is not one of them.
constexpr std::int64_t kMaxOldFileBytes = 16 * 1024 * 1024;

// An unset optional means not decided yet; an empty string is a decision too, namely that there is
// no old folder.
std::optional<std::string>& oldDataFolderCache()
{
    static std::optional<std::string> folder;
    return folder;
}

std::string windows1252ToUtf8(std::string_view bytes)
{
    // 0x80-0x9F differ from Latin-1; the five unused codes stay as their Latin-1 controls.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::u16string units;
    for (const char c : bytes) {
        // As a signed char, 0x85 would be negative and miss the range test below. Unsigned, it
        // picks kHigh[5], 0x2026, while 0xE9 lies outside the table and becomes 0x00E9.
        const auto byte = static_cast<unsigned char>(c);
        units += byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
    }
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()))
        .toUtf8()
        .toStdString();
}

// The old pattern list: UTF-8 when the bytes are valid UTF-8 (a byte-order mark is skipped), else
// the Western Windows code page the old version wrote.
std::vector<std::string> readPatternLines(const std::string& path)
{
    const auto bytes = readWholeFileAtMost(path, kMaxOldFileBytes);
    if (!bytes)
        return {};
    std::string_view view(*bytes);
    if (view.starts_with("\xEF\xBB\xBF"))
        view.remove_prefix(3);
    // One invalid byte anywhere sends the whole file through the code page; plain ASCII comes out
    // the same either way.
    const std::string text = isValidUtf8(view) ? std::string(view) : windows1252ToUtf8(view);
    std::vector<std::string> lines = SplitTextLines(text);
    // Drops empty lines, such as one left by a trailing line break; lines of blanks stay as
    // patterns.
    std::erase_if(lines, [](const std::string& line) { return line.empty(); });
    return lines;
}

class TOldSettings
{
public:
    explicit TOldSettings(const std::string& path) : ini_(TIniFile::load(path)) {}

    // A flag is true only when its value begins with "1"; empty or missing gives the default.
    bool flag(std::string_view key, bool fallback, std::string_view section = kMainSection) const
    {
        const auto value = ini_.value(section, key);
        if (!value || value->empty())
            return fallback;
        // "1" and "10" are true, "0" and "true" are false, whatever the fallback says.
        return value->front() == '1';
    }
    std::string text(std::string_view key, std::string_view fallback) const
    {
        return ini_.readString(kMainSection, key, fallback);
    }
    std::int32_t integer(std::string_view key, std::int32_t fallback) const
    {
        return ini_.readInteger(kMainSection, key, fallback);
    }

private:
    TIniFile ini_;
};

} // namespace

std::string TVersionConvert::GetOldDataFolder()
{
    std::optional<std::string>& cache = oldDataFolderCache();
    if (cache)
        return *cache;
    // Asking for the switch file does not lead back here, because GetOldPath answers that kind
    // without the data folder; the other kinds would recurse without end.
    const std::int32_t location =
        ReadGlobalSettingsLocation(GetOldPath(TOldFileKind::OldSwitchFile));
    if (location == 1) {
        cache = ProgramFolder() + "Data/";
    } else {
        // Where the old version kept its data under the user's application-data folder; without
        // a home folder there is nothing to import (never a folder at the root).
        const std::string home = userDataHome();
        // The parts are joined without a separator, so userDataHome() has to end in a slash.
        cache = home.empty() ? std::string() : home + "Quentara/Namewright 3/Data/";
    }
    return *cache;
}

void TVersionConvert::ClearOldDataFolderCache()
{
    oldDataFolderCache().reset();
}

std::string TVersionConvert::GetOldPath(TOldFileKind kind)
{
    switch (kind) {
    case TOldFileKind::OldSwitchFile:
        return ProgramFolder() + "globalsettings.ini";
    case TOldFileKind::OldMethodList:
    case TOldFileKind::OldSettings:
    case TOldFileKind::OldPatternList: {
        const std::string folder = GetOldDataFolder();
        // An empty folder must not be joined with a name: "settings.ini" alone would be looked up
        // in the current directory. Callers test for the empty path before they touch the file.
        if (folder.empty())
            return {};
        if (kind == TOldFileKind::OldMethodList)
            return folder + "methods.ini";
        if (kind == TOldFileKind::OldSettings)
            return folder + "settings.ini";
        return folder + "paternlist.dat";
    }
    }
    throw std::runtime_error("FileIndex key not supported");
}

bool TVersionConvert::HasOldSettings(std::string& version)
{
    version.clear();
    // Stored before the first return, so ImportOldSettings can use it even when the answer here is
    // false.
    configWasMissing_ = !fileExists(GetAppPath(TAppPathKind::apkConfigFile));
    const std::string oldSettings = GetOldPath(TOldFileKind::OldSettings);
    if (!configWasMissing_ || oldSettings.empty() || !fileExists(oldSettings))
        return false;
    std::int32_t ver = 0;
    try {
        // A missing "ver" reads as 0 and fails the range test below. A std::runtime_error from
        // loading or reading ends in the handler, so start-up goes on without the offer.
        ver = TOldSettings(oldSettings).integer("ver", 0);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "namewright: %s; the old settings are not offered.\n", e.what());
        return false;
    }
    if (ver < kFirstVersion || ver >= kNextMajorVersion)
        return false;
    version = FormatVersion(static_cast<std::uint32_t>(ver));
    return true;
}

// The three steps stand alone: a missing old file skips its own step and leaves the others to run.
// Patterns come first because either save at the end writes them out as part of Config().
void TVersionConvert::ImportOldSettings()
{
    const std::string patterns = GetOldPath(TOldFileKind::OldPatternList);
    if (!patterns.empty() && fileExists(patterns) && Config().patterns.empty())
        Config().patterns = readPatternLines(patterns);

    const std::string methods = GetAppPath(TAppPathKind::apkLastMethodList);
    const std::string oldMethods = GetOldPath(TOldFileKind::OldMethodList);
    if (!oldMethods.empty() && !fileExists(methods) && fileExists(oldMethods)) {
        // A failed copy is passed over: the user starts with an empty method list. QFile::copy
        // never replaces an existing file.
        (void)QFile::copy(QFile::decodeName(oldMethods.c_str()),
                          QFile::decodeName(methods.c_str()));
    }

    const std::string oldSettings = GetOldPath(TOldFileKind::OldSettings);
    const bool configMissing =
        configWasMissing_ || !fileExists(GetAppPath(TAppPathKind::apkConfigFile));
    if (configMissing && !oldSettings.empty() && fileExists(oldSettings))
        ConvertOldSettings();
    else if (!Config().patterns.empty())
        Config().Save(); // the patterns live in config.json too
}

void TVersionConvert::ConvertOldSettings()
{
    // Loaded before Config() is touched, so an exception here leaves the current settings as they
    // were.
    const TOldSettings old(GetOldPath(TOldFileKind::OldSettings));
    TConfig& config = Config();

    config.renameReplacechar = old.text("ReplaceChar", "_");
    // Searching for an empty text succeeds at position 0, so without the first test an empty
    // replacement would turn into "_".
    if (!config.renameReplacechar.empty() &&
        kInvalidFileNameChars.find(config.renameReplacechar) != std::string_view::npos)
        config.renameReplacechar = "_";
    config.mainListGrid = old.flag("ShowGrid", false, "wndset-Main");
    config.mainHelpgettingstarted = old.flag("ShowHelpGettingStarted", true);
    config.renameIncnrZeropadding = old.flag("UseZeroPadding", true);
    config.mainCheckforupdates = old.flag("CheckForUpdatesAtStart", true);
    config.imageDatefield =
        TextToImageDateField(asciiLower(old.text("EXIFFieldForImageDate", "datetaken")));
    config.mainMethodquickadd = old.flag("ShowMethodButtonBar", true);
    config.mainStartbuttonleft = old.flag("StartButtonLeft", false);
    config.mainSkipprerenaming = old.flag("SkipPreRenaming", false);
    config.mainMenuGroupnames = old.flag("MenuGroupNames", true);
    config.renameIncnrSkipunchecked = old.flag("CheckedAffectsIncNr", false);

    std::string separators = old.text("WordSeparator", " .,_-()[]{}!");
    // Strips one pair of enclosing quotes: the five characters " ._" become the three between
    // them, leading space included. The size test leaves a lone quote standing as a separator.
    if (separators.size() > 1 && separators.front() == '"' && separators.back() == '"')
        separators = separators.substr(1, separators.size() - 2);
    config.SetWordSeparators(separators);

    config.renamePairrename = old.flag("PairRename", true);
    // A floor, not a cap: 5000 becomes 30000, while 50000 stays.
    config.mainListLimit = std::max<std::int32_t>(old.integer("FileListLimit", 30000), 30000);
    config.scriptEditorTabsize = old.integer("ScriptEditorTabIndentSize", 2);
    config.scriptEditorScrollpasteol = old.flag("ScriptEditorScrollPastEOL", true);
    config.videoDontanalyze = old.flag("DontAnalyzeVideo", false);
    config.musicDontanalyze = old.flag("DontAnalyzeMusic", false);
    config.imageDontanalyze = old.flag("DontAnalyzeImage", false);
    config.mainDragdropSort = old.flag("DragDropSort", true);

    const std::string position = asciiLower(old.text("MenuPosition", "auto"));
    config.mainMenuPosition = position == "top" || position == "list" ? position : "auto";
    config.SetMenuSizing(asciiLower(old.text("MenuSizing", "compact")));
    // Judges what SetMenuSizing stored, not the raw text; a result outside these two words is set
    // to "compact".
    if (config.mainMenuSizing != "normal" && config.mainMenuSizing != "supercompact")
        config.SetMenuSizing("compact");
    // Here "supercompact" is not accepted and becomes "compact".
    const std::string sizing2 = asciiLower(old.text("MenuSizing2", "compact"));
    config.mainMenuSizing2 = sizing2 == "normal" ? sizing2 : "compact";

    config.Save();
}

} // namespace nmw
