// The ExifTool bridge: its output parser and capability lists against a fake exiftool that prints
// canned text, and reading against the real exiftool (a file deleted between listing and reading,
// a file name that holds "\n-all=", 2,000 files through an argument file).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_info.h"
#include "app/date_time.h"
#include "app/value_format.h"
#include "items/exiftool_items.h"
#include "items/ren_info.h"
#include "metadata/exiftool_meta.h"
#include "metadata/exiftool_util.h"
#include "support/exiftool_json.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;
using test::haveProgram;
using test::quoted;
using test::runCommand;
using test::TTempDir;

std::vector<TRenInfo*> pointers(const std::vector<std::unique_ptr<TRenInfo>>& items)
{
    std::vector<TRenInfo*> result;
    for (const auto& item : items)
        result.push_back(item.get());
    return result;
}

// A stand-in exiftool: prints the capability lists for "-ver", else the text of output.txt
// beside it.
std::string writeFakeExifTool(const TTempDir& dir, const std::string& output)
{
    dir.write("output.txt", output);
    const std::string script =
        dir.write("exiftool", "#!/bin/sh\n"
                              "if [ \"$1\" = -ver ]; then\n"
                              "  echo 12.57\n"
                              "  [ \"$2\" = -listf ] || exit 0\n"
                              "  echo 'Supported file extensions:'\n"
                              "  echo '  3FR JPG PCX'\n"
                              "  echo '  TXT'\n"
                              "  echo 'Writable file extensions:'\n"
                              "  echo '  JPG PNG'\n"
                              "  echo 'Writable tags:'\n"
                              "  echo '  Artist FileName FileModifyDate Directory XPComment'\n"
                              "  exit 0\n"
                              "fi\n"
                              "cat \"$(dirname \"$0\")/output.txt\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(ExifToolUtil, LoadsCapabilities_AndKeepsTheSharedCacheUnwritten)
{
    TTempDir dir;
    TExifToolUtil util;
    util.ExifToolPath = writeFakeExifTool(dir, "");
    const std::string userCache = dir.file("user.json");
    util.LoadCapabilities(dir.file("missing.json"), userCache);
    EXPECT_EQ(util.CacheVersion, static_cast<std::int32_t>(kAppVersion));
    EXPECT_TRUE(TExifToolUtil::ReadableExtensions().contains(".3fr"));
    EXPECT_TRUE(TExifToolUtil::ReadableExtensions().contains(".txt"));
    EXPECT_TRUE(TExifToolUtil::CanWriteExtension(".PNG"));
    EXPECT_EQ(TExifToolUtil::GetWritableFields(),
              (std::vector<std::string>{"Artist", "XPComment"}));
    const auto written = LoadJsonFile(userCache);
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["readable.extensions"], ".3fr;.jpg;.pcx;.txt");
    EXPECT_EQ((*written)["writable.fields"], "Artist;XPComment");
    EXPECT_EQ((*written)["version"], kAppVersion);

    // A cache in the program folder is used as it is: no list run, never written back.
    const std::string shared = dir.write("shared.json", R"({"version": 1,
        "readable.extensions": ".abc", "writable.extensions": ".abc", "writable.fields": "Only"})");
    const std::string before = test::readFile(shared);
    TExifToolUtil other;
    other.ExifToolPath = util.ExifToolPath;
    other.LoadCapabilities(shared, userCache);
    EXPECT_EQ(test::readFile(shared), before);
    EXPECT_EQ(other.CacheVersion, 1);
    EXPECT_EQ(TExifToolUtil::GetWritableFields(), (std::vector<std::string>{"Only"}));
}

// The window loads the lists on a thread of their own while forms may read them: a reader sees
// them whole (those of before, the cache's, or all ExifTool names), never part of them.
TEST(ExifToolUtil, ReadersSeeTheListsWholeWhileTheyLoad)
{
    TTempDir dir;
    constexpr std::size_t kTags = 20000;
    const std::string script = dir.write("exiftool", "#!/bin/sh\n"
                                                     "echo 12.57\n"
                                                     "[ \"$2\" = -listf ] || exit 0\n"
                                                     "echo 'Supported file extensions:'\n"
                                                     "echo '  JPG'\n"
                                                     "echo 'Writable file extensions:'\n"
                                                     "echo '  JPG'\n"
                                                     "echo 'Writable tags:'\n"
                                                     "seq 20000 | sed 's/^/  Tag/'\n");
    fs::permissions(script, fs::perms::owner_all);
    TExifToolUtil util;
    util.ExifToolPath = script;
    const std::size_t before = TExifToolUtil::GetWritableFields().size();
    std::atomic<bool> done{false};
    std::thread loader([&util, &done] {
        util.LoadCapabilities({}, {});
        done = true;
    });
    std::set<std::size_t> seen;
    while (!done)
        seen.insert(TExifToolUtil::GetWritableFields().size());
    loader.join();
    EXPECT_EQ(TExifToolUtil::GetWritableFields().size(), kTags);
    for (const std::size_t size : seen)
        EXPECT_TRUE(size == before || size == 0 || size == kTags) << size << " of " << kTags;
}

// A cache nested past the limit is a broken cache: rebuilt from ExifTool and written anew.
TEST(ExifToolUtil, RebuildsACacheNestedTooDeeply)
{
    TTempDir dir;
    TExifToolUtil util;
    util.ExifToolPath = writeFakeExifTool(dir, "");
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string userCache =
        dir.write("user.json", R"({"version": 1, "readable.extensions": ".abc", "x": )" + deep + "}");
    util.LoadCapabilities({}, userCache);
    EXPECT_TRUE(TExifToolUtil::ReadableExtensions().contains(".3fr"));
    const auto written = LoadJsonFile(userCache);
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["readable.extensions"], ".3fr;.jpg;.pcx;.txt");
    EXPECT_FALSE(written->contains("x"));
}

TEST(ExifToolUtil, ParsesBlocksByTheFileTheyName)
{
    TTempDir dir;
    std::vector<std::unique_ptr<TRenInfo>> items;
    for (const char* name : {"a.pcx", "b.pcx", "c.pcx"})
        items.push_back(std::make_unique<TRenInfo>(dir.write(name, "data"), true));
    const std::string folder = dir.path().string();
    // Blocks out of order, one for a file not asked for, and no block for b.pcx.
    const std::string output =
        "Error: File not found - " + folder +
        "/b.pcx\n"
        "-ExifToolVersion=12.57\n-FileName=c.pcx\n-Directory=" +
        folder +
        "\n"
        "-Comment=a=b\n-ThumbnailImage=(Binary data 5120 bytes, use -b option to extract)\n"
        "-ExifToolVersion=12.57\n-FileName=other.pcx\n-Directory=" +
        folder +
        "\n-Comment=x\n"
        "======== " +
        folder +
        "/a.pcx\n"
        "-ExifToolVersion=12.57\r\n-FileName=a.pcx\r\n-Directory=" +
        folder +
        "\r\n"
        "-Comment=first\r\n-Comment=second\r\nnot a value\r\n-=empty\r\n";
    TExifToolUtil util;
    util.ExifToolPath = writeFakeExifTool(dir, output);
    util.LoadCapabilities({}, {});
    ReadItems(util, pointers(items));

    EXPECT_EQ(items[0]->ExifToolValue("Comment"), "first");
    EXPECT_EQ(items[0]->ErrorCode, 0);
    EXPECT_EQ(items[2]->ExifToolValue("Comment"), "a=b");
    EXPECT_FALSE(items[2]->ExifToolData().contains("ThumbnailImage"));
    EXPECT_TRUE(items[1]->ExifToolRead);
    EXPECT_EQ(items[1]->ErrorCode, kErrExifTool);
    EXPECT_TRUE(items[1]->ExifToolData().empty());
    // .pcx has the ExifTool reader, which gets the values too.
    ASSERT_NE(dynamic_cast<TExifToolMeta*>(items[2]->MetaFile()), nullptr);
    EXPECT_EQ(items[2]->MetaFile()->GetValue("Comment"), "a=b");
}

TEST(ExifToolUtil, DerivesTheItemValues_OfFilesOnlyExifToolReads)
{
    // The item's size, date and length come from what ExifTool delivers, after the item's own
    // analysis found nothing to read; a relative name (as a command line gives it) finds its
    // block, which exiftool names "./a.pcx".
    TTempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    dir.write("a.pcx", "data");
    TRenInfo item("a.pcx", true);
    TAnalyzeSettings settings;
    (void)item.AnalyzeOwnFile(settings);
    EXPECT_EQ(item.Width, 0);
    TExifToolUtil util;
    util.ExifToolPath = writeFakeExifTool(
        dir, "-ExifToolVersion=12.57\n-FileName=a.pcx\n-Directory=.\n-ImageWidth=640\n"
             "-ImageHeight=480\n-CreateDate=2003:11:10 17:39:26\n-Duration=0:01:26\n");
    util.LoadCapabilities({}, {});
    TRenInfo* const items[] = {&item};
    ReadItems(util, items);
    fs::current_path(before);

    EXPECT_EQ(item.ErrorCode, 0);
    EXPECT_EQ(item.Width, 640);
    EXPECT_EQ(item.Height, 480);
    EXPECT_EQ(item.MediaDate, encodeDateTime({2003, 11, 10, 17, 39, 26, 0}));
    EXPECT_EQ(item.GetMetaInteger("Duration"), 86);
    EXPECT_EQ(item.ExifToolValue("Duration"), "0:01:26");
}

TEST(ExifToolUtil, ReadsDurationsInEveryFormExifToolPrints)
{
    const std::pair<std::string_view, std::optional<double>> cases[] = {
        {"12.34 s", 12.34},       {"0:01:26", 86.0},       {"1:02:03", 3723.0},
        {"0:00:31 (approx)", 31}, {"5.1 s (approx)", 5.1}, {"86", 86.0},
        {"", std::nullopt},       {"fast", std::nullopt},  {"1:2:3:4", std::nullopt},
        {"-5 s", std::nullopt},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(ExifToolDurationSeconds(text), seconds) << text;
}

// Whatever the run leaves at the output file's place is read only when it is a regular file,
// never through a link, and only up to the child-output cap; a FIFO there used to block for ever.
TEST(ExifToolUtil, ReadsTheOutputFileOnlyWhenItIsARegularFileOfSaneSize)
{
    TTempDir dir;
    const std::string secret = dir.write("secret.txt", "-ExifToolVersion=1\n-Comment=secret\n");
    const std::string makeOutput[] = {
        "mkfifo \"$out\"",
        "ln -s " + quoted(secret) + " \"$out\"",
        "printf -- '-ExifToolVersion=1\\n' > \"$out\"; truncate -s 1G \"$out\"",
    };
    std::vector<std::unique_ptr<TRenInfo>> items;
    items.push_back(std::make_unique<TRenInfo>(dir.write("a.pcx", "data"), true));
    for (const std::string& command : makeOutput) {
        SCOPED_TRACE(command);
        TExifToolUtil util;
        util.ExifToolPath = writeFakeExifTool(dir, "");
        util.LoadCapabilities({}, {});
        // The argument file names the output pattern on its fourth line.
        util.ExifToolPath = dir.write(
            "exiftool", "#!/bin/sh\nout=$(sed -n 4p \"$2\" | tr -d '\\r' | sed 's/%0f//')\n" +
                            command + "\n");
        fs::permissions(util.ExifToolPath, fs::perms::owner_all);
        util.CommandLineLimit = 0;
        items[0]->ExifToolRead = false;
        items[0]->ErrorCode = 0;
        ReadItems(util, pointers(items));
        EXPECT_EQ(items[0]->ErrorCode, kErrExifTool);
        EXPECT_EQ(items[0]->ExifToolValue("Comment"), "");
    }
}

TEST(ExifToolUtil, PassesOverFilesItCannotRead)
{
    TTempDir dir;
    std::vector<std::unique_ptr<TRenInfo>> items;
    for (const char* name : {".hidden.pcx", "empty.pcx", "plain.zip"})
        items.push_back(
            std::make_unique<TRenInfo>(dir.write(name, name[0] == 'e' ? "" : "x"), true));
    items[1]->SetSize(0);
    TExifToolUtil util;
    util.ExifToolPath = writeFakeExifTool(dir, "");
    util.LoadCapabilities({}, {});
    ReadItems(util, pointers(items));
    for (const auto& item : items) {
        EXPECT_TRUE(item->ExifToolRead) << item->Filename;
        EXPECT_EQ(item->ErrorCode, 0) << item->Filename;
    }
    EXPECT_EQ(util.Timeout, std::chrono::milliseconds(7000));

    TExifToolUtil missing;
    missing.ExifToolPath = dir.file("no-such-exiftool");
    TRenInfo item(dir.write("z.pcx", "x"), true);
    EXPECT_THROW(ReadItem(missing, item), EExifToolError);
}

TEST(ExifToolUtil, ArgumentFileLinesCannotCarryOptions)
{
    EXPECT_EQ(TExifToolUtil::ArgumentFileLine("/a/b c.jpg"), "/a/b c.jpg");
    EXPECT_EQ(TExifToolUtil::ArgumentFileLine("/a/x\n-all=\r\\\".jpg"),
              "#[CSTR]/a/x\\n-all=\\r\\\\\\\".jpg");
    EXPECT_EQ(TExifToolUtil::ArgumentFileLine("/a/$x\n.jpg"), std::nullopt);
    EXPECT_EQ(TExifToolUtil::ArgumentFileLine("/a/$x@y.jpg"), "/a/$x@y.jpg");
}

// ---- Against the real exiftool ----

class RealExifTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveProgram("exiftool") || !haveProgram("convert"))
            GTEST_SKIP() << "exiftool or ImageMagick is not installed";
        util_.LoadCapabilities({}, {});
        ASSERT_TRUE(TExifToolUtil::ReadableExtensions().contains(".jpg"));
    }

    // A small JPEG whose Make is make.
    std::string makeJpeg(const std::string& path, const std::string& make)
    {
        EXPECT_TRUE(runCommand("convert -size 8x8 xc:red " + quoted(path) +
                               " && exiftool -q -q -overwrite_original -Make=" + make + " " +
                               quoted(path)));
        return path;
    }

    TExifToolUtil util_;
};

TEST_F(RealExifTool, GivesEachFileItsOwnValues_WhenOneIsMissing)
{
    TTempDir dir;
    std::vector<std::unique_ptr<TRenInfo>> items;
    for (const char* make : {"First", "Middle", "Last"})
        items.push_back(
            std::make_unique<TRenInfo>(makeJpeg(dir.file(std::string(make) + ".jpg"), make), true));
    fs::remove(items[1]->Filename);
    for (const std::size_t limit : {kExifToolCommandLineLimit, std::size_t{0}}) {
        SCOPED_TRACE(limit);
        for (const auto& item : items) {
            item->ExifToolRead = false;
            item->ExifToolData().clear();
            item->ErrorCode = 0;
        }
        util_.CommandLineLimit = limit;
        ReadItems(util_, pointers(items));
        EXPECT_EQ(items[0]->ExifToolValue("Make"), "First");
        EXPECT_EQ(items[1]->ErrorCode, kErrExifTool);
        EXPECT_EQ(items[1]->ExifToolValue("Make"), "");
        EXPECT_EQ(items[2]->ExifToolValue("Make"), "Last");
        EXPECT_EQ(items[2]->ErrorCode, 0);
    }
}

// exiftool's plain output would print the line break of "a\nb.jpg" as ".", making its block look
// like the one of "a.b.jpg": a file it answers nothing for must not take its neighbour's values.
TEST_F(RealExifTool, NamesThatPrintAlike_GetOnlyTheirOwnValues)
{
    TTempDir dir;
    const std::string withBreak = makeJpeg(dir.file("a\nb.jpg"), "Break");
    const std::string withDot = makeJpeg(dir.file("a.b.jpg"), "Dot");
    const std::string breakBytes = test::readFile(withBreak);
    const std::string dotBytes = test::readFile(withDot);
    // Both orders, with both files there and with either one gone.
    for (const bool breakFirst : {true, false}) {
        for (const std::string& gone : {std::string(), withBreak, withDot}) {
            SCOPED_TRACE(std::to_string(breakFirst) + " " + gone);
            test::writeFile(withBreak, breakBytes);
            test::writeFile(withDot, dotBytes);
            if (!gone.empty())
                fs::remove(gone);
            std::vector<std::unique_ptr<TRenInfo>> items;
            items.push_back(std::make_unique<TRenInfo>(breakFirst ? withBreak : withDot, true));
            items.push_back(std::make_unique<TRenInfo>(breakFirst ? withDot : withBreak, true));
            ReadItems(util_, pointers(items));
            for (const auto& item : items) {
                const bool isBreak = item->Filename == withBreak;
                if (item->Filename == gone) {
                    EXPECT_EQ(item->ErrorCode, kErrExifTool);
                    EXPECT_EQ(item->ExifToolValue("Make"), "");
                } else {
                    EXPECT_EQ(item->ErrorCode, 0);
                    EXPECT_EQ(item->ExifToolValue("Make"), isBreak ? "Break" : "Dot");
                }
            }
        }
    }
}

TEST_F(RealExifTool, FileNameWithOptionText_ChangesNothing)
{
    TTempDir dir;
    const std::string tricky = makeJpeg(dir.file("x\n-all=.jpg"), "Kept");
    const std::string plain = makeJpeg(dir.file("plain.jpg"), "Plain");
    const std::string trickyBefore = test::readFile(tricky);
    const std::string plainBefore = test::readFile(plain);
    std::vector<std::unique_ptr<TRenInfo>> items;
    items.push_back(std::make_unique<TRenInfo>(tricky, true));
    items.push_back(std::make_unique<TRenInfo>(plain, true));
    util_.CommandLineLimit = 0; // through the argument file
    ReadItems(util_, pointers(items));
    EXPECT_EQ(test::readFile(tricky), trickyBefore);
    EXPECT_EQ(test::readFile(plain), plainBefore);
    EXPECT_EQ(items[0]->ExifToolValue("Make"), "Kept");
    EXPECT_EQ(items[1]->ExifToolValue("Make"), "Plain");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// Every name reaches exiftool as a file, for reading and for writing, on the command line and in
// an argument file alike: one that starts with "-" or holds what a command line or an argument
// file could take for an option, a comment or a separator. Each gets its own value.
TEST_F(RealExifTool, NamesThatLookLikeOptions_AreReadAndWrittenAsFiles)
{
    TTempDir dir;
    const std::string names[] = {
        "-o.jpg",       "-.jpg",      "--.jpg",     "-@.jpg",        "-ver.jpg",
        "-execute.jpg", "-all=.jpg",  "-a = b.jpg", "-if.jpg",       "@a.jpg",
        "#x.jpg",       " lead.jpg",  "trail .jpg", "$HOME.jpg",     "a;b.jpg",
        "q\".jpg",      "back\\slash.jpg",          "tab\tx.jpg",   "x\n-all=.jpg",
        "x\n@y.jpg",    "y\n$z.jpg", "cr\r.jpg",
    };
    // Each file its own Make, put into the same bytes ("Value00" becomes "Value07" ...).
    const std::string bytes = test::readFile(makeJpeg(dir.file("base.jpg"), "Value00"));
    const std::size_t at = bytes.find("Value00");
    ASSERT_NE(at, std::string::npos);
    const auto value = [](std::size_t i) {
        return "Value" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    };
    std::vector<std::unique_ptr<TRenInfo>> items;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        std::string own = bytes;
        own.replace(at, 7, value(i));
        items.push_back(std::make_unique<TRenInfo>(dir.write("n/" + names[i], own), true));
        EXPECT_TRUE(CanReadItem(*items.back())) << names[i];
    }
    // Written as files, never taken as options: ExifTool writes them in place.
    const std::size_t written[] = {0, 5, 7, 19};
    for (const std::size_t i : written)
        EXPECT_TRUE(util_.WriteTag(items[i]->Filename, "Make", "New" + value(i))) << names[i];
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("n")), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(std::size(names)));
    for (const std::size_t limit : {kExifToolCommandLineLimit, std::size_t{0}}) {
        SCOPED_TRACE(limit);
        for (const auto& item : items) {
            item->ExifToolRead = false;
            item->ExifToolData().clear();
        }
        util_.CommandLineLimit = limit;
        ReadItems(util_, pointers(items));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool isNew = std::find(std::begin(written), std::end(written), i) !=
                               std::end(written);
            EXPECT_EQ(items[i]->ExifToolValue("Make"), (isNew ? "New" : "") + value(i))
                << names[i];
            EXPECT_EQ(items[i]->ErrorCode, 0) << names[i];
        }
    }
}

TEST_F(RealExifTool, ManyFiles_GoThroughAnArgumentFile_AndLeaveNoTemporaryFile)
{
    TTempDir dir;
    const std::string temp = dir.file("tmp");
    fs::create_directories(temp);
    const char* oldTemp = std::getenv("TMPDIR");
    const std::string savedTemp = oldTemp != nullptr ? oldTemp : "";
    setenv("TMPDIR", temp.c_str(), 1);

    const std::string first = makeJpeg(dir.file("p0.jpg"), "Many");
    const std::string bytes = test::readFile(first);
    std::vector<std::unique_ptr<TRenInfo>> items;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "photos/picture-number-" + std::to_string(i) + ".jpg";
        items.push_back(std::make_unique<TRenInfo>(dir.write(name, bytes), true));
    }
    ReadItems(util_, pointers(items));
    if (oldTemp != nullptr)
        setenv("TMPDIR", savedTemp.c_str(), 1);
    else
        unsetenv("TMPDIR");

    EXPECT_EQ(util_.Timeout, std::chrono::milliseconds(7000 + 750 * 2000));
    int withValues = 0;
    for (const auto& item : items)
        withValues += item->ExifToolValue("Make") == "Many" ? 1 : 0;
    EXPECT_EQ(withValues, 2000);
    EXPECT_TRUE(fs::is_empty(temp));
}

// A value is read as the file holds it, control characters included, through the command line and
// the argument file alike, and a value written reaches the file whole.
TEST_F(RealExifTool, ValuesAreReadAndWrittenAsTheFileHoldsThem)
{
    struct Case
    {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"LF", "line1\nline2"},
        {"CR LF", "line1\r\nline2"},
        {"both", "line1\nline2\r\nline3"},
        {"tab", "a\tb"},
        {"leading tab and break", "\t\nlead"},
        {"backslashes that look like escapes", "C:\\new\\x41\\t"},
        {"other control characters", "a\001b\177"},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = makeJpeg(dir.file("v.jpg"), "Before");
        ASSERT_TRUE(util_.WriteTag(path, "Artist", c.value));
        // The EXIF text as stored, ended by its NUL.
        EXPECT_NE(test::readFile(path).find(c.value + '\0'), std::string::npos);
        for (const std::size_t limit : {kExifToolCommandLineLimit, std::size_t{0}}) {
            SCOPED_TRACE(limit);
            util_.CommandLineLimit = limit;
            TRenInfo item(path, true);
            ReadItem(util_, item);
            EXPECT_EQ(item.ExifToolValue("Artist"), c.value);
            EXPECT_EQ(item.ExifToolValue("Make"), "Before");
        }
        util_.CommandLineLimit = kExifToolCommandLineLimit;
    }
}

TEST(ExifToolUtil, UnescapesValuesAsExifToolEscapesThem)
{
    EXPECT_EQ(ExifToolUnescapedValue(R"(a\nb\r\n\tc\\d\x01\x7f)"), "a\nb\r\n\tc\\d\x01\x7f");
    // NUL is dropped as the plain output drops it; what ExifTool never writes is kept.
    EXPECT_EQ(ExifToolUnescapedValue(R"(a\x00b)"), "ab");
    EXPECT_EQ(ExifToolUnescapedValue(R"(\q\x4\xZZ\)"), R"(\q\x4\xZZ\)");
    EXPECT_EQ(ExifToolUnescapedValue("plain. text"), "plain. text");
}

TEST_F(RealExifTool, WritesOneTag)
{
    TTempDir dir;
    const std::string path = makeJpeg(dir.file("w.jpg"), "Before");
    EXPECT_TRUE(util_.WriteTag(path, "Make", "After"));
    EXPECT_EQ(util_.Timeout, std::chrono::milliseconds(5000));
    TRenInfo item(path, true);
    ReadItem(util_, item);
    EXPECT_EQ(item.ExifToolValue("Make"), "After");
    EXPECT_FALSE(util_.WriteTag(dir.file("missing.jpg"), "Make", "X"));
}

} // namespace
} // namespace nmw
