/*
 * Checks that settings of an older installation are found, offered for import and turned into the
 * current configuration. Each test plants old files in the folders that the fixture's folders
 * member supplies, asks the converter whether there is something to offer, then imports and
 * compares Config() and the files on disk. The converter remembers what detection found, so
 * ImportOldSettings follows a successful HasOldSettings on the same object. Config() and the
 * cached old data folder are shared by the whole process and must be reset around each test.
 */
#include "app/version_convert.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/ini_file.h"
#include "support/data_folders.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

// The old version wrote its INI files as UTF-16 little-endian with a byte-order mark.
std::string utf16File(const std::string& text)
{
    // The mark is a literal without a zero byte, so joining it as a C string loses nothing; the
    // text after it has two bytes per ASCII character, "v" being 76 00.
    return "\xFF\xFE" + utf8ToUtf16(text, false);
}

class VersionConvert : public ::testing::Test
{
protected:
    VersionConvert()
    {
        // The folders member is built before this body runs, so the cache is emptied with this
        // test's folders in place; a path kept from an earlier test would point into folders that
        // are gone.
        TVersionConvert::ClearOldDataFolderCache();
        Config().SetDefaults();
        Config().patterns.clear();
    }
    ~VersionConvert() override
    {
        // Runs while the folders member still exists, since members are destroyed after this body.
        TVersionConvert::ClearOldDataFolderCache();
        Config().SetDefaults();
        Config().patterns.clear();
    }
    std::string oldFolder() const { return folders.userHome() + "Quentara/Namewright 3/Data/"; }
    void writeOldSettings(const std::string& text) const
    {
        test::writeFile(oldFolder() + "settings.ini", utf16File(text));
    }
    bool hasOldSettings(std::string& version) { return convert.HasOldSettings(version); }

    test::TDataFolders folders;
    TVersionConvert convert;
};

TEST_F(VersionConvert, VersionBoundaries)
{
    // Starts non-empty to prove that a refusal also clears the text.
    std::string version = "x";
    EXPECT_FALSE(hasOldSettings(version));
    EXPECT_EQ(version, "");
    const struct
    {
        // The digits read as one for the major version, two for the minor and two for the patch,
        // and a zero patch is not shown: 3990100 gives 3.99.1 and 3880000 gives 3.88. The lower
        // bound 3880000 is included, while 4000000 is already too new.
        const char* ver;
        bool offered;
        const char* text;
    } cases[] = {
        {"3879999", false, ""},      {"3880000", true, "3.88"}, {"3950000", true, "3.95"},
        {"3990100", true, "3.99.1"}, {"4000000", false, ""},    {"x", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ver);
        // The same converter and version string serve every case, so the file must be read anew
        // each time and the "3.99.1" left by one case must be gone after the next.
        writeOldSettings(std::string("[Namewright]\r\nver=") + c.ver + "\r\n");
        EXPECT_EQ(hasOldSettings(version), c.offered);
        EXPECT_EQ(version, c.text);
    }
    test::writeFile(GetAppPath(TAppPathKind::apkConfigFile), "{}");
    EXPECT_FALSE(hasOldSettings(version));
}

TEST_F(VersionConvert, PortableOldVersionKeptItsDataBesideTheProgram)
{
    // With location=1 beside the program, the data is looked for in the program's own Data folder
    // rather than under the user's home.
    test::writeFile(folders.programFolder() + "globalsettings.ini",
                    utf16File("[globalsettings]\r\nlocation=1\r\n"));
    test::writeFile(folders.programFolder() + "Data/settings.ini",
                    utf16File("[Namewright]\r\nver=3950000\r\n"));
    std::string version;
    EXPECT_TRUE(hasOldSettings(version));
    EXPECT_EQ(TVersionConvert::GetOldPath(TOldFileKind::OldPatternList),
              folders.programFolder() + "Data/paternlist.dat");
    // A value cast from an unknown number must throw instead of yielding some path.
    EXPECT_THROW(TVersionConvert::GetOldPath(static_cast<TOldFileKind>(9)), std::runtime_error);
}

TEST_F(VersionConvert, ConvertsTheOldSettings)
{
    writeOldSettings("[Namewright]\r\n"
                     "ver=3950000\r\n"
                     "ReplaceChar=*\r\n"
                     "UseZeroPadding=01\r\n"
                     "StartButtonLeft=10\r\n"
                     "SkipPreRenaming=\r\n"
                     "CheckedAffectsIncNr=1\r\n"
                     "EXIFFieldForImageDate=DateDigitized\r\n"
                     "WordSeparator=\" .;\"\r\n"
                     "FileListLimit=10000\r\n"
                     "ScriptEditorTabIndentSize=4\r\n"
                     "MenuPosition=Top\r\n"
                     "MenuSizing=SuperCompact\r\n"
                     "MenuSizing2=tiny\r\n"
                     "[wndset-Main]\r\n"
                     "ShowGrid=1\r\n");
    std::string version;
    ASSERT_TRUE(hasOldSettings(version));
    convert.ImportOldSettings();
    EXPECT_TRUE(fs::exists(GetAppPath(TAppPathKind::apkConfigFile)));
    const TConfig& c = Config();
    // The old "*" is not taken over but becomes an underscore.
    EXPECT_EQ(c.renameReplacechar, "_");
    EXPECT_FALSE(c.renameIncnrZeropadding); // "01": only a leading "1" counts
    EXPECT_TRUE(c.mainStartbuttonleft);     // "10"
    EXPECT_FALSE(c.mainSkipprerenaming);    // empty: the default
    EXPECT_TRUE(c.renameIncnrSkipunchecked);
    // Comes from the window section [wndset-Main], not from [Namewright] like the values above.
    EXPECT_TRUE(c.mainListGrid);
    EXPECT_TRUE(c.mainCheckforupdates);
    EXPECT_EQ(c.imageDatefield, TImageDateField::DateDigitized);
    // The enclosing quotes are removed but the space they protect stays.
    EXPECT_EQ(c.renameWordseparator, " .;");
    // The old limit of 10000 is raised to 30000; the 50000 further down is above that and is kept.
    EXPECT_EQ(c.mainListLimit, 30000);
    EXPECT_EQ(c.scriptEditorTabsize, 4);
    EXPECT_EQ(c.mainMenuPosition, "top");
    EXPECT_EQ(c.mainMenuSizing, "supercompact");
    EXPECT_EQ(c.mainMenuSizing2, "compact");

    // A lone quote stays; a larger limit stays; "Auto" is "auto", which loading turns into "list".
    Config().SetDefaults();
    writeOldSettings("[Namewright]\r\nWordSeparator=\"\r\nFileListLimit=50000\r\n"
                     "MenuPosition=Auto\r\nMenuSizing=Normal\r\n");
    // Called directly, without detection before it, and the text has no ver line: the conversion
    // itself does not depend on either.
    convert.ConvertOldSettings();
    EXPECT_EQ(Config().renameWordseparator, "\"");
    EXPECT_EQ(Config().mainListLimit, 50000);
    EXPECT_EQ(Config().mainMenuPosition, "auto");
    EXPECT_EQ(Config().mainMenuSizing, "normal");
    Config().Load();
    EXPECT_EQ(Config().mainMenuPosition, "list");
}

// The language question saves config.json before the import question: what was missing when the
// old settings were found still counts as missing.
TEST_F(VersionConvert, ConvertsAfterTheLanguageWasSaved)
{
    writeOldSettings("[Namewright]\r\nver=3950000\r\nFileListLimit=60000\r\n");
    std::string version;
    ASSERT_TRUE(hasOldSettings(version));
    Config().language = "de";
    // This creates config.json, whose presence would otherwise mean there is nothing to import.
    // The import has to go by what the earlier hasOldSettings call noted.
    Config().Save();
    convert.ImportOldSettings();
    // Wipes the values in memory, so that the checks below see what the file holds: the imported
    // limit next to the language saved before it.
    Config().SetDefaults();
    Config().Load();
    EXPECT_EQ(Config().mainListLimit, 60000);
    EXPECT_EQ(Config().language, "de");
}

// The method list and the patterns are taken only where there is nothing yet.
TEST_F(VersionConvert, NeverOverwritesMethodsOrPatterns)
{
    writeOldSettings("[Namewright]\r\nver=3950000\r\n");
    test::writeFile(oldFolder() + "methods.ini", "[old]\r\n");
    // The pattern file is in a single-byte encoding: E9 must become the UTF-8 pair C3 A9. The
    // blank line at the end must not become an empty pattern.
    test::writeFile(oldFolder() + "paternlist.dat", "*.jpg\r\ncaf\xE9\r\n\r\n");
    std::string version;
    ASSERT_TRUE(hasOldSettings(version));
    convert.ImportOldSettings();
    EXPECT_EQ(test::readFile(GetAppPath(TAppPathKind::apkLastMethodList)), "[old]\r\n");
    EXPECT_EQ(Config().patterns, (std::vector<std::string>{"*.jpg", "caf\xC3\xA9"}));

    test::writeFile(GetAppPath(TAppPathKind::apkLastMethodList), "{\"mine\":1}");
    test::writeFile(oldFolder() + "paternlist.dat", "other\n");
    // Now both targets hold something of the user's, so a second import has to leave them alone.
    Config().patterns = {"mine"};
    convert.ImportOldSettings();
    EXPECT_EQ(test::readFile(GetAppPath(TAppPathKind::apkLastMethodList)), "{\"mine\":1}");
    EXPECT_EQ(Config().patterns, std::vector<std::string>{"mine"});
    // The old method list is copied, not moved, so the old version can still use it.
    EXPECT_EQ(test::readFile(oldFolder() + "methods.ini"), "[old]\r\n");
}

} // namespace
} // namespace nmw
