#include "app/app_paths.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "app/ini_file.h"
#include "app/path_parts.h"
#include "app/platform/app_location.h"
#include "app/platform/file_store.h"
#include "app/platform/whole_file.h"

namespace nmw {

namespace {

// Process-wide caches, used on the GUI thread only.
std::string& programFolderCache()
{
    static std::string folder;
    return folder;
}

std::string& dataFolderCache()
{
    static std::string folder;
    return folder;
}

// The data folder's subfolder of undo files and journals.
constexpr std::string_view kUndoListsFolder = "UndoLists/";

} // namespace

std::string ProgramFolder()
{
    std::string& folder = programFolderCache();
    if (folder.empty())
        folder = withTrailingSlash(executableFolder());
    return folder;
}

void SetProgramFolder(const std::string& folder)
{
    programFolderCache() = withTrailingSlash(folder);
    ClearDataFolderCache();
}

void ClearDataFolderCache()
{
    dataFolderCache().clear();
}

std::int32_t ReadGlobalSettingsLocation(const std::string& path)
{
    try {
        return TIniFile::load(path).readInteger("globalsettings", "location", 0);
    } catch (const std::runtime_error& e) {
        // Far too large to be ours: the per-user place, as without the file.
        std::fprintf(stderr, "namewright: %s; it is not read.\n", e.what());
        return 0;
    }
}

std::string GetDataFolder(std::int32_t location)
{
    if (location == 1)
        return ProgramFolder() + "NmwData/";
    const std::string base = userDataHome();
    // Without a home folder there is no per-user place at all; keeping the data beside the
    // program is the one place left that the user is likely to find again.
    if (base.empty())
        return ProgramFolder() + "NmwData/";
    return base + "Quentara/Namewright 4/Data/";
}

std::string ResolveDataFolder()
{
    const std::string folder =
        GetDataFolder(ReadGlobalSettingsLocation(GetAppPath(TAppPathKind::apkGlobalSettingsFile)));
    createFolderPath(folder);
    // Undo files are replaced in their own folder, so a save killed there leaves its temporary
    // file there.
    removeStaleTemporaryFiles(folder);
    removeStaleTemporaryFiles(folder + std::string(kUndoListsFolder));
    return folder;
}

std::string GetAppPath(TAppPathKind kind)
{
    const std::string program = ProgramFolder();
    std::string& data = dataFolderCache();
    if (data.empty() && kind != TAppPathKind::apkGlobalSettingsFile)
        data = ResolveDataFolder();

    switch (kind) {
    case TAppPathKind::apkDataFolder:
        return data;
    case TAppPathKind::apkUndoLists:
        return data + std::string(kUndoListsFolder);
    case TAppPathKind::apkLanguages:
        return program + "Lang/";
    case TAppPathKind::apkGlobalSettingsFile:
        return program + "globalsettings";
    case TAppPathKind::apkBatchMethods:
        return program + "BatchMethods/";
    case TAppPathKind::apkLastMethodList:
        return data + "methods.nmwr";
    case TAppPathKind::apkUpdateStateFile:
        return data + "update";
    case TAppPathKind::apkConfigFile:
        return data + "config.json";
    case TAppPathKind::apkExifToolSettings:
        return data + "exiftool.json";
    case TAppPathKind::apkSharedExifToolSettings:
        return program + "exiftool.json";
    }
    throw std::runtime_error("Unknown file type");
}

} // namespace nmw
