/*
 * Checks how settings travel between config.json and a TConfig: a test writes the file into a
 * temporary data folder, loads it, looks at the fields, and often saves and reads the result back
 * as text or JSON. Loading corrects single values and moves a file it cannot use aside, leaving a
 * notice that can be taken once. Saving merges the held settings into what the file already has,
 * and a failed write must leave the old file as it was. The last tests cover the helper types for
 * window sizes, word lists and enum words.
 */
#include "app/config.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/app_paths.h"
#include "file_system_fixtures.h"
#include "support/data_folders.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so every test starts with its own data folders
// and without a config.json.
class ConfigTest : public ::testing::Test
{
protected:
    std::string configPath() const { return folders.userDataFolder() + "config.json"; }
    void writeConfig(std::string_view text) const
    {
        fs::create_directories(folders.userDataFolder());
        // The path is relative to the temporary folder and has to name the same file as
        // configPath(); if the two drift apart, Load finds no file and sees only defaults.
        folders.temp.write("share/Quentara/Namewright 4/Data/config.json", text);
    }
    std::string savedConfig() const { return test::readFile(configPath()); }
    // Uses a new TConfig for each text, so no value held from an earlier load can show through
    // where the file lacks a key.
    TConfig loaded(std::string_view text) const
    {
        writeConfig(text);
        TConfig config;
        config.Load();
        return config;
    }

    test::TDataFolders folders;
};

TEST_F(ConfigTest, Load_GivesDefaults_WhenNoFile)
{
    TConfig config;
    config.Load();
    const TConfig defaults;
    EXPECT_EQ(config.colormode, "auto");
    // A TConfig that was never loaded has an empty colormode; "auto" is filled in by Load, even
    // when there is no file.
    EXPECT_EQ(defaults.colormode, "");
    EXPECT_EQ(config.language, "");
    EXPECT_EQ(config.mainListLimit, 30000);
    EXPECT_EQ(config.renameReplacechar, "-");
    EXPECT_EQ(config.renameTitlecaseexceptions.text(),
              "a;an;and;as;at;but;by;de;etc;for;in;nor;of;on;or;per;the;to;v;via;von;vs");
    EXPECT_EQ(config.scriptReadFileExtensions.text(), ".csv;.json;.txt");
    EXPECT_EQ(config.mainMethoddefaultconfig, TMethodDefaultConfig::LastUsed);
    EXPECT_EQ(config.mainPanellocationWatch, "left");
    EXPECT_TRUE(config.wordSeparators.test('!'));
    EXPECT_FALSE(config.wordSeparators.test('a'));
    // Load also creates the folder for the undo lists, which later tests count among the folder's
    // entries.
    EXPECT_TRUE(fs::is_directory(folders.userDataFolder() + "UndoLists"));
    EXPECT_FALSE(config.TakeRecoveryNotice());
}

// Words are matched without regard to case and unknown ones fall back to the default. Some texts
// are stored in lower case ("Top" becomes "top"), but colormode keeps its spelling, as in "Dark".
// Title-case exceptions are lowered, sorted and freed of duplicates, so "The;AND;of;the" gives
// "and;of;the"; a list with no words, ";;", brings back the default list.
TEST_F(ConfigTest, Load_CorrectsValues_ByTheirRules)
{
    struct Case
    {
        const char* json;
        // Gets the whole config rather than one value, because a single key can affect two fields,
        // as main.menu.sizing does.
        std::function<void(const TConfig&)> check;
    };
    // A list limit below 5000, with a fraction or far too large becomes 30000, while 6000.0 counts
    // as a whole number. The population minimum is clamped instead: 5 gives 1000 and 2000000 gives
    // 1000000. A replacement text made of forbidden characters, ":" or "|*", becomes "_", not the
    // "-" used when the key is missing; an empty text is allowed and stays.
    const Case cases[] = {
        {R"({"main.list.limit": 4999})", [](auto& c) { EXPECT_EQ(c.mainListLimit, 30000); }},
        {R"({"main.list.limit": 5000})", [](auto& c) { EXPECT_EQ(c.mainListLimit, 5000); }},
        {R"({"main.list.limit": 3.7})", [](auto& c) { EXPECT_EQ(c.mainListLimit, 30000); }},
        {R"({"main.list.limit": 1e12})", [](auto& c) { EXPECT_EQ(c.mainListLimit, 30000); }},
        {R"({"main.list.limit": 6000.0})", [](auto& c) { EXPECT_EQ(c.mainListLimit, 6000); }},
        {R"({"rename.replacechar": ":"})", [](auto& c) { EXPECT_EQ(c.renameReplacechar, "_"); }},
        {R"({"rename.replacechar": "|*"})", [](auto& c) { EXPECT_EQ(c.renameReplacechar, "_"); }},
        {R"({"rename.replacechar": "ab"})", [](auto& c) { EXPECT_EQ(c.renameReplacechar, "ab"); }},
        {R"({"rename.replacechar": ""})", [](auto& c) { EXPECT_EQ(c.renameReplacechar, ""); }},
        {R"({"image.gps.population.min": 5})",
         [](auto& c) { EXPECT_EQ(c.imageGpsPopulationMin, 1000); }},
        {R"({"image.gps.population.min": 2000000})",
         [](auto& c) { EXPECT_EQ(c.imageGpsPopulationMin, 1000000); }},
        {R"({"image.datefield": "TimeDigitized"})",
         [](auto& c) { EXPECT_EQ(c.imageDatefield, TImageDateField::DateDigitized); }},
        {R"({"image.datefield": "exiftool_gpsdatetime"})",
         [](auto& c) { EXPECT_EQ(c.imageDatefield, TImageDateField::GpsDateTime); }},
        {R"({"image.datefield": "nonsense"})",
         [](auto& c) { EXPECT_EQ(c.imageDatefield, TImageDateField::DateTaken); }},
        {R"({"main.menu.position": "Top"})", [](auto& c) { EXPECT_EQ(c.mainMenuPosition, "top"); }},
        {R"({"main.menu.position": "auto"})",
         [](auto& c) { EXPECT_EQ(c.mainMenuPosition, "list"); }},
        {R"({"main.menu.sizing": "SuperCompact"})",
         [](auto& c) {
             EXPECT_EQ(c.mainMenuSizing, "supercompact");
             // The second size does not follow the file's "supercompact". It takes the size that
             // was held before loading.
             EXPECT_EQ(c.mainMenuSizing2, "compact");
         }},
        {R"({"main.menu.sizing": "huge"})",
         [](auto& c) { EXPECT_EQ(c.mainMenuSizing, "compact"); }},
        {R"({"main.menu.sizing2": "SuperCompact"})",
         [](auto& c) { EXPECT_EQ(c.mainMenuSizing2, "compact"); }},
        {R"({"rename.titlecaseexceptions": "The;AND;of;the"})",
         [](auto& c) { EXPECT_EQ(c.renameTitlecaseexceptions.text(), "and;of;the"); }},
        {R"({"rename.titlecaseexceptions": ";;"})",
         [](auto& c) { EXPECT_TRUE(c.renameTitlecaseexceptions.contains("von")); }},
        {R"({"script.read_file_extensions": ".TXT;.Log;.txt"})",
         [](auto& c) { EXPECT_EQ(c.scriptReadFileExtensions.text(), ".log;.txt"); }},
        {R"({"rename.wordseparator": ""})",
         [](auto& c) {
             // An empty separator text brings back the default one, and the lookup set is built
             // from that corrected text, so the blank is in it.
             EXPECT_EQ(c.renameWordseparator, " .,_-()[]{}!");
             EXPECT_TRUE(c.wordSeparators.test(' '));
         }},
        {R"({"rename.wordseparator": "é"})",
         [](auto& c) {
             // The set works on bytes, not characters: "é" is C3 A9 in UTF-8 and therefore sets
             // two entries.
             EXPECT_EQ(c.wordSeparators.count(), 2u);
             EXPECT_TRUE(c.wordSeparators.test(0xC3));
             EXPECT_TRUE(c.wordSeparators.test(0xA9));
         }},
        {R"({"main.list.grid": "yes"})", [](auto& c) { EXPECT_FALSE(c.mainListGrid); }},
        {R"({"main.list.grid": true})", [](auto& c) { EXPECT_TRUE(c.mainListGrid); }},
        {R"({"colormode": 3})", [](auto& c) { EXPECT_EQ(c.colormode, "auto"); }},
        {R"({"colormode": "Dark"})", [](auto& c) { EXPECT_EQ(c.colormode, "Dark"); }},
        {R"({"main.methoddescription": "NEVER"})",
         [](auto& c) { EXPECT_EQ(c.mainMethoddescription, TMethodDescription::Never); }},
        {R"({"main.methoddefaultconfig": "Blank"})",
         [](auto& c) { EXPECT_EQ(c.mainMethoddefaultconfig, TMethodDefaultConfig::Blank); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(loaded(c.json));
    }
}

TEST_F(ConfigTest, Load_SetsMenuSizing2FromHeldValue_WhenFileLacksIt)
{
    writeConfig(R"({"main.menu.sizing": "SuperCompact"})");
    TConfig config;
    // Held before the load, so it can be told apart from the file's value. With main.menu.sizing2
    // missing, this "normal" has to end up there while main.menu.sizing itself takes the file's
    // word.
    config.mainMenuSizing = "normal";
    config.Load();
    EXPECT_EQ(config.mainMenuSizing, "supercompact");
    EXPECT_EQ(config.mainMenuSizing2, "normal");
}

TEST_F(ConfigTest, Load_ResetsFixedKeys_WhenMissing)
{
    // All four fields get values other than their defaults, as if a second load followed a change.
    // With no file every key is missing, and only the fixed ones go back.
    TConfig config;
    config.language = "de";
    config.mainPanellocationPreview = "right";
    config.mainMethoddescription = TMethodDescription::Never;
    config.mainListGrid = true;
    config.Load();
    EXPECT_EQ(config.language, "");
    EXPECT_EQ(config.mainPanellocationPreview, "left");
    EXPECT_EQ(config.mainMethoddescription, TMethodDescription::Auto);
    EXPECT_TRUE(config.mainListGrid); // not fixed: a missing key leaves it
}

TEST_F(ConfigTest, Save_WritesOwnLayout_StartingWithProgramAndVersion)
{
    TConfig config;
    config.Load();
    config.Save();
    const std::string text = savedConfig();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this. It fixes the line ends, the indent, the blanks around the colon and
    // the order of the first keys.
    EXPECT_EQ(text.rfind("{\r\n  \"program\" : \"Namewright 4.24\",\r\n  \"version\" : 4240000,\r\n"
                         "  \"language\" : \"\",\r\n",
                         0),
              0u);
    EXPECT_NE(text.find("\r\n  \"rename.titlecaseexceptions\" : \"a;an;and;"), std::string::npos);
    EXPECT_NE(text.find("\r\n  \"main.methoddefaultconfig\" : \"lastused\",\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\n  \"windowsizes\" : {},\r\n  \"methods.defaults\" : {},\r\n"),
              std::string::npos);
    // No shortcut table is held, so the key is left out altogether, unlike the empty maps above,
    // which are written as {}.
    EXPECT_EQ(text.find("keyboard.shortcuts"), std::string::npos);
    // The first line feed must come right after a carriage return.
    EXPECT_EQ(text.find('\n', 0), text.find("\r\n", 0) + 1);
    EXPECT_EQ(text.back(), '}');

    // What was written reads back to the same settings.
    TConfig again;
    again.Load();
    again.Save();
    // Compares the whole text, so a second load and save must not change a single byte.
    EXPECT_EQ(savedConfig(), text);
}

TEST_F(ConfigTest, Save_KeepsUnknownMembersAndOrder_AndAppendsNewKeys)
{
    // Mixes members the program does not know with known keys in an unusual order, one of them
    // holding a value of the wrong type.
    writeConfig(R"({
  "mine" : {"a" : [1, 2]},
  "main.list.grid" : "yes",
  "version" : 1,
  "rename.pairrename" : false,
  "zzz" : "kept"
})");
    TConfig config;
    config.Load();
    EXPECT_FALSE(config.renamePairrename);
    config.mainListStripes = true;
    // The second save works on a file that already has all keys and must keep the order the first
    // one made.
    for (int round = 0; round < 2; ++round)
        config.Save();

    const TJson saved = TJson::parse(savedConfig());
    std::vector<std::string> keys;
    for (const auto& [key, value] : saved.items())
        keys.push_back(key);
    // An assertion, because the next check reads seven keys and must not run past the end.
    ASSERT_GT(keys.size(), 6u);
    // Known keys keep the place they had in the file: "version" stays third although its value
    // changes. Missing ones are added after "zzz" in the program's own order, starting with
    // "program" and "language".
    EXPECT_EQ((std::vector<std::string>(keys.begin(), keys.begin() + 7)),
              (std::vector<std::string>{"mine", "main.list.grid", "version", "rename.pairrename",
                                        "zzz", "program", "language"}));
    EXPECT_EQ(saved["mine"], TJson::parse(R"({"a":[1,2]})"));
    EXPECT_EQ(saved["zzz"], "kept");
    EXPECT_EQ(saved["main.list.grid"], false); // the wrong type is replaced by a flag
    EXPECT_EQ(saved["version"], 4240000);
    EXPECT_EQ(saved["main.list.stripes"], true);
    EXPECT_EQ(keys.back(), "commandpalette.recent");
    // Unknown members keep their content but not their layout: the array from one line is spread
    // over several.
    EXPECT_NE(savedConfig().find("\r\n  \"mine\" : {\r\n    \"a\" : [\r\n      1,\r\n      2\r\n"
                                 "    ]\r\n  },\r\n"),
              std::string::npos);
}

TEST_F(ConfigTest, Load_MovesBrokenFileAside_AndSaveWorksAgain)
{
    // One text is cut off and one is a broken word, but the other two are valid JSON. They count
    // as broken too, since the top level must be an object.
    for (const char* broken : {"{\"language\": \"de\",", "[1, 2]", "\"text\"", "nul"}) {
        SCOPED_TRACE(broken);
        writeConfig(broken);
        TConfig config;
        EXPECT_NO_THROW(config.Load());
        EXPECT_EQ(config.language, "");
        const auto notice = config.TakeRecoveryNotice();
        ASSERT_TRUE(notice);
        // The notice is the path of the kept file: the old name, ".broken-" and a further part
        // that the test leaves open.
        EXPECT_EQ(notice->rfind(configPath() + ".broken-", 0), 0u);
        EXPECT_EQ(test::readFile(*notice), broken);
        EXPECT_FALSE(config.TakeRecoveryNotice()); // told once

        // The broken file has been moved away, so this save writes a new config.json and loses
        // nothing of the old text.
        config.language = "de";
        config.Save();
        EXPECT_EQ(TJson::parse(savedConfig())["language"], "de");
        // Otherwise the next round would begin with this round's kept file still in the folder.
        fs::remove(*notice);
    }
}

TEST_F(ConfigTest, Load_TreatsEmptyFileAsNoSettings)
{
    // Blank space alone, also after a UTF-8 byte order mark, is no JSON but holds nothing worth
    // keeping, so it must give defaults without a notice.
    for (const char* blank : {" \r\n", "\xEF\xBB\xBF\r\n"}) {
        const TConfig config = loaded(blank);
        EXPECT_EQ(config.colormode, "auto");
        EXPECT_FALSE(const_cast<TConfig&>(config).TakeRecoveryNotice());
    }
}

TEST_F(ConfigTest, Load_RefusesDeepNesting_AsBrokenFile)
{
    // The brackets are balanced and the text is valid JSON, so its depth of 500 arrays is the only
    // reason to refuse it.
    writeConfig("{\"x\":" + std::string(500, '[') + std::string(500, ']') + "}");
    TConfig config;
    config.Load();
    EXPECT_TRUE(config.TakeRecoveryNotice());
}

TEST_F(ConfigTest, Save_LeavesOldFileWhole_WhenWriteFails)
{
    writeConfig(R"({"language" : "de"})");
    TConfig config;
    config.Load();
    config.language = "fr";
    {
        // A file-size limit fails the write for every user, root included (folder permissions
        // would not stop root, who runs the tests in CI).
        const test::TFileSizeLimit limit(8);
        EXPECT_THROW(config.Save(), std::runtime_error);
    }
    // The limit ended with the block above, and the old text must be there byte for byte, without
    // even a change of layout.
    EXPECT_EQ(savedConfig(), R"({"language" : "de"})");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(folders.userDataFolder()), fs::directory_iterator()),
        2); // config.json and UndoLists, no temporary file left behind
}

// A full disk in the middle of a save: the data folder lies on a small tmpfs that is filled up
// before the second save.
TEST(ConfigSave_LeavesOldFileWhole, WhenDiskIsFull)
{
    test::TDataFolders folders;
    // Declared after the folders and so destroyed before them: the small disk is gone by the time
    // the folder it lies in is cleaned up.
    test::TSecondFileSystem disk(folders.temp.path(), 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    // Puts the program on the small disk; the globalsettings file below then makes the data folder
    // lie beside it. Both must be in place before the path of config.json is asked for.
    SetProgramFolder(disk.file("program") + "/");
    fs::create_directories(disk.file("program"));
    test::writeFile(disk.file("program/globalsettings"), "[globalsettings]\nlocation=1\n");
    const std::string configFile = GetAppPath(TAppPathKind::apkConfigFile);
    // Stops the test if config.json lies elsewhere, because filling this disk would then prove
    // nothing about the save.
    ASSERT_EQ(configFile.rfind(disk.file("program"), 0), 0u);

    TConfig config;
    config.language = "de";
    config.Save();
    // The first save has to succeed while there is room; its text is what the failed save must
    // leave behind.
    const std::string saved = test::readFile(configFile);

    {
        std::ofstream filler(disk.file("filler"), std::ios::binary);
        const std::string block(4096, '\0');
        // Each flush sends a block to the disk. Once it is full the stream goes into an error
        // state and the next write ends the loop. At 4096 bytes a block, no more than 64 fit into
        // 256 KiB.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            filler.flush();
    }
    config.language = "fr";
    EXPECT_THROW(config.Save(), std::runtime_error);
    EXPECT_EQ(test::readFile(configFile), saved);
    // Temporary files of a save carry ".nmw-" in their names, so none of the entries may contain
    // it.
    for (const auto& entry : fs::directory_iterator(fs::path(configFile).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".nmw-"), std::string::npos)
            << "temporary file left behind: " << entry.path();
}

TEST_F(ConfigTest, Save_CleansUp_WhenTargetCannotBeReplaced)
{
    // A folder with something in it stands where the file should go. A file cannot be renamed over
    // it, so the save fails at its last step, after the new text was written.
    fs::create_directories(configPath() + "/keep");
    TConfig config;
    EXPECT_THROW(config.Save(), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(configPath() + "/keep"));
    // The one entry is the folder named config.json. UndoLists is not there because this test
    // never calls Load.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(folders.userDataFolder()), fs::directory_iterator()),
        1); // no temporary file left behind
}

// A bad value (here a column of an unknown type) takes its default; every other key still loads,
// and the file is kept aside, so a later save loses none of the lists.
TEST_F(ConfigTest, Load_IsPerKey_WhenAValueIsBad)
{
    const std::string text =
        R"({"language":"de","columns.files":[{"type":9999}],"patterns":["<Name>-1"],)"
        R"("fav_folders":[{"name":"Photos","value":"/home/me/Photos"}],)"
        R"("methods.recent":["/home/me/a.nmwr"],"main.list.limit":50000})";
    writeConfig(text);
    TConfig config;
    ASSERT_NO_THROW(config.Load());
    EXPECT_EQ(config.language, "de");
    // One bad column gives up the whole column set for the defaults, while the keys after it in
    // the file still load.
    EXPECT_EQ(config.columnsFiles, TColumnList::CreateDefaults());
    EXPECT_EQ(config.patterns, std::vector<std::string>{"<Name>-1"});
    ASSERT_EQ(config.favFolders.size(), 1u);
    EXPECT_EQ(config.methodsRecent, std::vector<std::string>{"/home/me/a.nmwr"});
    EXPECT_EQ(config.mainListLimit, 50000);
    const auto notice = config.TakeRecoveryNotice();
    ASSERT_TRUE(notice);
    // The kept file is an exact copy of the text, so the columns that were not understood can
    // still be found there.
    EXPECT_EQ(test::readFile(*notice), text);

    config.Save();
    TConfig again;
    again.Load();
    EXPECT_EQ(again.patterns, std::vector<std::string>{"<Name>-1"});
    EXPECT_EQ(again.favFolders, config.favFolders);
    EXPECT_EQ(again.methodsRecent, config.methodsRecent);
    // The save replaced the bad columns with valid ones, so the next load has nothing to report.
    EXPECT_FALSE(again.TakeRecoveryNotice());
}

// A file far larger than any settings file is not parsed at all: it is kept aside as broken.
TEST_F(ConfigTest, Load_RefusesAnOversizedFile_AsBroken)
{
    // The text is valid JSON, and the blanks alone exceed the limit, so size is the only thing
    // wrong with it.
    writeConfig(R"({"language":"de","padding":")" + std::string(kMaxConfigFileBytes, ' ') + "\"}");
    TConfig config;
    config.Load();
    // "de" stands at the very start of the file, so the empty language shows that not even the
    // first key was read.
    EXPECT_EQ(config.language, "");
    const auto notice = config.TakeRecoveryNotice();
    ASSERT_TRUE(notice);
    EXPECT_FALSE(fs::exists(configPath()));
    EXPECT_GT(fs::file_size(*notice), static_cast<std::uintmax_t>(kMaxConfigFileBytes));
}

// config.json as a link to something that is no regular file (a FIFO here, a device node as
// root): the save refuses and leaves it alone. A link to a regular file stays a link.
TEST_F(ConfigTest, Save_ReplacesOnlyARegularFile_ThroughALink)
{
    // Neither Load nor writeConfig has run here, so the folder for the link has to be made first.
    fs::create_directories(folders.userDataFolder());
    const std::string fifo = folders.temp.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, configPath());
    TConfig config;
    // Opening a FIFO normally waits for someone at the other end, so the save has to look at what
    // the link points to before it opens it.
    EXPECT_THROW(config.Save(), std::runtime_error);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(configPath()));

    fs::remove(configPath());
    const std::string real = folders.temp.write("real.json", "{}");
    fs::create_symlink(real, configPath());
    config.language = "de";
    config.Save();
    // The new text goes into the file behind the link. Renaming a new file over config.json itself
    // would have turned the link into a plain file.
    EXPECT_TRUE(fs::is_symlink(configPath()));
    EXPECT_EQ(TJson::parse(test::readFile(real))["language"], "de");
}

// A path that is not valid UTF-8 cannot be written into JSON as it is. It is refused with a
// message naming the setting, never saved as another path; everything else is saved.
TEST_F(ConfigTest, Save_RefusesPathsThatAreNotUtf8)
{
    TConfig config;
    config.mainFolderpanelPath = "/home/me/Ordner";
    // Stores a valid folder path first, so that the check at the end can tell a kept old value
    // from a missing one.
    config.Save();
    config.language = "de";
    // The byte E9 announces a longer sequence in UTF-8, but the text ends there, so it cannot be
    // put into JSON unchanged.
    config.mainFolderpanelPath = "/home/me/caf\xE9";
    config.favFolders = {{"Cafe", "/home/me/caf\xE9"}};
    // Caught by hand because the message matters: one exception has to name both refused settings,
    // not just the first.
    try {
        config.Save();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("main.folderpanel.path"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("fav_folders"), std::string::npos);
    }
    TConfig again;
    again.Load();
    // The save threw, yet the language is in the file: the exception comes only after everything
    // else has been written.
    EXPECT_EQ(again.language, "de");
    // A refused path leaves the file's earlier value in place. The favourites had none, so they
    // stay empty.
    EXPECT_EQ(again.mainFolderpanelPath, "/home/me/Ordner");
    EXPECT_TRUE(again.favFolders.empty());
}

TEST(WindowSize_SaveToJson_LeavesOutUnsetValues, Table)
{
    struct Case
    {
        TWindowSize size;
        const char* json;
    };
    // Left and top are always written, even as -1. A width or height is written from 100 on, so 80
    // and 99 are left out; monitors is left out at 1, and maximized appears only when true. The
    // values stand in the order width, height, left, top, monitors, maximized.
    const Case cases[] = {
        {{}, R"({"left":-1,"top":-1})"},
        {{80, 600, 10, 20, 1, false}, R"({"height":600,"left":10,"top":20})"},
        {{100, 99, 0, 0, 2, true},
         R"({"width":100,"left":0,"top":0,"monitors":2,"maximized":true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Compares the dumped text, so the order of the members counts too.
        EXPECT_EQ(c.size.SaveToJson().dump(), c.json);
    }
    TWindowSize read;
    // Members of the wrong type are ignored one by one: "x" leaves left at -1, and the number 1 is
    // no flag, so maximized stays false.
    read.LoadFromJson(TJson::parse(R"({"height":600,"left":"x","top":20,"maximized":1})"));
    EXPECT_EQ(read.width, -1);
    EXPECT_EQ(read.height, 600);
    EXPECT_EQ(read.left, -1);
    EXPECT_EQ(read.top, 20);
    EXPECT_FALSE(read.maximized);
}

TEST_F(ConfigTest, NestedMembers_RoundTrip_ThroughConfigJson)
{
    TConfig config;
    config.Load();
    config.GetWindowSize("TfrmMain").width = 800;
    // Asking for a window size creates the entry if there is none, so the bare call for
    // "TfrmNever" is enough to get it into the file.
    config.GetWindowSize("TfrmNever");
    TJson replace = TJson::parse(R"({"active":true,"description":"d","condition":{},"find":"x"})");
    config.SetMethodDefaults("replace", replace);
    // Members such as active, description and condition belong to a single use of a method and are
    // removed before the rest is kept as its defaults.
    EXPECT_EQ(replace, TJson::parse(R"({"find":"x"})")); // the caller's object is changed too
    TJson second = TJson::parse(R"({"find":"y"})");
    // Setting the defaults again replaces the earlier object, so only "y" may be in the file.
    config.SetMethodDefaults("replace", second);
    config.patterns = {"p1", "p1"};
    config.favTags = {"<Name>"};
    config.favFolders = {{"Home", "/home/me"}};
    config.methodsRecent = {"/a.nmwr"};
    config.commandPaletteRecent = {"cmd"};
    config.SetKeyboardShortcuts(nullptr);
    config.Save();

    const TJson saved = TJson::parse(savedConfig());
    EXPECT_EQ(saved["windowsizes"], TJson::parse(R"({"TfrmMain":{"width":800,"left":-1,"top":-1},)"
                                                 R"("TfrmNever":{"left":-1,"top":-1}})"));
    EXPECT_EQ(saved["methods.defaults"], TJson::parse(R"({"replace":{"find":"y"}})"));
    EXPECT_EQ(saved["fav_folders"].dump(), R"([{"name":"Home","value":"/home/me"}])");

    TConfig again;
    again.Load();
    EXPECT_EQ(again.GetWindowSize("TfrmMain").width, 800);
    // An assertion, since the next line follows the pointer; a method without stored defaults
    // gives null, as "add" does below.
    ASSERT_NE(again.GetMethodDefaults("replace"), nullptr);
    EXPECT_EQ((*again.GetMethodDefaults("replace"))["find"], "y");
    EXPECT_EQ(again.GetMethodDefaults("add"), nullptr);
    // Patterns are a plain list, and the repeated "p1" must survive.
    EXPECT_EQ(again.patterns, (std::vector<std::string>{"p1", "p1"}));
    EXPECT_EQ(again.favFolders, (std::vector<TFavFolder>{{"Home", "/home/me"}}));
    EXPECT_EQ(again.commandPaletteRecent, (std::vector<std::string>{"cmd"}));
}

TEST_F(ConfigTest, SecondLoad_TreatsMissingNestedKeysByKind)
{
    // A favourite needs both a name and a value, so only the last of the three elements is usable.
    writeConfig(
        R"({"windowsizes":{"TfrmMain":{"width":640}},"patterns":["p"],)"
        R"("keyboard.shortcuts":{"k":1},"fav_folders":[{"name":"n"},7,{"name":"a","value":"b"}],)"
        R"("methods.recent":["ok",3]})");
    TConfig config;
    config.Load();
    EXPECT_EQ(config.patterns, std::vector<std::string>{"p"});
    EXPECT_EQ(config.methodsRecent, std::vector<std::string>{"ok"}); // odd elements skipped
    EXPECT_EQ(config.favFolders, (std::vector<TFavFolder>{{"a", "b"}}));
    ASSERT_TRUE(config.keyboardShortcuts);

    writeConfig(R"({"keyboard.shortcuts":"no object"})");
    // Loads into the same object again, so what the first load left behind shows how each kind of
    // key is treated when it is missing.
    config.Load();
    EXPECT_TRUE(config.patterns.empty());                   // a missing list is emptied
    EXPECT_EQ(config.GetWindowSize("TfrmMain").width, 640); // a missing map is kept
    EXPECT_FALSE(config.keyboardShortcuts);                 // the held table is dropped...
    config.Save();
    EXPECT_EQ(TJson::parse(savedConfig())["keyboard.shortcuts"],
              "no object"); // ...the file's stays
}

TEST_F(ConfigTest, ColumnSets_AreReplacedOnlyByArrays)
{
    TConfig config;
    EXPECT_EQ(config.columnsFiles, TColumnList::CreateDefaults());
    // An object where the columns should be an array is ignored and the defaults stay. A proper
    // array replaces the whole set, here with a single column.
    writeConfig(R"({"columns.files":{"x":1},"columns.folders":[{"type":7,"width":200}]})");
    config.Load();
    EXPECT_EQ(config.columnsFiles, TColumnList::CreateDefaults());
    ASSERT_EQ(config.columnsFolders.Count(), 1u);
    EXPECT_EQ(config.columnsFolders[0].ColumnType(), kColumnPath);
    EXPECT_EQ(config.columnsFolders[0].Width(), 200);

    // Makes the set differ from the defaults, so the save has to replace the unusable object in
    // the file with this array.
    config.columnsFiles.AddNewPathColumn();
    config.Save();
    const TJson saved = TJson::parse(savedConfig());
    EXPECT_EQ(saved["columns.files"], config.columnsFiles.SaveToJson());
    EXPECT_EQ(saved["columns.folders"].dump(), R"([{"type":7,"width":200}])");
}

TEST(SortedTextList_KeepsOrderWithoutDuplicates_IgnoringCase, Cases)
{
    // Entries are not trimmed: " b" keeps its blank, sorts first and is not the same as "B". Of
    // "A" and "a" the first spelling stays, and the empty entry is dropped.
    TSortedTextList list(" b;A;a;;c d;B");
    EXPECT_EQ(list.text(), " b;A;B;c d");
    EXPECT_TRUE(list.contains("b"));
    EXPECT_TRUE(list.contains("C D"));
    // Only whole entries count, so "c" is not found inside "c d".
    EXPECT_FALSE(list.contains("c"));
}

TEST(EnumWords_RoundTrip, Table)
{
    // Runs over the numbers from 0 up to CreateDate, so a value placed after CreateDate in the
    // enum would not be covered.
    for (int i = 0; i <= static_cast<int>(TImageDateField::CreateDate); ++i) {
        const auto value = static_cast<TImageDateField>(i);
        EXPECT_EQ(TextToImageDateField(ImageDateFieldToText(value)), value);
    }
    // Reading accepts further words for the same field, ignores case as in "lastUsed" below, and
    // turns an unknown word into the default.
    EXPECT_EQ(TextToImageDateField("DateOriginal"), TImageDateField::DateTimeOriginal);
    EXPECT_EQ(TextToMethodDescription("x"), TMethodDescription::Auto);
    EXPECT_EQ(MethodDescriptionToText(TMethodDescription::Always), "always");
    EXPECT_EQ(MethodDefaultConfigToText(TMethodDefaultConfig::Blank), "blank");
    EXPECT_EQ(TextToMethodDefaultConfig("lastUsed"), TMethodDefaultConfig::LastUsed);
}

} // namespace
} // namespace nmw
