#include "batch/undo/undo_list.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "app/file_system_fixtures.h"
#include "app/json_text.h"
#include "app/value_format.h"
#include "support/heap_peak.h"
#include "support/temp_dir.h"
#include "batch/undo/undo_file_limit.h"
#include "batch/undo/undo_file_size.h"
#include "batch/undo/undo_record.h"
#include "batch/undo_jobs/undo_revert.h"
#include "batch/undo_jobs/undo_job_list.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

std::string undoJson(std::string_view datetime, std::string_view undoType,
                     std::string_view batchMode, std::string_view files)
{
    std::string text = "{\"type\":\"undo\"";
    if (!datetime.empty())
        text += ",\"datetime\":\"" + std::string(datetime) + "\"";
    if (!undoType.empty())
        text += ",\"undotype\":\"" + std::string(undoType) + "\"";
    if (!batchMode.empty())
        text += ",\"batchmode\":\"" + std::string(batchMode) + "\"";
    if (!files.empty())
        text += ",\"files\":" + std::string(files);
    return text + "}";
}

TEST(TUndoList, SavesAndLoadsItsFile)
{
    test::TTempDir dir;
    TUndoList list;
    list.UndoType = TUndoType::folders;
    list.BatchMode = TBatchMode::move;
    list.Add("/a/old", "/b/new");
    list.Add("/a/x", "/a/y");
    list.CreatedFolders = {"/b", "/b/r\xe9s"};
    const std::string file = dir.file("1700000000.json");
    list.Save(file);
    EXPECT_EQ(list.UndoFileName, file);
    EXPECT_EQ(test::readFile(file), formatJsonText(LoadJsonFile(file).value()));
    const std::string text = test::readFile(file);
    EXPECT_NE(text.find("\"batchmode\" : \"Move\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"undotype\" : \"folders\""), std::string::npos);
    EXPECT_NE(TUndoList::GetFileDate(file), 0);

    TUndoList loaded;
    loaded.Load(file);
    EXPECT_EQ(loaded.UndoType, TUndoType::folders);
    EXPECT_EQ(loaded.BatchMode, TBatchMode::move);
    ASSERT_EQ(loaded.Count(), 2u);
    EXPECT_EQ(loaded.GetItem(1).OldFilename, "/a/x");
    EXPECT_EQ(loaded.GetItem(1).NewFilename, "/a/y");
    EXPECT_NE(loaded.GetItem(0).Id, loaded.GetItem(1).Id);
    EXPECT_EQ(loaded.CreatedFolders, list.CreatedFolders);
}

TEST(TUndoList, WritesTheProgramsJsonLayout)
{
    test::TTempDir dir;
    TUndoList list;
    list.Add("/a/plain", "/a/\"quoted\" \\ \xc3\xa9t\xc3\xa9\ttab");
    list.Add("/a/x", "/a/y");
    const std::string file = dir.file("u.json");
    list.Save(file);
    const std::string text = test::readFile(file);
    EXPECT_EQ(text, formatJsonText(nlohmann::ordered_json::parse(text)));
    TUndoList loaded;
    loaded.Load(file);
    EXPECT_EQ(loaded.GetItem(0).NewFilename, "/a/\"quoted\" \\ \xc3\xa9t\xc3\xa9\ttab");

    TUndoList empty;
    empty.Save(file);
    const std::string emptyText = test::readFile(file);
    EXPECT_EQ(emptyText, formatJsonText(nlohmann::ordered_json::parse(emptyText)));
}

TEST(TUndoList, LoadTable)
{
    struct Case
    {
        std::string_view name;
        std::string json;
        std::string error; // "" = loads
        TBatchMode mode = TBatchMode::rename;
        std::size_t count = 0;
    };
    const std::string oneFile = R"([{"oldfilename":"/a","newfilename":"/b"}])";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Case cases[] = {
        {"batch mode in any case", undoJson("", "files", "MOVE", oneFile), "", TBatchMode::move, 1},
        {"no batch mode is rename", undoJson("", "files", "", oneFile), "", TBatchMode::rename, 1},
        {"no files is an empty list", undoJson("", "folders", "Copy", ""), "", TBatchMode::copy},
        {"undotype compared exactly", undoJson("", "Files", "", ""), "Unkown undotype: Files"},
        {"unknown batch mode", undoJson("", "files", "shuffle", ""),
         "Batch mode not recognized (shuffle)"},
        // Read as refused records, which fail alone.
        {"blank old name", undoJson("", "files", "", R"([{"newfilename":"/b"}])"), "",
         TBatchMode::rename, 1},
        {"blank new name", undoJson("", "files", "", R"([{"oldfilename":"/a"}])"), "",
         TBatchMode::rename, 1},
        {"not an object", "[1]", "*"},
        {"not JSON", "{\"undotype\":", "*"},
        {"empty", "", "*"},
        {"nested past the limit", undoJson("", "files", "", "[" + deep + "]"),
         "The JSON text is nested more than 128 levels deep"},
    };
    test::TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("u.json", c.json);
        TUndoList list;
        if (c.error.empty()) {
            list.Load(file);
            EXPECT_EQ(list.BatchMode, c.mode);
            EXPECT_EQ(list.Count(), c.count);
        } else {
            try {
                list.Load(file);
                ADD_FAILURE() << "loaded";
            } catch (const std::exception& e) {
                if (c.error != "*") {
                    EXPECT_EQ(std::string(e.what()), c.error);
                }
            }
        }
    }
}

// Files that cannot be read are listed with the reason, never deleted for their age; an empty
// file (the name a running batch reserved) is not listed.
TEST(TUndoJobList, KeepsThirtyDays_ListsUnreadableFilesWithTheirReason_NewestFirst)
{
    test::TTempDir dir;
    const TDateTime now = TextToDateTime("2026-06-30 12:00:00");
    const auto write = [&](const std::string& name, std::string_view datetime) {
        return dir.write(name, undoJson(datetime, "files", "", "[]"));
    };
    const std::string old = write("1.json", "2026-05-31 12:00:00");     // exactly 30 days
    const std::string younger = write("2.json", "2026-05-31 12:01:00"); // a minute younger
    const std::string newest = write("17000000002.json", "2026-06-30 11:00:00");
    const std::string noDate = write("4.json", "");
    const std::string badDate = write("5.json", "2026-99-99 99:99:99");
    const std::string truncated = dir.write("6.json", "{\"datetime\":\"2026-");
    const std::string other = dir.write("7.txt", undoJson("2020-01-01 00:00:00", "files", "", ""));
    const std::string deep = dir.write("8.json", "{\"x\":" + std::string(100000, '['));
    // A sparse file far larger than any undo file: refused by its size, never read.
    const std::string huge = dir.write("x.json", undoJson("2026-06-30 11:00:00", "files", "", ""));
    fs::resize_file(huge, 4LL << 30);
    // A save killed half way: its temporary file goes once it is old, a user's file stays.
    const std::string leftOver = dir.write(".nmw-0123456789ab.tmp", "{");
    const std::string users = dir.write(".nmw-mine.tmp", "{");
    for (const std::string& file : {leftOver, users})
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));

    const std::string reserved = dir.write("17000000003.json", "");
    fs::last_write_time(truncated, fs::file_time_type::clock::now() - std::chrono::days(300));

    TUndoJobList jobs;
    jobs.Load(dir.path().string(), now);
    std::vector<std::string> readable;
    std::map<std::string, std::string> unreadable;
    for (const TUndoJob& job : jobs.Jobs) {
        if (job.Unreadable.empty())
            readable.push_back(job.JobFileName);
        else
            unreadable[job.JobFileName] = job.Unreadable;
    }
    EXPECT_EQ(readable, (std::vector<std::string>{newest, younger}));
    ASSERT_EQ(unreadable.size(), 5u);
    for (const std::string& file : {noDate, badDate, truncated, deep, huge})
        EXPECT_TRUE(unreadable.contains(file)) << file;
    EXPECT_EQ(unreadable[noDate], "its date is missing or damaged");
    EXPECT_NE(unreadable[huge].find("larger than 2048 MiB"), std::string::npos) << unreadable[huge];
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(leftOver));
    for (const std::string& kept : {noDate, badDate, truncated, other, deep, huge, users, reserved})
        EXPECT_TRUE(fs::exists(kept)) << kept;

    TUndoList list;
    try {
        list.Load(huge);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("larger than 2048 MiB"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW((void)TUndoList::GetFileDate(deep), EJsonTooDeep);
}

// Whatever the first lines of a file say, it is deleted for its age only when the whole of it
// reads as sound: each damaged shape below is dated 2020 at the top and kept, listed as unreadable
// with the reason. A sound file of the same date, records and all, goes.
TEST(TUndoJobList, DeletesForAgeOnlyAFileThatReadsWhole)
{
    test::TTempDir dir;
    const TDateTime now = TextToDateTime("2026-06-30 12:00:00");
    const std::string head = R"({"type":"undo","datetime":"2020-01-01 00:00:00")";
    const std::string record = R"({"oldfilename":"/a/b.txt","newfilename":"/a/c.txt"})";
    const std::string sound = head + R"(,"undotype":"files","files":[)" + record + "]}";
    struct TCase
    {
        const char* name;
        std::string text;
    };
    const std::vector<TCase> cases{
        {"garbage after the date", head + ",garbage"},
        {"cut after the date", head + ","},
        {"cut after the type", head + R"(,"undotype":"files")"},
        {"garbage among the records",
         head + R"(,"undotype":"files","files":[)" + record + ",xyz]}"},
        {"cut in a record", sound.substr(0, sound.size() - 12)},
        {"cut after the records", sound.substr(0, sound.size() - 1)},
        {"a record too long to read", head + R"(,"undotype":"files","files":[{"oldfilename":"/)" +
                                          std::string(kMaxUndoRecordBytes, 'x') +
                                          R"(","newfilename":"/y"}]})"},
        {"an unknown undo type", head + R"(,"undotype":"Files","files":[)" + record + "]}"},
        {"an unknown batch mode", head + R"(,"undotype":"files","batchmode":"Zip","files":[]})"},
        {"more after the object", sound + " {}"},
        {"nested too deep further on",
         head + R"(,"undotype":"files","x":)" + std::string(100000, '[')},
        {"a damaged second date",
         head + R"(,"undotype":"files","datetime":"2020-99-99 00:00:00"})"},
    };
    std::vector<std::string> damaged;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        damaged.push_back(dir.write(std::to_string(100 + i) + ".json", cases[i].text));
        fs::last_write_time(damaged.back(),
                            fs::file_time_type::clock::now() - std::chrono::days(800));
    }
    const std::string soundFile = dir.write("1.json", sound);
    TUndoList saved;
    saved.Add("/a/d.txt", "/a/e.txt");
    const std::string savedFile = (dir.path() / "2.json").string();
    saved.Save(savedFile, TextToDateTime("2020-01-01 00:00:00"));

    TUndoJobList jobs;
    jobs.Load(dir.path().string(), now);
    std::map<std::string, std::string> listed;
    for (const TUndoJob& job : jobs.Jobs)
        listed[job.JobFileName] = job.Unreadable;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(fs::exists(damaged[i]));
        ASSERT_TRUE(listed.contains(damaged[i]));
        EXPECT_FALSE(listed[damaged[i]].empty());
    }
    EXPECT_EQ(listed.size(), cases.size());
    EXPECT_FALSE(fs::exists(soundFile));
    EXPECT_FALSE(fs::exists(savedFile));
}

TEST(TUndoList, NewUndoFileNamesAreUnixTimesMadeUnique)
{
    test::TTempDir dir;
    const std::string first = NewUndoFileName(dir.path().string());
    const std::string stem = fs::path(first).stem().string();
    EXPECT_EQ(fs::path(first).extension(), ".json");
    EXPECT_EQ(stem.size(), 10u);
    test::writeFile(first, "{}");
    const std::string second = NewUndoFileName(dir.path().string());
    // The clock may have moved on to the next second in between.
    if (fs::path(second).stem().string().starts_with(stem)) {
        EXPECT_EQ(fs::path(second).stem().string(), stem + "2");
    }
}

TEST(TUndoList, KeepsNamesThatAreNotUtf8Exactly)
{
    // A Latin-1 name and a stray byte: the readable text has replacement characters, the exact
    // bytes travel beside it; a valid name is written as before.
    test::TTempDir dir;
    TUndoList list;
    list.Add("/a/caf\xe9.txt", "/a/cafe.txt");
    list.Add("/a/ok.txt", "/a/\xff\xfe.txt");
    const std::string file = dir.file("1700000000.json");
    list.Save(file);
    const std::string text = test::readFile(file);
    EXPECT_NE(text.find("\"oldfilenamehex\" : \"2f612f636166e92e747874\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"newfilename\" : \"/a/cafe.txt\"\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("newfilenamehex\" : \"2f612f636166652e747874"), std::string::npos);

    TUndoList loaded;
    loaded.Load(file);
    ASSERT_EQ(loaded.Count(), 2u);
    EXPECT_EQ(loaded.GetItem(0).OldFilename, "/a/caf\xe9.txt");
    EXPECT_EQ(loaded.GetItem(0).NewFilename, "/a/cafe.txt");
    EXPECT_EQ(loaded.GetItem(1).OldFilename, "/a/ok.txt");
    EXPECT_EQ(loaded.GetItem(1).NewFilename, "/a/\xff\xfe.txt");

    // Damaged bytes are refused, never read as some other name.
    for (const std::string_view hex : {"2f6", "zz"}) {
        test::writeFile(file, undoJson("2024-01-01T00:00:00", "files", "Rename",
                                       R"([{"oldfilename":"x","oldfilenamehex":")" +
                                           std::string(hex) + R"(","newfilename":"y"}])"));
        loaded.Load(file);
        ASSERT_EQ(loaded.Count(), 1u);
        EXPECT_EQ(loaded.GetItem(0).Refusal, "a name is malformed");
    }
}

// Every undo file the program writes, it reads: 9,000 items with paths of 3.8 KB that are not
// UTF-8 (each such byte takes three bytes of replacement text and two hexadecimal digits) make a
// file larger than the 256 MiB the reader once took. Loading all of it is left to the benchmark
// (it takes a minute in this build); the reader's limit is the one Load checks first.
TEST(TUndoList, ReadsBackWhatItWrote_ManyLongNamesThatAreNotUtf8)
{
    test::TTempDir dir;
    const std::string folder = "/archive/" + std::string(3800, '\xe9');
    TUndoList list;
    for (int i = 0; i < 9000; ++i)
        list.Add(folder + "/" + std::to_string(i), folder + "/new" + std::to_string(i));
    const std::string file = dir.file("1700000000.json");
    list.Save(file);
    EXPECT_GT(fs::file_size(file), 256u << 20);
    EXPECT_LE(static_cast<std::int64_t>(fs::file_size(file)), kMaxUndoFileBytes);
    EXPECT_GT(TUndoList::GetFileDate(file), 0);
    TUndoJobList jobs;
    jobs.Load(dir.path().string());
    ASSERT_EQ(jobs.Jobs.size(), 1u);
    EXPECT_EQ(jobs.Jobs[0].JobFileName, file);
}

// The writer keeps to the limit the reader has: a list whose file would be larger is refused
// before it replaces anything (the previous file stays, no temporary file is left), and every
// file it writes loads. The batch's bound is never below what is written. The limit is lowered
// here; the real one holds the default list limit of the longest names (see kMaxUndoFileBytes).
TEST(TUndoList, WritesNoFileLargerThanItReads)
{
    test::TTempDir dir;
    const std::string file = dir.file("1700000000.json");
    const std::string previous = undoJson("2024-01-01 00:00:00", "files", "", "[]");
    const TUndoFileLimitForTests limit(64 * 1024);
    TUndoList list;
    list.CreatedFolders = {"/t/" + std::string(100, '\x01')};
    bool refused = false;
    for (int i = 0; !refused; ++i) {
        SCOPED_TRACE(i);
        test::writeFile(file, previous);
        list.Add("/s/" + std::string(200, '\xff') + std::to_string(i),
                 "/t/" + std::string(100, '\x01') + "/" + std::to_string(i),
                 TUndoIdentity{1, static_cast<std::uint64_t>(i), false, 5, -7});
        TUndoFileSize bound(list.UndoType, list.BatchMode);
        for (const TUndoItem& item : list.UndoItems)
            bound.AddRecord(item.OldFilename, item.NewFilename);
        for (const std::string& folder : list.CreatedFolders)
            bound.AddCreatedFolder(folder);
        try {
            list.Save(file);
        } catch (const std::runtime_error& e) {
            refused = true;
            EXPECT_NE(std::string(e.what()).find("larger than 65536 bytes"), std::string::npos)
                << e.what();
            EXPECT_FALSE(bound.Fits());
            EXPECT_EQ(test::readFile(file), previous);
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                      1);
            continue;
        }
        const auto written = static_cast<std::int64_t>(fs::file_size(file));
        EXPECT_LE(written, bound.BytesAtMost());
        TUndoList loaded;
        loaded.Load(file);
        EXPECT_EQ(loaded.Count(), list.Count());
        EXPECT_EQ(loaded.CreatedFolders, list.CreatedFolders);
    }
    EXPECT_GT(list.Count(), 20u);
}

// The limit holds a batch of the default list limit (30,000 items) whose every path is as long as
// a path the system renames can be (a folder of 4,095 bytes and a name of 255) and made of the
// bytes that take the most room in the file.
TEST(TUndoFileSize, TheDefaultListLimitOfTheLongestPathsFits)
{
    const std::string longest = "/" + std::string(4094, '\x01') + "/" + std::string(255, '\x01');
    TUndoFileSize one(TUndoType::files, TBatchMode::move);
    const std::int64_t empty = one.BytesAtMost();
    one.AddRecord(longest, longest);
    const std::int64_t record = one.BytesAtMost() - empty;
    EXPECT_GT(record, 60000);
    EXPECT_LE(empty + 30000 * record, kMaxUndoFileBytes);
}

// The file is read record by record, and reads as a tree of the whole file would: members in any
// order, a member given twice counts with its last value, a record may hold more than it needs.
TEST(TUndoList, ReadsRecordByRecordAsATreeWould)
{
    struct Case
    {
        std::string_view name;
        std::string json;
        std::string error; // "" = loads, "*" = any error
        std::size_t count = 0;
        std::size_t folders = 0;
        TBatchMode mode = TBatchMode::rename;
    };
    const std::string record = R"({"oldfilename":"/a","newfilename":"/b"})";
    const std::string folder = R"({"foldername":"/f"})";
    const Case cases[] = {
        {"members after the records",
         R"({"files":[)" + record + "," + record + R"(],"createdfolders":[)" + folder +
             R"(],"batchmode":"Move","undotype":"files"})",
         "", 2, 1, TBatchMode::move},
        {"folders before the records",
         R"({"createdfolders":[)" + folder + "," + folder + R"(],"undotype":"folders","files":[)" +
             record + "]}",
         "", 1, 2},
        {"the last files array counts",
         R"({"undotype":"files","files":[)" + record + "," + record + R"(],"files":[)" + record +
             "]}",
         "", 1},
        {"files that are no array",
         R"({"undotype":"files","files":[)" + record + R"(],"files":{"x":[1,{"y":2}]}})", "", 0},
        {"nested values in records and members",
         R"({"x":{"files":[1]},"undotype":"files","files":[{"oldfilename":"/a","more":{"z":[[]]},)"
         R"("newfilename":"/b"},[1,[2]],"text",null,{}]})",
         "", 5},
        {"byte-order mark", "\xEF\xBB\xBF" + undoJson("", "files", "", "[" + record + "]"), "", 1},
        {"a file that is white space", " \r\n\t", "Undo file is empty: *"},
        {"an array", "[" + record + "]", "holds array where"},
        {"a text", R"("files")", "holds string where"},
        {"an undotype that is no text", R"({"undotype":["files"],"files":[]})", "*"},
        {"cut off in a record", R"({"undotype":"files","files":[{"oldfilename":"/a")", "*"},
        {"texts holding brackets, quotes and escapes",
         R"({"undotype":"files","files":[{"oldfilename":"/a]}\"{[\\","newfilename":"/b"}]})", "",
         1},
        {"escaped member names", R"({"\u0075ndotype":"files","\u0066iles":[)" + record + "]}", "",
         1},
        {"blanks everywhere",
         " \r\n{ \"undotype\" :\t\"files\" , \"files\" : [ \r\n" + record + " , " + record +
             " ] } \n",
         "", 2},
        {"a comma too many", R"({"undotype":"files","files":[)" + record + ",]}", "*"},
        {"a comma missing", R"({"undotype":"files","files":[)" + record + record + "]}", "*"},
        {"more after the object", undoJson("", "files", "", "[]") + "{}", "*"},
    };
    test::TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("u.json", c.json);
        TUndoList list;
        if (c.error.empty()) {
            list.Load(file);
            EXPECT_EQ(list.Count(), c.count);
            EXPECT_EQ(list.CreatedFolders.size(), c.folders);
            EXPECT_EQ(list.BatchMode, c.mode);
            EXPECT_EQ(list.UndoFileName, file);
            continue;
        }
        try {
            list.Load(file);
            ADD_FAILURE() << "loaded";
        } catch (const std::exception& e) {
            const std::string expected = c.error.substr(0, c.error.find('*'));
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        // Nothing of a file that cannot be used stays: reverting the list removes no file.
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_TRUE(list.UndoFileName.empty());
        (void)RevertUndoRecords(list, {});
        EXPECT_TRUE(fs::exists(file));
    }
}

// A crafted file costs no more than the longest record the reader takes, however much it holds:
// one huge record, a huge run of blanks, a huge text or number are read errors that say why, met
// before more of them is held; many small values where no record belongs are read one by one.
// Listing the undo files reads as far as the date, under the same bound.
TEST(TUndoList, ReadsCraftedFilesInABoundedHeap)
{
    constexpr std::size_t kHuge = 16u << 20;
    const auto repeated = [](std::string_view part, std::size_t bytes) {
        std::string text(part);
        while (text.size() < bytes)
            text += text;
        return text;
    };
    const std::string head =
        R"({"type":"undo","datetime":"2024-01-01 00:00:00","undotype":"files","files":[)";
    const std::string record = R"({"oldfilename":"/a","newfilename":"/b"})";
    const std::string blanks(kHuge, ' ');
    struct Case
    {
        std::string_view name;
        std::string json;
        std::string error;  // "" = loads
        bool dated = true;  // the date comes before what is huge
        std::size_t at = 0; // where the refused value or run begins, when given
    };
    const Case cases[] = {
        {"one huge record",
         head + R"({"oldfilename":"/a","newfilename":"/b","x":[)" + repeated("1,", kHuge) + "1]}]}",
         "a record is longer than 262144 bytes", true, head.size()},
        {"a record of blanks", head + "{" + blanks + "}]}", "a record is longer than"},
        {"blanks between records", head + record + blanks + "," + record + "]}",
         "a run of blanks is longer than 262144 bytes", true, head.size() + record.size()},
        {"blanks after the object", head + record + "]}" + blanks + "x", "a run of blanks"},
        {"blanks before the object", blanks + head + "]}", "a run of blanks", false},
        {"a huge name",
         head + R"({"oldfilename":"/)" + std::string(kHuge, 'x') + R"(","newfilename":"/b"}]})",
         "a text is longer than 262144 bytes"},
        {"a huge member before the date",
         R"({"program":")" + std::string(kHuge, 'x') + R"(","datetime":"2024-01-01 00:00:00"})",
         "a text is longer than", false},
        {"a huge number", head + "]," + R"("version":)" + std::string(kHuge, '7') + "}",
         "a value is longer than"},
        {"many small values where no record belongs",
         head + record + R"(],"other":[)" + repeated("null,", kHuge / 4) + "null]}", ""},
    };
    test::TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("u.json", c.json);
        TUndoList list;
        std::string error;
        const std::int64_t peak = test::PeakHeapDuring([&] {
            try {
                list.Load(file);
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
        EXPECT_LT(peak, 8 << 20);
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(list.Count(), 1u);
        } else {
            EXPECT_NE(error.find("Cannot read undo file \"" + file + "\" at byte "),
                      std::string::npos)
                << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            if (c.at > 0) {
                EXPECT_NE(error.find(" at byte " + std::to_string(c.at) + ": "), std::string::npos)
                    << error;
            }
            EXPECT_EQ(list.Count(), 0u);
        }
        const std::int64_t listing = test::PeakHeapDuring([&] {
            try {
                EXPECT_EQ(TUndoList::GetFileDate(file) != 0, c.dated);
            } catch (const std::exception& e) {
                EXPECT_FALSE(c.dated) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        });
        EXPECT_LT(listing, 8 << 20);
    }
}

// A record is acted on only when its paths name one place for certain. Anything else is refused
// alone, with its reason, rather than moving what a damaged or planted record names; the sound
// records of the same file still revert, and the refused one stays in the file as it was.
TEST(TUndoList, RefusesHostileRecordsOneByOne)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"relative old path", R"("oldfilename":"a","newfilename":"/b")"},
        {"relative new path", R"("oldfilename":"/a","newfilename":"b/c")"},
        {"parent component", R"("oldfilename":"/a/../../etc/x","newfilename":"/b")"},
        {"parent at the end", R"("oldfilename":"/a","newfilename":"/b/..")"},
        {"NUL cutting the path", R"("oldfilename":"/a\u0000/../x","newfilename":"/b")"},
        {"NUL in the exact form",
         R"("oldfilename":"/a","oldfilenamehex":"2f6100","newfilename":"/b")"},
        {"line break", R"("oldfilename":"/a\nb","newfilename":"/b")"},
        {"escape byte", R"("oldfilename":"/a","newfilename":"/b\u001b[2J")"},
        {"identity half given", R"("oldfilename":"/a","newfilename":"/b","device":1)"},
        {"identity not a number",
         R"("oldfilename":"/a","newfilename":"/b","device":"1","inode":2)"},
        {"blank name", R"("oldfilename":"","newfilename":"/b")"},
        {"name not a text", R"("oldfilename":5,"newfilename":"/b")"},
    };
    test::TTempDir dir;
    for (const auto& [name, members] : cases) {
        SCOPED_TRACE(name);
        const std::string moved = dir.write("moved", "x");
        const std::string good =
            R"({"oldfilename":")" + dir.file("original") + R"(","newfilename":")" + moved + R"("})";
        const std::string file =
            dir.write("u.json", undoJson("2024-01-01T00:00:00", "files", "Rename",
                                         "[{" + std::string(members) + "}," + good + "]"));
        TUndoList list;
        list.Load(file);
        ASSERT_EQ(list.Count(), 2u);
        const TUndoItem& refused = list.GetItem(0);
        EXPECT_FALSE(refused.Refusal.empty());
        EXPECT_EQ(list.RecordState(refused), TUndoRecordState::refused);
        const std::uint64_t refusedId = refused.Id;
        const TUndoRevertResult result =
            RevertUndoRecords(list, {list.GetItem(0).Id, list.GetItem(1).Id});
        EXPECT_EQ(result.Failed, std::vector<std::uint64_t>{refusedId});
        EXPECT_NE(result.Reasons.at(refusedId).find(list.GetItem(0).Refusal), std::string::npos)
            << result.Reasons.at(refusedId);
        EXPECT_EQ(result.Reverted.size(), 1u);
        EXPECT_TRUE(fs::exists(dir.file("original")));
        fs::remove(dir.file("original"));
        // The file keeps the refused record, which is refused again when read.
        TUndoList again;
        again.Load(file);
        ASSERT_EQ(again.Count(), 1u);
        EXPECT_EQ(again.GetItem(0).Refusal, list.GetItem(0).Refusal);
    }
}

// Records that cannot be used cost a few hundred bytes each however small they are: a file of
// far more of them than any batch leaves (the limit's size / 2048) is not read.
TEST(TUndoList, RefusesAFileOfFarTooManyUnusableRecords)
{
    test::TTempDir dir;
    const TUndoFileLimitForTests limit(64 * 1024); // 32 unusable records at most
    const auto file = [&](int unusable) {
        std::string records = R"({"oldfilename":"/a","newfilename":"/b"})";
        for (int i = 0; i < unusable; ++i)
            records += i % 2 == 0 ? ",{}" : ",null";
        return dir.write("u.json",
                         undoJson("2024-01-01 00:00:00", "files", "", "[" + records + "]"));
    };
    TUndoList list;
    list.Load(file(32));
    EXPECT_EQ(list.Count(), 33u);
    try {
        list.Load(file(33));
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("it holds more than 32 records that cannot be used"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(list.Count(), 0u);
}

// The writer never writes a record the reader refuses: a refused record kept from a damaged
// journal line of more than the reader takes keeps its reason alone, and the file still loads.
TEST(TUndoList, KeepsAnOverLongRefusedRecordByItsReason)
{
    test::TTempDir dir;
    TUndoList list;
    list.Add("/a", "/b");
    const std::string line(kMaxUndoRecordBytes, 'x');
    list.UndoItems.push_back(TUndoItem::Refused("", "", "the line is damaged",
                                                R"({"line":")" + line + R"(","refused":"x"})"));
    const std::string file = dir.file("u.json");
    list.Save(file);
    TUndoList loaded;
    loaded.Load(file);
    ASSERT_EQ(loaded.Count(), 2u);
    EXPECT_TRUE(loaded.GetItem(0).Refusal.empty());
    EXPECT_EQ(loaded.GetItem(1).Refusal, "the line is damaged");
}

// Identity travels with the record; a control byte in an old name (which a user's file may have)
// is kept through the exact form and loads again.
TEST(TUndoList, KeepsIdentitiesAndControlBytesThroughTheFile)
{
    test::TTempDir dir;
    const std::string file = dir.write("f", "x");
    const std::string folder = dir.file("d");
    fs::create_directories(folder);
    TUndoList list;
    list.Add("/old/line\nbreak", file, TUndoIdentity::Of(file));
    list.Add("/old/folder", folder, TUndoIdentity::Of(folder));
    list.Add("/old/plain", "/new/plain");
    const std::string undoFile = dir.file("u.json");
    list.Save(undoFile);
    const std::string text = test::readFile(undoFile);
    EXPECT_NE(text.find("\"oldfilenamehex\""), std::string::npos) << text;

    TUndoList loaded;
    loaded.Load(undoFile);
    ASSERT_EQ(loaded.Count(), 3u);
    EXPECT_EQ(loaded.GetItem(0).OldFilename, "/old/line\nbreak");
    ASSERT_TRUE(loaded.GetItem(0).Identity);
    EXPECT_TRUE(loaded.GetItem(0).Identity->Matches(*TUndoIdentity::Of(file)));
    EXPECT_FALSE(loaded.GetItem(0).Identity->Folder);
    ASSERT_TRUE(loaded.GetItem(1).Identity);
    EXPECT_TRUE(loaded.GetItem(1).Identity->Folder);
    EXPECT_FALSE(loaded.GetItem(2).Identity);

    // The same file, changed after the batch, is no longer what the batch left.
    test::writeFile(file, "changed");
    EXPECT_FALSE(loaded.GetItem(0).Identity->Matches(*TUndoIdentity::Of(file)));
    // A folder stays itself whatever is put into it.
    test::writeFile(fs::path(folder) / "new", "x");
    EXPECT_TRUE(loaded.GetItem(1).Identity->Matches(*TUndoIdentity::Of(folder)));
}

class UndoRevertTest : public test::TTrashTest
{
protected:
    std::string at(const std::string& name) const { return dir.file(name); }
};

TEST_F(UndoRevertTest, RevertsAChainInOnePass_AndDeletesTheFinishedFile)
{
    // The batch renamed b -> c, then a -> b.
    dir.write("c", "B");
    dir.write("b", "A");
    TUndoList list;
    list.Add(at("b"), at("c"));
    list.Add(at("a"), at("b"));
    list.Save(at("undo.json"));
    std::vector<std::uint64_t> ids = {list.GetItem(0).Id, list.GetItem(1).Id};
    const TUndoRevertResult result = RevertUndoRecords(list, ids);
    EXPECT_TRUE(result.Failed.empty());
    EXPECT_EQ(test::readFile(at("a")), "A");
    EXPECT_EQ(test::readFile(at("b")), "B");
    EXPECT_FALSE(fs::exists(at("c")));
    EXPECT_FALSE(fs::exists(at("undo.json")));
}

// An undo file of an older version holds the device number the kernel gave the mount then, which
// a card plugged in again no longer has: its records are undone by what still proves something
// (the inode where the file system keeps it, a file's size and time), through the fast reading
// and the tree reading alike, and keep their form and the file its date when it is rewritten.
TEST_F(UndoRevertTest, AnOlderUndoFileIsUndoneByWhatItsRecordsHold)
{
    dir.write("a1", "A");
    dir.write("b1", "B");
    dir.write("c1", "C");
    const auto legacy = [&](const std::string& name, std::int64_t sizeDelta, bool extra) {
        const std::optional<TEntryStatus> now = TPlatformUtils::entryStatus(at(name));
        std::string record =
            "{\"oldfilename\":" + nlohmann::ordered_json(at(name.substr(0, 1))).dump() +
            ",\"newfilename\":" + nlohmann::ordered_json(at(name)).dump() +
            ",\"device\":999999,\"inode\":" + std::to_string(now->identity.inode) +
            ",\"size\":" + std::to_string(now->size + sizeDelta) +
            ",\"mtime\":" + std::to_string(now->modifiedNs);
        // A member the fast reading does not know sends the record the tree's way.
        return record + (extra ? ",\"note\":1}" : "}");
    };
    test::writeFile(at("undo.json"),
                    undoJson("2024-01-01 00:00:00", "files", "Rename",
                             "[" + legacy("a1", 0, false) + "," + legacy("b1", 0, true) + "," +
                                 legacy("c1", 1, false) + "]"));
    TUndoList list;
    list.Load(at("undo.json"));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.RecordState(list.GetItem(0)), TUndoRecordState::ok);
    EXPECT_EQ(list.RecordState(list.GetItem(1)), TUndoRecordState::ok);
    EXPECT_EQ(list.RecordState(list.GetItem(2)), TUndoRecordState::notTheBatchsItem);
    std::vector<std::uint64_t> all;
    for (const TUndoItem& record : list.UndoItems)
        all.push_back(record.Id);
    const TUndoRevertResult result = RevertUndoRecords(list, all);
    EXPECT_EQ(result.Reverted.size(), 2u);
    EXPECT_EQ(test::readFile(at("a")), "A");
    EXPECT_EQ(test::readFile(at("b")), "B");
    EXPECT_EQ(test::readFile(at("c1")), "C");
    const std::string rewritten = test::readFile(at("undo.json"));
    EXPECT_NE(rewritten.find("\"device\" : 999999"), std::string::npos) << rewritten;
    EXPECT_EQ(rewritten.find("\"volume\""), std::string::npos) << rewritten;
    // Rewritten after a partial undo, the file keeps the batch's date (and so its age).
    EXPECT_NE(rewritten.find("\"2024-01-01 00:00:00\""), std::string::npos) << rewritten;
}

// A folder record of an older undo file holds no times of its folder: where the file system keeps
// birth times, a folder at its name that was born after the batch (the file's date) is not the
// batch's, and one born before is, by what the record holds. Records that hold the folder's
// times tell it by its birth time whatever was put into it since.
TEST_F(UndoRevertTest, AFolderRecordTellsTheFolderByItsBirthTime)
{
    const fs::path point = dir.path() / "tmpfs";
    fs::create_directories(point);
    if (::geteuid() != 0 || ::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    struct TUnmount
    {
        fs::path point;
        ~TUnmount() { ::umount2(point.c_str(), MNT_DETACH); }
    } unmount{point};
    const std::string folder = (point / "n_d").string();
    fs::create_directories(folder);
    const std::optional<TUndoIdentity> now = TUndoIdentity::Of(folder);
    ASSERT_TRUE(now);
    if (TPlatformUtils::entryStatus(folder)->birthNs == 0)
        GTEST_SKIP() << "no birth times on tmpfs here";
    const std::string older =
        "{\"oldfilename\":" + nlohmann::ordered_json((point / "d").string()).dump() +
        ",\"newfilename\":" + nlohmann::ordered_json(folder).dump() +
        ",\"volume\":" + std::to_string(now->Device) + ",\"ino\":" + std::to_string(now->Inode) +
        "}";
    const TDateTime hour = 1.0 / 24;
    for (const bool bornBefore : {true, false}) {
        SCOPED_TRACE(bornBefore ? "born before the batch" : "born after the batch");
        test::writeFile(at("undo.json"),
                        undoJson(DateTimeToText(Now() + (bornBefore ? hour : -hour)), "folders",
                                 "Rename", "[" + older + "]"));
        TUndoList list;
        list.Load(at("undo.json"));
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.RecordState(list.GetItem(0)),
                  bornBefore ? TUndoRecordState::ok : TUndoRecordState::notTheBatchsItem);
    }

    TUndoList list;
    list.UndoType = TUndoType::folders;
    list.Add((point / "d").string(), folder, TUndoIdentity::Of(folder));
    list.Save(at("undo.json"));
    EXPECT_NE(test::readFile(at("undo.json")).find("\"btime\""), std::string::npos);
    test::writeFile(fs::path(folder) / "new", "x");
    TUndoList loaded;
    loaded.Load(at("undo.json"));
    EXPECT_EQ(loaded.RecordState(loaded.GetItem(0)), TUndoRecordState::ok);
    // Another folder made at its name, the same inode or not, has its own birth time.
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_EQ(loaded.RecordState(loaded.GetItem(0)), TUndoRecordState::notTheBatchsItem);
}

TEST_F(UndoRevertTest, ASecondPassAfterAPartialFailureRevertsTheRightRecords)
{
    dir.write("a1", "A");
    dir.write("b1", "B");
    dir.write("c1", "C");
    dir.write("b", "blocker");
    TUndoList list;
    list.Add(at("a"), at("a1"));
    list.Add(at("b"), at("b1"));
    list.Add(at("c"), at("c1"));
    list.Save(at("undo.json"));
    EXPECT_EQ(list.RecordStateText(list.RecordState(list.GetItem(1))),
              "Original file still exists");
    EXPECT_EQ(list.RecordStateText(list.RecordState(list.GetItem(0))), "OK");
    const std::uint64_t blocked = list.GetItem(1).Id;
    std::vector<std::uint64_t> all;
    for (const TUndoItem& record : list.UndoItems)
        all.push_back(record.Id);

    TUndoRevertResult result = RevertUndoRecords(list, all);
    EXPECT_EQ(result.Failed, (std::vector<std::uint64_t>{blocked}));
    EXPECT_EQ(result.Reverted.size(), 2u);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.GetItem(0).Id, blocked);
    TUndoList onDisk;
    onDisk.Load(at("undo.json"));
    ASSERT_EQ(onDisk.Count(), 1u);
    EXPECT_EQ(onDisk.GetItem(0).OldFilename, at("b"));

    // The window still offers all three ids; only the one left is reverted.
    fs::remove(at("b"));
    result = RevertUndoRecords(list, all);
    EXPECT_EQ(result.Reverted, (std::vector<std::uint64_t>{blocked}));
    EXPECT_EQ(test::readFile(at("a")), "A");
    EXPECT_EQ(test::readFile(at("b")), "B");
    EXPECT_EQ(test::readFile(at("c")), "C");
    EXPECT_FALSE(fs::exists(at("undo.json")));
}

// A large undo file whose files were mostly renamed again since: the new names' folders are read
// once, not looked at name by name. What is there goes back (a link too, dangling or not), what is
// gone fails alone, in a folder that is there or one that is gone, and no old folder is made for a
// record that cannot be reverted. The records left are the failed ones, in their order.
TEST_F(UndoRevertTest, ManyRecordsOfWhichMostAreGone)
{
    fs::create_directories(at("new"));
    TUndoList list;
    std::vector<std::uint64_t> kept;
    for (int i = 0; i < 100; ++i) {
        const std::string name = std::to_string(i);
        const bool there = i % 3 == 0;
        if (there)
            dir.write("new/" + name, name);
        if (i == 1)
            fs::create_symlink("nowhere", at("new/" + name));
        const bool folderGone = i % 7 == 0 && !there;
        list.Add(at((folderGone ? "old-gone/" : "old/") + name),
                 at((folderGone ? "gone/" : "new/") + name));
        if (!there && i != 1)
            kept.push_back(list.UndoItems.back().Id);
    }
    list.Save(at("undo.json"));
    std::vector<std::uint64_t> all;
    for (const TUndoItem& record : list.UndoItems)
        all.push_back(record.Id);
    const TUndoRevertResult result = RevertUndoRecords(list, all);
    EXPECT_EQ(result.Reverted.size(), 35u);
    std::vector<std::uint64_t> failed = result.Failed;
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, kept);
    std::vector<std::uint64_t> left;
    for (const TUndoItem& record : list.UndoItems)
        left.push_back(record.Id);
    EXPECT_EQ(left, kept);
    EXPECT_EQ(test::readFile(at("old/33")), "33");
    EXPECT_TRUE(fs::is_symlink(at("old/1")));
    EXPECT_FALSE(fs::exists(at("old-gone")));
    TUndoList onDisk;
    onDisk.Load(at("undo.json"));
    EXPECT_EQ(onDisk.Count(), kept.size());
}

TEST_F(UndoRevertTest, RecordStatesAndCopyUndo)
{
    dir.write("orig", "O");
    dir.write("copy", "O");
    dir.write("lonely-copy", "L");
    TUndoList list;
    list.BatchMode = TBatchMode::copy;
    list.Add(at("orig"), at("copy"));
    list.Add(at("gone"), at("lonely-copy"));
    list.Add(at("orig"), at("missing"));
    EXPECT_EQ(list.RecordState(list.GetItem(0)), TUndoRecordState::ok);
    EXPECT_EQ(list.RecordStateText(list.RecordState(list.GetItem(1))), "Original file not found");
    EXPECT_EQ(list.RecordStateText(list.RecordState(list.GetItem(2))),
              "Copied file could not be found");

    std::vector<std::uint64_t> ids;
    for (const TUndoItem& record : list.UndoItems)
        ids.push_back(record.Id);
    const TUndoRevertResult result = RevertUndoRecords(list, ids);
    EXPECT_EQ(result.Reverted, (std::vector<std::uint64_t>{ids[0]}));
    EXPECT_EQ(result.Failed.size(), 2u);
    // The copy went to the trash, not away for good; the lonely copy stays.
    EXPECT_FALSE(fs::exists(at("copy")));
    EXPECT_TRUE(fs::exists(trash.files("copy")));
    EXPECT_TRUE(fs::exists(at("lonely-copy")));
    EXPECT_TRUE(fs::exists(at("orig")));
}

// Every record that fails says why, whichever way it fails, and stays in the list.
TEST_F(UndoRevertTest, EveryFailedRecordSaysWhy)
{
    dir.write("taken", "user's");
    dir.write("taken-new", "N");
    dir.write("a-file", "F");
    dir.write("orig", "O");
    fs::create_directories(at("folder/inner"));
    fs::create_directories(at("copied-folder"));
    const std::string longName(250, 'c');
    dir.write(longName, "O");
    struct Case
    {
        std::string_view name;
        TBatchMode mode;
        std::string old;
        std::string now;
        std::string reason; // a trailing "*": the reason starts so
    };
    const Case cases[] = {
        {"renamed file gone", TBatchMode::rename, at("a"), at("gone"),
         "Could not revert item: Renamed file could not be found"},
        {"old name taken", TBatchMode::rename, at("taken"), at("taken-new"),
         "Could not revert item: Original file still exists"},
        {"old folder cannot be made", TBatchMode::move, at("a-file/sub/x"), at("taken-new"),
         "Could not revert item: its original folder could not be created"},
        {"the system refuses the move", TBatchMode::move, at("folder/inner/back"), at("folder"),
         "Could not revert item: it could not be moved back (*"},
        {"copied file gone", TBatchMode::copy, at("orig"), at("gone"),
         "Could not revert item: Copied file could not be found"},
        {"original of a copy gone", TBatchMode::copy, at("gone"), at("taken-new"),
         "Could not revert item: Original file not found"},
        {"a copied folder", TBatchMode::copy, at("folder"), at("copied-folder"),
         "Could not revert item: a copied folder is not removed"},
        {"the trash refuses the copy", TBatchMode::copy, at("orig"), at(longName),
         "Could not revert item: the copy could not be moved to the trash (File name too "
         "long)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUndoList list;
        list.BatchMode = c.mode;
        list.Add(c.old, c.now);
        const std::uint64_t id = list.GetItem(0).Id;
        const TUndoRevertResult result = RevertUndoRecords(list, {id});
        EXPECT_EQ(result.Failed, std::vector<std::uint64_t>{id});
        const auto found = result.Reasons.find(id);
        const std::string& reason =
            found != result.Reasons.end() ? found->second : result.GoneReason;
        if (c.reason.ends_with('*')) {
            EXPECT_TRUE(reason.starts_with(c.reason.substr(0, c.reason.size() - 1))) << reason;
            EXPECT_GT(reason.size(), c.reason.size()) << reason;
        } else {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_EQ(list.Count(), 1u);
    }
    EXPECT_EQ(test::readFile(at("taken")), "user's");
    EXPECT_TRUE(fs::exists(at(longName)));
    EXPECT_TRUE(fs::is_directory(at("copied-folder")));
}

// Undoing a copy where no trash can take it: the trash at the top of the copy's file system
// cannot be made, and the home trash lies on another one. The record fails with that reason and
// the copy stays where it is.
TEST_F(UndoRevertTest, ACopyNoTrashCanTakeSaysWhy)
{
    test::TSecondFileSystem other(dir.path());
    if (!other.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (it needs root); the shared /dev/shm "
                        "would get a trash of its own at its top";
    test::writeFile(other.file(".Trash-" + std::to_string(::getuid())), "not a folder");
    dir.write("orig", "O");
    const std::string copy = other.file("copy");
    test::writeFile(copy, "O");
    TUndoList list;
    list.BatchMode = TBatchMode::copy;
    list.Add(at("orig"), copy);
    EXPECT_EQ(list.RecordState(list.GetItem(0)), TUndoRecordState::ok);
    const std::uint64_t id = list.GetItem(0).Id;
    const TUndoRevertResult result = RevertUndoRecords(list, {id});
    EXPECT_EQ(result.Failed, std::vector<std::uint64_t>{id});
    EXPECT_EQ(result.Reasons.at(id),
              "Could not revert item: no trash can take the copy (the home trash is on another "
              "drive and none can be made on the copy's drive)");
    EXPECT_EQ(test::readFile(copy), "O");
    EXPECT_FALSE(fs::exists(trash.files("copy")));
}

TEST_F(UndoRevertTest, ACaseOnlyRenameIsOk)
{
    dir.write("Photo.jpg", "P");
    TUndoList list;
    list.Add(at("photo.jpg"), at("Photo.jpg"));
    EXPECT_EQ(list.RecordState(list.GetItem(0)), TUndoRecordState::ok);
    list.UndoType = TUndoType::folders;
    EXPECT_EQ(list.RecordStateText(list.RecordState(list.GetItem(0))),
              "Renamed folder could not be found");
}

} // namespace
} // namespace nmw
