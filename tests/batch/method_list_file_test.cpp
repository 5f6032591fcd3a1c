/*
 * Checks how method lists are saved and loaded, in the JSON form and in the older INI form. Most
 * tests hand bytes to the fixture's load(), which puts them in a temporary file and loads that
 * into the shared methods_ and settings_. Both start with recognisable values, so a test can tell
 * what a load replaced, what it kept, and that a failed load changed nothing. Several loads in one
 * test work on the same state, so their order matters, and tests that count loaded methods clear
 * methods_ first or use a list of their own.
 */
#include "batch/method_list_file.h"

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/ini_file.h"
#include "methods/new_name.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

const std::string kGoldenFile = std::string(NMW_TEST_DATA_DIR) + "/batch/method_list.nmwr";

// A bad index throws std::out_of_range from at(), and a method of another type throws
// std::bad_cast from the reference cast, so a wrong list fails the test instead of being read
// through a bad pointer.
const TBatchMethodNewName& newName(const TOwnedMethods& methods, std::size_t i)
{
    return dynamic_cast<const TBatchMethodNewName&>(*methods.at(i));
}

// ordered_json iterates in insertion order, so comparing the result checks the order in which keys
// are written as well as which ones are there.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

class MethodListFile : public testing::Test
{
protected:
    // Loads bytes written to a file into the caller's list, which starts with one method.
    int load(std::string_view bytes)
    {
        // Returns the loader's count of skipped entries: 0 when all were known, 1 or 4 in the
        // tests with unknown names.
        return TBatchMethodPersist::LoadMethodListFile(dir_.write("list.nmwr", bytes), methods_,
                                                       settings_);
    }

    // Values no file below uses, so that they show what a load changed.
    static TMethodListSettings callerSettings()
    {
        TMethodListSettings settings;
        settings.BatchMode = TBatchMode::copy;
        settings.OutputFolder = "/caller/folder";
        settings.PairRename = false;
        settings.CollisionRule = "newname";
        settings.CollisionSeparator = "~";
        settings.CollisionPattern = "<p>";
        // The "newname" rule does not write a start value, so this one is lost in a save and
        // reload; the last test allows for that.
        settings.CollisionStartValue = "9";
        return settings;
    }

    void SetUp() override
    {
        auto kept = std::make_unique<TBatchMethodNewName>();
        kept->Mask = "kept";
        methods_.push_back(std::move(kept));
        settings_ = callerSettings();
    }

    void expectCallerStateUnchanged() const
    {
        // Fatal because the next line reads element 0. It leaves this helper but not the calling
        // test, which goes on to its next step.
        ASSERT_EQ(methods_.size(), 1u);
        EXPECT_EQ(newName(methods_, 0).Mask, "kept");
        EXPECT_TRUE(settings_ == callerSettings());
    }

    test::TTempDir dir_;
    TOwnedMethods methods_;
    TMethodListSettings settings_;
};

TEST_F(MethodListFile, SavesTheGoldenFileByteForByteAfterLoadingIt)
{
    // A local empty list rather than methods_, so the size checked below is that of the file
    // alone, without the fixture's "kept" method.
    TOwnedMethods methods;
    TMethodListSettings settings;
    EXPECT_EQ(TBatchMethodPersist::LoadMethodListFile(kGoldenFile, methods, settings), 0);

    ASSERT_EQ(methods.size(), 2u);
    const TBatchMethodNewName& first = newName(methods, 0);
    // The quotation marks and the tab have to be escaped in JSON, so this value tests unescaping
    // here and escaping in the save below.
    EXPECT_EQ(first.Description, "Date \"taken\"\tfirst");
    EXPECT_EQ(first.Mask, "<Img Year>-<Img Month>_<Name>");
    EXPECT_EQ(first.TagPage, 2);
    EXPECT_TRUE(first.Condition.Active());
    EXPECT_EQ(first.Condition.Field, TConditionField::ext);
    EXPECT_FALSE(newName(methods, 1).Active);
    EXPECT_EQ(newName(methods, 1).ApplyTo, TApplyTo::extension);
    EXPECT_EQ(settings.BatchMode, TBatchMode::move);
    EXPECT_EQ(settings.OutputFolder, "/home/anna/Fotos/<Img Year>/Ausgewählt");
    EXPECT_FALSE(settings.PairRename);
    EXPECT_EQ(settings.CollisionRule, "append_number");
    EXPECT_EQ(settings.CollisionSeparator, "-");
    EXPECT_EQ(settings.CollisionStartValue, "2");

    const std::string saved = dir_.file("saved.nmwr");
    TBatchMethodPersist::SaveMethodListFile(saved, methods, settings);
    // A comparison of raw bytes: key order, spacing, line ends and escapes all count, so any
    // change to the written form needs a new golden file.
    EXPECT_EQ(test::readFile(saved), test::readFile(kGoldenFile));
}

TEST_F(MethodListFile, WritesModeAndRuleKeysOnlyWhereTheyMeanSomething)
{
    struct Case
    {
        TBatchMode mode;
        std::string_view rule;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> head{"type", "program", "version", "batchmode"};
    // Puts the varying keys between the four fixed ones and "methods". With "pairrename" and
    // "namecollision.rule" the result has seven keys: type, program, version, batchmode,
    // pairrename, namecollision.rule, methods.
    const auto keys = [&](std::initializer_list<std::string> rest) {
        std::vector<std::string> all = head;
        all.insert(all.end(), rest);
        all.push_back("methods");
        return all;
    };
    // The folder is written for copy and move but not for rename. The separator goes with the
    // rules that build another name, the start value with append_number and append_character, and
    // the pattern with append_pattern and newname; "fail" and "ignore" need none of them.
    const Case cases[] = {
        {TBatchMode::rename, "fail", keys({"pairrename", "namecollision.rule"})},
        {TBatchMode::copy, "ignore", keys({"outputfolder", "pairrename", "namecollision.rule"})},
        {TBatchMode::rename, "append_number",
         keys({"pairrename", "namecollision.rule", "namecollision.separator",
               "namecollision.startvalue"})},
        {TBatchMode::rename, "append_character",
         keys({"pairrename", "namecollision.rule", "namecollision.separator",
               "namecollision.startvalue"})},
        {TBatchMode::rename, "append_imgsubsec",
         keys({"pairrename", "namecollision.rule", "namecollision.separator"})},
        {TBatchMode::move, "append_pattern",
         keys({"outputfolder", "pairrename", "namecollision.rule", "namecollision.separator",
               "namecollision.pattern"})},
        {TBatchMode::rename, "newname",
         keys({"pairrename", "namecollision.rule", "namecollision.separator",
               "namecollision.pattern"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TMethodListSettings settings;
        settings.BatchMode = c.mode;
        settings.CollisionRule = c.rule;
        const auto json = TBatchMethodPersist::MethodListToJson({}, settings);
        EXPECT_EQ(keysOf(json), c.keys);
        // An empty list is still written as an empty array, not as null.
        EXPECT_EQ(json["methods"], nlohmann::ordered_json::array());
    }
    TMethodListSettings copy;
    copy.BatchMode = TBatchMode::copy;
    EXPECT_EQ(TBatchMethodPersist::MethodListToJson({}, copy)["batchmode"], "copy");
}

TEST_F(MethodListFile, KeepsTheCallersValuesForMissingKeysAndResetsTheRule)
{
    EXPECT_EQ(load(R"({"methods" : []})"), 0);
    EXPECT_EQ(methods_.size(), 1u);
    // Mode, folder and pair switch stay; the rule is the file's, with its defaults.
    TMethodListSettings expected = callerSettings();
    // The file names no rule, yet the caller's "newname" with "~", "<p>" and "9" does not survive:
    // it becomes "fail" with "_" and two empty strings.
    expected.CollisionRule = "fail";
    expected.CollisionSeparator = "_";
    expected.CollisionPattern.clear();
    expected.CollisionStartValue.clear();
    EXPECT_TRUE(settings_ == expected);

    // A key that is present but empty differs from a missing one: the empty folder replaces
    // "/caller/folder". The mode is accepted with a capital letter, and "methods" may be absent.
    load(R"({"batchmode" : "Move", "outputfolder" : "", "pairrename" : true,)"
         R"( "namecollision.rule" : "no such rule"})");
    EXPECT_EQ(settings_.BatchMode, TBatchMode::move);
    EXPECT_EQ(settings_.OutputFolder, "");
    EXPECT_TRUE(settings_.PairRename);
    // Kept as read: the rule manager maps a key it does not know to "fail".
    EXPECT_EQ(settings_.CollisionRule, "no such rule");

    // An empty mode counts as not given, so the move set by the load before this one stays.
    load(R"({"batchmode" : ""})");
    EXPECT_EQ(settings_.BatchMode, TBatchMode::move);
}

TEST_F(MethodListFile, ChoosesTheFormByTheFirstBytes)
{
    // A bracket directly followed by a letter marks the INI form, and a byte-order mark ahead of
    // it is passed over.
    const std::string ini = "[header]\r\nbatchmode=move\r\n";
    EXPECT_NO_THROW(load("\xEF\xBB\xBF" + ini));
    EXPECT_EQ(settings_.BatchMode, TBatchMode::move);
    // The mode changes from move to copy, which shows that the UTF-16 text was really decoded and
    // not just accepted.
    EXPECT_NO_THROW(load("\xFF\xFE" + utf8ToUtf16("[header]\r\nbatchmode=copy\r\n", false)));
    EXPECT_EQ(settings_.BatchMode, TBatchMode::copy);
    // "_" lies between "Z" and "a" and counts as a letter.
    EXPECT_NO_THROW(load("[_x]\nbatchmode=move\n"));

    // Read as JSON, which they are not.
    for (const std::string_view bytes : {"[ header]\nbatchmode=move\n", "[1]", "x", "["}) {
        // The space after the bracket is enough to rule out the INI form. "[1]" is well-formed
        // JSON, but with an array at the top level it is refused too.
        SCOPED_TRACE(bytes);
        EXPECT_ANY_THROW(load(bytes));
    }

    // A file that holds nothing is an empty list.
    for (const std::string_view bytes : {"", " \r\n", "\xEF\xBB\xBF"}) {
        EXPECT_EQ(load(bytes), 0);
    }
    EXPECT_EQ(methods_.size(), 1u);
}

TEST_F(MethodListFile, ReadsTheOlderIniFormInEveryEncoding)
{
    // Values are quoted and end with a semicolon, so a semicolon inside one is escaped by its
    // character code: "a$?$59$:$b" is read as "a;b". Entry 1 names an unknown method and is
    // skipped, which leaves two methods and a count of 1.
    const std::string text =
        "[header]\r\n"
        "batchmode=Copy\r\n"
        "outputfolder=/out/Ärger\r\n"
        "pairrename=1\r\n"
        "[namecollision]\r\n"
        "rule=append_pattern\r\n"
        "separator=.\r\n"
        "pattern=<Inc Nr>\r\n"
        "[methods]\r\n"
        "0=methodname:\"TRenMethod_NewName\";methoddescription:\"größer\";mask:\"a$?$59$:$b\";"
        "applyto:\"extension\";active:\"0\";\r\n"
        "1=methodname:\"TRenMethod_Frobnicate\";x:\"1\";\r\n"
        "2=methodname:\"newname\";tagpage:\"4\";mask:\"<Name>\";\r\n";
    struct Case
    {
        std::string_view name;
        // Owns its bytes with their length, because UTF-16 text holds zero bytes that would end a
        // C string early.
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8", text},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 LE", "\xFF\xFE" + utf8ToUtf16(text, false)},
        {"UTF-16 BE", "\xFE\xFF" + utf8ToUtf16(text, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the fixture's method, and later those of the previous round, so that the size
        // check sees one load.
        methods_.clear();
        EXPECT_EQ(load(c.bytes), 1);
        ASSERT_EQ(methods_.size(), 2u);
        const TBatchMethodNewName& first = newName(methods_, 0);
        EXPECT_EQ(first.Description, "größer");
        EXPECT_EQ(first.Mask, "a;b");
        EXPECT_EQ(first.ApplyTo, TApplyTo::extension);
        EXPECT_FALSE(first.Active);
        // This entry has no active key, and a method without one is active.
        EXPECT_TRUE(newName(methods_, 1).Active);
        EXPECT_EQ(newName(methods_, 1).TagPage, 4);
        // The file gives no start value, so the caller's "9" is reset along with the rule.
        EXPECT_TRUE(settings_ == (TMethodListSettings{.BatchMode = TBatchMode::copy,
                                                      .OutputFolder = "/out/Ärger",
                                                      .PairRename = true,
                                                      .CollisionRule = "append_pattern",
                                                      .CollisionSeparator = ".",
                                                      .CollisionPattern = "<Inc Nr>",
                                                      .CollisionStartValue = ""}));
    }
}

TEST_F(MethodListFile, ReadsAnOlderIniFileInTheWindowsCodePage)
{
    methods_.clear();
    // The lone byte E9 is not valid UTF-8. It is taken as a Windows code page character and
    // arrives in the mask as UTF-8 "é".
    load("[methods]\n0=methodname:\"newname\";mask:\"caf\xE9\";\n");
    ASSERT_EQ(methods_.size(), 1u);
    EXPECT_EQ(newName(methods_, 0).Mask, "café");
}

TEST_F(MethodListFile, CountsEntriesSkippedForUnknownOrMissingNames)
{
    methods_.clear();
    // The caption "New Name" and the identifier "newname" are both found, but "NewName" is
    // neither, since case counts here. With the unknown name, the missing name and "outputfolder",
    // which is no method, that makes four skipped.
    EXPECT_EQ(load(R"({"methods" : [
        {"methodname" : "frobnicate"},
        {"mask" : "no name"},
        {"methodname" : "NewName"},
        {"methodname" : "outputfolder"},
        {"methodname" : "New Name", "mask" : "by caption"},
        {"methodname" : "newname", "mask" : "by identifier"}
    ]})"),
              4);
    ASSERT_EQ(methods_.size(), 2u);
    EXPECT_EQ(newName(methods_, 0).Mask, "by caption");
    EXPECT_EQ(newName(methods_, 1).Mask, "by identifier");
}

TEST_F(MethodListFile, LeavesTheCallersListAsItWasWhenALoadFailsHalfWay)
{
    // Nesting this deep would exhaust the stack of a parser that recursed without a limit; the
    // load has to end in an exception. It is tried inside a value and after a complete document.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Several texts hold good content ahead of the bad part. In the first, a loader that added
    // methods while reading would leave "new" behind "kept" before it failed on "both".
    const std::string broken[] = {
        R"({"methods" : [{"methodname" : "newname", "mask" : "new"},
                         {"methodname" : "newname", "applyto" : "both"}]})",
        R"({"methods" : [{"methodname" : "newname"}], "namecollision.rule" : "ignore",
            "batchmode" : "shuffle"})",
        R"({"methods" : [{"methodname" : "newname"},
                         {"methodname" : "newname", "condition" : {"field" : "size"}}]})",
        R"({"methods" : [{"methodname" : "newname"}, 7]})",
        R"({"methods" : {"methodname" : "newname"}})",
        R"({"methods" : [{"methodname" : "newname"}], "pairrename" : "yes"})",
        R"({"methods" : [{"methodname" : "newname"}],)",
        R"({"methods" : [{"methodname" : "listreplace", "replace" : [1, 2]}]})",
        R"({"methods" : [{"methodname" : "newname", "mask" : )" + deep + "}]}",
        R"({"methods" : [{"methodname" : "newname"}]} )" + deep,
        "[header]\nbatchmode=move\n[methods]\n0=methodname:\"newname\";\n"
        "1=methodname:\"newname\";applyto:\"both\";\n",
    };
    for (const std::string& bytes : broken) {
        // Shortened because two of the texts hold 200,000 brackets.
        SCOPED_TRACE(bytes.substr(0, 200));
        EXPECT_ANY_THROW(load(bytes));
        expectCallerStateUnchanged();
    }

    // Needs no failure for a load that returns, as the loop above already requires this text to
    // throw.
    try {
        load(broken[0]);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ApplyTo not recognized (both)");
    }
    // A missing file is an error, unlike an empty one, which loads as an empty list.
    EXPECT_THROW((void)TBatchMethodPersist::LoadMethodListFile(dir_.file("missing.nmwr"), methods_,
                                                               settings_),
                 std::runtime_error);
    expectCallerStateUnchanged();
}

TEST_F(MethodListFile, RefusesAFileLargerThanAnyMethodListUnread)
{
    const std::string path = dir_.write("huge.nmwr", "{\"methods\" : []}");
    // The file still starts with a valid list, so its size alone must cause the refusal. 4 GiB is
    // 2 to the power 32, which a size cut to 32 bits would turn into 0 and let pass; the LL keeps
    // the shift itself from overflowing an int.
    fs::resize_file(path, 4LL << 30); // sparse: nothing is written
    try {
        (void)TBatchMethodPersist::LoadMethodListFile(path, methods_, settings_);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("larger than 64 MiB"), std::string::npos) << e.what();
    }
    expectCallerStateUnchanged();
}

TEST_F(MethodListFile, KeepsThePreviousFileWhenASaveFails)
{
    const std::string path = dir_.write("list.nmwr", "previous");
    TBatchMethodNewName broken;
    // A value the save cannot put into words, so it throws while turning the list into text.
    broken.ApplyTo = static_cast<TApplyTo>(9);
    const TBatchMethod* list[] = {&broken};
    EXPECT_THROW(TBatchMethodPersist::SaveMethodListFile(path, list, settings_),
                 std::runtime_error);
    // Holds as long as the old file is not truncated before the whole list has been converted.
    EXPECT_EQ(test::readFile(path), "previous");

    // The same path takes a good save afterwards, so the failed one left nothing that blocks it.
    TBatchMethodPersist::SaveMethodListFile(path, methods_, settings_);
    TOwnedMethods reloaded;
    TMethodListSettings settings;
    EXPECT_EQ(TBatchMethodPersist::LoadMethodListFile(path, reloaded, settings), 0);
    ASSERT_EQ(reloaded.size(), 1u);
    EXPECT_EQ(newName(reloaded, 0).Mask, "kept");
    // The "newname" rule has no start value to write.
    TMethodListSettings expected = callerSettings();
    expected.CollisionStartValue.clear();
    EXPECT_TRUE(settings == expected);
}

} // namespace
} // namespace nmw
