/*
 * Pins down which data folder the program uses, which paths are composed from it and when it is
 * created on disk. The choice comes from the "globalsettings" file and is cached at the first
 * lookup, so tests write that file before calling GetAppPath and call ClearDataFolderCache after
 * changing the location. Expected paths are built from the folders that TDataFolders reports.
 * Later tests cover moving the data to another folder and the removal of leftover temporary files.
 */
#include "app/app_paths.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/config.h"
#include "app/file_operations.h"
#include "app/ini_file.h"
#include "support/data_folders.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

TEST(GetAppPath_UsesPerUserFolder_WhenNoGlobalSettings, CreatesIt)
{
    test::TDataFolders folders;
    // Asking for a file path inside the data folder is enough to create that folder, though not
    // the file's portable counterpart.
    EXPECT_EQ(GetAppPath(TAppPathKind::apkConfigFile), folders.userDataFolder() + "config.json");
    EXPECT_TRUE(fs::is_directory(folders.userDataFolder()));
    EXPECT_FALSE(fs::exists(folders.portableDataFolder()));
}

TEST(GetAppPath_ComposesEveryKind, Table)
{
    test::TDataFolders folders;
    const std::string data = folders.userDataFolder();
    const std::string program = folders.programFolder();
    // Kinds fall into two groups, those under the data folder and those beside the program. Folder
    // kinds end in a slash, so a file name can be appended directly.
    EXPECT_EQ(GetAppPath(TAppPathKind::apkDataFolder), data);
    EXPECT_EQ(GetAppPath(TAppPathKind::apkUndoLists), data + "UndoLists/");
    EXPECT_EQ(GetAppPath(TAppPathKind::apkLanguages), program + "Lang/");
    EXPECT_EQ(GetAppPath(TAppPathKind::apkGlobalSettingsFile), program + "globalsettings");
    EXPECT_EQ(GetAppPath(TAppPathKind::apkBatchMethods), program + "BatchMethods/");
    EXPECT_EQ(GetAppPath(TAppPathKind::apkLastMethodList), data + "methods.nmwr");
    EXPECT_EQ(GetAppPath(TAppPathKind::apkUpdateStateFile), data + "update");
    EXPECT_EQ(GetAppPath(TAppPathKind::apkConfigFile), data + "config.json");
    EXPECT_EQ(GetAppPath(TAppPathKind::apkExifToolSettings), data + "exiftool.json");
    EXPECT_EQ(GetAppPath(TAppPathKind::apkSharedExifToolSettings), program + "exiftool.json");
    // A value outside the enumeration must throw rather than yield some path.
    EXPECT_THROW(GetAppPath(static_cast<TAppPathKind>(99)), std::runtime_error);
}

TEST(GetAppPath_UsesPortableFolder_WhenLocationIsOne, UndoLists)
{
    test::TDataFolders folders;
    folders.writeGlobalSettings("[globalsettings]\nlocation=1\n");
    EXPECT_EQ(GetAppPath(TAppPathKind::apkUndoLists), folders.portableDataFolder() + "UndoLists/");
    // The portable folder is created on lookup just as the per-user one is, and the folder not
    // chosen is left alone.
    EXPECT_TRUE(fs::is_directory(folders.portableDataFolder()));
    EXPECT_FALSE(fs::exists(folders.userDataFolder()));
}

TEST(GetAppPath_UsesPerUserFolder_WhenLocationIsNotOne, Table)
{
    // Only 1 selects the portable folder. Other numbers, text that is no number and an empty value
    // all fall back to the per-user folder.
    for (const char* value : {"2", "-1", "x", "0", ""}) {
        SCOPED_TRACE(value);
        test::TDataFolders folders;
        folders.writeGlobalSettings(std::string("[globalsettings]\nlocation=") + value + "\n");
        EXPECT_EQ(GetAppPath(TAppPathKind::apkDataFolder), folders.userDataFolder());
    }
}

TEST(GetAppPath_CreatesNothing_WhenFirstCallIsGlobalSettingsFile, NoDataFolder)
{
    test::TDataFolders folders;
    // Called for its side effects alone: this path lies beside the program, so composing it must
    // not resolve or create a data folder.
    GetAppPath(TAppPathKind::apkGlobalSettingsFile);
    EXPECT_FALSE(fs::exists(folders.userHome()));
    // GetDataFolder never creates anything either.
    EXPECT_EQ(GetDataFolder(1), folders.portableDataFolder());
    EXPECT_EQ(GetDataFolder(0), folders.userDataFolder());
    EXPECT_FALSE(fs::exists(folders.userHome()));
    EXPECT_FALSE(fs::exists(folders.portableDataFolder()));
}

// Both readers of "globalsettings" see the same thing whatever the encoding, so the program never
// calls itself portable while it keeps the per-user folder.
TEST(GlobalSettings_AgreeWithDataFolder_InEveryEncoding, Table)
{
    const std::string text = "[globalsettings]\r\nlocation=1\r\n";
    // The last case has no byte order mark, so the encoding has to be recognised from the content.
    // The flag of utf8ToUtf16 selects big-endian.
    const std::pair<const char*, std::string> cases[] = {
        {"utf-16le bom", "\xFF\xFE" + utf8ToUtf16(text, false)},
        {"utf-16be bom", "\xFE\xFF" + utf8ToUtf16(text, true)},
        {"utf-8 bom", "\xEF\xBB\xBF" + text},
        {"utf-8", text},
        {"utf-16le plain", utf8ToUtf16(text, false)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        test::TDataFolders folders;
        folders.writeGlobalSettings(bytes);
        // The configuration is created after the file is written. IsPortable and GetAppPath are
        // the two readers compared.
        TConfig config;
        EXPECT_TRUE(config.IsPortable());
        EXPECT_EQ(GetAppPath(TAppPathKind::apkDataFolder), folders.portableDataFolder());
    }
}

TEST(SetDataLocation_ChangesIsPortableAtOnce_ButDataFolderOnlyAfterCacheCleared, Switch)
{
    test::TDataFolders folders;
    TConfig config;
    // This lookup fills the cache, which is what makes the unchanged folder after SetDataLocation
    // meaningful.
    EXPECT_EQ(GetAppPath(TAppPathKind::apkDataFolder), folders.userDataFolder());
    EXPECT_FALSE(config.IsPortable());
    EXPECT_FALSE(config.PortableModeAllowed());

    config.SetDataLocation(1);
    EXPECT_TRUE(config.IsPortable());
    EXPECT_EQ(config.GetDataLocation(), 1);
    EXPECT_TRUE(config.PortableModeAllowed());
    // The whole file is compared: plain line feeds and no byte order mark.
    EXPECT_EQ(test::readFile(GetAppPath(TAppPathKind::apkGlobalSettingsFile)),
              "[globalsettings]\nlocation=1\n");
    // The setting is already saved, but the running program keeps its folder until the cache is
    // cleared.
    EXPECT_EQ(GetAppPath(TAppPathKind::apkDataFolder), folders.userDataFolder());

    ClearDataFolderCache();
    EXPECT_EQ(GetAppPath(TAppPathKind::apkDataFolder), folders.portableDataFolder());
    EXPECT_TRUE(fs::is_directory(folders.portableDataFolder()));
}

// The settings dialog's move of the data folder: switch the location, drop the cache, copy the old
// folder into the new one. When both resolve to the same folder the copy must leave every file
// whole.
TEST(MovingSettings_CopiesOldDataFolder_AndNeverEmptiesItself, PortableSwitch)
{
    test::TDataFolders folders;
    TConfig config;
    // The old folder must be read before the switch; once the cache is cleared, GetAppPath answers
    // with the new one.
    const std::string oldFolder = GetAppPath(TAppPathKind::apkDataFolder);
    test::writeFile(oldFolder + "config.json", "{\"language\" : \"de\"}");
    test::writeFile(oldFolder + "UndoLists/1700000000.json", "{}");

    config.SetDataLocation(1);
    ClearDataFolderCache();
    const std::string newFolder = GetAppPath(TAppPathKind::apkDataFolder);
    // Stops the test if both are the same, since the copy would then prove nothing.
    ASSERT_NE(newFolder, oldFolder);
    CopyFolderTree(oldFolder, newFolder);
    EXPECT_EQ(test::readFile(newFolder + "config.json"), "{\"language\" : \"de\"}");
    EXPECT_EQ(test::readFile(newFolder + "UndoLists/1700000000.json"), "{}");

    // Switching to the location already in use resolves to the same folder: nothing may change.
    config.SetDataLocation(1);
    ClearDataFolderCache();
    ASSERT_EQ(GetAppPath(TAppPathKind::apkDataFolder), newFolder);
    // Source and target are one folder here: a copy that truncates the target before reading the
    // source would leave config.json empty.
    CopyFolderTree(newFolder, GetAppPath(TAppPathKind::apkDataFolder));
    EXPECT_EQ(test::readFile(newFolder + "config.json"), "{\"language\" : \"de\"}");
    // Copying a folder into its own subfolder must not nest "UndoLists" inside itself or damage
    // the undo file already there.
    CopyFolderTree(newFolder, newFolder + "UndoLists/");
    EXPECT_FALSE(fs::exists(newFolder + "UndoLists/UndoLists"));
    EXPECT_EQ(test::readFile(newFolder + "UndoLists/1700000000.json"), "{}");
}

TEST(PortableModeAllowed_IsTrue_WhenGlobalSettingsExists, Table)
{
    test::TDataFolders folders;
    // The file's presence is what counts: location=0 keeps the per-user folder and still allows
    // portable mode.
    folders.writeGlobalSettings("[globalsettings]\nlocation=0\n");
    TConfig config;
    EXPECT_TRUE(config.PortableModeAllowed());
}

// Temporary files a save left behind when the program was killed are removed when the data folder
// is opened, in the data folder and in "UndoLists", where the undo files are saved: only ours
// (".nmw-" + 12 hex digits + ".tmp"), and only old ones, since another instance may be saving
// right now.
TEST(ResolveDataFolder_RemovesStaleTemporaryFiles, OnlyOursAndOnlyOld)
{
    for (const std::string sub : {"", "UndoLists/"}) {
        SCOPED_TRACE(sub);
        test::TDataFolders folders;
        const std::string data = folders.userDataFolder();
        // This path is relative to the temporary root and has to name the same folder as data +
        // sub, or the files would lie where ResolveDataFolder does not look.
        const std::string place = "share/Quentara/Namewright 4/Data/" + sub;
        const auto old = [](const std::string& path) {
            const timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
            // ASSERT_EQ leaves only the lambda, so a failure is recorded while the test itself
            // goes on.
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        };
        const std::string stale = folders.temp.write(place + ".nmw-0123456789ab.tmp", "x");
        old(stale);
        // Has a valid name but a current time, so only its age protects it.
        const std::string fresh = folders.temp.write(place + ".nmw-aaaaaaaaaaaa.tmp", "x");
        // Prefix and ending match, but "notes" is not 12 hex digits. It is aged below, so the name
        // alone must save it.
        const std::string foreign = folders.temp.write(place + ".nmw-notes.tmp", "x");
        old(foreign);
        // Ends in ".tmp" without the program's prefix, so it counts as the user's own file.
        const std::string users = folders.temp.write(place + "1700000000.json.tmp", "x");
        old(users);
        // A folder with a matching name and an old time must survive too: only files are removed.
        const std::string folder = data + sub + ".nmw-bbbbbbbbbbbb.tmp";
        fs::create_directories(folder);
        old(folder);
        EXPECT_EQ(ResolveDataFolder(), data);
        EXPECT_FALSE(fs::exists(stale));
        for (const std::string& kept : {fresh, foreign, users, folder})
            EXPECT_TRUE(fs::exists(kept)) << kept;
    }
}

} // namespace
} // namespace nmw
