#pragma once

// The settings of the previous major version (3.88 up to 3.99), offered once on the first start
// of this one: the stored patterns, the last method list and the settings. The old files are
// INI files (UTF-16 little-endian on Windows) in the old data folder: the program folder's
// "Data/" when the old switch file "globalsettings.ini" says location 1, else
// $XDG_DATA_HOME/Quentara/Namewright 3/Data/. They are only read, never changed.

#include <string>

namespace nmw {

enum class TOldFileKind { OldSwitchFile, OldMethodList, OldSettings, OldPatternList };

class TVersionConvert
{
public:
    // True when config.json does not exist, the old settings do and their version is within
    // 3.88 and 3.99; version is then that version ("3.95"), else empty. Remembers that config.json
    // was missing, for ImportOldSettings.
    bool HasOldSettings(std::string& version);
    // Takes the patterns over into an empty pattern list, copies the old method list to a missing
    // "methods.nmwr", and converts the settings when config.json does not exist or did not when
    // HasOldSettings was asked (the language question in between saves it).
    void ImportOldSettings();
    // Sets the members of Config() from the old settings file, then saves.
    void ConvertOldSettings();

    // Throws std::runtime_error("FileIndex key not supported") for a kind outside the enumeration.
    static std::string GetOldPath(TOldFileKind kind);
    // Decided on its first use in the process and kept; "" when no home folder is known.
    static std::string GetOldDataFolder();
    // Makes the next GetOldDataFolder decide again (tests).
    static void ClearOldDataFolderCache();

private:
    bool configWasMissing_ = false;
};

} // namespace nmw
