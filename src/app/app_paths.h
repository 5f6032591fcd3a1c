#pragma once

// Every file and folder the program reads or writes on its own account, in one of two places: the
// program folder (what is installed: catalogues, shipped method lists, "globalsettings") and the
// data folder (what belongs to the user: config.json, the last method list, undo files, ...).
// GetAppPath is the only routine that composes these paths. Folder paths end with "/".
//
// The data folder is NmwData/ in the program folder when "globalsettings" holds location 1
// (portable mode), else $XDG_DATA_HOME/Quentara/Namewright 4/Data/.

#include <cstdint>
#include <string>

namespace nmw {

enum class TAppPathKind {
    apkDataFolder,
    apkUndoLists,
    apkLanguages,
    apkGlobalSettingsFile,
    apkBatchMethods,
    apkLastMethodList,
    apkUpdateStateFile,
    apkConfigFile,
    apkExifToolSettings,
    apkSharedExifToolSettings,
};

// The full path of a kind. Any kind but apkGlobalSettingsFile decides the data folder on its first
// use in the process (ResolveDataFolder, which creates it) and keeps it until
// ClearDataFolderCache. Throws std::runtime_error("Unknown file type") for a value outside the
// enumeration.
std::string GetAppPath(TAppPathKind kind);

// The data folder a location value gives (1: portable, anything else: per user), without reading
// "globalsettings", without touching the cache and without creating anything.
std::string GetDataFolder(std::int32_t location);

// Reads the location from "globalsettings", creates the data folder it gives (failures are left
// to whoever writes there first), removes the stale temporary files an interrupted save left
// there and in its "UndoLists", and returns it.
std::string ResolveDataFolder();

// Makes the next GetAppPath decide the data folder again (the settings dialog does this after
// moving the settings to the other place).
void ClearDataFolderCache();

// The program folder, with a trailing "/": the executable's folder unless SetProgramFolder chose
// another one.
std::string ProgramFolder();
// Points the program folder elsewhere (tests use a temporary folder); an empty text goes back to
// the executable's folder. Also clears the data folder cache.
void SetProgramFolder(const std::string& folder);

// The one reader of the "location" key of the section "globalsettings" in the file at path: 0 when
// the file, the section or the key is missing or the value is no number.
std::int32_t ReadGlobalSettingsLocation(const std::string& path);

} // namespace nmw
