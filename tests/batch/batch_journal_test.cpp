#include "batch/journal/batch_journal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/file_system_fixtures.h"
#include "app/platform/file_descriptor.h"
#include "app/platform/platform_utils.h"
#include "support/temp_dir.h"
#include "batch/recovery/journal_recovery.h"
#include "batch/undo/undo_file_limit.h"
#include "batch/undo/undo_list.h"
#include "batch/undo/undo_record.h"
#include "batch/undo_jobs/undo_revert.h"
#include "batch/undo_jobs/undo_job_list.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

// A journal left by a batch killed at some point, written through the journal itself; the test
// then puts the disk in the state the kill left.
class BatchJournalTest : public testing::Test
{
protected:
    test::TTempDir dir;
    test::TPrivateTrash trash{dir.path()};
    std::string undoFolder = dir.file("undo");
    TBatchJournal journal;

    std::string at(const std::string& name) const { return dir.file("work/" + name); }

    void start(TUndoType type, TBatchMode mode)
    {
        fs::create_directories(undoFolder);
        fs::create_directories(dir.file("work"));
        journal.Open(undoFolder, type, mode);
    }

    // As the batch journals it: the source's identity, birth time, size and time.
    TJournalIntent intent(const std::string& from, const std::string& to)
    {
        const auto status = TPlatformUtils::entryStatus(at(from));
        EXPECT_TRUE(status) << from;
        TJournalIntent result;
        result.OldFilename = at(from);
        result.NewFilename = at(to);
        if (status)
            result.SetSource(*status);
        return result;
    }

    // Copies Intent's source as the batch does, noting the copy in the journal before it gets
    // its name.
    bool copyAsTheBatch(const TJournalIntent& intent)
    {
        return TPlatformUtils::CopyFileVia(
            intent.OldFilename, intent.NewFilename, intent.TempFilename,
            [&](const TEntryStatus& made) { journal.AddMadeCopy(intent.TempFilename, made); });
    }

    // A journal written by hand, as a batch of another version or another program left it:
    // the header, then each line as given.
    std::string handWrittenJournal(int version, const char* mode,
                                   const std::vector<std::string>& lines,
                                   const char* undoType = "files")
    {
        fs::create_directories(undoFolder);
        fs::create_directories(dir.file("work"));
        std::string text = R"({"type":"undojournal",)";
        if (version > 1)
            text += R"("version":)" + std::to_string(version) + ",";
        text += R"("datetime":"2026-12-01 10:00:00","undotype":")" + std::string(undoType) +
                R"(","batchmode":")" + std::string(mode) + "\"}\n";
        for (const std::string& line : lines)
            text += line;
        const std::string file = undoFolder + "/batch-0123456789ab.undojournal";
        test::writeFile(file, text);
        return file;
    }

    // An intent line naming From's device and inode, with Details (",\"birth\":...") added.
    std::string intentLine(const std::string& from, const std::string& to,
                           const TEntryStatus& source, const std::string& details) const
    {
        return R"({"oldfilename":")" + at(from) + R"(","newfilename":")" + at(to) +
               R"(","device":)" + std::to_string(source.identity.device) + R"(,"inode":)" +
               std::to_string(source.identity.inode) + details + "}\n";
    }

    // The one undo file recovery makes, loaded.
    TUndoList recover()
    {
        journal.Close();
        const std::vector<std::string> made = RecoverUndoJournals(undoFolder);
        EXPECT_EQ(made.size(), 1u);
        TUndoList list;
        if (!made.empty())
            list.Load(made.front());
        for (const auto& entry : fs::directory_iterator(undoFolder))
            EXPECT_FALSE(entry.path().string().ends_with(".undojournal"));
        return list;
    }

    static const TUndoItem* recordOf(const TUndoList& list, const std::string& old)
    {
        for (const TUndoItem& item : list.UndoItems)
            if (item.OldFilename == old)
                return &item;
        return nullptr;
    }

    static TUndoRevertResult revertAll(TUndoList& list)
    {
        std::vector<std::uint64_t> ids;
        for (const TUndoItem& item : list.UndoItems)
            ids.push_back(item.Id);
        return RevertUndoRecords(list, ids);
    }
};

// Done, not done, gone, parked half way through a case-only rename, and a record that must not
// be acted on: each is decided alone, and the folder the batch made goes with the undo.
TEST_F(BatchJournalTest, RecoveryDecidesEachRenameByWhatIsOnDisk)
{
    start(TUndoType::files, TBatchMode::move);
    for (const char* name : {"done", "waiting", "gone", "parked"})
        test::writeFile(at(name), name);
    journal.AddCreatedFolder(at("new"));
    journal.AddIntent(intent("done", "new/done"));
    journal.AddIntent(intent("waiting", "waiting2"));
    journal.AddIntent(intent("gone", "gone2"));
    journal.AddIntent(intent("parked", "PARKED"));
    journal.Write();
    fs::create_directory(at("new"));
    fs::rename(at("done"), at("new/done"));
    fs::rename(at("parked"), at(".nmw-0123456789ab"));
    fs::remove(at("gone"));
    {
        // A planted line: refused alone, with its reason.
        std::FILE* file = std::fopen(journal.FileName().c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fputs(R"({"oldfilename":"/a/../etc/x","newfilename":"/b","device":1,"inode":2})"
                   "\n",
                   file);
        std::fclose(file);
    }

    TUndoList list = recover();
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(recordOf(list, at("waiting")), nullptr);
    ASSERT_NE(recordOf(list, at("done")), nullptr);
    EXPECT_EQ(list.RecordState(*recordOf(list, at("done"))), TUndoRecordState::ok);
    ASSERT_NE(recordOf(list, at("gone")), nullptr);
    EXPECT_EQ(list.RecordState(*recordOf(list, at("gone"))), TUndoRecordState::newNotFound);
    ASSERT_NE(recordOf(list, at("parked")), nullptr);
    EXPECT_EQ(recordOf(list, at("parked"))->NewFilename, at(".nmw-0123456789ab"));
    EXPECT_EQ(list.RecordState(list.UndoItems.back()), TUndoRecordState::refused);
    EXPECT_EQ(list.CreatedFolders, std::vector<std::string>{at("new")});

    // Something put at the target of the gone record since is never taken for the batch's.
    test::writeFile(at("gone2"), "someone else's");
    const TUndoRevertResult result = revertAll(list);
    EXPECT_EQ(result.Reverted.size(), 2u);
    EXPECT_EQ(result.Failed.size(), 2u);
    EXPECT_EQ(test::readFile(at("done")), "done");
    EXPECT_EQ(test::readFile(at("parked")), "parked");
    EXPECT_EQ(test::readFile(at("waiting")), "waiting");
    EXPECT_EQ(test::readFile(at("gone2")), "someone else's");
    EXPECT_FALSE(fs::exists(at("new")));
}

// A copy killed before it got its name leaves its temporary file, which recovery removes; a
// copy that got its name is undone; a copy that never started leaves nothing to do.
TEST_F(BatchJournalTest, RecoveryRemovesTheTemporaryFileOfAnUnfinishedCopy)
{
    start(TUndoType::files, TBatchMode::copy);
    for (const char* name : {"half", "whole", "never"})
        test::writeFile(at(name), name);
    fs::create_directory(at("copies"));
    TJournalIntent half = intent("half", "copies/half");
    half.TempFilename = TBatchJournal::TempNameFor(half.NewFilename);
    TJournalIntent whole = intent("whole", "copies/whole");
    whole.TempFilename = TBatchJournal::TempNameFor(whole.NewFilename);
    TJournalIntent never = intent("never", "copies/never");
    never.TempFilename = TBatchJournal::TempNameFor(never.NewFilename);
    for (const TJournalIntent* each : {&half, &whole, &never})
        journal.AddIntent(*each);
    journal.Write();
    test::writeFile(half.TempFilename, "ha");
    ASSERT_TRUE(copyAsTheBatch(whole));

    TUndoList list = recover();
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.GetItem(0).NewFilename, at("copies/whole"));
    EXPECT_FALSE(fs::exists(half.TempFilename));
    EXPECT_TRUE(revertAll(list).Failed.empty());
    EXPECT_TRUE(fs::is_empty(at("copies")));
    EXPECT_EQ(test::readFile(at("whole")), "whole");
}

// Folders renamed deepest first: the child's paths lead through its parent's old name, which
// recovery follows to where the child is now.
TEST_F(BatchJournalTest, RecoveryFollowsAFolderRenamedAfterItsChild)
{
    // Right after it, and with many blocks of intents between (items that are gone), which
    // recovery decides from the last to the first and writes in the journal's order.
    for (const int between : {0, 4'200}) {
        SCOPED_TRACE(between);
        start(TUndoType::folders, TBatchMode::rename);
        fs::create_directories(at("p/c"));
        journal.AddIntent(intent("p/c", "p/c2"));
        for (int i = 0; i < between; ++i) {
            TJournalIntent gone;
            gone.OldFilename = at("gone-" + std::to_string(i));
            gone.NewFilename = at("gone-" + std::to_string(i) + "-new");
            gone.Device = 1;
            gone.Inode = static_cast<std::uint64_t>(i) + 1;
            gone.Detailed = true;
            gone.Folder = true;
            gone.ModifiedNs = 1;
            journal.AddIntent(gone);
        }
        journal.AddIntent(intent("p", "q"));
        journal.Write();
        fs::rename(at("p/c"), at("p/c2"));
        fs::rename(at("p"), at("q"));

        TUndoList list = recover();
        ASSERT_EQ(list.Count(), static_cast<std::size_t>(between) + 2);
        EXPECT_EQ(list.GetItem(0).OldFilename, at("p/c"));
        for (int i = 0; i < between; i += 419)
            EXPECT_EQ(list.GetItem(static_cast<std::size_t>(i) + 1).OldFilename,
                      at("gone-" + std::to_string(i)));
        EXPECT_EQ(list.GetItem(list.Count() - 1).OldFilename, at("p"));
        const TUndoRevertResult reverted = revertAll(list);
        EXPECT_EQ(reverted.Reverted.size(), 2u);
        EXPECT_TRUE(fs::is_directory(at("p/c")));
        EXPECT_FALSE(fs::exists(at("q")));
        fs::remove_all(at("p"));
        fs::remove_all(undoFolder);
    }
}

// A journal of the version before, whose lines are the records of operations done, is read as
// written: users may still have one from a batch that crashed.
TEST_F(BatchJournalTest, AJournalOfTheVersionBeforeIsStillRecovered)
{
    fs::create_directories(undoFolder);
    test::writeFile(at("b"), "b");
    test::writeFile(
        fs::path(undoFolder) / "batch-0123456789ab.undojournal",
        R"({"type":"undojournal","datetime":"2026-12-01T10:00:00","undotype":"files","batchmode":"Rename"})"
        "\n"
        R"({"oldfilename":")" +
            at("a") + R"(","newfilename":")" + at("b") +
            "\"}\n"
            R"({"oldfilename":"/cut off)");
    const std::vector<std::string> made = RecoverUndoJournals(undoFolder);
    ASSERT_EQ(made.size(), 1u);
    TUndoList list;
    list.Load(made.front());
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_TRUE(revertAll(list).Failed.empty());
    EXPECT_EQ(test::readFile(at("a")), "b");
}

// A copy counts as the batch's only when it is the very file the batch made and still holds its
// source's bytes: a file of the source's size put at the copy name after the kill, an identical
// copy the user made, and the batch's copy changed since are all listed as not the batch's, and
// undo trashes none of them.
TEST_F(BatchJournalTest, ACopyIsTheBatchsOnlyWhenItIsTheFileItMadeWithItsSourcesBytes)
{
    start(TUndoType::files, TBatchMode::copy);
    fs::create_directory(at("copies"));
    const std::vector<std::string> names = {"whole", "sameSize", "userCopy", "changed", "link"};
    test::writeFile(at("linked"), "source link");
    fs::create_symlink(at("linked"), at("link"));
    std::vector<TJournalIntent> intents;
    for (const std::string& name : names) {
        if (name != "link")
            test::writeFile(at(name), "source " + name);
        TJournalIntent each = intent(name, "copies/" + name);
        each.TempFilename = TBatchJournal::TempNameFor(each.NewFilename);
        journal.AddIntent(each);
        intents.push_back(each);
    }
    journal.Write();
    ASSERT_TRUE(copyAsTheBatch(intents[0]));
    test::writeFile(at("copies/sameSize"), "theirs sameSize"); // the source's size
    fs::copy_file(at("userCopy"), at("copies/userCopy"));
    ASSERT_TRUE(copyAsTheBatch(intents[3]));
    test::writeFile(at("copies/changed"), "edited changed");
    ASSERT_TRUE(copyAsTheBatch(intents[4])); // the file the link leads to

    TUndoList list = recover();
    ASSERT_EQ(list.Count(), 5u);
    EXPECT_EQ(list.RecordState(*recordOf(list, at("whole"))), TUndoRecordState::ok);
    EXPECT_EQ(list.RecordState(*recordOf(list, at("link"))), TUndoRecordState::ok);
    for (const char* name : {"sameSize", "userCopy", "changed"})
        EXPECT_EQ(list.RecordState(*recordOf(list, at(name))), TUndoRecordState::notTheBatchsItem)
            << name;
    const TUndoRevertResult result = revertAll(list);
    EXPECT_EQ(result.Reverted.size(), 2u);
    EXPECT_EQ(result.Failed.size(), 3u);
    EXPECT_FALSE(fs::exists(at("copies/whole")));
    EXPECT_FALSE(fs::exists(at("copies/link")));
    EXPECT_EQ(test::readFile(at("copies/sameSize")), "theirs sameSize");
    EXPECT_EQ(test::readFile(at("copies/userCopy")), "source userCopy");
    EXPECT_EQ(test::readFile(at("copies/changed")), "edited changed");
    for (const char* name : {"sameSize", "userCopy", "changed"})
        EXPECT_FALSE(fs::exists(trash.files(name))) << name;
}

// A move to another file system copies, names the copy and then removes the source. Recovery
// removes a named copy whose source is still there only when it is the batch's own copy; a
// `cp -p` the user made after the kill (same bytes, same time to the nanosecond) stays, and a
// file put at the target of a finished move is not taken back by undo.
TEST_F(BatchJournalTest, AMoveByCopyTouchesOnlyTheBatchsOwnCopy)
{
    start(TUndoType::files, TBatchMode::move);
    fs::create_directory(at("far"));
    const std::vector<std::string> names = {"named", "moved", "userCopy", "replaced"};
    std::vector<TJournalIntent> intents;
    for (const std::string& name : names) {
        test::writeFile(at(name), "content of " + name);
        TJournalIntent each = intent(name, "far/" + name);
        each.TempFilename = TBatchJournal::TempNameFor(each.NewFilename);
        journal.AddIntent(each);
        intents.push_back(each);
    }
    journal.Write();
    // Killed after naming the copy, before removing the source.
    ASSERT_TRUE(copyAsTheBatch(intents[0]));
    // Moved in full.
    ASSERT_TRUE(copyAsTheBatch(intents[1]));
    fs::remove(at("moved"));
    // Not started; the user copies the file there with its times.
    fs::copy_file(at("userCopy"), at("far/userCopy"));
    const struct stat source = test::statOf(at("userCopy"));
    const timespec times[2] = {source.st_atim, source.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("far/userCopy").c_str(), times, 0), 0);
    // Moved, then replaced by the user.
    ASSERT_TRUE(copyAsTheBatch(intents[3]));
    fs::remove(at("replaced"));
    fs::remove(at("far/replaced"));
    test::writeFile(at("far/replaced"), "the user's own");

    TUndoList list = recover();
    EXPECT_FALSE(fs::exists(at("far/named")));
    EXPECT_EQ(test::readFile(at("named")), "content of named");
    EXPECT_EQ(test::readFile(at("far/userCopy")), "content of userCopy");
    EXPECT_EQ(recordOf(list, at("named")), nullptr);
    ASSERT_NE(recordOf(list, at("moved")), nullptr);
    EXPECT_EQ(list.RecordState(*recordOf(list, at("moved"))), TUndoRecordState::ok);
    ASSERT_NE(recordOf(list, at("replaced")), nullptr);
    EXPECT_EQ(list.RecordState(*recordOf(list, at("replaced"))),
              TUndoRecordState::notTheBatchsItem);

    revertAll(list);
    EXPECT_EQ(test::readFile(at("moved")), "content of moved");
    EXPECT_EQ(test::readFile(at("far/replaced")), "the user's own");
    EXPECT_FALSE(fs::exists(at("replaced")));
    EXPECT_EQ(test::readFile(at("far/userCopy")), "content of userCopy");
    EXPECT_EQ(test::readFile(at("userCopy")), "content of userCopy");
}

// A file made after the batch's source was removed may be given its freed inode (ext4 does so
// within a few tries). The journal tells them apart by the birth time, or where the file system
// keeps none by the size and time journaled; a journal of the version before knows the inode
// alone, which proves nothing. Either way the newcomer at the target is not the batch's, and undo
// never renames it. Simulated by journaling the newcomer's own inode.
TEST_F(BatchJournalTest, ATargetGivenTheSourcesFreedInodeIsNotTheBatchs)
{
    test::writeFile(at("newcomer"), "made after the kill");
    const std::optional<TEntryStatus> newcomer = TPlatformUtils::entryStatus(at("newcomer"));
    ASSERT_TRUE(newcomer);
    const std::string size = std::to_string(newcomer->size);
    const std::string mtime = std::to_string(newcomer->modifiedNs);
    struct TCase
    {
        const char* what;
        int version;
        std::string details;
    };
    const std::vector<TCase> cases = {
        {"an older birth time", 3,
         ",\"birth\":" + std::to_string(newcomer->birthNs - 1'000'000'000) + ",\"size\":" + size +
             ",\"mtime\":" + mtime},
        {"no birth time, another size", 3, ",\"size\":7,\"mtime\":" + mtime},
        {"no birth time, another time", 3,
         ",\"size\":" + size + ",\"mtime\":" + std::to_string(newcomer->modifiedNs - 1)},
        {"the version before", 2, ""},
    };
    // The one record that recovering a journal of that intent makes; its undo file is removed so
    // that the next case starts afresh.
    const auto recoverCase = [&](const TCase& each, TUndoList& list) {
        handWrittenJournal(each.version, "Rename",
                           {intentLine("gone", "newcomer", *newcomer, each.details)});
        const std::vector<std::string> made = RecoverUndoJournals(undoFolder);
        ASSERT_EQ(made.size(), 1u);
        list.Load(made.front());
        fs::remove(made.front());
        ASSERT_EQ(list.Count(), 1u);
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.what);
        TUndoList list;
        ASSERT_NO_FATAL_FAILURE(recoverCase(each, list));
        EXPECT_EQ(list.RecordState(list.GetItem(0)), TUndoRecordState::notTheBatchsItem);
        EXPECT_EQ(revertAll(list).Failed.size(), 1u);
        EXPECT_EQ(test::readFile(at("newcomer")), "made after the kill");
        EXPECT_FALSE(fs::exists(at("gone")));
    }
    // The same journal with the entry's true details takes it for the batch's: the cases above
    // differ in nothing else. Without a birth time, the time the batch gave the item before
    // renaming it counts as well as the one it had.
    const std::vector<TCase> proven = {
        {"its birth time", 3,
         ",\"birth\":" + std::to_string(newcomer->birthNs) + ",\"size\":" + size +
             ",\"mtime\":" + mtime},
        {"no birth time, the time the batch gave it", 3,
         ",\"size\":" + size + ",\"mtime\":" + std::to_string(newcomer->modifiedNs - 1) +
             ",\"newmtime\":" + mtime},
    };
    for (const TCase& each : proven) {
        SCOPED_TRACE(each.what);
        TUndoList list;
        ASSERT_NO_FATAL_FAILURE(recoverCase(each, list));
        EXPECT_EQ(list.RecordState(list.GetItem(0)), TUndoRecordState::ok);
    }
}

// Where the file system keeps no birth time, the source is proven by its file handle (which
// holds the inode's generation: a newcomer in the freed inode has another), and where it gives
// none either, by a file's size and a time: the one journaled exactly, or the one the batch set
// as the file system keeps it, cut down to whole seconds or two seconds, never later or earlier.
TEST_F(BatchJournalTest, WithoutBirthTime_TheHandleOrTheTimeAsTheFileSystemKeepsItProvesTheSource)
{
    const test::TSeamGuard seams;
    test::writeFile(at("newcomer"), "made after the kill");
    test::writeFile(at("other"), "another file");
    // An even second, as two-second steps keep it; a time set within a step of it is it.
    constexpr std::int64_t kSecond = 1'700'000'000;
    constexpr std::int64_t kNs = 1'000'000'000;
    const std::optional<TEntryStatus> newcomer = TPlatformUtils::entryStatus(at("newcomer"));
    ASSERT_TRUE(newcomer);
    const std::string handle = TPlatformUtils::fileHandle(at("newcomer"));
    const std::string otherHandle = TPlatformUtils::fileHandle(at("other"));
    const std::string size = ",\"size\":" + std::to_string(newcomer->size);
    const auto time = [](std::int64_t ns) { return ",\"mtime\":" + std::to_string(ns); };
    const auto setTime = [](std::int64_t ns) { return ",\"newmtime\":" + std::to_string(ns); };
    const std::string oldTime = time(kSecond * kNs - 5 * kNs);
    // As a file system that keeps times as doubles gives back 1,700,000,066.667 s.
    constexpr std::int64_t kSet = (kSecond + 66) * kNs + 667'000'000;
    constexpr std::int64_t kAsDouble = kSet + 55;
    struct TCase
    {
        const char* what;
        std::string details;
        bool proven;
        bool needsHandles = false;
        std::int64_t kept = kSecond * kNs;
        bool handlesDoNotPersist = false;
    };
    const std::vector<TCase> cases = {
        {"its handle, whatever its size and time",
         ",\"size\":7,\"mtime\":3,\"handle\":\"" + handle + "\"", true, true},
        {"another handle, though size and time agree",
         size + time(kSecond * kNs) + ",\"handle\":\"" + otherHandle + "\"", false, true},
        {"another handle where handles do not last: size and time prove it",
         size + time(kSecond * kNs) + ",\"handle\":\"" + otherHandle + "\"", true, true,
         kSecond * kNs, true},
        {"its handle where handles do not last: size and time disprove it",
         size + ",\"mtime\":3,\"handle\":\"" + handle + "\"", false, true, kSecond * kNs, true},
        {"the set time to the millisecond, kept in whole seconds",
         size + oldTime + setTime(kSecond * kNs + 123'000'000), true},
        {"the set time kept in two-second steps",
         size + oldTime + setTime((kSecond + 1) * kNs + 500'000'000), true},
        {"the set time a moment before, rounded up", size + oldTime + setTime(kSecond * kNs - 1),
         true},
        {"the set time two seconds later", size + oldTime + setTime((kSecond + 2) * kNs), false},
        {"the set time two seconds before", size + oldTime + setTime((kSecond - 2) * kNs), false},
        {"the set time kept as a double", size + oldTime + setTime(kSet), true, false, kAsDouble},
        {"a time a microsecond from the set one, on no step", size + oldTime + setTime(kSet), false,
         false, kSet + 1'000},
        {"the set time kept, another size", ",\"size\":7" + oldTime + setTime(kSecond * kNs + 1),
         false},
        {"no time set, the journaled one differs", size + oldTime, false},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.what);
        if (each.needsHandles && (handle.empty() || otherHandle.empty()))
            continue; // the file system here gives no handles
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(each.kept / kNs), each.kept % kNs}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at("newcomer").c_str(), times, 0), 0);
        if (const timespec kept = test::statOf(at("newcomer")).st_mtim;
            kept.tv_sec * kNs + kept.tv_nsec != each.kept)
            continue; // the file system here keeps coarser times
        TPlatformUtils::testSeams().handlesDoNotPersist = each.handlesDoNotPersist;
        handWrittenJournal(3, "Rename", {intentLine("gone", "newcomer", *newcomer, each.details)});
        const std::vector<std::string> made = RecoverUndoJournals(undoFolder);
        TPlatformUtils::testSeams().handlesDoNotPersist = false;
        ASSERT_EQ(made.size(), 1u);
        TUndoList list;
        list.Load(made.front());
        fs::remove(made.front());
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.RecordState(list.GetItem(0)),
                  each.proven ? TUndoRecordState::ok : TUndoRecordState::notTheBatchsItem);
    }
}

// A folder on a file system with neither birth times nor handles, whose time changed since it
// was journaled (an entry was put in or renamed inside it): it is the batch's only while it holds
// an entry that is provably the source of another intent of the batch, never for its inode alone.
TEST_F(BatchJournalTest, WithoutBirthTimeOrHandleAChangedFolderIsProvenByTheBatchsItemInside)
{
    fs::create_directories(at("folder"));
    test::writeFile(at("folder/item"), "item");
    const std::optional<TEntryStatus> folder = TPlatformUtils::entryStatus(at("folder"));
    const std::optional<TEntryStatus> item = TPlatformUtils::entryStatus(at("folder/item"));
    ASSERT_TRUE(folder && item);
    const std::string folderDetails =
        ",\"mtime\":" + std::to_string(folder->modifiedNs - 1'000'000'000);
    for (const bool withItem : {false, true}) {
        SCOPED_TRACE(withItem ? "the batch's item inside" : "the inode alone");
        std::vector<std::string> lines = {intentLine("gone", "folder", *folder, folderDetails)};
        if (withItem)
            lines.push_back(
                intentLine("folder/item", "folder/item2", *item,
                           ",\"size\":4,\"mtime\":" + std::to_string(item->modifiedNs)));
        handWrittenJournal(3, "Rename", lines, "folders");
        const std::vector<std::string> made = RecoverUndoJournals(undoFolder);
        ASSERT_EQ(made.size(), 1u);
        TUndoList list;
        list.Load(made.front());
        fs::remove(made.front());
        const TUndoItem* record = recordOf(list, at("gone"));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(list.RecordState(*record) == TUndoRecordState::ok, withItem);
        EXPECT_EQ(record->Identity && record->Identity->Size < 0, !withItem); // never acted on
    }
}

// The first line of a journal damaged (one byte): a rename batch is recovered from its intents,
// with the damage as a refused record that says why; a copy batch, whose intents do not tell a
// copy from a move, is left as it is and listed in the undo window with the reason.
TEST_F(BatchJournalTest, AJournalWithADamagedFirstLineIsRecoveredFromItsIntents_OrListed)
{
    const auto damageFirstLine = [](const std::string& file) {
        std::string text = test::readFile(file);
        const std::size_t at = text.find("undojournal");
        ASSERT_NE(at, std::string::npos);
        text[at + 3] = '\x01';
        test::writeFile(file, text);
    };
    start(TUndoType::files, TBatchMode::rename);
    for (const char* name : {"a", "b"})
        test::writeFile(at(name), name);
    journal.AddIntent(intent("a", "a2"));
    journal.AddIntent(intent("b", "b2"));
    journal.Write();
    fs::rename(at("a"), at("a2"));
    fs::rename(at("b"), at("b2"));
    journal.Close();
    ASSERT_NO_FATAL_FAILURE(damageFirstLine(journal.FileName()));
    {
        TUndoJobList jobs;
        jobs.Load(undoFolder);
        ASSERT_EQ(jobs.Jobs.size(), 1u);
        EXPECT_TRUE(jobs.Jobs[0].Interrupted);
        EXPECT_TRUE(jobs.Jobs[0].Unreadable.empty());
        TUndoList list;
        list.Load(jobs.Jobs[0].JobFileName);
        ASSERT_EQ(list.Count(), 3u);
        EXPECT_EQ(list.RecordState(list.GetItem(0)), TUndoRecordState::refused);
        EXPECT_TRUE(
            std::string(list.GetItem(0).Refusal).starts_with("the journal's first line is damaged"))
            << std::string(list.GetItem(0).Refusal);
        EXPECT_EQ(revertAll(list).Reverted.size(), 2u);
        EXPECT_EQ(test::readFile(at("a")), "a");
        EXPECT_EQ(test::readFile(at("b")), "b");
    }

    fs::remove_all(undoFolder);
    start(TUndoType::files, TBatchMode::copy);
    TJournalIntent copy = intent("a", "a-copy");
    copy.TempFilename = TBatchJournal::TempNameFor(copy.NewFilename);
    journal.AddIntent(copy);
    journal.Write();
    ASSERT_TRUE(copyAsTheBatch(copy));
    journal.Close();
    const std::string file = journal.FileName();
    ASSERT_NO_FATAL_FAILURE(damageFirstLine(file));
    TUndoJobList jobs;
    jobs.Load(undoFolder);
    ASSERT_EQ(jobs.Jobs.size(), 1u);
    EXPECT_EQ(jobs.Jobs[0].JobFileName, file);
    EXPECT_EQ(jobs.Jobs[0].Unreadable,
              "its first line is damaged, and its operations may be copies or moves");
    EXPECT_GT(jobs.Jobs[0].JobDate, 0);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(test::readFile(at("a-copy")), "a");
}

// A journal of the version before this one, whose operations name the kernel's device and inode
// rather than the lasting identity, is recovered by what it holds also when its first line is
// damaged: the first operation tells which version wrote it.
TEST_F(BatchJournalTest, ADamagedFirstLineOfAnOlderVersionIsReadByItsOperations)
{
    test::writeFile(at("a"), "a");
    const std::optional<TEntryStatus> source = TPlatformUtils::entryStatus(at("a"));
    ASSERT_TRUE(source);
    fs::rename(at("a"), at("a2"));
    const std::string file =
        handWrittenJournal(3, "Rename",
                           {intentLine("a", "a2", *source,
                                       ",\"birth\":" + std::to_string(source->birthNs) +
                                           ",\"size\":" + std::to_string(source->size) +
                                           ",\"mtime\":" + std::to_string(source->modifiedNs))});
    std::string text = test::readFile(file);
    text[text.find("undojournal") + 3] = '\x01';
    test::writeFile(file, text);
    TUndoJobList jobs;
    jobs.Load(undoFolder);
    ASSERT_EQ(jobs.Jobs.size(), 1u);
    EXPECT_TRUE(jobs.Jobs[0].Unreadable.empty()) << jobs.Jobs[0].Unreadable;
    TUndoList list;
    list.Load(jobs.Jobs[0].JobFileName);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.RecordState(list.GetItem(0)), TUndoRecordState::refused);
    EXPECT_EQ(list.RecordState(list.GetItem(1)), TUndoRecordState::ok);
    EXPECT_EQ(revertAll(list).Reverted.size(), 1u);
    EXPECT_EQ(test::readFile(at("a")), "a");
}

// The copies and claims of a journal of the version before name the kernel's device and inode
// alone: recovered on the mount they were made on, the copy noted so counts (with its source's
// bytes), a copy of the same bytes that is not the one noted does not, and the claim noted is
// removed.
TEST_F(BatchJournalTest, CopiesAndClaimsOfTheVersionBeforeAreKnownByTheKernelsNumbers)
{
    fs::create_directories(dir.file("work/copies"));
    for (const char* name : {"a", "b", "c"})
        test::writeFile(at(name), name);
    test::writeFile(at("copies/a"), "a");
    test::writeFile(at("copies/b"), "b");
    test::writeFile(at("copies/c"), "");
    const auto status = [&](const std::string& name) {
        const std::optional<TEntryStatus> found = TPlatformUtils::entryStatus(at(name));
        EXPECT_TRUE(found) << name;
        return found.value_or(TEntryStatus{});
    };
    const auto numbers = [](const TEntryStatus& entry, std::uint64_t inodeDelta = 0) {
        return ",\"device\":" + std::to_string(entry.identity.device) +
               ",\"inode\":" + std::to_string(entry.identity.inode + inodeDelta);
    };
    std::vector<std::string> lines;
    for (const char* name : {"a", "b", "c"}) {
        const std::string target = at(std::string("copies/") + name);
        const TEntryStatus source = status(name);
        const std::string temporary = nlohmann::json(TBatchJournal::TempNameFor(target)).dump();
        lines.push_back(intentLine(name, std::string("copies/") + name, source,
                                   ",\"size\":1,\"mtime\":" + std::to_string(source.modifiedNs) +
                                       ",\"tempname\":" + temporary));
        if (std::string(name) == "a")
            lines.push_back("{\"madecopy\":" + temporary + numbers(status("copies/a")) + "}\n");
        if (std::string(name) == "b") // names another file than the one there
            lines.push_back("{\"madecopy\":" + temporary + numbers(status("copies/b"), 1) + "}\n");
        if (std::string(name) == "c")
            lines.push_back("{\"claim\":" + nlohmann::json(target).dump() +
                            numbers(status("copies/c")) +
                            ",\"mtime\":" + std::to_string(status("copies/c").modifiedNs) + "}\n");
    }
    handWrittenJournal(3, "Copy", lines);
    const std::vector<std::string> made = RecoverUndoJournals(undoFolder);
    ASSERT_EQ(made.size(), 1u);
    TUndoList list;
    list.Load(made.front());
    ASSERT_NE(recordOf(list, at("a")), nullptr);
    EXPECT_EQ(list.RecordState(*recordOf(list, at("a"))), TUndoRecordState::ok);
    ASSERT_NE(recordOf(list, at("b")), nullptr);
    EXPECT_EQ(list.RecordState(*recordOf(list, at("b"))), TUndoRecordState::notTheBatchsItem);
    EXPECT_EQ(recordOf(list, at("c")), nullptr);
    EXPECT_FALSE(fs::exists(at("copies/c")));
    EXPECT_EQ(revertAll(list).Reverted.size(), 1u);
    EXPECT_FALSE(fs::exists(at("copies/a")));
    EXPECT_EQ(test::readFile(at("copies/b")), "b");
}

// A journal has no size limit: one past the undo file's limit (here a hole of zeros, as a power
// cut can leave in a file being written) is read line by line, its lines before and after the
// hole recovered and the hole refused as a line too long, holding no more than one block.
TEST_F(BatchJournalTest, AJournalOfAnySizeIsRecovered_LineByLine)
{
    for (const char* name : {"a", "b"})
        test::writeFile(at(name), name);
    const std::optional<TEntryStatus> a = TPlatformUtils::entryStatus(at("a"));
    const std::optional<TEntryStatus> b = TPlatformUtils::entryStatus(at("b"));
    ASSERT_TRUE(a && b);
    const auto details = [](const TEntryStatus& status) {
        return ",\"birth\":" + std::to_string(status.birthNs) +
               ",\"size\":1,\"mtime\":" + std::to_string(status.modifiedNs);
    };
    const std::string file =
        handWrittenJournal(3, "Rename", {intentLine("a", "a2", *a, details(*a))});
    {
        std::FILE* out = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(::fseeko(out, kMaxUndoFileBytes + (64LL << 20), SEEK_END), 0);
        const std::string after = "\n" + intentLine("b", "b2", *b, details(*b));
        std::fputs(after.c_str(), out);
        std::fclose(out);
    }
    ASSERT_GT(static_cast<std::int64_t>(fs::file_size(file)), kMaxUndoFileBytes);
    fs::rename(at("a"), at("a2"));
    fs::rename(at("b"), at("b2"));
    const std::vector<std::string> made = RecoverUndoJournals(undoFolder);
    ASSERT_EQ(made.size(), 1u);
    TUndoList list;
    list.Load(made.front());
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.RecordState(list.GetItem(1)), TUndoRecordState::refused);
    EXPECT_EQ(revertAll(list).Reverted.size(), 2u);
    EXPECT_EQ(test::readFile(at("a")), "a");
    EXPECT_EQ(test::readFile(at("b")), "b");
    EXPECT_FALSE(fs::exists(file));
}

// Recovery removes a temporary only when its name is of the batch's own pattern and lies beside
// the intent's target, and only a regular file: a journal edited by another program cannot make
// it delete anything else. Such an intent is refused alone.
TEST_F(BatchJournalTest, OnlyTheBatchsOwnTemporariesBesideTheTargetAreRemoved)
{
    fs::create_directories(dir.file("work/copies"));
    fs::create_directories(dir.file("work/.nmw-0123456789ab"));
    test::writeFile(at("src"), "source");
    test::writeFile(at("copies/precious.doc"), "precious");
    test::writeFile(at("copies/.nmw-0123456789abc"), "one digit too many");
    test::writeFile(at(".nmw-aaaaaaaaaaaa"), "beside the source, not the target");
    test::writeFile(at("copies/.nmw-bbbbbbbbbbbb"), "the batch's temporary");
    const std::optional<TEntryStatus> source = TPlatformUtils::entryStatus(at("src"));
    ASSERT_TRUE(source);
    const auto withTemp = [&](const std::string& to, const std::string& temp) {
        return intentLine("src", to, *source,
                          ",\"size\":6,\"mtime\":" + std::to_string(source->modifiedNs) +
                              R"(,"tempname":")" + at(temp) + "\"");
    };
    handWrittenJournal(3, "Copy",
                       {withTemp("copies/a", "copies/precious.doc"),
                        withTemp("copies/b", "copies/.nmw-0123456789abc"),
                        withTemp("copies/c", ".nmw-aaaaaaaaaaaa"),
                        withTemp("d", ".nmw-0123456789ab"),
                        withTemp("copies/e", "copies/.nmw-bbbbbbbbbbbb")});
    const std::vector<std::string> made = RecoverUndoJournals(undoFolder);
    ASSERT_EQ(made.size(), 1u);
    TUndoList list;
    list.Load(made.front());
    ASSERT_EQ(list.Count(), 3u);
    for (const TUndoItem& item : list.UndoItems)
        EXPECT_EQ(list.RecordState(item), TUndoRecordState::refused) << item.RefusedRecord;
    EXPECT_EQ(test::readFile(at("copies/precious.doc")), "precious");
    EXPECT_EQ(test::readFile(at("copies/.nmw-0123456789abc")), "one digit too many");
    EXPECT_EQ(test::readFile(at(".nmw-aaaaaaaaaaaa")), "beside the source, not the target");
    EXPECT_TRUE(fs::is_directory(at(".nmw-0123456789ab")));
    EXPECT_FALSE(fs::exists(at("copies/.nmw-bbbbbbbbbbbb")));
}

// Where a file system has neither the no-replace rename nor hard links, the batch claims each
// target name with an empty entry of its own, noted just before the rename over it. A kill
// before that rename leaves the claim: recovery removes it only while it is the very entry noted,
// still empty, at a target of the journal; a user's empty file is never taken for a claim, and
// nothing is taken for the batch's work.
TEST_F(BatchJournalTest, OnlyTheBatchsOwnClaimOfATargetIsRemoved)
{
    start(TUndoType::files, TBatchMode::rename);
    fs::create_directory(at("elsewhere"));
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        test::writeFile(at(name), name);
    for (const char* name : {"a", "b", "c", "d", "e"})
        journal.AddIntent(intent(name, std::string("claimed-") + name));
    // A case-only rename parks its item under a temporary name in its folder, claimed as well.
    journal.AddIntent(intent("f", "F"));
    journal.Write();
    const auto claim = [&](const std::string& name, bool folder = false) {
        const std::string path = at(name);
        if (folder)
            EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        else
            test::writeFile(path, "");
        const auto status = TPlatformUtils::entryStatus(path);
        ASSERT_TRUE(status);
        journal.AddClaim(path, *status);
    };
    claim("claimed-a");
    claim("claimed-b");
    test::writeFile(at("claimed-b"), "written into the claim");
    test::writeFile(at("claimed-c"), ""); // a user's, never noted
    claim("claimed-d");
    test::writeFile(at("user's"), ""); // takes another inode than the claim's
    ASSERT_EQ(::rename(at("user's").c_str(), at("claimed-d").c_str()), 0);
    claim("claimed-e", true);
    claim(".nmw-0123456789ab");
    claim("elsewhere/.nmw-0123456789ab"); // no case-only rename in that folder
    // A line naming a user's empty file that is no target of the journal.
    test::writeFile(at("other"), "");
    const auto other = TPlatformUtils::entryStatus(at("other"));
    ASSERT_TRUE(other);
    journal.AddClaim(at("other"), *other);
    journal.Close();

    EXPECT_TRUE(RecoverUndoJournals(undoFolder).empty());
    EXPECT_TRUE(fs::is_empty(undoFolder));
    EXPECT_FALSE(fs::exists(at("claimed-a")));
    EXPECT_EQ(test::readFile(at("claimed-b")), "written into the claim");
    EXPECT_TRUE(fs::exists(at("claimed-c")));
    EXPECT_TRUE(fs::exists(at("claimed-d")));
    EXPECT_FALSE(fs::exists(at("claimed-e")));
    EXPECT_TRUE(fs::exists(at("other")));
    EXPECT_FALSE(fs::exists(at(".nmw-0123456789ab")));
    EXPECT_TRUE(fs::exists(at("elsewhere/.nmw-0123456789ab")));
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        EXPECT_EQ(test::readFile(at(name)), name);
}

// A garbled line in the middle of a journal fails alone, with its reason; the whole lines after
// it are read, and only a last line cut off by the kill is dropped.
TEST_F(BatchJournalTest, ADamagedLineFailsAlone_TheLinesAfterItAreRead)
{
    start(TUndoType::files, TBatchMode::rename);
    for (const char* name : {"a", "b", "c"})
        test::writeFile(at(name), name);
    journal.AddIntent(intent("a", "a2"));
    journal.Write();
    {
        std::FILE* file = std::fopen(journal.FileName().c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fputs("{\"oldfilename\":\"/x\",\"newfi\x01\xff garbled\n", file);
        std::fclose(file);
    }
    journal.AddIntent(intent("b", "b2"));
    journal.AddIntent(intent("c", "c2"));
    journal.Write();
    for (const char* name : {"a", "b", "c"})
        fs::rename(at(name), at(std::string(name) + "2"));
    {
        std::FILE* file = std::fopen(journal.FileName().c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fputs("{\"oldfilename\":\"/cut", file);
        std::fclose(file);
    }

    TUndoList list = recover();
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.RecordState(list.GetItem(1)), TUndoRecordState::refused);
    const TUndoRevertResult result = revertAll(list);
    EXPECT_EQ(result.Reverted.size(), 3u);
    ASSERT_EQ(result.Failed.size(), 1u);
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(test::readFile(at(name)), name);
}

// The undo folder's disk is full when recovery starts: what recovery notes of each line goes to
// the temporary folder once the undo folder takes the file but not its writes. With no room
// left even for the undo file, the journal stays and recovery says why; with room for the undo
// file alone (not for the notes of thousands of intents never run), the batch is recovered.
TEST_F(BatchJournalTest, AFullUndoDiskKeepsTheJournal_TheNotesOfItsLinesGoToTheTemporaryFolder)
{
    test::TSecondFileSystem disk(dir.path(), 4u << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small tmpfs can be mounted here (it needs root)";
    undoFolder = disk.file("undo");
    start(TUndoType::files, TBatchMode::rename);
    test::writeFile(at("done"), "done");
    test::writeFile(at("waiting"), "waiting");
    journal.AddIntent(intent("done", "done2"));
    for (int i = 0; i < 5000; ++i)
        journal.AddIntent(intent("waiting", "waiting" + std::to_string(i)));
    journal.Write();
    journal.Close();
    fs::rename(at("done"), at("done2"));
    const std::string journalFile = journal.FileName();

    // A spare file frees room for the undo file later; the rest of the disk is filled.
    test::writeFile(disk.file("spare"), std::string(64u << 10, 's'));
    {
        const TFd filler(::open(disk.file("filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        ASSERT_TRUE(filler.valid());
        const std::string block(64u << 10, 'f');
        while (::write(filler.get(), block.data(), block.size()) > 0) {
        }
    }

    std::vector<TUnreadableJournal> unreadable;
    EXPECT_TRUE(RecoverUndoJournals(undoFolder, &unreadable).empty());
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable.front().FileName, journalFile);
    EXPECT_NE(unreadable.front().Reason, "");
    EXPECT_TRUE(fs::exists(journalFile));

    fs::remove(disk.file("spare"));
    unreadable.clear();
    const std::vector<std::string> made = RecoverUndoJournals(undoFolder, &unreadable);
    for (const TUnreadableJournal& left : unreadable)
        ADD_FAILURE() << left.FileName << ": " << left.Reason;
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(fs::exists(journalFile));
    TUndoList list;
    list.Load(made.front());
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(revertAll(list).Reverted.size(), 1u);
    EXPECT_EQ(test::readFile(at("done")), "done");
}

// Killed before anything was done: the journal and the undo file name it reserved both go.
TEST_F(BatchJournalTest, AJournalOfNothingDoneLeavesNoUndoFile)
{
    start(TUndoType::files, TBatchMode::rename);
    test::writeFile(at("a"), "a");
    journal.AddIntent(intent("a", "b"));
    journal.Write();
    journal.Close();
    EXPECT_TRUE(RecoverUndoJournals(undoFolder).empty());
    EXPECT_TRUE(fs::is_empty(undoFolder));
}

} // namespace
} // namespace nmw
