#include "batch/batch_journal.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/file_system_fixtures.h"
#include "app/platform/platform_utils.h"
#include "batch/undo_list.h"
#include "support/temp_dir.h"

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

    TJournalIntent intent(const std::string& from, const std::string& to)
    {
        const auto identity = TPlatformUtils::entryIdentity(at(from));
        EXPECT_TRUE(identity) << from;
        TJournalIntent result;
        result.OldFilename = at(from);
        result.NewFilename = at(to);
        result.Device = identity ? identity->device : 0;
        result.Inode = identity ? identity->inode : 0;
        return result;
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
    ASSERT_TRUE(TPlatformUtils::CopyFileVia(whole.OldFilename, whole.NewFilename,
                                            whole.TempFilename));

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
    start(TUndoType::folders, TBatchMode::rename);
    fs::create_directories(at("p/c"));
    journal.AddIntent(intent("p/c", "p/c2"));
    journal.AddIntent(intent("p", "q"));
    journal.Write();
    fs::rename(at("p/c"), at("p/c2"));
    fs::rename(at("p"), at("q"));

    TUndoList list = recover();
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_TRUE(revertAll(list).Failed.empty());
    EXPECT_TRUE(fs::is_directory(at("p/c")));
    EXPECT_FALSE(fs::exists(at("q")));
}

// A journal of the version before, whose lines are the records of operations done, is read as
// written: users may still have one from a batch that crashed.
TEST_F(BatchJournalTest, AJournalOfTheVersionBeforeIsStillRecovered)
{
    fs::create_directories(undoFolder);
    test::writeFile(at("b"), "b");
    test::writeFile(fs::path(undoFolder) / "batch-0123456789ab.undojournal",
                    R"({"type":"undojournal","datetime":"2026-12-01T10:00:00","undotype":"files","batchmode":"Rename"})"
                    "\n" R"({"oldfilename":")" + at("a") + R"(","newfilename":")" + at("b") +
                        "\"}\n" R"({"oldfilename":"/cut off)");
    const std::vector<std::string> made = RecoverUndoJournals(undoFolder);
    ASSERT_EQ(made.size(), 1u);
    TUndoList list;
    list.Load(made.front());
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_TRUE(revertAll(list).Failed.empty());
    EXPECT_EQ(test::readFile(at("a")), "b");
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
