// The journal and the undo file are read by recovery after a crash and by every later version of
// the program: their bytes stay as they are, whatever makes them faster. One table of awkward
// names is written through the journal, the undo file's writer and a real batch, and compared
// byte for byte with files kept as test data (tests/data/batch/table_*). Where a text holds what
// cannot be pinned (the time, the kernel's numbers, the temporary folder), that part is masked.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/date_time.h"
#include "app/config.h"
#include "app/file_listing.h"
#include "app/platform/platform_utils.h"
#include "batch/journal/batch_journal.h"
#include "batch/run/batch_runner.h"
#include "batch/run/name_collision.h"
#include "batch/undo/undo_file_limit.h"
#include "batch/undo/undo_file_size.h"
#include "batch/undo/undo_file_writer.h"
#include "batch/undo/undo_record.h"
#include "batch/undo/undo_record_format.h"
#include "items/batch_list.h"
#include "items/item_analysis.h"
#include "items/ren_info.h"
#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

const fs::path kTableData = fs::path(NMW_TEST_DATA_DIR) / "batch";

// The names every part of the table writes: a quote, a backslash, a tab, a line break, a control
// byte, DEL (0x7f), a name that is not UTF-8 (Latin-1, and a cut-off sequence), UTF-8 beyond
// ASCII, a name of the longest length a name may have, and a path of 1,000 characters.
std::vector<std::string> awkwardNames()
{
    return {
        "plain.txt",
        "a \"quoted\" name.txt",
        "back\\slash.txt",
        "tab\there.txt",
        "line\nbreak.txt",
        "bell\x07.txt",
        "del\x7f.txt",
        "caf\xe9.txt",
        "cut\xe2\x82.txt",
        "\xc3\xa9t\xc3\xa9 \xf0\x9f\x93\xb7.txt",
        std::string(251, 'n') + ".txt",
    };
}

std::string thousandCharacterPath(const std::string& folder)
{
    std::string path = folder;
    while (path.size() + 101 < 1000)
        path += "/" + std::string(99, 'd') + "x";
    path += "/";
    path += std::string(1000 - path.size() - 4, 'f');
    return path + ".txt";
}

std::string hexOf(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0x0f];
    }
    return hex;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The header's time and the undo file's name it reserved, which come from the clock.
std::string maskClock(std::string text)
{
    static const std::regex datetime(R"re(("datetime" ?: ?)"[^"]*")re");
    static const std::regex undofile(R"re(("undofile":)"[0-9]+(-[0-9]+)?\.json")re");
    text = std::regex_replace(text, datetime, "$1\"<time>\"");
    return std::regex_replace(text, undofile, "$1\"<undo file>\"");
}

// Compared byte for byte with the file kept as test data; on a difference the text written goes
// beside the test binary, so that it can be looked at (and, for a deliberate change of the
// format, kept).
void expectSameAsKept(const std::string& written, const std::string& keptName)
{
    const std::string kept = test::readFile(kTableData / keptName);
    if (written == kept)
        return;
    std::size_t at = 0;
    while (at < written.size() && at < kept.size() && written[at] == kept[at])
        ++at;
    const fs::path actual = fs::path(NMW_BUILD_DIR) / ("written-" + keptName);
    test::writeFile(actual, written);
    ADD_FAILURE() << keptName << " differs from byte " << at << " on (" << written.size()
                  << " bytes written, " << kept.size() << " kept); written: " << actual;
}

TJournalIntent intentFor(const std::string& old, const std::string& target, std::size_t i)
{
    TJournalIntent intent;
    intent.OldFilename = old;
    intent.NewFilename = target;
    // Every field in turn at its widest, its narrowest and its absent form.
    intent.Device = i % 2 == 0 ? UINT64_MAX : 2049;
    intent.Inode = i % 3 == 0 ? UINT64_MAX : 1234567 + i;
    intent.Lasting = true;
    intent.Volume = i % 4 == 0 ? 0 : 0x1234567890abcdefULL;
    intent.LastingInode = i % 5 == 0 ? 0 : 987654321 + i;
    intent.Detailed = true;
    intent.Folder = i % 6 == 5;
    intent.BirthNs = i % 2 == 0 ? 0 : 1700000000123456789LL + static_cast<std::int64_t>(i);
    intent.Size = intent.Folder ? 0 : (i % 3 == 1 ? INT64_MAX : static_cast<std::int64_t>(i));
    intent.ModifiedNs = i % 4 == 3 ? INT64_MIN : -1000000000LL * static_cast<std::int64_t>(i);
    intent.NewModifiedNs = i % 3 == 2 ? 1600000000000000001LL : 0;
    if (intent.BirthNs == 0 && i % 4 == 2)
        intent.Handle = "fh:00ff12" + std::to_string(i);
    if (i % 5 == 4)
        intent.TempFilename = target + ".nmw-tmp-0123456789ab";
    return intent;
}

TEntryStatus statusFor(std::size_t i)
{
    TEntryStatus status;
    status.identity.device = 64768 + i;
    status.identity.inode = i % 2 == 0 ? UINT64_MAX : 42 + i;
    status.volume = i % 3 == 0 ? 0 : 0xfedcba9876543210ULL;
    status.lastingInode = 42 + i;
    status.size = static_cast<std::int64_t>(i) * 1000;
    status.modifiedNs = i % 2 == 0 ? -5 : 1500000000000000000LL;
    status.birthNs = i % 3 == 1 ? 1400000000000000007LL : 0;
    return status;
}

// The old and the new path of each name of the table, in /data/table; the last one in the
// 1,000-character path.
std::vector<std::pair<std::string, std::string>> tablePairs()
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& name : awkwardNames())
        pairs.emplace_back("/data/table/" + name, "/data/table/new " + name);
    const std::string deep = thousandCharacterPath("/data/table");
    EXPECT_EQ(deep.size(), 1000u);
    pairs.emplace_back(deep, deep.substr(0, deep.size() - 4) + "_new.txt");
    return pairs;
}

std::vector<std::string> tableFolders()
{
    std::vector<std::string> folders;
    for (const std::string& name : awkwardNames())
        folders.push_back("/data/made/" + name.substr(0, name.size() - 4));
    return folders;
}

TEST(BatchTextTable, TheJournalWritesEachLineAsItAlwaysHas)
{
    test::TTempDir dir;
    TBatchJournal journal;
    journal.Open(dir.path().string(), TUndoType::files, TBatchMode::move);
    const auto pairs = tablePairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i % 4 == 1)
            journal.AddCreatedFolder(tableFolders()[i]);
        journal.AddIntent(intentFor(pairs[i].first, pairs[i].second, i));
    }
    journal.Write();
    for (std::size_t i = 0; i < pairs.size(); i += 3) {
        journal.AddMadeCopy(pairs[i].second + ".nmw-tmp-0123456789ab", statusFor(i));
        journal.AddClaim(pairs[i].second, statusFor(i + 1));
    }
    const std::string written = test::readFile(journal.FileName());
    journal.Discard();
    expectSameAsKept(maskClock(written), "table.undojournal");
}

TDateTime tableTime()
{
    return encodeDateTime({2026, 2, 28, 23, 59, 58, 0});
}

std::vector<TUndoItem> tableRecords()
{
    std::vector<TUndoItem> records;
    const auto pairs = tablePairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        TUndoItem& item = records.emplace_back(pairs[i].first, pairs[i].second);
        if (i % 5 == 3)
            continue; // a record of an undo file before identities were kept
        TUndoIdentity identity;
        identity.Device = i % 2 == 0 ? UINT64_MAX : 0x1234567890abcdefULL;
        identity.Inode = i % 3 == 0 ? 0 : 77 + i;
        identity.Legacy = i % 4 == 2;
        identity.Folder = i % 6 == 5;
        identity.Size = i % 3 == 1 ? INT64_MIN : static_cast<std::int64_t>(i);
        identity.ModifiedNs = i % 2 == 0 ? INT64_MAX : -1;
        item.Identity = identity;
    }
    // Refused when read from a journal, kept as it was read.
    records.push_back(TUndoItem::Refused("/data/table/x", "/data/table/y", "a reason",
                                         R"({"oldfilename" : "..", "why" : "tab\t"})"));
    return records;
}

TEST(BatchTextTable, TheUndoFileIsWrittenAsItAlwaysWas)
{
    test::TTempDir dir;
    {
        const std::string file = dir.file("undo.json");
        TUndoFileWriter writer(file, tableTime(), TUndoType::files, TBatchMode::move);
        for (const TUndoItem& item : tableRecords())
            writer.AddRecord(item);
        for (const std::string& folder : tableFolders())
            writer.AddCreatedFolder(folder);
        writer.Commit();
        expectSameAsKept(test::readFile(file), "table_undo.json");
    }
    // A batch of folders that created none, and one that did nothing.
    {
        const std::string file = dir.file("folders.json");
        TUndoFileWriter writer(file, tableTime(), TUndoType::folders, TBatchMode::rename);
        writer.AddRecord(tableRecords()[5]);
        writer.Commit();
        TUndoFileWriter empty(dir.file("empty.json"), tableTime(), TUndoType::files,
                              TBatchMode::copy);
        empty.Commit();
        expectSameAsKept(test::readFile(file) + "\n" + test::readFile(dir.file("empty.json")),
                         "table_undo_small.json");
    }
}

// The check before a batch counts each record with the widest identity any record can get: on
// records given that identity, the count is the very size the writer writes, and a limit of that
// size lets the file be written where one byte less refuses it.
TEST(BatchTextTable, TheSizeCountedBeforeABatchIsTheSizeWritten)
{
    // Record by record, with the identity each has.
    const std::vector<TUndoItem> records = tableRecords();
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        if (!records[i].Identity)
            continue;
        std::string text;
        appendFilesRecord(text, i, records[i]);
        EXPECT_EQ(soundRecordSize(i, records[i].OldFilename, records[i].NewFilename,
                                  *records[i].Identity),
                  text.size())
            << i;
    }
    // Numbers at each change of their width.
    for (const std::uint64_t number :
         {0ULL, 9ULL, 10ULL, 99ULL, 100ULL, 999999999999999999ULL, 1000000000000000000ULL,
          9999999999999999999ULL, 10000000000000000000ULL, 18446744073709551615ULL}) {
        TUndoItem item("/a", "/b");
        TUndoIdentity identity;
        identity.Device = number;
        identity.Size = -static_cast<std::int64_t>(number % 9223372036854775807ULL);
        identity.ModifiedNs = number == 0 ? INT64_MIN : static_cast<std::int64_t>(number / 2);
        item.Identity = identity;
        std::string text;
        appendFilesRecord(text, 1, item);
        EXPECT_EQ(soundRecordSize(1, "/a", "/b", identity), text.size()) << number;
    }
    for (std::size_t i = 0; i < tableFolders().size(); ++i) {
        std::string text;
        appendCreatedFolder(text, i, tableFolders()[i]);
        EXPECT_EQ(createdFolderSize(i, tableFolders()[i]), text.size()) << i;
    }

    test::TTempDir dir;
    TUndoIdentity widest;
    widest.Legacy = true;
    widest.Device = UINT64_MAX;
    widest.Inode = UINT64_MAX;
    widest.Size = INT64_MIN;
    widest.ModifiedNs = INT64_MIN;
    for (const bool withFolders : {false, true}) {
        SCOPED_TRACE(withFolders);
        TUndoFileSize size(TUndoType::files, TBatchMode::move);
        const auto write = [&](const std::string& file) {
            TUndoFileWriter writer(file, tableTime(), TUndoType::files, TBatchMode::move);
            for (const auto& [old, target] : tablePairs()) {
                TUndoItem item(old, target);
                item.Identity = widest;
                writer.AddRecord(item);
            }
            if (withFolders)
                for (const std::string& folder : tableFolders())
                    writer.AddCreatedFolder(folder);
            writer.Commit();
        };
        for (const auto& [old, target] : tablePairs())
            size.AddRecord(old, target);
        if (withFolders)
            for (const std::string& folder : tableFolders())
                size.AddCreatedFolder(folder);
        write(dir.file("counted.json"));
        EXPECT_EQ(size.BytesAtMost(),
                  static_cast<std::int64_t>(fs::file_size(dir.file("counted.json"))));
        {
            const TUndoFileLimitForTests limit(size.BytesAtMost());
            EXPECT_TRUE(size.Fits());
            EXPECT_NO_THROW(write(dir.file("at the limit.json")));
        }
        const TUndoFileLimitForTests limit(size.BytesAtMost() - 1);
        EXPECT_FALSE(size.Fits());
        EXPECT_THROW(write(dir.file("past the limit.json")), std::runtime_error);
        EXPECT_FALSE(fs::exists(dir.file("past the limit.json")));
    }
}

// What the batch hands its journal and its undo file, told from the files themselves: the journal
// is taken as the last item is done, before the batch removes it.
class TTableRunner : public TBatchRunner
{
public:
    std::string undoFolder;
    std::string journal;
    std::size_t done = 0;
    std::size_t items = 0;

    void OnItemDone(TRenInfo&) override
    {
        if (++done < items)
            return;
        for (const auto& entry : fs::directory_iterator(undoFolder))
            if (entry.path().extension() == ".undojournal")
                journal = test::readFile(entry.path());
    }
};

// The kernel's numbers of the entries, the clock, and the temporary folder (as it is and in its
// hexadecimal form) are what the texts of a real batch may differ in from one run to the next; so
// is the time of a folder the batch renamed an entry in.
std::string maskRun(std::string text, const std::string& folder)
{
    replaceAll(text, folder, "<folder>");
    replaceAll(text, hexOf(folder), "<hex of folder>");
    static const std::regex numbers(
        R"re(("(?:device|inode|volume|ino|foldermtime)" ?: ?)[0-9]+)re");
    return maskClock(std::regex_replace(text, numbers, "$1#"));
}

struct TTableBatch
{
    std::string journal;
    std::string undoFile;
    std::vector<int> statuses;
};

TTableBatch runTable(const test::TTempDir& dir, bool filesMode,
                     const std::vector<std::string>& entries)
{
    const std::string work = dir.file("work");
    const std::string undo = dir.file("undo");
    fs::create_directories(undo);
    TBatchList list;
    for (const std::string& entry : entries) {
        const std::string path = work + "/" + entry;
        fs::create_directories(fs::path(path).parent_path());
        if (filesMode) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            EXPECT_GE(fd, 0) << entry;
            ::close(fd);
        } else {
            fs::create_directories(path);
        }
    }
    // Times pinned once the tree is made, folders included.
    const timespec times[2] = {{1600000000, 0}, {1600000000, 123456789}};
    for (const std::string& entry : entries)
        for (fs::path path = work + "/" + entry; path.string().size() > work.size();
             path = path.parent_path())
            ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    for (const std::string& entry : entries)
        list.Add(std::make_unique<TRenInfo>(work + "/" + entry, filesMode));
    std::vector<TRenInfo*> items;
    for (std::size_t i = 0; i < list.Count(); ++i)
        items.push_back(&list[i]);
    AnalyzeItems(items, TAnalyzeSettings{});

    const std::unique_ptr<TBatchMethod> method = CreateMethod("newname");
    method->LoadFromJson(
        nlohmann::ordered_json::parse(R"({"methodname":"newname","mask":"<Name>_new"})"));
    TNameCollisionRuleFail rule;
    TTableRunner runner;
    runner.Items = &list;
    runner.Methods = {method.get()};
    runner.Rule = &rule;
    runner.FilesMode = filesMode;
    runner.UndoFolder = undo;
    runner.undoFolder = undo;
    runner.items = entries.size();
    runner.Run(true);
    runner.Run(false);
    EXPECT_TRUE(runner.UndoSaveError.empty()) << runner.UndoSaveError;
    TTableBatch batch;
    for (std::size_t i = 0; i < list.Count(); ++i)
        batch.statuses.push_back(list[i].ErrorCode);
    batch.journal = maskRun(runner.journal, dir.path().string());
    if (!runner.UndoFileName.empty())
        batch.undoFile = maskRun(test::readFile(runner.UndoFileName), dir.path().string());
    ClearItemCounts();
    return batch;
}

// A real batch over the table's names, the way a user renames a folder's files with the mask
// "<Name>_new", and a batch of folders, a folder inside another: the statuses, the journal and
// the undo file it writes. Birth times and file handles, which not every file system gives,
// are left out; the journal's table above writes them.
TEST(BatchTextTable, ARealBatchWritesItsJournalAndUndoFileAsItAlwaysHas)
{
    TPlatformUtils::testSeams().noBirthTime = true;
    TPlatformUtils::testSeams().noFileHandles = true;
    {
        test::TTempDir dir;
        std::vector<std::string> files = awkwardNames();
        // The new name of this one is as long as a name may be.
        files.back() = std::string(247, 'n') + ".txt";
        files.push_back(std::string(248, 'm') + ".txt"); // too long with "_new"
        files.push_back(thousandCharacterPath("deep").substr(5));
        const TTableBatch batch = runTable(dir, true, files);
        EXPECT_EQ(batch.statuses,
                  (std::vector<int>{kErrOk, kErrOk, kErrOk, kErrOk, kErrOk, kErrOk, kErrOk, kErrOk,
                                    kErrOk, kErrOk, kErrOk, kErrNameTooLong, kErrOk}));
        expectSameAsKept(batch.journal, "table_batch.undojournal");
        expectSameAsKept(batch.undoFile, "table_batch_undo.json");
    }
    {
        test::TTempDir dir;
        const TTableBatch batch =
            runTable(dir, false, {"a \"folder\" \x7f\xe9", "a \"folder\" \x7f\xe9/inner\\\ttab"});
        EXPECT_EQ(batch.statuses, (std::vector<int>{kErrOk, kErrOk}));
        expectSameAsKept(batch.journal, "table_folders.undojournal");
        expectSameAsKept(batch.undoFile, "table_folders_undo.json");
    }
    TPlatformUtils::testSeams().noBirthTime = false;
    TPlatformUtils::testSeams().noFileHandles = false;
}

} // namespace
} // namespace nmw
