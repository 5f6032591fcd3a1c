#include "batch/run/batch_runner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/config.h"
#include "app/date_time.h"
#include "app/file_system_fixtures.h"
#include "app/path_parts.h"
#include "app/text_utils.h"
#include "items/batch_list.h"
#include "items/csv_import.h"
#include "items/item_analysis.h"
#include "methods/batch_method.h"
#include "items/batch_state.h"
#include "batch/journal/batch_journal.h"
#include "batch/recovery/undo_claims.h"
#include "batch/run/name_collision.h"
#include "batch/undo/undo_error_texts.h"
#include "batch/undo/undo_file_limit.h"
#include "batch/undo/undo_file_size.h"
#include "batch/undo/undo_list.h"
#include "batch/undo/undo_record.h"
#include "batch/undo_jobs/undo_revert.h"
#include "batch/undo_jobs/undo_job_list.h"
#include "app/platform/platform_utils.h"
#include "app/platform/whole_file.h"
#include "methods/list.h"
#include "methods/new_name.h"
#include "methods/output_folder.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

// A method that does what the test says to each item: by default it gives the item the new full
// path listed for its old one.
class TTestMethod : public TBatchMethod
{
public:
    std::map<std::string, std::string> targets;
    std::function<void(TRenInfo&, std::size_t)> perItem;
    // Throws when it reaches the item at this position.
    std::ptrdiff_t throwAt = -1;

    std::string Caption() const override { return "Test"; }
    std::string MethodName() const override { return "test"; }
    void LoadFromStrings(const TKeyValueSettings&) override {}
    void SaveToStrings(TKeyValueSettings&) const override {}

protected:
    void Apply(TRenInfoList& items, bool) override
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (static_cast<std::ptrdiff_t>(i) == throwAt)
                throw std::runtime_error("method failed");
            TRenInfo& item = *items[i];
            if (const auto found = targets.find(item.Filename); found != targets.end()) {
                const fs::path target(found->second);
                item.NewPath = target.parent_path().string() + "/";
                item.NewName = target.filename().string();
            }
            if (perItem)
                perItem(item, i);
        }
    }
};

// Records the hooks and answers the questions as told.
class TRecordingRunner : public TBatchRunner
{
public:
    std::vector<std::string> calls;
    bool continueWithErrors = true;
    bool changeExtensions = true;
    // OnItemDone throws on this call (counted from 1), after the item's operation.
    int throwOnItemDone = 0;

    void OnBatchStart() override { calls.push_back("start"); }
    void OnBatchEnd() override { calls.push_back("end"); }
    void OnItemDone(TRenInfo&) override
    {
        calls.push_back("item");
        if (--throwOnItemDone == 0)
            throw std::runtime_error("hook failed");
    }
    bool ConfirmExtensionChange() override
    {
        calls.push_back("extension?");
        return changeExtensions;
    }
    bool ConfirmContinueWithErrors() override
    {
        calls.push_back("errors?");
        return continueWithErrors;
    }
    void OnMethodDone() override { calls.push_back("method"); }
};

using test::snapshot;
using test::TSnapshot;

std::multiset<std::string> fileContents(const TSnapshot& tree)
{
    std::multiset<std::string> result;
    for (const auto& [path, content] : tree)
        if (content != "/" && !content.starts_with("->"))
            result.insert(content);
    return result;
}

// A work folder, an undo folder and a private trash in one temporary folder.
class BatchRunnerTest : public testing::Test
{
protected:
    test::TTempDir dir;
    test::TPrivateTrash trash{dir.path()};
    fs::path root = dir.path() / "work";
    std::string undoFolder = dir.file("undo");
    TBatchList list;
    TTestMethod method;
    std::unique_ptr<TNameCollisionRule> rule = std::make_unique<TNameCollisionRuleFail>();
    TBatchMethodOutputFolder outputFolder;
    TConfigSettings savedConfig = Config();

    ~BatchRunnerTest() override { static_cast<TConfigSettings&>(Config()) = savedConfig; }

    std::string at(const std::string& relative) const { return (root / relative).string(); }

    // "name" a file holding its own name, "name=text" a file with that text, "name/" a folder,
    // "name->target" a symbolic link.
    void makeTree(const std::vector<std::string>& entries) const
    {
        fs::create_directories(root);
        for (const std::string& entry : entries) {
            if (entry.ends_with("/")) {
                fs::create_directories(root / entry);
            } else if (const std::size_t arrow = entry.find("->"); arrow != std::string::npos) {
                fs::create_symlink(entry.substr(arrow + 2), root / entry.substr(0, arrow));
            } else if (const std::size_t eq = entry.find('='); eq != std::string::npos) {
                test::writeFile(root / entry.substr(0, eq), entry.substr(eq + 1));
            } else {
                test::writeFile(root / entry, entry);
            }
        }
    }

    TRenInfo& addItem(const std::string& relative, bool isFile = true, bool checked = true)
    {
        TRenInfo& item = list.Add(std::make_unique<TRenInfo>(at(relative), isFile));
        item.Checked = checked;
        return item;
    }

    void renameTo(const std::string& from, const std::string& to)
    {
        method.targets[at(from)] = at(to);
    }

    void setUp(TRecordingRunner& runner, TBatchMode mode = TBatchMode::rename,
               bool filesMode = true)
    {
        runner.Items = &list;
        runner.Methods = {&method};
        runner.Rule = rule.get();
        runner.BatchMode = mode;
        runner.FilesMode = filesMode;
        runner.OutputFolderMethod = &outputFolder;
        runner.UndoFolder = undoFolder;
    }

    // Runs the batch (renames unless Mode says otherwise) in a child process that is killed with
    // the name of its Claim-th item claimed (under the work folder), just before the rename over
    // that claim, or, BeforeNote, as soon as the claim is made. Folders: the items are folders.
    void killedAtClaim(int claim, TBatchMode mode = TBatchMode::rename, bool beforeNote = false,
                       bool folders = false)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (mode != TBatchMode::copy)
                TPlatformUtils::testSeams().failCopyAfterBytes = 0; // no byte is ever copied
            (beforeNote ? TPlatformUtils::testSeams().claimMade
                        : TPlatformUtils::testSeams().afterClaim) = [&](const std::string& target) {
                if (target.starts_with(root.string()) && --claim == 0)
                    ::kill(::getpid(), SIGKILL);
            };
            TRecordingRunner runner;
            setUp(runner, mode, !folders);
            runner.Run(false);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    std::vector<int> statuses() const
    {
        std::vector<int> result;
        for (std::size_t i = 0; i < list.Count(); ++i)
            result.push_back(list[i].ErrorCode);
        return result;
    }

    std::vector<std::string> undoFiles() const
    {
        std::vector<std::string> result;
        if (fs::exists(undoFolder))
            for (const auto& entry : fs::directory_iterator(undoFolder))
                result.push_back(entry.path().string());
        return result;
    }

    // Runs the batch (set up as setUp does) in a child process that is killed once its Done-th
    // item is done.
    void killedAfterItem(int done);

    // Kills batches of every mode at points drawn from Seed, in the work folder, and checks that
    // recovery and undo put every original back (see the kill tests below).
    void killAnywhereAndUndo(int trialsPerMode, unsigned seed);

    // Renames files f0.. f<Count-1> (made in the work folder) to n_f0.. in one batch, all done,
    // and gives its undo file.
    void renamedFiles(int count, std::string& undoFile)
    {
        for (int i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(i);
            makeTree({name});
            addItem(name);
            renameTo(name, "n_" + name);
        }
        TRecordingRunner runner;
        setUp(runner, TBatchMode::rename);
        runner.Run(false);
        ASSERT_EQ(runner.OkCount, count);
        undoFile = runner.UndoFileName;
        ASSERT_FALSE(undoFile.empty()) << runner.UndoSaveError;
    }

    // Reverts every record of UndoFile in a child process that Arm sets up to be killed on the
    // way (it must be).
    void undoKilled(const std::string& undoFile, const std::function<void()>& arm)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            arm();
            TUndoList undo;
            undo.Load(undoFile);
            std::vector<std::uint64_t> ids;
            for (const TUndoItem& record : undo.UndoItems)
                ids.push_back(record.Id);
            RevertUndoRecords(undo, ids);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    // Reverts every record of the run's undo file; true when all went back.
    bool revertAll(const std::string& undoFile)
    {
        TUndoList undo;
        undo.Load(undoFile);
        std::vector<std::uint64_t> ids;
        for (const TUndoItem& record : undo.UndoItems)
            ids.push_back(record.Id);
        return RevertUndoRecords(undo, ids).Failed.empty();
    }
};

// --- The scenario table
// ----------------------------------------------------------------------------

struct TItemCase
{
    std::string path;
    // New path relative to the work folder; "" leaves the item's name alone.
    std::string target;
    int expected = kErrOk;
    bool checked = true;
};

struct TScenario
{
    std::string_view name;
    std::vector<std::string> tree;
    std::vector<TItemCase> items;
    // Entries expected afterwards, relative path -> content (a subset of the tree).
    TSnapshot after;
    TBatchMode mode = TBatchMode::rename;
    bool filesMode = true;
    std::string rule = "fail";
};

std::vector<TScenario> scenarios()
{
    return {
        {"chain, the vacating item first: both succeed",
         {"a", "b"},
         {{"b", "c"}, {"a", "b"}},
         {{"b", "a"}, {"c", "b"}}},
        {"chain, the vacating item last: its target still belongs to it",
         {"a", "b"},
         {{"a", "b", kErrFileExists}, {"b", "c"}},
         {{"a", "a"}, {"c", "b"}}},
        {"swap: both refused",
         {"a", "b"},
         {{"a", "b", kErrFileExists}, {"b", "a", kErrFileExists}},
         {{"a", "a"}, {"b", "b"}}},
        {"an unchecked item does not vacate its path",
         {"a", "b"},
         {{"b", "c", kErrOk, false}, {"a", "b", kErrFileExists}},
         {{"a", "a"}, {"b", "b"}}},
        {"a copy does not vacate its source",
         {"a", "b"},
         {{"b", "c"}, {"a", "b", kErrFileExists}},
         {{"a", "a"}, {"b", "b"}, {"c", "b"}},
         TBatchMode::copy},
        {"three items on one numbered name: the two that meet are refused",
         {"x.jpg", "p.jpg", "q.jpg"},
         {{"x.jpg", "a_002.jpg", kErrDuplicate},
          {"p.jpg", "a.jpg", kErrCollisionRule},
          {"q.jpg", "a.jpg", kErrDuplicate}},
         {{"x.jpg", "x.jpg"}, {"a_001.jpg", "p.jpg"}, {"q.jpg", "q.jpg"}},
         TBatchMode::rename,
         true,
         "append_number"},
        {"ignore: the first of two keeps its new name, the second its old one",
         {"p.jpg", "q.jpg"},
         {{"p.jpg", "a.jpg"}, {"q.jpg", "a.jpg", kErrIgnoredDuplicate}},
         {{"a.jpg", "p.jpg"}, {"q.jpg", "q.jpg"}},
         TBatchMode::rename,
         true,
         "ignore"},
        {"a number is appended for a file on disk, and refused when that is taken too",
         {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "d_001.jpg"},
         {{"a.jpg", "b.jpg", kErrCollisionRule}, {"c.jpg", "d.jpg", kErrFileExists}},
         {{"b_001.jpg", "a.jpg"}, {"c.jpg", "c.jpg"}},
         TBatchMode::rename,
         true,
         "append_number"},
        {"without a sub-second the separator alone frees the name of a file on disk",
         {"a.jpg", "b.jpg"},
         {{"b.jpg", "a.jpg", kErrCollisionRule}},
         {{"a.jpg", "a.jpg"}, {"a_.jpg", "b.jpg"}},
         TBatchMode::rename,
         true,
         "append_imgsubsec"},
        {"the rule numbers only the names that are the same, not those in another case",
         {"p.jpg", "q.jpg", "r.jpg"},
         {{"p.jpg", "a.jpg", kErrCollisionRule},
          {"q.jpg", "a.jpg", kErrCollisionRule},
          {"r.jpg", "A.jpg"}},
         {{"a_001.jpg", "p.jpg"}, {"a_002.jpg", "q.jpg"}, {"A.jpg", "r.jpg"}},
         TBatchMode::rename,
         true,
         "append_number"},
        {"ignore keeps only the names that are the same, not those in another case",
         {"p.jpg", "q.jpg", "r.jpg"},
         {{"p.jpg", "a.jpg"}, {"q.jpg", "a.jpg", kErrIgnoredDuplicate}, {"r.jpg", "A.jpg"}},
         {{"a.jpg", "p.jpg"}, {"q.jpg", "q.jpg"}, {"A.jpg", "r.jpg"}},
         TBatchMode::rename,
         true,
         "ignore"},
        {"a case-only change beside a distinct file is refused; alone it is applied",
         {"photo.jpg", "Photo.jpg", "x.jpg"},
         {{"photo.jpg", "Photo.jpg", kErrFileExists}, {"x.jpg", "X.jpg"}},
         {{"photo.jpg", "photo.jpg"}, {"Photo.jpg", "Photo.jpg"}, {"X.jpg", "x.jpg"}}},
        {"a new file where another item needs a new folder is refused",
         {"a", "b"},
         {{"a", "x", kErrDuplicate}, {"b", "x/b"}},
         {{"a", "a"}, {"x/b", "b"}},
         TBatchMode::move},
        {"a dangling link or a folder at the target counts as existing",
         {"a", "b", "link->nowhere", "dir/"},
         {{"a", "link", kErrFileExists}, {"b", "dir", kErrFileExists}},
         {{"a", "a"}, {"b", "b"}, {"link", "->nowhere"}, {"dir", "/"}}},
        {"a file at a folder's target counts as existing",
         {"d/", "f"},
         {{"d", "f", kErrFileExists}},
         {{"d", "/"}, {"f", "f"}},
         TBatchMode::rename,
         false},
        {"unchanged items are left alone, also when copying",
         {"a", "b"},
         {{"a", ""}, {"b", "c"}},
         {{"a", "a"}, {"b", "b"}, {"c", "b"}},
         TBatchMode::copy},
        {"nested folders are renamed deepest first",
         {"top/", "top/sub/", "top/sub/f=inner"},
         {{"top", "TOP"}, {"top/sub", "top/SUB"}},
         {{"TOP/SUB/f", "inner"}},
         TBatchMode::rename,
         false},
        {"nested folders are moved deepest first",
         {"top/", "top/sub/", "top/sub/f=inner", "out/"},
         {{"top", "out/top"}, {"top/sub", "out/sub"}},
         {{"out/top", "/"}, {"out/sub/f", "inner"}},
         TBatchMode::move,
         false},
    };
}

TEST_F(BatchRunnerTest, Scenarios_KeepEveryFileAndGiveTheExpectedStatuses_AndUndoRestoresThem)
{
    for (const TScenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        fs::remove_all(root);
        fs::remove_all(undoFolder);
        list.Clear();
        method.targets.clear();
        makeTree(scenario.tree);
        // Folders that are items must exist before the items are made.
        for (const TItemCase& c : scenario.items) {
            addItem(c.path, scenario.filesMode, c.checked);
            if (!c.target.empty())
                renameTo(c.path, c.target);
        }
        TNameCollisionRuleManager manager;
        manager.Separator = "_";
        rule = manager.CreateRule(manager.FindByKey(scenario.rule));
        const TSnapshot before = snapshot(root);

        TRecordingRunner preview;
        setUp(preview, scenario.mode, scenario.filesMode);
        preview.Run(true);
        std::vector<int> expected;
        for (const TItemCase& c : scenario.items)
            expected.push_back(c.expected);
        EXPECT_EQ(statuses(), expected) << "preview";
        EXPECT_EQ(snapshot(root), before) << "a preview touches nothing";

        TRecordingRunner runner;
        setUp(runner, scenario.mode, scenario.filesMode);
        runner.Run(false);
        EXPECT_EQ(statuses(), expected) << "real run";
        EXPECT_TRUE(runner.UndoSaveError.empty()) << runner.UndoSaveError;

        const TSnapshot after = snapshot(root);
        std::multiset<std::string> expectedContents = fileContents(before);
        if (scenario.mode == TBatchMode::copy)
            for (std::size_t i = 0; i < list.Count(); ++i)
                if (list[i].Checked && list[i].ErrorCode == kErrOk &&
                    list[i].GetNewFullName() != list[i].Filename)
                    expectedContents.insert(test::readFile(list[i].Filename));
        EXPECT_EQ(fileContents(after), expectedContents);
        for (const auto& [path, content] : scenario.after) {
            const auto entry = after.find(path);
            ASSERT_NE(entry, after.end()) << path;
            EXPECT_EQ(entry->second, content) << path;
        }

        // Only a batch that did something leaves an undo file.
        if (after == before && scenario.mode != TBatchMode::copy) {
            EXPECT_TRUE(undoFiles().empty());
            continue;
        }
        ASSERT_EQ(undoFiles().size(), 1u);
        EXPECT_TRUE(revertAll(undoFiles().front()));
        EXPECT_EQ(snapshot(root), before) << "undo restores the tree";
    }
}

TEST_F(BatchRunnerTest, ValidationTable)
{
    struct Case
    {
        std::string_view name;
        std::string newName;
        int expected;
        bool isFile = true;
        std::string oldName = "old.jpg";
    };
    std::string cyrillic200;
    for (int i = 0; i < 200; ++i)
        cyrillic200 += "\xd0\x96";
    const Case cases[] = {
        {"empty", "", kErrNameEmpty},
        {"only dots is empty", "...", kErrNameEmpty},
        {"invalid character", "a:b.jpg", kErrInvalidChars},
        {"trailing dots and controls dropped", "ok\x01.jpg..", kErrOk},
        {"255 bytes", std::string(251, 'n') + ".jpg", kErrOk},
        {"256 bytes", std::string(252, 'n') + ".jpg", kErrNameTooLong},
        {"200 two-byte letters are 400 bytes", cyrillic200 + ".jpg", kErrNameTooLong},
        {"extension in another case", "x.JPG", kErrOk},
        {"extension removed", "x", kErrOk},
        {"extension changed", "x.png", kErrExtensionChanged},
        {"a folder's extension may change", "x.png", kErrOk, false},
        // A name that is only an extension would hide the item from the user's view.
        {"only an extension is empty", ".jpg", kErrNameEmpty},
        {"a folder named only an extension is empty too", ".d", kErrNameEmpty, false},
        {"a dot name for an item that had one", ".profile", kErrOk, true, ".bashrc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.Clear();
        fs::remove_all(root);
        makeTree({c.isFile ? c.oldName : c.oldName + "/"});
        TRenInfo& item = addItem(c.oldName, c.isFile);
        method.perItem = [&](TRenInfo& it, std::size_t) { it.NewName = c.newName; };
        TRecordingRunner runner;
        setUp(runner, TBatchMode::rename, c.isFile);
        runner.Run(true);
        EXPECT_EQ(item.ErrorCode, c.expected);
    }
}

TEST_F(BatchRunnerTest, NamesThatTheRuleMakesAreCheckedLikeAnyOther)
{
    // Two files meet in a new output folder; the rule renames the first. A name the rule leaves
    // empty (or "..", which would name the output folder itself) is refused, never moved onto
    // the folder's path.
    struct Case
    {
        std::string_view name;
        std::string pattern;
        std::string extension;
    };
    const Case cases[] = {
        {"an empty pattern", "", ""},
        {"a pattern of dots", "..", ""},
        {"an empty pattern before an extension", "", ".pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        list.Clear();
        method.targets.clear();
        const std::string a = "t/a" + c.extension;
        const std::string b = "t/b" + c.extension;
        makeTree({a, b});
        addItem(a);
        addItem(b);
        renameTo(a, "out/x" + c.extension);
        renameTo(b, "out/x" + c.extension);
        TNameCollisionRuleManager manager;
        manager.Pattern = c.pattern;
        rule = manager.CreateRule(manager.FindByKey("newname"));
        for (const bool testOnly : {true, false}) {
            TRecordingRunner runner;
            setUp(runner, TBatchMode::move);
            runner.Run(testOnly);
            EXPECT_EQ(statuses(), (std::vector<int>{kErrNameEmpty, kErrOk})) << testOnly;
        }
        EXPECT_EQ(test::readFile(at(a)), a);
        EXPECT_EQ(test::readFile(at("out/x" + c.extension)), b);
    }
}

TEST_F(BatchRunnerTest, ThePreviewFindsWhatTheRealRunWouldMeetOnDisk)
{
    // Each used to pass the preview as OK and fail in the real run with 101 "Error".
    struct Case
    {
        std::string_view name;
        std::vector<std::string> tree;
        std::string target;
        int expected;
    };
    const Case cases[] = {
        {"the output folder runs through a file", {"a", "file"}, "file/sub/a", kErrUnknown},
        {"the output folder is a dangling link", {"a", "link->nowhere"}, "link/a", kErrUnknown},
        {"a file moved into a folder of its own name", {"a"}, "a/a", kErrUnknown},
        {"the target is a hard link to the item", {"a", "b=>a"}, "b", kErrFileExists},
        {"the source is gone", {"a", "-a"}, "c", kErrSourceNotFound},
        {"a link to a folder is a folder", {"a", "dir/", "to-dir->dir"}, "to-dir/a", kErrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::remove_all(undoFolder);
        list.Clear();
        method.targets.clear();
        addItem("a");
        renameTo("a", c.target);
        for (const std::string& entry : c.tree) {
            if (const std::size_t arrow = entry.find("=>"); arrow != std::string::npos)
                fs::create_hard_link(at(entry.substr(arrow + 2)), at(entry.substr(0, arrow)));
            else if (entry.starts_with('-'))
                fs::remove(at(entry.substr(1)));
            else
                makeTree({entry});
        }
        const TSnapshot before = snapshot(root);
        for (const bool testOnly : {true, false}) {
            TRecordingRunner runner;
            setUp(runner, TBatchMode::move);
            runner.Run(testOnly);
            EXPECT_EQ(list[0].ErrorCode, c.expected) << testOnly;
        }
        if (c.expected != kErrOk) {
            EXPECT_EQ(snapshot(root), before);
            EXPECT_TRUE(undoFiles().empty()) << "nothing was done, so there is nothing to undo";
        }
    }
}

TEST_F(BatchRunnerTest, NewPathsAreComparedInNormalForm_AndMustBeAbsolute)
{
    makeTree({"a.jpg", "b.jpg", "c.jpg"});
    addItem("a.jpg");
    addItem("b.jpg");
    addItem("c.jpg");
    method.perItem = [&](TRenInfo& item, std::size_t i) {
        item.NewName = "same.jpg";
        if (i == 0)
            item.NewPath = at("x/../");
        else if (i == 1)
            item.NewPath = at(".//");
        else
            item.NewPath = "relative/";
    };
    TRecordingRunner runner;
    setUp(runner);
    runner.Run(true);
    EXPECT_EQ(statuses(), (std::vector<int>{kErrDuplicate, kErrDuplicate, kErrUnknown}));
}

TEST_F(BatchRunnerTest, OverridesAndFilePairs)
{
    makeTree({"clip.mp4", "clip.srt", "other.jpg"});
    TRenInfo& leader = addItem("clip.mp4");
    TRenInfo& follower = addItem("clip.srt");
    TRenInfo& overridden = addItem("other.jpg", true, false);
    overridden.SetNewNameOverride("given.jpg\x02..");
    method.perItem = [&](TRenInfo& item, std::size_t) {
        item.NewName = "movie" + item.Extension;
        if (item.Filename == at("other.jpg"))
            item.SetErrorCode(kErrInvalidTag);
    };
    Config().renamePairrename = true;
    TRecordingRunner runner;
    setUp(runner);
    runner.Run(true);
    EXPECT_EQ(leader.NewName, "movie.mp4");
    EXPECT_EQ(follower.NewName, "movie.srt");
    EXPECT_EQ(follower.ErrorCode, kErrFilePair);
    EXPECT_EQ(overridden.NewName, "given.jpg");
    EXPECT_EQ(overridden.ErrorCode, kErrNameOverride);

    // The follower shares its leader's failure.
    method.perItem = [&](TRenInfo& item, std::size_t) { item.SetErrorCode(kErrInvalidRegex); };
    runner.Run(true);
    EXPECT_EQ(follower.ErrorCode, kErrInvalidRegex);

    // Without pair renaming each file runs the methods itself.
    Config().renamePairrename = false;
    method.perItem = [&](TRenInfo& item, std::size_t) { item.NewName = "x" + item.Extension; };
    runner.Run(true);
    EXPECT_EQ(follower.NewName, "x.srt");
    EXPECT_EQ(follower.ErrorCode, kErrOk);
}

TEST_F(BatchRunnerTest, AFollowerTakesTheNameItsLeaderEndsWith_AndStaysWhenTheLeaderStays)
{
    struct Case
    {
        std::string_view name;
        std::vector<std::string> tree;
        std::string rule;
        bool leaderChecked;
        std::vector<int> expected;
        // Entries expected afterwards besides those of the tree that stay.
        TSnapshot after;
    };
    const Case cases[] = {
        {"the leader's target is taken: neither moves",
         {"movie.mp4=taken"},
         "fail",
         true,
         {kErrFileExists, kErrFileExists},
         {{"clip.mp4", "clip.mp4"}, {"clip.srt", "clip.srt"}}},
        {"the rule renames the leader: the follower follows",
         {"movie.mp4=taken"},
         "append_number",
         true,
         {kErrCollisionRule, kErrFilePair},
         {{"movie_001.mp4", "clip.mp4"}, {"movie_001.srt", "clip.srt"}}},
        {"an unchecked leader keeps its follower",
         {},
         "fail",
         false,
         {kErrOk, kErrFilePair},
         {{"clip.mp4", "clip.mp4"}, {"clip.srt", "clip.srt"}}},
        {"the follower's target is taken: the rule does not rename it alone",
         {"movie.srt=taken"},
         "append_number",
         true,
         {kErrOk, kErrFileExists},
         {{"movie.mp4", "clip.mp4"}, {"clip.srt", "clip.srt"}}},
    };
    Config().renamePairrename = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        list.Clear();
        makeTree({"clip.mp4", "clip.srt"});
        makeTree(c.tree);
        addItem("clip.mp4", true, c.leaderChecked);
        addItem("clip.srt");
        method.perItem = [](TRenInfo& item, std::size_t) { item.NewName = "movie.mp4"; };
        TNameCollisionRuleManager manager;
        manager.Separator = "_";
        rule = manager.CreateRule(manager.FindByKey(c.rule));
        for (const bool testOnly : {true, false}) {
            TRecordingRunner runner;
            setUp(runner);
            runner.Run(testOnly);
            EXPECT_EQ(statuses(), c.expected) << testOnly;
        }
        const TSnapshot after = snapshot(root);
        for (const auto& [path, content] : c.after) {
            const auto entry = after.find(path);
            ASSERT_NE(entry, after.end()) << path;
            EXPECT_EQ(entry->second, content) << path;
        }
    }
}

// Two other items meet on the follower's own name, and the rule numbers every item on that name:
// the follower, whose leader stays, stays with it.
TEST_F(BatchRunnerTest, AFollowerWhoseLeaderStaysIsNotRenamedByTheRule)
{
    Config().renamePairrename = true;
    makeTree({"clip.mp4", "y.srt", "clip.srt", "z.srt"});
    addItem("clip.mp4", true, false);
    addItem("y.srt");
    TRenInfo& follower = addItem("clip.srt");
    addItem("z.srt");
    renameTo("y.srt", "clip.srt");
    renameTo("z.srt", "clip.srt");
    TNameCollisionRuleManager manager;
    manager.Separator = "_";
    rule = manager.CreateRule(manager.FindByKey("append_number"));
    for (const bool testOnly : {true, false}) {
        TRecordingRunner runner;
        setUp(runner);
        runner.Run(testOnly);
        EXPECT_EQ(follower.NewName, "clip.srt") << testOnly;
        EXPECT_EQ(follower.ErrorCode, kErrFilePair) << testOnly;
    }
    EXPECT_EQ(test::readFile(at("clip.srt")), "clip.srt");
    EXPECT_EQ(test::readFile(at("clip.mp4")), "clip.mp4");
}

TEST_F(BatchRunnerTest, HooksCountersAndConfirmations)
{
    makeTree({"a.jpg", "b.jpg", "c.jpg"});
    addItem("a.jpg");
    addItem("b.jpg");
    addItem("c.jpg", true, false).SetNewNameOverride("bad:name.jpg");
    renameTo("a.jpg", "a.png");
    const TSnapshot before = snapshot(root);

    // A preview asks nothing, reports every checked item and counts every item.
    TRecordingRunner preview;
    setUp(preview);
    preview.Run(true);
    EXPECT_EQ(preview.calls, (std::vector<std::string>{"start", "method", "item", "item", "end"}));
    EXPECT_EQ(preview.ErrorCount, 0);
    EXPECT_EQ(preview.OkCount, 2);
    EXPECT_EQ(preview.ResultCounters[kErrExtensionChanged - 100], 1);
    EXPECT_EQ(preview.ResultCounters[kErrOk - 100], 1);
    EXPECT_EQ(preview.ResultCounters[kErrNameOverride - 100], 1);
    EXPECT_TRUE(undoFiles().empty());

    // The unchecked item's error is enough to ask; "no" touches nothing and writes nothing.
    list[2].SetNewNameOverride({});
    method.perItem = [&](TRenInfo& item, std::size_t) {
        if (item.Filename == at("c.jpg"))
            item.SetErrorCode(kErrInvalidTag);
    };
    TRecordingRunner declined;
    setUp(declined);
    declined.continueWithErrors = false;
    declined.Run(false);
    EXPECT_EQ(declined.calls, (std::vector<std::string>{"start", "method", "errors?"}));
    EXPECT_EQ(snapshot(root), before);
    EXPECT_TRUE(undoFiles().empty());

    TRecordingRunner noExtension;
    setUp(noExtension);
    noExtension.changeExtensions = false;
    noExtension.Run(false);
    EXPECT_EQ(noExtension.calls.back(), "extension?");
    EXPECT_EQ(snapshot(root), before);
    EXPECT_TRUE(undoFiles().empty());

    TRecordingRunner runner;
    setUp(runner);
    runner.Run(false);
    EXPECT_EQ(runner.calls, (std::vector<std::string>{"start", "method", "errors?", "extension?",
                                                      "item", "item", "end"}));
    EXPECT_EQ(runner.OkCount, 2);
    EXPECT_EQ(runner.ErrorCount, 0);
    EXPECT_TRUE(fs::exists(at("a.png")));
    EXPECT_EQ(undoFiles().size(), 1u);
    EXPECT_EQ(runner.UndoFileName, undoFiles().front());
}

TEST_F(BatchRunnerTest, TwoRealRunsInOneSecondWriteTwoUndoFiles_ARunThatDidNothingWritesNone)
{
    makeTree({"a"});
    addItem("a");
    TRecordingRunner runner;
    setUp(runner);
    runner.Run(false);
    EXPECT_TRUE(runner.UndoFileName.empty());
    EXPECT_TRUE(undoFiles().empty());

    renameTo("a", "b");
    runner.Run(false);
    renameTo("b", "a");
    list.Clear();
    addItem("b");
    runner.Run(false);
    ASSERT_EQ(undoFiles().size(), 2u);
    TUndoList undo;
    undo.Load(runner.UndoFileName);
    EXPECT_EQ(undo.Count(), 1u);
}

TEST_F(BatchRunnerTest, AFailureHalfWayKeepsTheOthersAndTheirUndoRecords)
{
    makeTree({"a", "b", "c", "d", "ok/"});
    addItem("a");
    addItem("b");
    addItem("c");
    addItem("d");
    renameTo("a", "ok/a2");
    renameTo("b", "new/b2");
    renameTo("c", "ok/c2");
    renameTo("d", "ok/d2");
    TSnapshot expectedAfterUndo = snapshot(root);
    // What the check before the run could not see: after the first rename, a file takes the
    // place of b's target folder and c is deleted by someone else.
    struct TInterferingRunner : TRecordingRunner
    {
        fs::path root;
        void OnItemDone(TRenInfo& item) override
        {
            if (calls.empty() || calls.back() != "item") {
                test::writeFile(root / "new", "blocker");
                fs::remove(root / "c");
            }
            TRecordingRunner::OnItemDone(item);
        }
    } runner;
    runner.root = root;
    setUp(runner, TBatchMode::move);
    runner.Run(false);
    EXPECT_EQ(statuses(), (std::vector<int>{kErrOk, kErrUnknown, kErrSourceNotFound, kErrOk}));
    EXPECT_EQ(list[1].ErrorMessage, "Error");
    EXPECT_EQ(runner.OkCount, 2);
    EXPECT_EQ(runner.ErrorCount, 2);

    TUndoList undo;
    undo.Load(runner.UndoFileName);
    ASSERT_EQ(undo.Count(), 2u);
    EXPECT_EQ(undo.GetItem(0).OldFilename, at("a"));
    EXPECT_EQ(undo.GetItem(1).NewFilename, at("ok/d2"));
    EXPECT_TRUE(revertAll(runner.UndoFileName));
    expectedAfterUndo.erase("c");
    expectedAfterUndo["new"] = "blocker";
    EXPECT_EQ(snapshot(root), expectedAfterUndo);
}

TEST_F(BatchRunnerTest, AnExceptionEndsTheRun_WhatWasRenamedStaysRevertible)
{
    makeTree({"a", "b", "c"});
    addItem("a");
    addItem("b");
    addItem("c");
    renameTo("a", "a2");
    renameTo("b", "b2");
    renameTo("c", "c2");
    const TSnapshot before = snapshot(root);

    // A method that throws half way: nothing is touched, nothing recorded, the clean-up ran.
    method.throwAt = 1;
    TRecordingRunner failing;
    setUp(failing);
    EXPECT_THROW(failing.Run(false), std::runtime_error);
    EXPECT_EQ(snapshot(root), before);
    EXPECT_TRUE(undoFiles().empty());
    EXPECT_EQ(list[0].Hooks, nullptr);
    EXPECT_EQ(failing.calls.back(), "start");

    // A hook that throws after the second rename: both renames are in the undo file.
    method.throwAt = -1;
    TRecordingRunner interrupted;
    setUp(interrupted);
    interrupted.throwOnItemDone = 2;
    EXPECT_THROW(interrupted.Run(false), std::runtime_error);
    EXPECT_EQ(interrupted.calls.back(), "item");
    ASSERT_EQ(undoFiles().size(), 1u);
    TUndoList undo;
    undo.Load(undoFiles().front());
    EXPECT_EQ(undo.Count(), 2u);
    EXPECT_TRUE(revertAll(undoFiles().front()));
    EXPECT_EQ(snapshot(root), before);
}

// A batch whose undo file could be larger than the undo files that are read is refused before
// it renames anything (afterwards, refusing its undo file would lose the way back); one that
// fits runs, and its undo file loads. The limit is lowered to meet it with a few files whose
// names are not UTF-8 (each byte of them takes five in the file).
TEST_F(BatchRunnerTest, ABatchWhoseUndoFileCouldNotBeReadIsRefusedBeforeItStarts)
{
    for (const TBatchMode mode : {TBatchMode::rename, TBatchMode::move}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::remove_all(root);
        fs::remove_all(undoFolder);
        list.Clear();
        method.targets.clear();
        const std::string latin1(120, '\xe9');
        std::vector<std::string> names;
        for (int i = 0; i < 8; ++i)
            names.push_back(latin1 + std::to_string(i));
        makeTree(names);
        for (const std::string& name : names) {
            addItem(name);
            renameTo(name, (mode == TBatchMode::move ? "sub/" + latin1 + "/" : "") + name + "x");
        }
        const TSnapshot before = snapshot(root);
        TUndoFileSize size(TUndoType::files, mode);
        for (const std::string& name : names)
            size.AddRecord(at(name), method.targets.at(at(name)));
        {
            const TUndoFileLimitForTests limit(size.BytesAtMost() - 1);
            TRecordingRunner runner;
            setUp(runner, mode);
            try {
                runner.Run(false);
                ADD_FAILURE() << "ran";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), UndoFileTooLargeText());
                EXPECT_NE(std::string(e.what()).find("could be larger than "), std::string::npos);
            }
            EXPECT_EQ(snapshot(root), before);
            EXPECT_TRUE(undoFiles().empty());
        }
        // With room for the created folders too, the same batch runs.
        const TUndoFileLimitForTests limit(size.BytesAtMost() + 4096);
        TRecordingRunner runner;
        setUp(runner, mode);
        runner.Run(false);
        EXPECT_TRUE(runner.UndoSaveError.empty()) << runner.UndoSaveError;
        ASSERT_FALSE(runner.UndoFileName.empty());
        EXPECT_LE(static_cast<std::int64_t>(fs::file_size(runner.UndoFileName)),
                  MaxUndoFileBytes());
        EXPECT_TRUE(revertAll(runner.UndoFileName));
        EXPECT_EQ(snapshot(root), before);
    }
}

// A batch whose journal cannot be made in the undo folder would leave its work unknown to undo
// after a crash: it is refused with the reason before it touches anything, in every mode.
TEST_F(BatchRunnerTest, ABatchWithoutARoomForItsJournalIsRefusedBeforeItStarts)
{
    for (const TBatchMode mode : {TBatchMode::rename, TBatchMode::move, TBatchMode::copy}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::remove_all(root);
        fs::remove_all(undoFolder);
        list.Clear();
        method.targets.clear();
        // The undo folder's place is taken by a file: no folder and no journal can be made there.
        makeTree({"a.txt", "b.txt", "blocked=x"});
        addItem("a.txt");
        addItem("b.txt");
        renameTo("a.txt", mode == TBatchMode::move ? "sub/a2.txt" : "a2.txt");
        renameTo("b.txt", mode == TBatchMode::move ? "sub/b2.txt" : "b2.txt");
        const std::string blocked = at("blocked");
        const TSnapshot before = snapshot(root);
        TRecordingRunner runner;
        setUp(runner, mode);
        runner.UndoFolder = blocked + "/undo";
        try {
            runner.Run(false);
            ADD_FAILURE() << "ran";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("This batch was not run: Namewright cannot keep its undo journal "
                                 "in the undo folder \"" +
                                     blocked + "/undo\"",
                                 0),
                      0u)
                << text;
        }
        EXPECT_EQ(snapshot(root), before);
        // Nothing reads as done.
        EXPECT_EQ(statuses(), (std::vector<int>{kErrUnknown, kErrUnknown}));
    }
}

// A file the user put at a new name after the batch is not the batch's: the undo leaves it where
// it is (rename) or keeps it out of the trash (copy), and reverts the other records.
TEST_F(BatchRunnerTest, UndoMovesOnlyWhatTheBatchLeft)
{
    for (const TBatchMode mode : {TBatchMode::rename, TBatchMode::copy}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::remove_all(root);
        fs::remove_all(undoFolder);
        list.Clear();
        method.targets.clear();
        makeTree({"a", "c"});
        addItem("a");
        addItem("c");
        renameTo("a", "b");
        renameTo("c", "d");
        TRecordingRunner runner;
        setUp(runner, mode);
        runner.Run(false);
        ASSERT_EQ(statuses(), (std::vector<int>{kErrOk, kErrOk}));

        fs::remove(at("b"));
        test::writeFile(root / "b", "the user's own file");
        TUndoList undo;
        undo.Load(runner.UndoFileName);
        ASSERT_EQ(undo.Count(), 2u);
        EXPECT_EQ(undo.RecordState(undo.GetItem(0)), TUndoRecordState::notTheBatchsItem);
        EXPECT_EQ(undo.RecordState(undo.GetItem(1)), TUndoRecordState::ok);
        const std::uint64_t replaced = undo.GetItem(0).Id;
        const TUndoRevertResult result =
            RevertUndoRecords(undo, {undo.GetItem(0).Id, undo.GetItem(1).Id});
        EXPECT_EQ(result.Failed, (std::vector<std::uint64_t>{replaced}));
        EXPECT_EQ(result.Reasons.at(replaced), "Changed or replaced since the batch: left alone");
        EXPECT_EQ(test::readFile(at("b")), "the user's own file");
        EXPECT_EQ(fs::exists(at("a")), mode == TBatchMode::copy);
        EXPECT_TRUE(fs::exists(at("c")));
        EXPECT_FALSE(fs::exists(at("d")));
    }
}

// kill -9 at any point of a batch: every operation the batch may have done is in its journal
// ahead of it, recovery (the undo window's list) decides each by what is on disk, and undoing
// the recovered batch puts every original back. A copy never leaves a file under its target name
// before it is complete, and no temporary file survives recovery. The kill points are drawn from
// a fixed seed: after the n-th item, inside the n-th copy (its temporary file made, or filled
// but not named yet), or a kill from outside after a random moment.
// A runner killed (kill -9) once it has done Left items.
class TKilledRunner : public TRecordingRunner
{
public:
    int left = 0;
    void OnItemDone(TRenInfo&) override
    {
        if (--left == 0)
            ::kill(::getpid(), SIGKILL);
    }
};

void BatchRunnerTest::killedAfterItem(int done)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TKilledRunner runner;
        setUp(runner);
        runner.left = done;
        runner.Run(false);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

void BatchRunnerTest::killAnywhereAndUndo(int trialsPerMode, unsigned seed)
{
    constexpr int kItems = 24;
    std::mt19937 random(seed);
    struct TModeCase
    {
        TBatchMode mode;
        // The target of item i, relative to the work folder.
        std::function<std::string(int)> target;
    };
    const std::vector<TModeCase> modes = {
        // Every other item changes only the case of its name.
        {TBatchMode::rename,
         [](int i) {
             return i % 2 == 0 ? "F" + std::to_string(i) : "renamed-f" + std::to_string(i);
         }},
        {TBatchMode::move,
         [](int i) { return "moved/" + std::to_string(i % 3) + "/f" + std::to_string(i); }},
        {TBatchMode::copy,
         [](int i) { return "copies/" + std::to_string(i % 2) + "/f" + std::to_string(i); }},
    };
    for (const TModeCase& modeCase : modes)
        for (int trial = 0; trial < trialsPerMode; ++trial) {
            fs::remove_all(root);
            fs::remove_all(undoFolder);
            list.Clear();
            method.targets.clear();
            std::vector<std::string> names;
            for (int i = 0; i < kItems; ++i)
                names.push_back("f" + std::to_string(i) + "=content of " + std::to_string(i));
            makeTree(names);
            for (int i = 0; i < kItems; ++i) {
                addItem("f" + std::to_string(i));
                renameTo("f" + std::to_string(i), modeCase.target(i));
            }
            const TSnapshot before = snapshot(root);
            const int kind =
                static_cast<int>(random() % (modeCase.mode == TBatchMode::copy ? 4 : 2));
            const int at = 1 + static_cast<int>(random() % kItems);
            const auto delayUs = static_cast<useconds_t>(random() % 20000);
            const std::string label = std::string(BatchModeToText(modeCase.mode)) + " trial " +
                                      std::to_string(trial) + " kind " + std::to_string(kind) +
                                      " at " + std::to_string(at);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                TKilledRunner runner;
                setUp(runner, modeCase.mode);
                if (kind == 0)
                    runner.left = at;
                int copies = at;
                if (kind >= 2) {
                    const std::string_view step = kind == 2 ? "created" : "filled";
                    TPlatformUtils::testSeams().copyStep = [&copies, step](std::string_view now) {
                        if (now == step && --copies == 0)
                            ::kill(::getpid(), SIGKILL);
                    };
                }
                runner.Run(false);
                ::_exit(0);
            }
            if (kind == 1) {
                ::usleep(delayUs);
                ::kill(child, SIGKILL);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child) << label;
            if (kind != 1) {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << label;
            }
            // Under every name the batch gives, a copy is there in full or not at all; only its
            // temporary name may hold a part.
            for (const auto& [path, content] : snapshot(root)) {
                if (content != "/" && !fs::path(path).filename().string().starts_with(".nmw-")) {
                    EXPECT_TRUE(content.starts_with("content of ")) << label << ": " << path;
                }
            }

            TUndoJobList jobs;
            jobs.Load(undoFolder);
            ASSERT_LE(jobs.Jobs.size(), 1u) << label;
            for (const TUndoJob& job : jobs.Jobs)
                EXPECT_TRUE(revertAll(job.JobFileName)) << label;
            EXPECT_EQ(snapshot(root), before) << label;
            TUndoJobList after;
            after.Load(undoFolder);
            EXPECT_TRUE(after.Jobs.empty()) << label;
            for (const std::string& file : undoFiles())
                EXPECT_FALSE(file.ends_with(".undojournal") ||
                             (file.ends_with(".json") && fs::file_size(file) > 0))
                    << label << ": " << file;
        }
}

TEST_F(BatchRunnerTest, ABatchKilledAnywhereIsRecovered_AndUndoPutsEveryOriginalBack)
{
    killAnywhereAndUndo(16, 43);
}

// The same on file systems that keep no birth time: through the seam that drops it here, and on
// a loop-mounted ext4 image with 128-byte inodes where one can be mounted.
TEST_F(BatchRunnerTest, ABatchKilledAnywhereOnAFileSystemWithoutBirthTimeIsRecovered)
{
    {
        SCOPED_TRACE("seam without birth time");
        const test::TSeamGuard seams;
        TPlatformUtils::testSeams().noBirthTime = true;
        killAnywhereAndUndo(5, 57);
    }
    const test::TNoBirthTimeFileSystem noBirthTime(dir.path());
    if (!noBirthTime.available())
        GTEST_SKIP() << "no ext4 image with 128-byte inodes: " << noBirthTime.why();
    SCOPED_TRACE("ext4 -I 128");
    root = fs::path(noBirthTime.path()) / "work";
    killAnywhereAndUndo(6, 58);
    fs::remove_all(root);
}

// Killed after its last item on a file system without birth time, a batch is still known to
// undo: a folder renamed along with a folder inside it (which changes the outer one's time),
// and files given the time of the run before their rename (the file system keeps it in whole
// seconds). Through the seams here (no birth time, with and without file handles), and on a
// loop-mounted ext4 image with 128-byte inodes, with and without its file handles.
TEST_F(BatchRunnerTest, WithoutBirthTimeAKilledBatchsFoldersAndSetTimesAreProvenItsOwn)
{
    const test::TNoBirthTimeFileSystem noBirthTime(dir.path());
    struct TPlace
    {
        std::string what;
        fs::path root;
        bool noHandles;
    };
    std::vector<TPlace> places = {{"seam", dir.path() / "seam", false},
                                  {"seam without handles", dir.path() / "seam2", true}};
    if (noBirthTime.available()) {
        places.push_back({"ext4 -I 128", fs::path(noBirthTime.path()) / "a", false});
        places.push_back({"ext4 -I 128 without handles", fs::path(noBirthTime.path()) / "b", true});
    }
    for (const TPlace& place : places)
        for (const bool folders : {true, false}) {
            SCOPED_TRACE(place.what + (folders ? ": folders" : ": set times"));
            const test::TSeamGuard seams;
            TPlatformUtils::testSeams().noBirthTime = true;
            TPlatformUtils::testSeams().noFileHandles = place.noHandles;
            root = place.root;
            fs::remove_all(undoFolder);
            list.Clear();
            method.targets.clear();
            method.perItem = nullptr;
            if (folders) {
                makeTree({"t/p/c/", "t/p/c/file"});
                addItem("t/p", false);
                addItem("t/p/c", false);
                renameTo("t/p", "t/p2");
                renameTo("t/p/c", "t/p/c2");
            } else {
                makeTree({"a", "b"});
                // Times of long ago: only the one the batch sets can prove them.
                test::setTimes(at("a"), 1000000000, 1000000000);
                test::setTimes(at("b"), 1000000000, 1000000000);
                addItem("a").AnalyzeFile();
                addItem("b").AnalyzeFile();
                renameTo("a", "a2");
                renameTo("b", "b2");
                method.perItem = [](TRenInfo& item, std::size_t) {
                    item.SetNewModifiedDate(Now());
                };
            }
            const TSnapshot before = snapshot(root);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                TKilledRunner runner;
                setUp(runner, TBatchMode::rename, !folders);
                runner.left = 2;
                runner.Run(false);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            EXPECT_NE(snapshot(root), before);
            TUndoJobList jobs;
            jobs.Load(undoFolder);
            ASSERT_EQ(jobs.Jobs.size(), 1u);
            TUndoList undo;
            undo.Load(jobs.Jobs[0].JobFileName);
            ASSERT_EQ(undo.Count(), 2u);
            // (The inner folder's record names the path it had before the outer one moved:
            // undo takes the outer one back first.)
            for (const TUndoItem& record : undo.UndoItems)
                EXPECT_NE(undo.RecordState(record), TUndoRecordState::notTheBatchsItem)
                    << record.OldFilename;
            EXPECT_TRUE(revertAll(jobs.Jobs[0].JobFileName));
            EXPECT_EQ(snapshot(root), before);
            fs::remove_all(root);
        }
}

// A move to another file system copies: killed while the copy has no name yet, or once it has
// its name but before the source is removed, the batch leaves no second file, and undo brings
// back what was moved before.
TEST_F(BatchRunnerTest, AMoveToAnotherFileSystemKilledMidCopyLeavesNoSecondFile)
{
    char pattern[] = "/dev/shm/nmw-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        GTEST_SKIP() << "no /dev/shm";
    struct TRemoved
    {
        fs::path path;
        ~TRemoved()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } const elsewhere{pattern};
    struct stat here = {};
    struct stat there = {};
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat(pattern, &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    for (const std::string_view step : {"filled", "named"}) {
        SCOPED_TRACE(step);
        fs::remove_all(root);
        fs::remove_all(undoFolder);
        fs::remove_all(elsewhere.path / "moved");
        list.Clear();
        method.targets.clear();
        for (int i = 0; i < 6; ++i) {
            const std::string name = "f" + std::to_string(i);
            makeTree({name});
            addItem(name);
            method.targets[at(name)] = (elsewhere.path / "moved" / name).string();
        }
        const TSnapshot before = snapshot(root);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int copies = 4;
            TPlatformUtils::testSeams().copyStep = [&](std::string_view now) {
                if (step == now && --copies == 0)
                    ::kill(::getpid(), SIGKILL);
            };
            TPlatformUtils::testSeams().afterMoveCopy = [&] {
                if (step == "named" && --copies == 0)
                    ::kill(::getpid(), SIGKILL);
            };
            TRecordingRunner runner;
            setUp(runner, TBatchMode::move);
            runner.Run(false);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        TUndoJobList jobs;
        jobs.Load(undoFolder);
        ASSERT_EQ(jobs.Jobs.size(), 1u);
        EXPECT_TRUE(revertAll(jobs.Jobs[0].JobFileName));
        EXPECT_EQ(snapshot(root), before);
        EXPECT_FALSE(fs::exists(elsewhere.path / "moved"));
    }
}

// On a file system without the no-replace rename and without hard links (both simulated) every
// rename stays a rename, over an empty claim of its target name. A batch killed after its 100th
// item, or inside a claim (of its journal's name, of a target of 300 renames, of a copy's or a
// move's target): its journal is there, recovery takes every done operation for the batch's (the
// renamed files kept their inodes), removes the claim left behind and lists nothing else, and undo
// puts every original back. Killed with a claim made but not yet noted, too.
TEST_F(BatchRunnerTest, WithoutNoReplaceAndLinks_AKilledBatchIsRecovered_AndUndone)
{
    struct TCase
    {
        TBatchMode mode;
        int items;
        std::string targetFolder;
        // Killed after this item, or inside the n-th claim of a target (0: the journal's own):
        // just before the rename over it, or, BeforeNote, as soon as the claim is made.
        int afterItem;
        int atClaim;
        bool beforeNote = false;
    };
    const TCase cases[] = {
        {TBatchMode::rename, 300, "", 100, -1},
        {TBatchMode::rename, 300, "", -1, 150},
        {TBatchMode::rename, 5, "", -1, 0},
        {TBatchMode::copy, 40, "copies/", -1, 20},
        {TBatchMode::move, 40, "moved/", -1, 20},
        {TBatchMode::rename, 300, "", -1, 150, true},
        {TBatchMode::rename, 5, "", -1, 0, true},
        {TBatchMode::copy, 40, "copies/", -1, 20, true},
        {TBatchMode::move, 40, "moved/", -1, 20, true},
    };
    test::TSeamGuard seams;
    for (const TCase& c : cases) {
        const std::string label =
            std::string(BatchModeToText(c.mode)) + " after item " + std::to_string(c.afterItem) +
            " at claim " + std::to_string(c.atClaim) + (c.beforeNote ? " before its note" : "");
        SCOPED_TRACE(label);
        TPlatformUtils::testSeams() = {};
        fs::remove_all(root);
        fs::remove_all(undoFolder);
        list.Clear();
        method.targets.clear();
        std::vector<std::string> names;
        for (int i = 0; i < c.items; ++i)
            names.push_back("f" + std::to_string(i) + "=content of " + std::to_string(i));
        makeTree(names);
        std::map<std::string, ino_t> inodes;
        for (int i = 0; i < c.items; ++i) {
            const std::string name = "f" + std::to_string(i);
            addItem(name);
            renameTo(name, c.targetFolder + "renamed-" + name);
            inodes[at(name)] = test::statOf(at(name)).st_ino;
        }
        const TSnapshot before = snapshot(root);

        class TKilledRunner : public TRecordingRunner
        {
        public:
            int left = -1;
            void OnItemDone(TRenInfo&) override
            {
                if (--left == 0)
                    ::kill(::getpid(), SIGKILL);
            }
        };
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TPlatformUtils::testSeams().noRenameNoreplace = true;
            TPlatformUtils::testSeams().noHardLinks = true;
            if (c.mode != TBatchMode::copy)
                TPlatformUtils::testSeams().failCopyAfterBytes = 0; // no byte is ever copied
            int claims = c.atClaim;
            const std::string journals = undoFolder + "/";
            (c.beforeNote
                 ? TPlatformUtils::testSeams().claimMade
                 : TPlatformUtils::testSeams().afterClaim) = [&](const std::string& target) {
                if (target.starts_with(journals) ? claims == 0 : --claims == 0)
                    ::kill(::getpid(), SIGKILL);
            };
            TKilledRunner runner;
            setUp(runner, c.mode);
            runner.left = c.afterItem;
            runner.Run(false);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The journal was kept on this file system; a claim may still be there before recovery.
        int journals = 0;
        for (const std::string& file : undoFiles())
            journals += file.ends_with(".undojournal") && fs::file_size(file) > 0;
        EXPECT_EQ(journals, c.atClaim == 0 ? 0 : 1);

        TPlatformUtils::testSeams().noRenameNoreplace = true;
        TPlatformUtils::testSeams().noHardLinks = true;
        TUndoJobList jobs;
        jobs.Load(undoFolder);
        // Nothing empty is left anywhere: no claim, no reserved name.
        for (const auto& [path, content] : snapshot(root))
            EXPECT_TRUE(content == "/" || content.starts_with("content of ")) << path;
        for (const std::string& file : undoFiles())
            EXPECT_GT(fs::file_size(file), 0u) << file;
        const int done = c.afterItem > 0 ? c.afterItem : std::max(c.atClaim - 1, 0);
        if (done == 0) {
            EXPECT_TRUE(jobs.Jobs.empty());
            EXPECT_TRUE(undoFiles().empty());
            EXPECT_EQ(snapshot(root), before);
            continue;
        }
        ASSERT_EQ(jobs.Jobs.size(), 1u);
        TUndoList recovered;
        recovered.Load(jobs.Jobs[0].JobFileName);
        EXPECT_EQ(recovered.Count(), static_cast<std::size_t>(done));
        EXPECT_TRUE(revertAll(jobs.Jobs[0].JobFileName));
        EXPECT_EQ(snapshot(root), before);
        if (c.mode != TBatchMode::copy) {
            for (const auto& [path, inode] : inodes)
                EXPECT_EQ(test::statOf(path).st_ino, inode) << path;
        }
    }
}

// Waits up to five seconds for the file system that Daemon serves to show at Point (as another
// device than Before); Daemon becomes -1 when the server ends without mounting it.
bool waitForFuseMount(pid_t& daemon, const fs::path& point, dev_t before)
{
    for (int wait = 0; wait < 100 && daemon > 0; ++wait) {
        struct stat now = {};
        if (::stat(point.c_str(), &now) == 0 && now.st_dev != before)
            return true;
        if (::waitpid(daemon, nullptr, WNOHANG) == daemon)
            daemon = -1;
        ::usleep(50000);
    }
    return false;
}

#ifdef NMW_NOLINK_FS
// A mount of the tests' file system without hard links and without the no-replace rename
// (tests/tools/nolink_fs.c) showing Below at Point, for the life of the object. mounted() is false
// where the machine cannot mount it, and why() tells why. With DoubleTimes it keeps times as a
// double of seconds, as many FUSE servers do; FlushMs > 0 makes every close of a file take that
// long.
struct TNoLinkOptions
{
    bool doubleTimes = false;
    int flushMs = 0;
    // Inode numbers given in lookup order, anew at each mount.
    bool lookupInodes = false;
    // Where the server notes each rename with flags and each link it refuses; "" for nowhere.
    std::string refusalsFile = {};
    // Names found regardless of their letter case, the kernel keeping a look for a second.
    bool ignoreCase = false;
    // The name limit the file system tells (f_namemax); 0 for the folder's below.
    int nameMax = 0;
};

class TNoLinkMount
{
public:
    TNoLinkMount(const fs::path& below, const fs::path& point, TNoLinkOptions options = {})
        : point_(point)
    {
        const std::string flush = "--flush-ms=" + std::to_string(options.flushMs);
        fs::create_directories(below);
        fs::create_directories(point);
        struct stat before = {};
        if (::access("/dev/fuse", R_OK | W_OK) != 0 || ::stat(point.c_str(), &before) != 0) {
            why_ = "no /dev/fuse";
            return;
        }
        daemon_ = ::fork();
        if (daemon_ == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            const char* flags[5] = {};
            int n = 0;
            if (options.doubleTimes)
                flags[n++] = "double-times";
            if (options.lookupInodes)
                flags[n++] = "lookup-inodes";
            if (options.ignoreCase)
                flags[n++] = "ignore-case";
            const std::string refusals = "--refusals=" + options.refusalsFile;
            if (!options.refusalsFile.empty())
                flags[n++] = refusals.c_str();
            const std::string nameMax = "--name-max=" + std::to_string(options.nameMax);
            if (options.nameMax > 0)
                flags[n++] = nameMax.c_str();
            ::execl(NMW_NOLINK_FS, NMW_NOLINK_FS, below.c_str(), point.c_str(), flush.c_str(),
                    flags[0], flags[1], flags[2], flags[3], flags[4], static_cast<char*>(nullptr));
            ::_exit(127);
        }
        mounted_ = waitForFuseMount(daemon_, point, before.st_dev);
        if (!mounted_)
            why_ = "the file system could not be mounted";
    }
    ~TNoLinkMount()
    {
        if (mounted_ && ::umount2(point_.c_str(), 0) != 0)
            ::umount2(point_.c_str(), MNT_DETACH);
        if (daemon_ > 0) {
            if (!mounted_)
                ::kill(daemon_, SIGKILL);
            ::waitpid(daemon_, nullptr, 0);
        }
    }
    TNoLinkMount(const TNoLinkMount&) = delete;
    TNoLinkMount& operator=(const TNoLinkMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    fs::path point_;
    pid_t daemon_ = -1;
    bool mounted_ = false;
    std::string why_;
};
#endif

// The records of an undo file as their text, each from its opening to its closing brace.
std::vector<std::string> recordTexts(const std::string& text)
{
    std::vector<std::string> records;
    for (std::size_t at = text.find("\r\n    {"); at != std::string::npos;
         at = text.find("\r\n    {", at)) {
        const std::size_t end = text.find("\r\n    }", at);
        if (end == std::string::npos)
            break;
        records.push_back(text.substr(at + 2, end + 7 - (at + 2)));
        at = end;
    }
    return records;
}

// Undoing part of a large batch rewrites its undo file without the reverted records: the records
// left keep the bytes the batch wrote, in their order, and the file its head (the batch's date).
TEST_F(BatchRunnerTest, APartialUndoKeepsTheFormOfTheRecordsLeft)
{
    constexpr int kItems = 3000;
    std::vector<std::string> names;
    for (int i = 0; i < kItems; ++i)
        names.push_back("f" + std::to_string(i));
    // Names the writer keeps in their exact form too, and a folder's record.
    names.push_back("bad\xff\x01name");
    names.push_back("folder/");
    makeTree(names);
    for (const std::string& name : names) {
        const std::string item = name.ends_with('/') ? name.substr(0, name.size() - 1) : name;
        addItem(item, !name.ends_with('/')).AnalyzeFile();
        renameTo(item, "renamed-" + item);
    }
    TRecordingRunner runner;
    setUp(runner, TBatchMode::rename);
    runner.Run(false);
    ASSERT_EQ(runner.OkCount, kItems + 2);
    ASSERT_FALSE(runner.UndoFileName.empty()) << runner.UndoSaveError;
    const std::string written = test::readFile(runner.UndoFileName);
    const std::vector<std::string> before = recordTexts(written);
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kItems + 2));

    TUndoList undo;
    undo.Load(runner.UndoFileName);
    std::vector<std::uint64_t> ids;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < undo.Count(); ++i) {
        if (i % 3 == 1)
            ids.push_back(undo.GetItem(i).Id);
        else
            expected.push_back(before[i]);
    }
    const TUndoRevertResult result = RevertUndoRecords(undo, ids);
    ASSERT_EQ(result.Reverted.size(), ids.size());
    const std::string rewritten = test::readFile(runner.UndoFileName);
    EXPECT_EQ(recordTexts(rewritten), expected);
    const std::size_t head = written.find("\r\n    {");
    EXPECT_EQ(rewritten.substr(0, head), written.substr(0, head));
    EXPECT_LT(rewritten.size(), written.size());
}

// A camera card or a USB disk: a small FAT or exFAT image through Debian's FUSE drivers (fusefat,
// exfat-fuse, which give inode numbers in lookup order, anew at each mount), an ext4 image, or the
// tests' FUSE pass-through giving inode numbers in lookup order (and, ignoring case, one number
// for each spelling of a name, as fusefat and exfat-fuse do), mounted at Point. remount()
// unmounts it and mounts it again as a card plugged in again is: the images on another loop
// device, the FUSE mounts with the device number they had taken by another mount meanwhile (where
// nothing else took it first). ready() is false, with why(), where the tools, root, /dev/fuse or
// loop devices are missing.
enum class TMedium { fat, exfat, ext4, passThrough, passThroughIgnoringCase };

class TMediumMount
{
public:
    TMediumMount(TMedium kind, const fs::path& dir)
        : kind_(kind), image_(dir / "card.img"), point_(dir / "card"), squat_(dir / "squat")
    {
        fs::create_directories(point_);
        fs::create_directories(squat_);
        if (::geteuid() != 0) {
            why_ = "needs root";
            return;
        }
        if (kind != TMedium::ext4 && ::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "no /dev/fuse";
            return;
        }
        const std::string quiet = " >/dev/null 2>&1";
        const std::string image = "'" + image_.string() + "'";
        const char* mkfs = kind == TMedium::fat     ? "mkfs.fat "
                           : kind == TMedium::exfat ? "mkfs.exfat "
                                                    : "mkfs.ext4 -q -F ";
        if (kind == TMedium::passThrough || kind == TMedium::passThroughIgnoringCase) {
#ifndef NMW_NOLINK_FS
            why_ = "built without libfuse 3";
            return;
#endif
            fs::create_directories(dir / "below");
        } else if (std::system(("truncate -s 32M " + image + quiet).c_str()) != 0 ||
                   std::system((mkfs + image + quiet).c_str()) != 0) {
            why_ = std::string(mkfs) + "is not available";
            return;
        }
        mountImage();
    }
    ~TMediumMount()
    {
        unmount();
        ::umount2(squat_.c_str(), MNT_DETACH);
        for (const std::string& loop : loops_)
            std::system(("losetup -d " + loop + " >/dev/null 2>&1").c_str());
    }
    TMediumMount(const TMediumMount&) = delete;
    TMediumMount& operator=(const TMediumMount&) = delete;

    bool ready() const
    {
        return mounted_ && why_.empty();
    }
    const std::string& why() const
    {
        return why_;
    }
    const fs::path& point() const
    {
        return point_;
    }

    // False, with why(), where it could not be mounted again.
    bool remount()
    {
        unmount();
        // The FUSE mounts' anonymous device number goes to the next mount: to a tmpfs here.
        if (kind_ != TMedium::exfat && kind_ != TMedium::ext4)
            ::mount("tmpfs", squat_.c_str(), "tmpfs", 0, "size=1m");
        mountImage();
        return ready();
    }

private:
    void mountImage()
    {
        struct stat before = {};
        ::stat(point_.c_str(), &before);
        std::string loop;
        if (kind_ == TMedium::exfat || kind_ == TMedium::ext4) {
            // A loop device of its own each time: the one before stays attached until the end.
            FILE* out =
                ::popen(("losetup -f --show '" + image_.string() + "' 2>/dev/null").c_str(), "r");
            char line[256] = {};
            if (out != nullptr) {
                if (std::fgets(line, sizeof line, out) == nullptr)
                    line[0] = '\0';
                ::pclose(out);
            }
            loop = line;
            while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' '))
                loop.pop_back();
            if (loop.empty()) {
                why_ = "no loop device";
                return;
            }
            loops_.push_back(loop);
        }
        if (kind_ == TMedium::ext4) {
            if (std::system(("mount -t ext4 " + loop + " '" + point_.string() + "' >/dev/null 2>&1")
                                .c_str()) != 0)
                why_ = "the ext4 image could not be mounted";
            else
                mounted_ = true;
            return;
        }
        daemon_ = ::fork();
        if (daemon_ == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            // In the foreground, so that an unmount waits for the driver to write the image.
            if (kind_ == TMedium::fat)
                ::execlp("fusefat", "fusefat", "-f", "-o", "rw+", image_.c_str(), point_.c_str(),
                         static_cast<char*>(nullptr));
            else if (kind_ == TMedium::exfat)
                ::execlp("mount.exfat-fuse", "mount.exfat-fuse", "-d", loop.c_str(), point_.c_str(),
                         static_cast<char*>(nullptr));
#ifdef NMW_NOLINK_FS
            else
                ::execl(NMW_NOLINK_FS, NMW_NOLINK_FS, (point_.parent_path() / "below").c_str(),
                        point_.c_str(), "lookup-inodes",
                        kind_ == TMedium::passThroughIgnoringCase ? "ignore-case" : nullptr,
                        static_cast<char*>(nullptr));
#endif
            ::_exit(127);
        }
        mounted_ = waitForFuseMount(daemon_, point_, before.st_dev);
        if (!mounted_)
            why_ = "the FUSE driver could not mount the image";
    }

    void unmount()
    {
        if (mounted_ && ::umount2(point_.c_str(), 0) != 0)
            ::umount2(point_.c_str(), MNT_DETACH);
        mounted_ = false;
        if (daemon_ > 0) {
            ::waitpid(daemon_, nullptr, 0);
            daemon_ = -1;
        }
    }

    TMedium kind_;
    fs::path image_;
    fs::path point_;
    fs::path squat_;
    std::vector<std::string> loops_;
    pid_t daemon_ = -1;
    bool mounted_ = false;
    std::string why_;
};

// A whole batch of renames on a card, then the card is plugged in again (another device number,
// inode numbers given anew in another lookup order on FAT, exFAT and FUSE): undo puts back every
// file that is still the batch's, and leaves alone the one another program rewrote since (same
// size, another time), on every kind of medium. fusefat writes the time of a rename to the card
// as the file's time while it shows the file's own until it is unmounted: there nothing proves a
// file the batch's after the remount, and undo leaves every file where it is, whole.
TEST_F(BatchRunnerTest, OnACardPluggedInAgain_UndoRevertsTheBatchsFiles_AndLeavesARewrittenOne)
{
    const std::pair<const char*, TMedium> cases[] = {
        {"FAT through fusefat", TMedium::fat},
        {"exFAT through exfat-fuse", TMedium::exfat},
        {"ext4 on another loop device", TMedium::ext4},
        {"FUSE pass-through with inode numbers in lookup order", TMedium::passThrough},
    };
    for (const auto& [label, kind] : cases) {
        SCOPED_TRACE(label);
        const fs::path place = dir.path() / ("medium-" + std::to_string(static_cast<int>(kind)));
        TMediumMount medium(kind, place);
        if (!medium.ready()) {
            std::cout << "[  SKIPPED ] " << label << ": " << medium.why() << "\n";
            continue;
        }
        root = medium.point() / "work";
        undoFolder = (place / "undo").string();
        list.Clear();
        method.targets.clear();
        std::vector<std::string> names;
        for (int i = 0; i < 30; ++i)
            names.push_back("f" + std::to_string(i) + "=content of " + std::to_string(i));
        makeTree(names);
        for (int i = 0; i < 30; ++i) {
            const std::string name = "f" + std::to_string(i);
            test::setTimes(at(name), 1000000000, 1000000000);
            addItem(name).AnalyzeFile();
            renameTo(name, "renamed-" + name);
        }
        TRecordingRunner runner;
        setUp(runner, TBatchMode::rename);
        runner.Run(false);
        ASSERT_EQ(runner.OkCount, 30);
        ASSERT_FALSE(runner.UndoFileName.empty()) << runner.UndoSaveError;
        const dev_t deviceBefore = test::statOf(root).st_dev;

        ASSERT_TRUE(medium.remount()) << medium.why();
        std::cout << "  " << label << ": device " << deviceBefore << " then "
                  << test::statOf(root).st_dev << "\n";
        for (int i = 29; i >= 0; --i)
            test::statOf(at("renamed-f" + std::to_string(i)));
        // Another program rewrites one file: the same size, another time.
        test::writeFile(at("renamed-f7"), "CONTENT OF 7");

        TUndoList undo;
        undo.Load(runner.UndoFileName);
        ASSERT_EQ(undo.Count(), 30u);
        std::vector<std::uint64_t> ids;
        const bool timesLast = kind != TMedium::fat;
        for (const TUndoItem& record : undo.UndoItems) {
            if (timesLast || record.NewFilename == at("renamed-f7")) {
                EXPECT_EQ(undo.RecordState(record), record.NewFilename == at("renamed-f7")
                                                        ? TUndoRecordState::notTheBatchsItem
                                                        : TUndoRecordState::ok)
                    << record.NewFilename;
            }
            ids.push_back(record.Id);
        }
        const TUndoRevertResult result = RevertUndoRecords(undo, ids);
        std::cout << "  " << label << ": " << result.Reverted.size() << " of 30 reverted\n";
        EXPECT_EQ(result.Reverted.size(), timesLast ? 29u : 0u);
        EXPECT_EQ(result.Reverted.size() + result.Failed.size(), 30u);
        for (int i = 0; i < 30; ++i) {
            const std::string n = std::to_string(i);
            const std::string name = i == 7                                 ? "renamed-f7"
                                     : timesLast || fs::exists(at("f" + n)) ? "f" + n
                                                                            : "renamed-f" + n;
            EXPECT_EQ(test::readFile(at(name)), i == 7 ? "CONTENT OF 7" : "content of " + n);
        }
    }
}

// The tests of one behaviour on several kinds of medium.
class BatchRunnerCardTest : public BatchRunnerTest
{
protected:
    // A medium of Kind mounted in a folder of its own (Name and the kind's number), the work and
    // undo folders there and the list and the method emptied; nothing (after saying why) where it
    // cannot be mounted.
    std::unique_ptr<TMediumMount> onMedium(TMedium kind, const std::string& name, const char* label)
    {
        const fs::path place = dir.path() / (name + "-" + std::to_string(static_cast<int>(kind)));
        fs::remove_all(place);
        auto medium = std::make_unique<TMediumMount>(kind, place);
        if (!medium->ready()) {
            std::cout << "[  SKIPPED ] " << label << ": " << medium->why() << "\n";
            return nullptr;
        }
        root = medium->point() / "work";
        undoFolder = (place / "undo").string();
        list.Clear();
        method.targets.clear();
        return medium;
    }
};

// A change of letter case alone on a card: fusefat and exfat-fuse (and the pass-through ignoring
// case with inode numbers in lookup order) give the two spellings of one file two inode numbers.
// The folder lists the item's own spelling alone, so the target is the item itself: renamed, and
// undone, never refused as a file in the way.
TEST_F(BatchRunnerCardTest, ACaseOnlyRenameIsTheItemsOwnAndIsUndone)
{
    const std::pair<const char*, TMedium> cases[] = {
        {"FAT through fusefat", TMedium::fat},
        {"exFAT through exfat-fuse", TMedium::exfat},
        {"FUSE pass-through ignoring case", TMedium::passThroughIgnoringCase},
    };
    for (const auto& [label, kind] : cases) {
        SCOPED_TRACE(label);
        const auto medium = onMedium(kind, "case", label);
        if (!medium)
            continue;
        makeTree({"photo0.jpg", "photo1.jpg"});
        EXPECT_NE(test::statOf(at("photo0.jpg")).st_ino, test::statOf(at("PHOTO0.JPG")).st_ino);
        addItem("photo0.jpg");
        renameTo("photo0.jpg", "PHOTO0.JPG");
        addItem("photo1.jpg");
        renameTo("photo1.jpg", "Photo1.jpg");
        TRecordingRunner runner;
        setUp(runner, TBatchMode::rename);
        runner.Run(false);
        EXPECT_EQ(statuses(), (std::vector<int>{kErrOk, kErrOk}));
        const auto listed = [&] {
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(root))
                names.insert(entry.path().filename().string());
            return names;
        };
        EXPECT_EQ(listed(), (std::set<std::string>{"PHOTO0.JPG", "Photo1.jpg"}));
        EXPECT_EQ(test::readFile(at("PHOTO0.JPG")), "photo0.jpg");
        ASSERT_FALSE(runner.UndoFileName.empty()) << runner.UndoSaveError;

        TUndoList undo;
        undo.Load(runner.UndoFileName);
        ASSERT_EQ(undo.Count(), 2u);
        for (const TUndoItem& record : undo.UndoItems)
            EXPECT_EQ(undo.RecordState(record), TUndoRecordState::ok) << record.NewFilename;
        EXPECT_TRUE(revertAll(runner.UndoFileName));
        EXPECT_EQ(listed(), (std::set<std::string>{"photo0.jpg", "photo1.jpg"}));
        EXPECT_EQ(test::readFile(at("photo1.jpg")), "photo1.jpg");
    }
}

// An undo killed on a card just as it made the claim of an old name, before the claim's own note:
// exFAT shows every entry with the mount's mask, so the claim is told by its kind, owner and time
// against the note made before it, and the next undo finishes. (fusefat is left out: it can show a
// file made just now an hour off the clock, so such a claim stays unknown there and is left.)
TEST_F(BatchRunnerCardTest, AnUndoKilledAsItsClaimWasMadeIsFinishedOnACard)
{
    const std::pair<const char*, TMedium> cases[] = {
        {"exFAT through exfat-fuse", TMedium::exfat},
    };
    for (const auto& [label, kind] : cases) {
        SCOPED_TRACE(label);
        const auto medium = onMedium(kind, "claim-made", label);
        if (!medium)
            continue;
        makeTree({"probe"});
        bool claimed = false;
        TPlatformUtils::testSeams().claimMade = [&](const std::string&) { claimed = true; };
        const bool renamed = TPlatformUtils::renameNoReplace(at("probe"), at("probed"));
        TPlatformUtils::testSeams().claimMade = nullptr;
        ASSERT_TRUE(renamed);
        if (!claimed) {
            std::cout << "[  SKIPPED ] " << label << ": renames without claims here\n";
            continue;
        }
        std::string undoFile;
        ASSERT_NO_FATAL_FAILURE(renamedFiles(3, undoFile));

        undoKilled(undoFile, [&] {
            TPlatformUtils::testSeams().claimMade = [&](const std::string& target) {
                if (target == at("f1"))
                    ::kill(::getpid(), SIGKILL);
            };
        });
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(fs::exists(at("f1"))) << "the claim is left";
        ASSERT_EQ(fs::file_size(at("f1")), 0u);
        TUndoList undo;
        undo.Load(undoFile);
        undo.LeftClaims = TLeftClaims::Read(undoFile);
        for (const TUndoItem& record : undo.UndoItems)
            EXPECT_EQ(undo.RecordState(record), TUndoRecordState::ok) << record.OldFilename;
        EXPECT_TRUE(revertAll(undoFile));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(test::readFile(at("f" + std::to_string(i))), "f" + std::to_string(i));
    }
}

// The name limit is the file system's own: exFAT keeps 255 UTF-16 units whatever bytes their
// UTF-8 takes (exfat-fuse gives f_namelen as 255 all the same), ext4 255 bytes.
TEST_F(BatchRunnerCardTest, ANameIsAsLongAsItsFileSystemKeeps)
{
    std::string e251;
    for (int i = 0; i < 251; ++i)
        e251 += "\xc3\xa9"; // é
    struct TCase
    {
        const char* label;
        TMedium kind;
        std::string name;
        int expected;
    };
    const TCase cases[] = {
        {"exFAT: 255 units of 506 bytes", TMedium::exfat, e251 + ".txt", kErrOk},
        {"exFAT: 256 units", TMedium::exfat, e251 + "\xc3\xa9.txt", kErrNameTooLong},
        {"exFAT: 255 ASCII letters", TMedium::exfat, std::string(251, 'n') + ".txt", kErrOk},
        {"ext4: 506 bytes", TMedium::ext4, e251 + ".txt", kErrNameTooLong},
        {"ext4: 255 bytes", TMedium::ext4, std::string(251, 'n') + ".txt", kErrOk},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto medium = onMedium(c.kind, "names", c.label);
        if (!medium)
            continue;
        makeTree({"a.txt"});
        addItem("a.txt");
        renameTo("a.txt", c.name);
        TRecordingRunner runner;
        setUp(runner, TBatchMode::rename);
        runner.Run(false);
        EXPECT_EQ(statuses(), std::vector<int>{c.expected});
        std::error_code error;
        EXPECT_EQ(fs::exists(at(c.name), error), c.expected == kErrOk);
        EXPECT_EQ(fs::exists(at("a.txt")), c.expected != kErrOk);
    }
}

// A folder at a record's name is the batch's only by what it keeps: a folder the batch renamed,
// deleted and made anew at its name by another program (on ext4 in the freed inode, on exFAT and
// the pass-through where no inode lasts) is left alone with the record's reason; the others go
// back, after the card was plugged in again too.
TEST_F(BatchRunnerCardTest, AFolderMadeAnewAtARecordsNameIsNotTheBatchs)
{
    const std::pair<const char*, TMedium> cases[] = {
        {"exFAT through exfat-fuse", TMedium::exfat},
        {"ext4", TMedium::ext4},
        {"FUSE pass-through with inode numbers in lookup order", TMedium::passThrough},
    };
    for (const auto& [label, kind] : cases) {
        SCOPED_TRACE(label);
        const auto medium = onMedium(kind, "folders", label);
        if (!medium)
            continue;
        for (int i = 0; i < 10; ++i) {
            const std::string name = "d" + std::to_string(i);
            makeTree({name + "/", name + "/inside"});
            addItem(name, false);
            renameTo(name, "n_" + name);
        }
        TRecordingRunner runner;
        setUp(runner, TBatchMode::rename, false);
        runner.Run(false);
        ASSERT_EQ(runner.OkCount, 10);
        ASSERT_FALSE(runner.UndoFileName.empty()) << runner.UndoSaveError;
        ASSERT_TRUE(medium->remount()) << medium->why();
        const ino_t freed = test::statOf(at("n_d3")).st_ino;
        fs::remove_all(at("n_d3"));
        fs::create_directory(at("n_d3"));
        test::writeFile(at("n_d3/stranger"), "stranger");
        // Its own time, as a folder made later has (here not left to the clock's steps).
        test::setTimes(at("n_d3"), 1500000000, 1500000000);
        std::cout << "  " << label << ": inode " << freed << " then "
                  << test::statOf(at("n_d3")).st_ino << "\n";

        TUndoList undo;
        undo.Load(runner.UndoFileName);
        std::vector<std::uint64_t> ids;
        for (const TUndoItem& record : undo.UndoItems) {
            EXPECT_EQ(undo.RecordState(record), record.NewFilename == at("n_d3")
                                                    ? TUndoRecordState::notTheBatchsItem
                                                    : TUndoRecordState::ok)
                << record.NewFilename;
            ids.push_back(record.Id);
        }
        const TUndoRevertResult result = RevertUndoRecords(undo, ids);
        EXPECT_EQ(result.Reverted.size(), 9u);
        EXPECT_EQ(test::readFile(at("n_d3/stranger")), "stranger");
        EXPECT_FALSE(fs::exists(at("d3")));
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(i == 3 || fs::exists(at("d" + std::to_string(i) + "/inside"))) << i;
    }
}

// Files of an overlay's lower layer: renaming one copies it up, which gives it a new birth time
// (and on some set-ups a new inode number), so only its size and time tell it after a kill. A
// batch killed with the name of its 11th item claimed (as a file system without the no-replace
// rename and hard links has the program do) is recovered with its 10 done renames, and undone.
TEST_F(BatchRunnerTest, OnAnOverlay_ABatchKilledAfterCopyUpsIsTheBatchs)
{
    const fs::path lower = dir.path() / "lower";
    const fs::path upper = dir.path() / "upper";
    const fs::path work = dir.path() / "overlay-work";
    const fs::path point = dir.path() / "overlay";
    for (const fs::path& folder : {lower / "work", upper, work, point})
        fs::create_directories(folder);
    for (int i = 0; i < 30; ++i)
        test::writeFile(lower / "work" / ("f" + std::to_string(i)),
                        "content of " + std::to_string(i));
    const std::string options =
        "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
    if (::mount("overlay", point.c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "an overlay cannot be mounted here";
    struct TUnmount
    {
        fs::path point;
        ~TUnmount() { ::umount2(point.c_str(), MNT_DETACH); }
    } unmount{point};
    root = point / "work";
    undoFolder = (dir.path() / "undo").string();
    for (int i = 0; i < 30; ++i) {
        const std::string name = "f" + std::to_string(i);
        addItem(name).AnalyzeFile();
        renameTo(name, "renamed-" + name);
    }
    TPlatformUtils::testSeams().noRenameNoreplace = true;
    TPlatformUtils::testSeams().noHardLinks = true;
    killedAtClaim(11);
    TPlatformUtils::testSeams().noRenameNoreplace = false;
    TPlatformUtils::testSeams().noHardLinks = false;
    if (HasFatalFailure())
        return;
    TUndoJobList jobs;
    jobs.Load(undoFolder);
    ASSERT_EQ(jobs.Jobs.size(), 1u);
    TUndoList recovered;
    recovered.Load(jobs.Jobs[0].JobFileName);
    ASSERT_EQ(recovered.Count(), 10u);
    for (const TUndoItem& item : recovered.UndoItems)
        EXPECT_EQ(recovered.RecordState(item), TUndoRecordState::ok) << item.NewFilename;
    EXPECT_TRUE(revertAll(jobs.Jobs[0].JobFileName));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(test::readFile(at("f" + std::to_string(i))), "content of " + std::to_string(i));
}

// The same on a real mount of a file system without hard links and without the no-replace rename
// (a pass-through FUSE file system), the undo folder on it too: a batch of renames killed with
// the name of its 11th item claimed is recovered (the claim removed) and undone, its files keeping
// their inodes, and copy mode names its copies.
// What a file system lacks is learned once: on a mount that refuses the no-replace rename and hard
// links, a batch of 200 renames asks for them only at its start (each refusal is a trip to the
// server), and a batch of copies on the same mount afterwards not at all.
TEST_F(BatchRunnerTest, OnAMountWithoutNoReplaceAndLinks_WhatItLacksIsAskedOnce)
{
#ifndef NMW_NOLINK_FS
    GTEST_SKIP() << "built without libfuse 3";
#else
    const std::string refusals = dir.file("refusals");
    const TNoLinkMount mount(
        dir.path() / "below", dir.path() / "mnt",
        TNoLinkOptions{
            .doubleTimes = false, .flushMs = 0, .lookupInodes = false, .refusalsFile = refusals});
    if (!mount.mounted())
        GTEST_SKIP() << mount.why();
    root = dir.path() / "mnt" / "work";
    undoFolder = dir.file("undo");
    const auto refused = [&] { return fs::exists(refusals) ? fs::file_size(refusals) : 0u; };
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back("f" + std::to_string(i));
    makeTree(names);
    for (const std::string& name : names) {
        addItem(name);
        renameTo(name, "renamed-" + name);
    }
    TRecordingRunner renames;
    setUp(renames, TBatchMode::rename);
    renames.Run(false);
    ASSERT_EQ(renames.OkCount, 200);
    const std::string asked = fs::exists(refusals) ? test::readFile(refusals) : "";
    EXPECT_LE(std::count(asked.begin(), asked.end(), '\n'), 3) << asked;

    list.Clear();
    method.targets.clear();
    for (int i = 0; i < 20; ++i) {
        addItem("renamed-f" + std::to_string(i));
        renameTo("renamed-f" + std::to_string(i), "copies/f" + std::to_string(i));
    }
    const std::uintmax_t before = refused();
    TRecordingRunner copies;
    setUp(copies, TBatchMode::copy);
    copies.Run(false);
    ASSERT_EQ(copies.OkCount, 20);
    EXPECT_EQ(refused(), before);
#endif
}

TEST_F(BatchRunnerTest, OnAMountWithoutNoReplaceAndLinks_RenamesStayRenames_AndCopiesAreNamed)
{
#ifndef NMW_NOLINK_FS
    GTEST_SKIP() << "built without libfuse 3";
#else
    const TNoLinkMount mount(dir.path() / "below", dir.path() / "mnt");
    if (!mount.mounted())
        GTEST_SKIP() << mount.why();
    root = dir.path() / "mnt" / "work";
    undoFolder = (dir.path() / "mnt" / "undo").string();
    makeTree({"probe"});
    errno = 0;
    EXPECT_NE(::link(at("probe").c_str(), at("probe2").c_str()), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(::renameat2(AT_FDCWD, at("probe").c_str(), AT_FDCWD, at("probe2").c_str(),
                          RENAME_NOREPLACE),
              0);
    EXPECT_EQ(errno, EINVAL);
    fs::remove(at("probe"));

    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("f" + std::to_string(i) + "=content of " + std::to_string(i));
    makeTree(names);
    std::map<std::string, ino_t> inodes;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "f" + std::to_string(i);
        addItem(name);
        renameTo(name, "renamed-" + name);
        inodes[at(name)] = test::statOf(at(name)).st_ino;
    }
    const TSnapshot before = snapshot(root);
    // Killed with the name of the 11th item claimed, just before the rename over the claim.
    killedAtClaim(11);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(test::readFile(at("renamed-f10")), ""); // the claim
    TUndoJobList jobs;
    jobs.Load(undoFolder);
    ASSERT_EQ(jobs.Jobs.size(), 1u);
    TUndoList recovered;
    recovered.Load(jobs.Jobs[0].JobFileName);
    EXPECT_EQ(recovered.Count(), 10u);
    EXPECT_FALSE(fs::exists(at("renamed-f10")));
    EXPECT_TRUE(revertAll(jobs.Jobs[0].JobFileName));
    EXPECT_EQ(snapshot(root), before);
    for (const auto& [path, inode] : inodes)
        EXPECT_EQ(test::statOf(path).st_ino, inode) << path;

    list.Clear();
    method.targets.clear();
    for (int i = 0; i < 5; ++i) {
        const std::string name = "f" + std::to_string(i);
        addItem(name);
        renameTo(name, "copies/" + name);
    }
    TRecordingRunner runner;
    setUp(runner, TBatchMode::copy);
    runner.Run(false);
    EXPECT_EQ(runner.OkCount, 5);
    EXPECT_EQ(runner.ErrorCount, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(test::readFile(at("copies/f" + std::to_string(i))),
                  "content of " + std::to_string(i));
    ASSERT_FALSE(runner.UndoFileName.empty()) << runner.UndoSaveError;
    TUndoList copies;
    copies.Load(runner.UndoFileName);
    EXPECT_EQ(copies.Count(), 5u);
    for (const std::string& file : undoFiles())
        EXPECT_TRUE(file.ends_with(".json")) << file;
    // Settings and method lists replace their files whole, through a temporary file.
    writeWholeFileReplacing(at("config.json"), "first");
    writeWholeFileReplacing(at("config.json"), "second");
    EXPECT_EQ(test::readFile(at("config.json")), "second");
#endif
}

// Folders too claim their target names, by an empty folder: a batch of folders killed as soon as
// a claim was made, before its note, leaves an empty folder that recovery takes away, and undo
// puts every folder back.
TEST_F(BatchRunnerTest, OnFuse_ABatchOfFoldersKilledAsAClaimWasMadeIsRecovered)
{
#ifndef NMW_NOLINK_FS
    GTEST_SKIP() << "built without libfuse 3";
#else
    const TNoLinkMount mount(dir.path() / "below", dir.path() / "mnt");
    if (!mount.mounted())
        GTEST_SKIP() << mount.why();
    root = dir.path() / "mnt" / "work";
    for (int i = 0; i < 3; ++i) {
        const std::string name = "d" + std::to_string(i);
        makeTree({name + "/", name + "/inner=content of " + name});
        addItem(name, false);
        renameTo(name, "n_" + name);
    }
    const TSnapshot before = snapshot(root);
    killedAtClaim(2, TBatchMode::rename, true, true);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(fs::is_directory(at("n_d1")));
    ASSERT_TRUE(fs::is_empty(at("n_d1"))) << "the claim";
    TUndoJobList jobs;
    jobs.Load(undoFolder);
    EXPECT_FALSE(fs::exists(at("n_d1")));
    ASSERT_EQ(jobs.Jobs.size(), 1u);
    TUndoList recovered;
    recovered.Load(jobs.Jobs[0].JobFileName);
    EXPECT_EQ(recovered.Count(), 1u);
    EXPECT_TRUE(revertAll(jobs.Jobs[0].JobFileName));
    EXPECT_EQ(snapshot(root), before);
#endif
}

// An undo killed with an old name claimed (a file system without the no-replace rename and hard
// links has the name claimed by an empty file first), at its first, a middle and its last move:
// the next undo takes that claim away and finishes, the records the killed one reverted counting
// as reverted; so too when it was killed as soon as the claim was made, before its note. An empty
// file another program made in the claim's place (just now where only the claim's intent was
// noted) is not the undo's: it stays, and so does the record, with its reason.
TEST_F(BatchRunnerTest, OnFuse_AnUndoKilledAtItsClaimLeavesNothingInTheWay)
{
#ifndef NMW_NOLINK_FS
    GTEST_SKIP() << "built without libfuse 3";
#else
    struct TCase
    {
        const char* killedAt;
        bool replaced;
        bool beforeNote;
    };
    const TCase cases[] = {{"f4", false, false}, {"f2", false, false}, {"f0", false, false},
                           {"f2", true, false},  {"f4", false, true},  {"f0", false, true},
                           {"f2", true, true}};
    for (const auto& [killedAt, replaced, beforeNote] : cases) {
        SCOPED_TRACE(std::string("killed at the claim of ") + killedAt +
                     (beforeNote ? " before its note" : "") +
                     (replaced ? ", the claim replaced by another program" : ""));
        const std::string label = std::string(killedAt) + (replaced ? "-replaced" : "-left") +
                                  (beforeNote ? "-made" : "");
        const TNoLinkMount mount(dir.path() / ("below-" + label), dir.path() / ("mnt-" + label));
        if (!mount.mounted())
            GTEST_SKIP() << mount.why();
        root = dir.path() / ("mnt-" + label) / "work";
        undoFolder = (dir.path() / ("undo-" + label)).string();
        list.Clear();
        method.targets.clear();
        std::string undoFile;
        ASSERT_NO_FATAL_FAILURE(renamedFiles(5, undoFile));

        undoKilled(undoFile, [&] {
            (beforeNote ? TPlatformUtils::testSeams().claimMade
                        : TPlatformUtils::testSeams().afterClaim) = [&](const std::string& target) {
                if (target == at(killedAt))
                    ::kill(::getpid(), SIGKILL);
            };
        });
        if (HasFatalFailure())
            return;
        ASSERT_EQ(fs::file_size(at(killedAt)), 0u) << "the claim is left";
        if (replaced) {
            // Made just now where only the claim's intent was noted, it is told apart by its
            // mode (the program's own claims are 0600).
            fs::remove(at("f2"));
            test::writeFile(at("f2"), "");
            ::chmod(at("f2").c_str(), 0644);
            if (!beforeNote)
                test::setTimes(at("f2"), 1500000000, 1500000000);
        }

        TUndoList undo;
        undo.Load(undoFile);
        // As the undo window reads them, to show each record's state.
        undo.LeftClaims = TLeftClaims::Read(undoFile);
        ASSERT_EQ(undo.Count(), 5u);
        std::vector<std::uint64_t> ids;
        for (const TUndoItem& record : undo.UndoItems) {
            EXPECT_EQ(undo.RecordState(record), replaced && record.OldFilename == at("f2")
                                                    ? TUndoRecordState::originalStillExists
                                                    : TUndoRecordState::ok)
                << record.OldFilename;
            ids.push_back(record.Id);
        }
        const TUndoRevertResult result = RevertUndoRecords(undo, ids);
        EXPECT_EQ(result.Reverted.size(), replaced ? 4u : 5u);
        for (int i = 0; i < 5; ++i) {
            const std::string name = "f" + std::to_string(i);
            if (i == 2 && replaced) {
                EXPECT_EQ(test::readFile(at(name)), "");
                EXPECT_EQ(test::readFile(at("n_" + name)), name);
            } else {
                EXPECT_EQ(test::readFile(at(name)), name);
                EXPECT_FALSE(fs::exists(at("n_" + name)));
            }
        }
        // Nothing else of the undo is left.
        EXPECT_EQ(undoFiles(),
                  replaced ? std::vector<std::string>{undoFile} : std::vector<std::string>{});
    }
#endif
}

// The name limit is the file system's own f_namelen (100 bytes here), and never below what it
// already holds (a name of 150 bytes there).
TEST_F(BatchRunnerTest, OnFuse_TheNameLimitIsTheFileSystemsOwn)
{
#ifndef NMW_NOLINK_FS
    GTEST_SKIP() << "built without libfuse 3";
#else
    const TNoLinkMount mount(dir.path() / "below", dir.path() / "mnt", {.nameMax = 100});
    if (!mount.mounted())
        GTEST_SKIP() << mount.why();
    root = dir.path() / "mnt" / "work";
    const std::string held(150, 'h');
    makeTree({"a", "b", "c", held});
    addItem("a");
    renameTo("a", std::string(100, 'a'));
    addItem("b");
    renameTo("b", std::string(101, 'b'));
    addItem(held);
    renameTo(held, std::string(150, 'c'));
    TRecordingRunner runner;
    setUp(runner, TBatchMode::rename);
    runner.Run(true);
    EXPECT_EQ(statuses(), (std::vector<int>{kErrOk, kErrNameTooLong, kErrOk}));
#endif
}

// On a file system that ignores case (a FAT or a cloud drive through FUSE, the kernel keeping
// each look for a second), a case-only rename goes by way of a parked name. Killed right after
// the move there and recovered at once, while the kernel still answers a look at the new name
// with the file it found there before the move: the record names the parked entry, not the
// cached name, and undo brings the file back under its old name (not an empty claim).
TEST_F(BatchRunnerTest, OnAFileSystemIgnoringCase_ACaseOnlyRenameKilledWhileParkedIsUndone)
{
#ifndef NMW_NOLINK_FS
    GTEST_SKIP() << "built without libfuse 3";
#else
    const TNoLinkMount mount(dir.path() / "below", dir.path() / "mnt", {.ignoreCase = true});
    if (!mount.mounted())
        GTEST_SKIP() << mount.why();
    root = dir.path() / "mnt" / "work";
    undoFolder = (dir.path() / "mnt" / "undo").string();
    makeTree({"a", "photo.jpg"});
    ASSERT_EQ(test::readFile(at("PHOTO.JPG")), "photo.jpg");
    addItem("a");
    renameTo("a", "a2");
    addItem("photo.jpg");
    renameTo("photo.jpg", "Photo.jpg");
    const TSnapshot before = snapshot(root);
    // Killed right after the move to the parked name, before the new name is claimed: at the
    // claim of the parked name (the second, after a2's), the move over it is made as the batch
    // makes it next, just after a look at the new name (as the batch's checks made one) that the
    // kernel keeps.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int claim = 2;
        TPlatformUtils::testSeams().afterClaim = [&](const std::string& target) {
            if (!target.starts_with(root.string()) || --claim != 0)
                return;
            struct stat seen = {};
            ::lstat(at("Photo.jpg").c_str(), &seen);
            if (::rename(at("photo.jpg").c_str(), target.c_str()) == 0)
                ::kill(::getpid(), SIGKILL);
            ::_exit(1);
        };
        TRecordingRunner runner;
        setUp(runner, TBatchMode::rename);
        runner.Run(false);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const auto listed = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path() / "below" / "work"))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> killed = listed();
    ASSERT_EQ(killed.size(), 2u);
    ASSERT_TRUE(killed.contains("a2"));

    TUndoJobList jobs;
    jobs.Load(undoFolder);
    ASSERT_EQ(jobs.Jobs.size(), 1u);
    TUndoList recovered;
    recovered.Load(jobs.Jobs[0].JobFileName);
    ASSERT_EQ(recovered.Count(), 2u);
    const TUndoItem* parked = nullptr;
    for (const TUndoItem& item : recovered.UndoItems)
        if (item.OldFilename == at("photo.jpg"))
            parked = &item;
    ASSERT_NE(parked, nullptr);
    EXPECT_TRUE(fileNamePart(parked->NewFilename).starts_with(".nmw-")) << parked->NewFilename;
    EXPECT_TRUE(killed.contains(std::string(fileNamePart(parked->NewFilename))));

    EXPECT_TRUE(revertAll(jobs.Jobs[0].JobFileName));
    EXPECT_EQ(listed(), (std::set<std::string>{"a", "photo.jpg"}));
    EXPECT_EQ(test::readFile(dir.path() / "below" / "work" / "photo.jpg"), "photo.jpg");
    EXPECT_EQ(snapshot(root), before);
#endif
}

// On a file system that ignores case, undoing a case-only rename parks the item under a private
// name first. An undo killed there, with the old spelling claimed: the next undo takes the claim
// away, finds the item under its parked name and brings it back.
TEST_F(BatchRunnerTest, OnAFileSystemIgnoringCase_AnUndoKilledWhileParkedIsFinished)
{
#ifndef NMW_NOLINK_FS
    GTEST_SKIP() << "built without libfuse 3";
#else
    const TNoLinkMount mount(dir.path() / "below", dir.path() / "mnt", {.ignoreCase = true});
    if (!mount.mounted())
        GTEST_SKIP() << mount.why();
    root = dir.path() / "mnt" / "work";
    makeTree({"photo.jpg"});
    addItem("photo.jpg");
    renameTo("photo.jpg", "PHOTO.JPG");
    TRecordingRunner runner;
    setUp(runner, TBatchMode::rename);
    runner.Run(false);
    ASSERT_EQ(runner.OkCount, 1);
    const std::string undoFile = runner.UndoFileName;
    undoKilled(undoFile, [&] {
        TPlatformUtils::testSeams().afterClaim = [&](const std::string& target) {
            if (target == at("photo.jpg"))
                ::kill(::getpid(), SIGKILL);
        };
    });
    if (HasFatalFailure())
        return;
    const auto listed = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path() / "below" / "work"))
            names.insert(entry.path().filename().string());
        return names;
    };
    ASSERT_EQ(listed().size(), 2u) << "the parked item and the claim";
    ASSERT_TRUE(listed().contains("photo.jpg"));

    TUndoList undo;
    undo.Load(undoFile);
    ASSERT_EQ(undo.Count(), 1u);
    EXPECT_EQ(undo.RecordState(undo.GetItem(0)), TUndoRecordState::ok);
    const TUndoRevertResult result = RevertUndoRecords(undo, {undo.GetItem(0).Id});
    EXPECT_EQ(result.Reverted.size(), 1u);
    EXPECT_EQ(listed(), (std::set<std::string>{"photo.jpg"}));
    EXPECT_EQ(test::readFile(dir.path() / "below" / "work" / "photo.jpg"), "photo.jpg");
    EXPECT_TRUE(undoFiles().empty());
#endif
}

// A move back to another file system copies the item under a temporary name beside its old one,
// names the whole copy and only then removes the item. An undo killed between the naming and the
// removal leaves the item at its new name and its copy at the old: the next undo takes the copy
// away (noted, and still holding the item's bytes) and finishes.
TEST_F(BatchRunnerTest, AnUndoKilledBeforeItRemovedAMovedItemsSourceIsFinished)
{
    for (int i = 0; i < 3; ++i) {
        const std::string name = "f" + std::to_string(i);
        makeTree({name});
        addItem(name);
        renameTo(name, "n_" + name);
    }
    const TSnapshot before = snapshot(root);
    TRecordingRunner runner;
    setUp(runner, TBatchMode::rename);
    runner.Run(false);
    ASSERT_EQ(runner.OkCount, 3);
    const std::string undoFile = runner.UndoFileName;
    int moves = 2;
    undoKilled(undoFile, [&] {
        TPlatformUtils::testSeams().forceCopyOnMove = true;
        TPlatformUtils::testSeams().afterMoveCopy = [&] {
            if (--moves == 0)
                ::kill(::getpid(), SIGKILL);
        };
    });
    if (HasFatalFailure())
        return;
    ASSERT_EQ(test::readFile(at("f1")), "f1");
    ASSERT_EQ(test::readFile(at("n_f1")), "f1");

    TUndoList undo;
    undo.Load(undoFile);
    undo.LeftClaims = TLeftClaims::Read(undoFile);
    std::vector<std::uint64_t> ids;
    for (const TUndoItem& record : undo.UndoItems) {
        EXPECT_EQ(undo.RecordState(record), TUndoRecordState::ok) << record.OldFilename;
        ids.push_back(record.Id);
    }
    EXPECT_EQ(RevertUndoRecords(undo, ids).Reverted.size(), 3u);
    EXPECT_EQ(snapshot(root), before);
    EXPECT_TRUE(undoFiles().empty());
}

// FUSE's file handles are the server's node ids, given anew once the kernel forgets an inode
// (memory pressure, a remount, a restart), and many FUSE servers keep times as doubles. A batch
// of renames on such a mount, killed with the name of its 11th item claimed, is recovered after a
// remount (every inode forgotten, the entries looked up in another order): its 10 done renames
// are the batch's, proven by what lasts (size and time, the one journaled or the one the batch
// set as the file system keeps it), and undo puts them all back.
TEST_F(BatchRunnerTest, OnFuse_ABatchKilledIsTheBatchsAfterTheKernelForgetsItsInodes)
{
#ifndef NMW_NOLINK_FS
    GTEST_SKIP() << "built without libfuse 3";
#else
    for (const bool newTimes : {false, true}) {
        SCOPED_TRACE(newTimes ? "with a time set" : "without");
        const fs::path below = dir.path() / (newTimes ? "below-times" : "below");
        const fs::path point = dir.path() / (newTimes ? "mnt-times" : "mnt");
        const TNoLinkOptions options{.doubleTimes = true, .lookupInodes = true};
        std::optional<TNoLinkMount> mount(std::in_place, below, point, options);
        if (!mount->mounted())
            GTEST_SKIP() << mount->why();
        root = point / "work";
        undoFolder = (point / "undo").string();
        list.Clear();
        method.targets.clear();
        std::vector<std::string> names;
        for (int i = 0; i < 30; ++i)
            names.push_back("f" + std::to_string(i) + "=content of " + std::to_string(i));
        for (int i = 0; i < 20; ++i)
            names.push_back("looked-up-first-" + std::to_string(i));
        makeTree(names);
        for (int i = 0; i < 30; ++i) {
            const std::string name = "f" + std::to_string(i);
            test::setTimes(at(name), 1000000000, 1000000000);
            addItem(name).AnalyzeFile();
            renameTo(name, "renamed-" + name);
        }
        // A time on no step of a double: kept as ...066.667000055.
        method.perItem = [newTimes](TRenInfo& item, std::size_t) {
            if (newTimes)
                item.SetNewModifiedDate(unixToLocalDateTime(1700000066.667));
        };
        killedAtClaim(11);
        if (HasFatalFailure())
            return;

        // Mounted again under another device number where nothing else takes the old one first:
        // a tmpfs takes it meanwhile.
        mount.reset();
        const test::TSecondFileSystem squatter(dir.path() / (newTimes ? "squat-times" : "squat"),
                                               1u << 20);
        mount.emplace(below, point, options);
        ASSERT_TRUE(mount->mounted()) << mount->why();
        for (int i = 0; i < 20; ++i)
            test::statOf(at("looked-up-first-" + std::to_string(i)));
        TUndoJobList jobs;
        jobs.Load(undoFolder);
        ASSERT_EQ(jobs.Jobs.size(), 1u);
        TUndoList recovered;
        recovered.Load(jobs.Jobs[0].JobFileName);
        ASSERT_EQ(recovered.Count(), 10u);
        for (const TUndoItem& item : recovered.UndoItems)
            EXPECT_EQ(recovered.RecordState(item), TUndoRecordState::ok) << item.NewFilename;
        EXPECT_TRUE(revertAll(jobs.Jobs[0].JobFileName));
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(test::readFile(at("f" + std::to_string(i))),
                      "content of " + std::to_string(i));
    }
#endif
}

// A batch of copies on the FUSE pass-through (no no-replace rename, no hard links: each copy's
// name is claimed first), killed with the 11th copy made and its name claimed, then the medium is
// mounted again under another device number, its inode numbers given anew in another lookup
// order: recovery takes the 10 copies named for the batch's (undo then removes them) and removes
// the claim and the 11th copy's temporary file, by what the journal noted of them that lasts.
// The copies keep their sources' times, or get new ones. A copy another program put in place of
// one of them meanwhile (the same bytes, another time) is not taken for the batch's.
TEST_F(BatchRunnerTest, OnFuse_ACopyBatchKilledIsTheBatchsAfterTheMediumIsMountedAgain)
{
#ifndef NMW_NOLINK_FS
    GTEST_SKIP() << "built without libfuse 3";
#else
    for (const bool preserveTimes : {true, false}) {
        SCOPED_TRACE(preserveTimes ? "times kept" : "times new");
        const std::string tag = preserveTimes ? "-kept" : "-new";
        const fs::path below = dir.path() / ("copy-below" + tag);
        const fs::path point = dir.path() / ("copy-mnt" + tag);
        const TNoLinkOptions options{.lookupInodes = true};
        std::optional<TNoLinkMount> mount(std::in_place, below, point, options);
        if (!mount->mounted())
            GTEST_SKIP() << mount->why();
        root = point / "work";
        undoFolder = (point / "undo").string();
        list.Clear();
        method.targets.clear();
        std::vector<std::string> names;
        for (int i = 0; i < 30; ++i)
            names.push_back("f" + std::to_string(i) + "=content of " + std::to_string(i));
        names.push_back("copies/");
        makeTree(names);
        for (int i = 0; i < 30; ++i) {
            const std::string name = "f" + std::to_string(i);
            test::setTimes(at(name), 1000000000, 1000000000);
            addItem(name).AnalyzeFile();
            renameTo(name, "copies/" + name);
        }
        Config().renamePreservetimestamps = preserveTimes;
        killedAtClaim(11, TBatchMode::copy);
        if (HasFatalFailure())
            return;

        mount.reset();
        const test::TSecondFileSystem squatter(dir.path() / ("copy-squat" + tag), 1u << 20);
        mount.emplace(below, point, options);
        ASSERT_TRUE(mount->mounted()) << mount->why();
        for (int i = 29; i >= 0; --i)
            test::statOf(at("f" + std::to_string(i)));
        fs::remove(at("copies/f3"));
        test::writeFile(at("copies/f3"), "content of 3");
        test::setTimes(at("copies/f3"), 1200000000, 1200000000);
        TUndoJobList jobs;
        jobs.Load(undoFolder);
        ASSERT_EQ(jobs.Jobs.size(), 1u);
        TUndoList recovered;
        recovered.Load(jobs.Jobs[0].JobFileName);
        EXPECT_EQ(recovered.Count(), 10u);
        for (const TUndoItem& item : recovered.UndoItems)
            EXPECT_EQ(recovered.RecordState(item), item.NewFilename == at("copies/f3")
                                                       ? TUndoRecordState::notTheBatchsItem
                                                       : TUndoRecordState::ok)
                << item.NewFilename;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(root / "copies"))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left.size(), 10u) << testing::PrintToString(left);
        EXPECT_FALSE(fs::exists(at("copies/f10")));
        EXPECT_FALSE(revertAll(jobs.Jobs[0].JobFileName));
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "copies"), fs::directory_iterator()),
                  1);
        EXPECT_EQ(test::readFile(at("copies/f3")), "content of 3");
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(test::readFile(at("f" + std::to_string(i))),
                      "content of " + std::to_string(i));
    }
#endif
}

// The undo folder's file system fills up during a batch, as another program writes to it: the
// batch stops before the first operation its journal cannot take, and says why. Every file it
// renamed is known to undo (its undo file, or, where that could not be saved either, what
// recovery makes of its journal once there is room again); every other file keeps its name and
// its item does not read as done. On a small tmpfs, and on a FUSE pass-through over one, where
// every rename also notes the claim of its target.
TEST_F(BatchRunnerTest, AFullUndoFolderStopsTheBatch_AndEveryRenamedFileIsKnownToUndo)
{
    struct TCase
    {
        const char* label;
        bool fuse;
        int fillAt;
        TBatchMode mode;
    };
    // Fewer operations where each takes long: on the mount, and copies (each made durable).
    const TCase cases[] = {
        {"undo folder on an 8 MiB tmpfs", false, 500, TBatchMode::rename},
        {"work and undo folders on a FUSE pass-through over a tmpfs", true, 100,
         TBatchMode::rename},
        {"copies, the undo folder on an 8 MiB tmpfs", false, 100, TBatchMode::copy}};
    constexpr int kItems = 1500;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
#ifndef NMW_NOLINK_FS
        if (c.fuse)
            continue;
#endif
        list.Clear();
        method.targets.clear();
        const fs::path base = dir.path() / ("case-" + std::to_string(&c - cases));
        fs::create_directories(base);
        const test::TSecondFileSystem small(base, c.fuse ? 32u << 20 : 8u << 20);
        if (!small.mounted()) {
            std::cout << "[  SKIPPED ] " << c.label << ": no tmpfs can be mounted here\n";
            continue;
        }
#ifdef NMW_NOLINK_FS
        std::unique_ptr<TNoLinkMount> fuse;
        if (c.fuse) {
            fuse = std::make_unique<TNoLinkMount>(small.file("below"), base / "mnt");
            if (!fuse->mounted()) {
                std::cout << "[  SKIPPED ] " << c.label << ": " << fuse->why() << "\n";
                continue;
            }
            root = base / "mnt" / "work";
            undoFolder = (base / "mnt" / "undo").string();
        }
#endif
        if (!c.fuse) {
            root = base / "work";
            undoFolder = small.file("undo");
        }
        const std::string filler = c.fuse ? small.file("below/filler") : small.file("filler");
        // The files are made and read where they lie, not through the mount, which is slow.
        const fs::path mounted = root;
        const fs::path disk = c.fuse ? fs::path(small.file("below/work")) : root;
        const auto onDisk = [&](const std::string& name) { return (disk / name).string(); };

        std::vector<std::string> names;
        for (int i = 0; i < kItems; ++i)
            names.push_back("f" + std::to_string(i) + "=content of " + std::to_string(i));
        root = disk;
        makeTree(names);
        root = mounted;
        for (int i = 0; i < kItems; ++i) {
            addItem("f" + std::to_string(i));
            renameTo("f" + std::to_string(i), "renamed-f" + std::to_string(i));
        }
        const TSnapshot before = snapshot(disk);

        // Another program fills the file system after the item FillAt.
        struct TFillingRunner : TRecordingRunner
        {
            std::string filler;
            int left = 0;
            void OnItemDone(TRenInfo&) override
            {
                if (--left != 0)
                    return;
                const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_GE(fd, 0);
                const std::string block(64 * 1024, 'x');
                while (::write(fd, block.data(), block.size()) > 0) {
                }
                for (std::size_t size = block.size() / 2; size > 0; size /= 2)
                    while (::write(fd, block.data(), size) > 0) {
                    }
                ::close(fd);
            }
        } runner;
        setUp(runner, c.mode);
        runner.filler = filler;
        runner.left = c.fillAt;
        std::string stopped;
        try {
            runner.Run(false);
        } catch (const std::runtime_error& e) {
            stopped = e.what();
        }
        EXPECT_EQ(stopped.rfind("This batch was stopped part-way: Namewright cannot write its "
                                "undo journal in the undo folder \"" +
                                    undoFolder + "\"",
                                0),
                  0u)
            << stopped;

        // The undo file could not be saved on the full disk either: the journal stays for
        // recovery.
        EXPECT_FALSE(runner.UndoSaveError.empty());
        int journals = 0;
        for (const std::string& file : undoFiles())
            journals += file.ends_with(".undojournal");
        EXPECT_EQ(journals, 1);
        // Room again: what the batch saved, or what recovery makes of its journal, is listed.
        fs::remove(filler);
        TUndoJobList jobs;
        jobs.Load(undoFolder);
        std::map<std::string, std::string> known;
        for (const TUndoJob& job : jobs.Jobs) {
            TUndoList undo;
            undo.Load(job.JobFileName);
            for (const TUndoItem& record : undo.UndoItems)
                known[record.NewFilename] = record.OldFilename;
        }
        int renamed = 0;
        int unknown = 0;
        int untouched = 0;
        for (int i = 0; i < kItems; ++i) {
            const std::string name = "f" + std::to_string(i);
            const TRenInfo& item = list[static_cast<std::size_t>(i)];
            if (fs::exists(onDisk("renamed-" + name))) {
                ++renamed;
                const auto found = known.find(at("renamed-" + name));
                unknown += found == known.end() || found->second != at(name);
                EXPECT_TRUE(IsSuccessCode(item.ErrorCode)) << name;
            } else {
                untouched += test::readFile(onDisk(name)) == "content of " + std::to_string(i);
                EXPECT_FALSE(IsSuccessCode(item.ErrorCode)) << name;
            }
        }
        std::cout << "  " << c.label << ": " << renamed << " done, " << unknown
                  << " of them unknown to undo, " << untouched << " untouched\n";
        EXPECT_EQ(unknown, 0);
        EXPECT_GE(renamed, c.fillAt);
        EXPECT_LT(renamed, kItems);
        EXPECT_EQ(renamed + untouched, kItems);
        // Undoing what is listed puts every file back.
        for (const TUndoJob& job : jobs.Jobs)
            EXPECT_TRUE(revertAll(job.JobFileName));
        EXPECT_EQ(snapshot(disk), before);
        list.Clear();
    }
    root = dir.path() / "work";
    undoFolder = dir.file("undo");
}

// On a file system without the no-replace rename and hard links whose close of a file takes long
// (it writes the file back first), another program renames a file of its own over every claim the
// batch makes as soon as it appears. The claim is checked only after its close, just before the
// rename over it: the other program's files are kept, where checked before the close nearly all
// were replaced.
TEST_F(BatchRunnerTest, OnAMountWithoutNoReplaceAndLinks_AFileRenamedOverAClaimIsKept)
{
#ifndef NMW_NOLINK_FS
    GTEST_SKIP() << "built without libfuse 3";
#else
    const TNoLinkMount mount(dir.path() / "below", dir.path() / "mnt", {.flushMs = 20});
    if (!mount.mounted())
        GTEST_SKIP() << mount.why();
    constexpr int kItems = 40;
    std::vector<std::string> names;
    for (int i = 0; i < kItems; ++i) {
        names.push_back("f" + std::to_string(i) + "=ours " + std::to_string(i));
        names.push_back("racer/r" + std::to_string(i) + "=theirs " + std::to_string(i));
    }
    // Made and read where they lie, not through the mount, whose every close is slow.
    const fs::path disk = dir.path() / "below" / "work";
    root = disk;
    makeTree(names);
    root = dir.path() / "mnt" / "work";
    undoFolder = (dir.path() / "mnt" / "undo").string();
    for (int i = 0; i < kItems; ++i) {
        addItem("f" + std::to_string(i));
        renameTo("f" + std::to_string(i), "renamed-f" + std::to_string(i));
    }
    // The other program: told of every name made in the work folder, it renames its own file
    // over each claim a few milliseconds later.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, root.c_str(), IN_CREATE), 0);
    std::atomic<bool> stop = false;
    std::thread racer([&] {
        alignas(inotify_event) char buffer[64 * 1024];
        while (!stop) {
            pollfd wait{watch, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len > 0 ? event->name : "";
                if (name.starts_with("renamed-f")) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                    const std::string own = (root / "racer" / ("r" + name.substr(9))).string();
                    ::rename(own.c_str(), (root / name).c_str());
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    });
    TRecordingRunner runner;
    setUp(runner);
    runner.Run(false);
    stop = true;
    racer.join();
    ::close(watch);

    std::set<std::string> contents;
    for (const auto& [path, content] : snapshot(disk))
        contents.insert(content);
    int lost = 0;
    for (int i = 0; i < kItems; ++i)
        lost += !contents.contains("theirs " + std::to_string(i));
    std::cout << "  the other program's files replaced: " << lost << " of " << kItems << "\n";
    EXPECT_LE(lost, kItems / 10);
#endif
}

// The undo file of a batch saved, and the batch killed before it removed its journal: the
// journal goes, and no second undo file repeats the records.
TEST_F(BatchRunnerTest, AJournalWhoseUndoFileWasSavedIsRemoved_NotRecoveredTwice)
{
    makeTree({"a"});
    fs::create_directories(undoFolder);
    TBatchJournal journal;
    journal.Open(undoFolder, TUndoType::files, TBatchMode::rename);
    TJournalIntent intent;
    intent.OldFilename = at("a");
    intent.NewFilename = at("x");
    const auto identity = TPlatformUtils::entryIdentity(at("a"));
    intent.Device = identity->device;
    intent.Inode = identity->inode;
    journal.AddIntent(intent);
    journal.Write();
    ASSERT_TRUE(TPlatformUtils::moveEntry(at("a"), at("x")));
    TUndoList saved;
    saved.Add(at("a"), at("x"), TUndoIdentity::Of(at("x")));
    saved.Save(journal.UndoFileName());
    journal.Close(); // killed here: the journal stays
    ASSERT_EQ(undoFiles().size(), 2u);

    TUndoJobList jobs;
    jobs.Load(undoFolder);
    ASSERT_EQ(jobs.Jobs.size(), 1u);
    EXPECT_FALSE(jobs.Jobs[0].Interrupted);
    EXPECT_EQ(undoFiles(), std::vector<std::string>{journal.UndoFileName()});
    EXPECT_TRUE(revertAll(jobs.Jobs[0].JobFileName));
    EXPECT_TRUE(fs::exists(at("a")));
}

// Ends the batch with an exception on the Left-th item done, with its undo file's name taken by
// a folder that is not empty, so that the undo file cannot be saved and the journal stays.
struct TStoppingRunner : TRecordingRunner
{
    std::string undoFolder;
    int left = 0;
    void OnItemDone(TRenInfo&) override
    {
        if (--left != 0)
            return;
        for (const auto& entry : fs::directory_iterator(undoFolder))
            if (entry.path().extension() == ".json" && fs::is_regular_file(entry.path()) &&
                fs::file_size(entry.path()) == 0) {
                fs::remove(entry.path());
                fs::create_directories(entry.path() / "taken");
            }
        throw std::runtime_error("stopped");
    }
};

// The most natural reaction to a batch killed or stopped part-way through a block: the same
// batch again on the items left. The first batch's undo must hold exactly what it did, however
// the files were renamed after it: undoing it puts its own files back and leaves the second
// batch's alone. The same with a second batch of other names, with none, and (for a batch that
// stopped and noted what it ran) with another program renaming the items left the same way.
TEST_F(BatchRunnerTest, ABatchEndedPartWayUndoesExactlyWhatItDid_WhateverRanAfterIt)
{
    constexpr int kItems = 60;
    constexpr int kDone = 21;
    enum class TEnd { killed, stopped };
    // HeldSameBatch: the same batch again while the first journal cannot be decided before it
    // (held here, as a batch still running holds its journal; a full undo disk does the same).
    enum class TLater { sameBatch, heldSameBatch, otherNames, nothing, anotherProgram };
    struct TCase
    {
        const char* label;
        TEnd end;
        TLater later;
    };
    const TCase cases[] = {
        {"killed, the same batch again", TEnd::killed, TLater::sameBatch},
        {"killed, a batch of other names", TEnd::killed, TLater::otherNames},
        {"killed, nothing after", TEnd::killed, TLater::nothing},
        {"killed, the same batch again before its journal can be decided", TEnd::killed,
         TLater::heldSameBatch},
        {"stopped, the same batch again before its journal can be decided", TEnd::stopped,
         TLater::heldSameBatch},
        {"stopped, the same batch again", TEnd::stopped, TLater::sameBatch},
        {"stopped, a batch of other names", TEnd::stopped, TLater::otherNames},
        {"stopped, nothing after", TEnd::stopped, TLater::nothing},
        {"stopped, another program renames the rest the same way", TEnd::stopped,
         TLater::anotherProgram},
    };
    const auto name = [](int i) { return "f" + std::to_string(i); };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root);
        fs::remove_all(undoFolder);
        fs::create_directories(undoFolder);
        list.Clear();
        method.targets.clear();
        std::vector<std::string> names;
        for (int i = 0; i < kItems; ++i)
            names.push_back(name(i) + "=content of " + std::to_string(i));
        makeTree(names);
        const TSnapshot before = snapshot(root);
        for (int i = 0; i < kItems; ++i) {
            addItem(name(i));
            renameTo(name(i), "n_" + name(i));
        }

        if (c.end == TEnd::killed) {
            killedAfterItem(kDone);
            if (HasFatalFailure())
                return;
        } else {
            TStoppingRunner runner;
            setUp(runner);
            runner.undoFolder = undoFolder;
            runner.left = kDone;
            EXPECT_THROW(runner.Run(false), std::runtime_error);
            EXPECT_FALSE(runner.UndoSaveError.empty());
            // Room again; the name stays reserved, as the batch left it.
            for (const auto& entry : fs::directory_iterator(undoFolder))
                if (entry.is_directory()) {
                    fs::remove_all(entry.path());
                    test::writeFile(entry.path(), "");
                }
        }
        for (int i = 0; i < kItems; ++i)
            ASSERT_EQ(fs::exists(at("n_" + name(i))), i < kDone) << name(i);

        list.Clear();
        method.targets.clear();
        const bool secondBatch = c.later == TLater::sameBatch || c.later == TLater::heldSameBatch ||
                                 c.later == TLater::otherNames;
        if (secondBatch) {
            for (int i = kDone; i < kItems; ++i) {
                addItem(name(i));
                renameTo(name(i), (c.later == TLater::otherNames ? "m_" : "n_") + name(i));
            }
            std::vector<int> held;
            if (c.later == TLater::heldSameBatch)
                for (const std::string& file : undoFiles())
                    if (file.ends_with(".undojournal")) {
                        held.push_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
                        ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0);
                    }
            TRecordingRunner second;
            setUp(second);
            second.Run(false);
            for (const int fd : held)
                ::close(fd);
            EXPECT_EQ(second.OkCount, kItems - kDone);
            EXPECT_TRUE(second.EarlierJournalError.empty()) << second.EarlierJournalError;
        } else if (c.later == TLater::anotherProgram) {
            for (int i = kDone; i < kItems; ++i)
                fs::rename(at(name(i)), at("n_" + name(i)));
        }

        TUndoJobList jobs;
        jobs.Load(undoFolder);
        std::string first;
        std::string second;
        for (const TUndoJob& job : jobs.Jobs) {
            TUndoList undo;
            undo.Load(job.JobFileName);
            const bool ofFirst = std::any_of(
                undo.UndoItems.begin(), undo.UndoItems.end(),
                [&](const TUndoItem& record) { return record.NewFilename == at("n_f0"); });
            (ofFirst ? first : second) = job.JobFileName;
            if (!ofFirst)
                continue;
            std::set<std::string> renamed;
            for (const TUndoItem& record : undo.UndoItems)
                renamed.insert(record.OldFilename);
            std::set<std::string> expected;
            for (int i = 0; i < kDone; ++i)
                expected.insert(at(name(i)));
            EXPECT_EQ(renamed, expected);
        }
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(!second.empty(), secondBatch);

        // Undoing the first batch puts back its files alone; the second's undo then finds its
        // own where it left them.
        EXPECT_TRUE(revertAll(first));
        for (int i = 0; i < kItems; ++i)
            EXPECT_EQ(fs::exists(at(name(i))), i < kDone || c.later == TLater::nothing) << name(i);
        if (!second.empty()) {
            EXPECT_TRUE(revertAll(second));
        }
        if (c.later == TLater::anotherProgram)
            for (int i = kDone; i < kItems; ++i)
                fs::rename(at("n_" + name(i)), at(name(i)));
        EXPECT_EQ(snapshot(root), before);
    }
}

// A batch killed with its files on a card that is not mounted when the program starts again:
// its journal waits, undecided, through the batches run meanwhile and the undo window, and is
// decided once the card is back, as the batch left it.
TEST_F(BatchRunnerTest, AKilledBatchsJournalWaitsForItsFilesToBeBack)
{
    constexpr int kItems = 12;
    constexpr int kDone = 5;
    std::vector<std::string> names = {"here/a"};
    for (int i = 0; i < kItems; ++i)
        names.push_back("card/DCIM/f" + std::to_string(i));
    makeTree(names);
    const TSnapshot before = snapshot(root / "card");
    for (int i = 0; i < kItems; ++i) {
        addItem("card/DCIM/f" + std::to_string(i));
        renameTo("card/DCIM/f" + std::to_string(i), "card/DCIM/n_f" + std::to_string(i));
    }
    ASSERT_NO_FATAL_FAILURE(killedAfterItem(kDone));

    // The card is not mounted: its folder is gone.
    fs::rename(root / "card", root / "card-away");
    list.Clear();
    method.targets.clear();
    addItem("here/a");
    renameTo("here/a", "here/b");
    TRecordingRunner other;
    setUp(other);
    other.Run(false);
    EXPECT_EQ(other.OkCount, 1);
    EXPECT_TRUE(other.EarlierJournalError.empty()) << other.EarlierJournalError;
    TUndoJobList waiting;
    waiting.Load(undoFolder);
    int unreadable = 0;
    for (const TUndoJob& job : waiting.Jobs)
        unreadable += !job.Unreadable.empty() && job.JobFileName.ends_with(".undojournal");
    EXPECT_EQ(unreadable, 1);

    fs::rename(root / "card-away", root / "card");
    TUndoJobList jobs;
    jobs.Load(undoFolder);
    bool reverted = false;
    for (const TUndoJob& job : jobs.Jobs) {
        ASSERT_TRUE(job.Unreadable.empty()) << job.JobFileName << ": " << job.Unreadable;
        if (!job.Interrupted)
            continue;
        TUndoList undo;
        undo.Load(job.JobFileName);
        EXPECT_EQ(undo.Count(), static_cast<std::size_t>(kDone));
        EXPECT_TRUE(revertAll(job.JobFileName));
        reverted = true;
    }
    EXPECT_TRUE(reverted);
    EXPECT_EQ(snapshot(root / "card"), before);
}

// The undo disk is full when the next batch starts: the journal a killed batch left cannot be
// turned into its undo file first, and the batch says so (here it cannot make its own journal
// either, and is refused). Once there is room, the journal is decided as its batch left it.
TEST_F(BatchRunnerTest, AnEarlierJournalThatCannotBeDecidedFirstIsReported)
{
    const test::TSecondFileSystem small(dir.path(), 8u << 20);
    if (!small.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    undoFolder = small.file("undo");
    constexpr int kItems = 12;
    constexpr int kDone = 5;
    std::vector<std::string> names;
    for (int i = 0; i < kItems; ++i)
        names.push_back("f" + std::to_string(i));
    makeTree(names);
    const TSnapshot before = snapshot(root);
    for (const std::string& name : names) {
        addItem(name);
        renameTo(name, "n_" + name);
    }
    ASSERT_NO_FATAL_FAILURE(killedAfterItem(kDone));

    const std::string filler = small.file("filler");
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(64 * 1024, 'x');
        for (std::size_t size = block.size(); size > 0; size /= 2)
            while (::write(fd, block.data(), size) > 0) {
            }
        ::close(fd);
    }
    list.Clear();
    method.targets.clear();
    for (int i = kDone; i < kItems; ++i) {
        addItem(names[static_cast<std::size_t>(i)]);
        renameTo(names[static_cast<std::size_t>(i)], "n_" + names[static_cast<std::size_t>(i)]);
    }
    TRecordingRunner second;
    setUp(second);
    EXPECT_THROW(second.Run(false), std::runtime_error);
    EXPECT_NE(second.EarlierJournalError.find(".undojournal"), std::string::npos)
        << second.EarlierJournalError;
    for (int i = kDone; i < kItems; ++i)
        EXPECT_TRUE(fs::exists(at(names[static_cast<std::size_t>(i)])));

    fs::remove(filler);
    TUndoJobList jobs;
    jobs.Load(undoFolder);
    ASSERT_EQ(jobs.Jobs.size(), 1u);
    EXPECT_TRUE(jobs.Jobs[0].Interrupted);
    TUndoList undo;
    undo.Load(jobs.Jobs[0].JobFileName);
    EXPECT_EQ(undo.Count(), static_cast<std::size_t>(kDone));
    EXPECT_TRUE(revertAll(jobs.Jobs[0].JobFileName));
    EXPECT_EQ(snapshot(root), before);
    undoFolder = dir.file("undo");
}

TEST_F(BatchRunnerTest, AnUndoFileThatCannotBeSavedIsReported_AndTheRunStillEnds)
{
    makeTree({"a"});
    addItem("a");
    renameTo("a", "b");
    // The undo folder is there when the batch starts its journal, and taken by a file by the time
    // the undo file is saved.
    struct TFolderTakingRunner : TRecordingRunner
    {
        std::string folder;
        void OnItemDone(TRenInfo& item) override
        {
            TRecordingRunner::OnItemDone(item);
            fs::remove_all(folder);
            test::writeFile(folder, "x");
        }
    } runner;
    setUp(runner);
    runner.folder = runner.UndoFolder;
    runner.Run(false);
    EXPECT_FALSE(runner.UndoSaveError.empty());
    EXPECT_TRUE(runner.UndoFileName.empty());
    EXPECT_EQ(runner.calls.back(), "end");
    EXPECT_TRUE(fs::exists(at("b")));
}

TEST_F(BatchRunnerTest, UndoRemovesTheFoldersTheBatchCreated_OnceTheyAreEmpty)
{
    makeTree({"a", "b", "c", "keep/"});
    addItem("a");
    addItem("b");
    addItem("c");
    renameTo("a", "new/deep/a");
    renameTo("b", "new/b");
    renameTo("c", "keep/c");
    const TSnapshot before = snapshot(root);
    TRecordingRunner runner;
    setUp(runner, TBatchMode::move);
    runner.Run(false);
    ASSERT_EQ(statuses(), (std::vector<int>{kErrOk, kErrOk, kErrOk}));

    TUndoList undo;
    undo.Load(runner.UndoFileName);
    EXPECT_EQ(undo.CreatedFolders, (std::vector<std::string>{at("new"), at("new/deep")}));
    // Reverting a alone empties only new/deep; new still holds b.
    RevertUndoRecords(undo, {undo.GetItem(0).Id});
    EXPECT_FALSE(fs::exists(at("new/deep")));
    EXPECT_TRUE(fs::exists(at("new/b")));
    // A file put into a created folder since keeps it.
    test::writeFile(root / "new" / "mine", "mine");
    TUndoList rest;
    rest.Load(runner.UndoFileName);
    EXPECT_EQ(rest.CreatedFolders, (std::vector<std::string>{at("new")}));
    EXPECT_TRUE(revertAll(runner.UndoFileName));
    EXPECT_EQ(test::readFile(at("new/mine")), "mine");
    fs::remove_all(at("new"));
    EXPECT_EQ(snapshot(root), before);
}

TEST_F(BatchRunnerTest, PublishesTheBatchStateAndFetchesLazilyOncePerRun)
{
    addItem("a.jpg");
    addItem("b.jpg");
    list[0].GpsExists = true;
    list[1].GpsExists = true;
    int gpsFetches = 0;
    int exifToolFetches = 0;
    TRecordingRunner runner;
    setUp(runner);
    runner.GpsFetcher = [&](TBatchList& items) {
        ++gpsFetches;
        for (std::size_t i = 0; i < items.Count(); ++i) {
            items[i].GpsLocationFetched = true;
            items[i].SetGpsCity("Town");
        }
    };
    runner.ExifToolFetcher = [&](TBatchList& items) {
        ++exifToolFetches;
        for (std::size_t i = 0; i < items.Count(); ++i)
            items[i].ExifToolRead = true;
    };
    method.perItem = [&](TRenInfo& item, std::size_t) {
        EXPECT_EQ(BatchState().BatchItemList, &list);
        EXPECT_EQ(BatchState().BatchItemCount, 2u);
        item.NewName = item.GpsCity() + ".jpg";
        item.GetExifToolMeta();
    };
    runner.Run(true);
    EXPECT_EQ(gpsFetches, 1);
    EXPECT_EQ(exifToolFetches, 1);
    EXPECT_EQ(list[0].NewName, "Town.jpg");
    EXPECT_EQ(list[0].Hooks, nullptr);
    EXPECT_EQ(list[1].Hooks, nullptr);
}

// The items of a large folder are answered from one listing of it; each answer must be the one
// a look at the entry itself gives, also for a name that another name begins with.
TEST_F(BatchRunnerTest, ManyItemsOfOneFolderAreAnsweredFromItsListing)
{
    std::vector<int> expected;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "f" + std::to_string(i);
        makeTree({name});
        if (i % 5 == 0)
            makeTree({name + "x"}); // the target is taken
        if (i % 5 == 1)
            makeTree({name + "xy"}); // only a longer name is there
        addItem(name);
        renameTo(name, name + "x");
        expected.push_back(i % 5 == 0 ? kErrFileExists : i % 5 == 2 ? kErrSourceNotFound : kErrOk);
    }
    for (int i = 2; i < 60; i += 5)
        fs::remove(at("f" + std::to_string(i)));
    for (const bool testOnly : {true, false}) {
        TRecordingRunner runner;
        setUp(runner);
        runner.Run(testOnly);
        EXPECT_EQ(statuses(), expected) << testOnly;
    }
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(fs::exists(at("f" + std::to_string(i) + "x")), i % 5 != 2) << i;
}

// A real run right after a preview takes the names the preview's methods gave only when nothing
// they follow from changed in between; either way it ends exactly as a run without a preview.
TEST_F(BatchRunnerTest, ARealRunTakesThePreviewsNames_OnlyWhenNothingTheyFollowFromChanged)
{
    TBatchMethodNewName newName;
    struct Case
    {
        std::string_view name;
        std::string mask;
        std::function<void()> change;
        bool reused;
    };
    const Case cases[] = {
        {"nothing changed", "<Name>_<Inc Nr:01>", [] {}, true},
        {"the mask was edited", "<Name>_<Inc Nr:01>", [&] { newName.Mask = "<Name>-<Ext>"; },
         false},
        {"the method was switched off", "<Name>_<Inc Nr:01>", [&] { newName.Active = false; },
         false},
        {"an item was unchecked", "<Name>_<Inc Nr:01>", [&] { list.GetItem(1).Checked = false; },
         false},
        {"two items changed places", "<Name>_<Inc Nr:01>", [&] { list.Exchange(0, 2); }, false},
        {"an item left the list", "<Name>_<Inc Nr:01>", [&] { list.Delete(std::size_t{0}); },
         false},
        {"an item joined the list", "<Name>_<Inc Nr:01>", [&] { addItem("d.txt"); }, false},
        {"counters lost their zeros", "<Name>_<Inc Nr:01>",
         [] { Config().renameIncnrZeropadding = false; }, false},
        {"the mask reads more than names", "<Name>_<Filesize>", [] {}, false},
        {"a file appeared at a target", "<Name>_<Inc Nr:01>",
         [&] { makeTree({"b_02.txt=someone else's"}); }, true},
        {"a source went away", "<Name>_<Inc Nr:01>", [&] { fs::remove(at("c.txt")); }, true},
        {"the new name was changed by hand", "<Name>_<Inc Nr:01>",
         [&] { list.GetItem(0).NewName = "elsewhere.txt"; }, true},
        {"a name override was set", "<Name>_<Inc Nr:01>",
         [&] { list.GetItem(0).SetNewNameOverride("given.txt"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<bool, std::pair<TSnapshot, std::vector<int>>> outcome;
        for (const bool preview : {true, false}) {
            fs::remove_all(root);
            fs::remove_all(undoFolder);
            list.Clear();
            static_cast<TConfigSettings&>(Config()) = savedConfig;
            newName.Mask = c.mask;
            newName.Active = true;
            makeTree({"a.txt", "b.txt", "c.txt", "d.txt"});
            for (const char* name : {"a.txt", "b.txt", "c.txt"})
                addItem(name);
            TRecordingRunner runner;
            setUp(runner);
            runner.Methods = {&newName};
            if (preview)
                runner.Run(true);
            c.change();
            runner.Run(false);
            EXPECT_EQ(runner.ReusedPreview, preview && c.reused);
            outcome[preview] = {snapshot(root), statuses()};
        }
        EXPECT_EQ(outcome[true], outcome[false]);
        EXPECT_EQ(fileContents(outcome[true].first).count("someone else's"),
                  c.name == "a file appeared at a target" ? 1U : 0U);
    }
}

// The output folder runs on every item, pair followers too, and the counters count them: a real
// run after a follower's check mark changed ends as a run without a preview does.
TEST_F(BatchRunnerTest, ARealRunDoesNotTakeThePreviewsNames_WhenAFollowerChanged)
{
    TBatchMethodNewName newName;
    newName.Mask = "n<Inc Nr>";
    outputFolder.OutputFolder = "out<Inc Nr>";
    std::map<bool, std::pair<TSnapshot, std::vector<int>>> outcome;
    for (const bool preview : {true, false}) {
        fs::remove_all(root);
        fs::remove_all(undoFolder);
        list.Clear();
        static_cast<TConfigSettings&>(Config()) = savedConfig;
        Config().renamePairrename = true;
        Config().renameIncnrSkipunchecked = true;
        std::vector<std::string> tree;
        for (int i = 0; i < 5; ++i)
            for (const char* ext : {".jpg", ".xmp"})
                tree.push_back("f" + std::to_string(i) + ext);
        makeTree(tree);
        for (const std::string& name : tree)
            addItem(name);
        TRecordingRunner runner;
        setUp(runner, TBatchMode::move);
        runner.Methods = {&newName};
        if (preview)
            runner.Run(true);
        for (std::size_t i = 1; i < list.Count(); i += 2)
            list.GetItem(i).Checked = false;
        runner.Run(false);
        EXPECT_FALSE(runner.ReusedPreview);
        outcome[preview] = {snapshot(root), statuses()};
    }
    EXPECT_EQ(outcome[true], outcome[false]);
}

TEST_F(BatchRunnerTest, OutputFolderIsAppliedFirstInMoveMode)
{
    makeTree({"in/a.jpg"});
    addItem("in/a.jpg");
    outputFolder.OutputFolder = "../sorted/<Ext>";
    TRecordingRunner runner;
    setUp(runner, TBatchMode::move);
    runner.Run(false);
    EXPECT_EQ(list[0].ErrorCode, kErrOk);
    EXPECT_TRUE(fs::exists(at("sorted/jpg/a.jpg")));
    EXPECT_EQ(runner.calls, (std::vector<std::string>{"start", "method", "method", "item", "end"}));
}

TEST_F(BatchRunnerTest, FolderMovesIntoThemselvesAndFolderCopiesAreRefusedInThePreview)
{
    // Both used to pass the preview as OK and fail only in the real run.
    struct Case
    {
        std::string_view name;
        TBatchMode mode;
        std::string outputFolder;
    };
    const Case cases[] = {
        {"moved into its own subfolder", TBatchMode::move, "top/sub"},
        {"moved into itself", TBatchMode::move, "top"},
        {"copied", TBatchMode::copy, "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        list.Clear();
        makeTree({"top/", "top/f=inner", "other/"});
        addItem("top", false);
        addItem("other", false);
        outputFolder.OutputFolder = at(c.outputFolder);
        const TSnapshot before = snapshot(root);
        for (const bool testOnly : {true, false}) {
            TRecordingRunner runner;
            setUp(runner, c.mode, false);
            runner.Run(testOnly);
            EXPECT_EQ(list[0].ErrorCode, kErrUnknown) << testOnly;
        }
        EXPECT_EQ(list[1].ErrorCode, c.mode == TBatchMode::copy ? kErrUnknown : kErrOk);
        if (c.mode == TBatchMode::copy)
            EXPECT_EQ(snapshot(root), before);
        else
            EXPECT_EQ(test::readFile(at("top/f")), "inner");
    }
}

TEST_F(BatchRunnerTest, AFolderIsNotMovedToAnotherFileSystem_AFileIs)
{
    test::TSecondFileSystem other(dir.path());
    if (!other.available())
        GTEST_SKIP() << "no second file system";
    makeTree({"folder/", "folder/f=inner", "file"});
    addItem("folder", false);
    method.targets[at("folder")] = other.file("folder");
    TRecordingRunner folders;
    setUp(folders, TBatchMode::move, false);
    folders.Run(false);
    EXPECT_EQ(list[0].ErrorCode, kErrFolderOtherDrive);
    EXPECT_TRUE(fs::exists(at("folder/f")));

    list.Clear();
    addItem("file");
    method.targets.clear();
    method.targets[at("file")] = other.file("file");
    TRecordingRunner files;
    setUp(files, TBatchMode::move);
    files.Run(false);
    EXPECT_EQ(list[0].ErrorCode, kErrOk);
    EXPECT_EQ(test::readFile(other.file("file")), "file");
}

TEST_F(BatchRunnerTest, NewTimesAreSetBeforeTheRename_CopiesKeepTheSourceTimes)
{
    makeTree({"a", "b"});
    test::setTimes(at("a"), 1000000000, 1000000000);
    test::setTimes(at("b"), 1100000000, 1100000000);
    addItem("a").AnalyzeFile();
    addItem("b").AnalyzeFile();
    renameTo("a", "a2");
    const TDateTime wanted = unixToLocalDateTime(1200000000);
    method.perItem = [&](TRenInfo& item, std::size_t i) {
        if (i == 0)
            item.SetNewModifiedDate(wanted);
        else
            // No file system here can set a creation time: asking for one is an item error.
            item.SetNewCreatedDate(item.CreatedDate() + 1);
    };
    TRecordingRunner runner;
    setUp(runner);
    runner.Run(false);
    EXPECT_EQ(list[0].ErrorCode, kErrOk);
    EXPECT_EQ(test::statOf(at("a2")).st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(list[1].ErrorCode, kErrUnknown);
    EXPECT_FALSE(list[1].ErrorMessage.empty());

    list.Clear();
    method.perItem = nullptr;
    method.targets.clear();
    addItem("b").AnalyzeFile();
    renameTo("b", "copy/b");
    Config().renamePreservetimestamps = true;
    TRecordingRunner copying;
    setUp(copying, TBatchMode::copy);
    copying.Run(false);
    EXPECT_EQ(list[0].ErrorCode, kErrOk);
    EXPECT_EQ(test::statOf(at("copy/b")).st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(test::readFile(at("b")), "b");
}

// The items of a folder are renamed by name in the open folder, and each undo record names what
// the batch renamed as it was then: a file put in an item's place after the analysis is recorded
// as itself, and a file written in place after the analysis (same inode, new size and time) as it
// is now, so that undo takes back all of them and nothing else.
TEST_F(BatchRunnerTest, UndoRecordsKnowTheFileRenamed_AlsoOneReplacedOrWrittenAfterTheAnalysis)
{
    constexpr int kItems = 40;
    std::vector<TRenInfo*> items;
    for (int i = 0; i < kItems; ++i) {
        const std::string name = "f" + std::to_string(i);
        makeTree({name});
        items.push_back(&addItem(name));
        renameTo(name, name + "x");
    }
    AnalyzeItems(items, TAnalyzeSettings{});
    // Items early in the run are checked before the folder is listed, later ones after.
    for (const int replaced : {3, 35}) {
        const std::string name = "f" + std::to_string(replaced);
        test::writeFile(root / "other", "another file");
        fs::rename(root / "other", root / name);
    }
    for (const int written : {5, 20}) {
        std::ofstream out(root / ("f" + std::to_string(written)), std::ios::binary | std::ios::app);
        out << " written in place";
    }
    TRecordingRunner runner;
    setUp(runner);
    runner.Run(false);
    ASSERT_EQ(runner.OkCount, kItems);
    TUndoList undo;
    undo.Load(runner.UndoFileName);
    ASSERT_EQ(undo.Count(), static_cast<std::size_t>(kItems));
    for (const TUndoItem& record : undo.UndoItems) {
        SCOPED_TRACE(record.NewFilename);
        ASSERT_TRUE(record.Identity);
        const std::optional<TUndoIdentity> now = TUndoIdentity::Of(record.NewFilename);
        ASSERT_TRUE(now);
        EXPECT_TRUE(record.Identity->Matches(*now));
    }
    EXPECT_TRUE(revertAll(runner.UndoFileName));
    EXPECT_EQ(test::readFile(at("f35")), "another file");
    EXPECT_EQ(test::readFile(at("f20")), "f20 written in place");
    EXPECT_EQ(test::readFile(at("f36")), "f36");
}

// Analysed items moved to another folder: the journal knows each from the analysis, and still
// tells a move within the file system from one that must copy (under a temporary name) to reach
// another. Both kinds arrive whole, and undo brings every file back.
TEST_F(BatchRunnerTest,
       AnalysedItemsMovedToAnotherFolder_CopyUnderATemporaryNameOnlyAcrossFileSystems)
{
    char pattern[] = "/dev/shm/nmw-test-XXXXXX";
    const bool haveShm = ::mkdtemp(pattern) != nullptr;
    struct TRemoved
    {
        fs::path path;
        ~TRemoved()
        {
            std::error_code ignored;
            if (!path.empty())
                fs::remove_all(path, ignored);
        }
    } const elsewhere{haveShm ? fs::path(pattern) : fs::path()};
    struct stat here = {};
    struct stat there = {};
    const bool otherFileSystem = haveShm && ::stat(dir.path().c_str(), &here) == 0 &&
                                 ::stat(pattern, &there) == 0 && here.st_dev != there.st_dev;
    std::vector<fs::path> targets{root / "sub"};
    if (otherFileSystem)
        targets.push_back(elsewhere.path / "moved");
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        fs::remove_all(root);
        fs::remove_all(undoFolder);
        list.Clear();
        method.targets.clear();
        // Enough items that the run lists their folder and takes each entry from the analysis.
        constexpr int kItems = 40;
        std::vector<TRenInfo*> items;
        for (int i = 0; i < kItems; ++i) {
            const std::string name = "f" + std::to_string(i);
            makeTree({name});
            items.push_back(&addItem(name));
            method.targets[at(name)] = (target / name).string();
        }
        AnalyzeItems(items, TAnalyzeSettings{});
        const TSnapshot before = snapshot(root);
        int viaTemporary = 0;
        TPlatformUtils::testSeams().copyStep = [&](std::string_view step) {
            viaTemporary += step == "filled" ? 1 : 0;
        };
        TRecordingRunner runner;
        setUp(runner, TBatchMode::move);
        runner.Run(false);
        TPlatformUtils::testSeams().copyStep = nullptr;
        ASSERT_EQ(runner.OkCount, kItems);
        EXPECT_EQ(viaTemporary, target == root / "sub" ? 0 : kItems);
        for (int i = 0; i < kItems; ++i)
            EXPECT_EQ(test::readFile(target / ("f" + std::to_string(i))), "f" + std::to_string(i));
        EXPECT_TRUE(revertAll(runner.UndoFileName));
        EXPECT_EQ(snapshot(root), before);
    }
}

// "Files from CSV" adds the files a CSV file names and a List method with their new names; the
// run hands the methods its items without the followers of pairs. Whatever pairs the list holds,
// before the imported files, among them (the file naming a pair itself) or added after them, each
// imported file gets its own row's name, and a follower its leader's.
TEST_F(BatchRunnerTest, CsvNamesReachTheirOwnFiles_WhateverPairsTheListHolds)
{
    struct Case
    {
        std::string_view name;
        std::vector<std::string> before;                       // in the list already
        std::vector<std::pair<std::string, std::string>> rows; // the CSV file: original, new name
        std::vector<std::string> after;                        // added after the import
        // Expected new names of the imported files, without and with pair renaming.
        std::map<std::string, std::string> off, on;
    };
    const std::vector<std::pair<std::string, std::string>> abc{
        {"a.txt", "A.txt"}, {"b.txt", "B.txt"}, {"c.txt", "C.txt"}};
    const std::map<std::string, std::string> abcNames{
        {"a.txt", "A.txt"}, {"b.txt", "B.txt"}, {"c.txt", "C.txt"}};
    std::map<std::string, std::string> amongOff = abcNames;
    amongOff.insert({{"IMG_1.JPG", "P.JPG"}, {"IMG_1.XMP", "Q.XMP"}});
    std::map<std::string, std::string> amongOn = abcNames;
    amongOn.insert({{"IMG_1.JPG", "P.JPG"}, {"IMG_1.XMP", "P.XMP"}});
    const Case cases[] = {
        {"the list empty", {}, abc, {}, abcNames, abcNames},
        {"a pair before", {"x.jpg", "x.png"}, abc, {}, abcNames, abcNames},
        {"a pair among the rows",
         {},
         {{"a.txt", "A.txt"},
          {"IMG_1.JPG", "P.JPG"},
          {"IMG_1.XMP", "Q.XMP"},
          {"b.txt", "B.txt"},
          {"c.txt", "C.txt"}},
         {},
         amongOff,
         amongOn},
        {"a pair after", {}, abc, {"y.jpg", "y.png"}, abcNames, abcNames},
        {"pairs before and among",
         {"x.jpg", "x.xmp", "x.png"},
         {{"IMG_1.JPG", "P.JPG"},
          {"IMG_1.XMP", "Q.XMP"},
          {"a.txt", "A.txt"},
          {"b.txt", "B.txt"},
          {"c.txt", "C.txt"}},
         {},
         amongOff,
         amongOn},
    };
    for (const Case& c : cases) {
        for (const bool pairRename : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pairRename ? ", pair renaming on" : ", off"));
            list.Clear();
            fs::remove_all(root);
            makeTree(c.before);
            makeTree(c.after);
            std::vector<std::string> originals;
            std::vector<std::string> newNames;
            for (const auto& [original, newName] : c.rows) {
                makeTree({original});
                originals.push_back(at(original));
                newNames.push_back(newName);
            }
            for (const std::string& name : c.before)
                addItem(name);
            for (const std::string& original : originals)
                list.Add(std::make_unique<TRenInfo>(original, true));
            Config().renamePairrename = pairRename;
            TBatchMethodList names;
            names.ApplyTo = TApplyTo::nameandextension;
            names.NewNames = CsvNewNamesForItems(list, originals, newNames, pairRename);
            for (const std::string& name : c.after)
                addItem(name);

            TRecordingRunner runner;
            setUp(runner);
            runner.Methods = {&names};
            runner.Run(true);
            const std::map<std::string, std::string>& expected = pairRename ? c.on : c.off;
            std::size_t imported = 0;
            for (std::size_t i = 0; i < list.Count(); ++i) {
                const TRenInfo& item = list[i];
                const std::string name(fileNamePart(item.Filename));
                if (std::find(c.after.begin(), c.after.end(), name) != c.after.end()) {
                    // Beyond the List method's lines: the files added later keep their names.
                    EXPECT_EQ(item.NewName, name);
                    continue;
                }
                const auto found = expected.find(name);
                if (found == expected.end())
                    continue;
                ++imported;
                EXPECT_EQ(item.NewName, found->second) << name;
                EXPECT_EQ(item.ErrorCode,
                          list.TakesLeadersName(item, pairRename) ? kErrFilePair : kErrOk)
                    << name;
            }
            EXPECT_EQ(imported, expected.size());
        }
    }
}

// On a file system that tells case apart, IMG.JPG and img.JPG are two files, and so are the
// folders Pics and pics: such files are never one pair, so that with nothing to change neither
// takes the other's name (and 105). Names whose base differs in case alone still pair (the
// camera's IMG1.JPG with an edited img1.png).
TEST_F(BatchRunnerTest, CaseOnlyTwinsAreNoPair_WhereTheFileSystemTellsCaseApart)
{
    struct Case
    {
        std::string_view name;
        std::vector<std::string> added;
        std::vector<int> statuses;
        std::vector<std::string> newNames;
    };
    const Case cases[] = {
        {"same extension", {"IMG.JPG", "img.JPG"}, {kErrOk, kErrOk}, {"IMG.JPG", "img.JPG"}},
        {"extension in another case too",
         {"IMG.JPG", "img.jpg"},
         {kErrOk, kErrOk},
         {"IMG.JPG", "img.jpg"}},
        {"other extension: a pair, the latest image leads",
         {"IMG1.JPG", "img1.png"},
         {kErrFilePair, kErrOk},
         {"img1.JPG", "img1.png"}},
        {"a sidecar joins the twin it spells exactly",
         {"IMG.JPG", "img.JPG", "img.xmp", "IMG.xmp"},
         {kErrOk, kErrOk, kErrFilePair, kErrFilePair},
         {"IMG.JPG", "img.JPG", "img.xmp", "IMG.xmp"}},
        {"folders that differ in case",
         {"Pics/a.jpg", "pics/a.png"},
         {kErrOk, kErrOk},
         {"a.jpg", "a.png"}},
    };
    Config().renamePairrename = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.Clear();
        fs::remove_all(root);
        makeTree({"Pics/", "pics/"});
        makeTree(c.added);
        for (const std::string& name : c.added)
            addItem(name);
        TRecordingRunner runner;
        setUp(runner);
        runner.Methods = {};
        runner.Run(true);
        EXPECT_EQ(statuses(), c.statuses);
        std::vector<std::string> newNames;
        for (std::size_t i = 0; i < list.Count(); ++i)
            newNames.push_back(list[i].NewName);
        EXPECT_EQ(newNames, c.newNames);
    }
}

// Where the file system folds case (a FAT card), IMG.JPG and img.JPG are one file reached by two
// spellings: they stay one pair, as they always were.
TEST_F(BatchRunnerTest, CaseOnlyTwinsStayOnePair_WhereTheFileSystemFoldsCase)
{
    TMediumMount card(TMedium::fat, dir.path());
    if (!card.ready())
        GTEST_SKIP() << card.why();
    test::writeFile(card.point() / "IMG.JPG", "jpeg");
    test::writeFile(card.point() / "x.jpg", "jpeg");
    test::writeFile(card.point() / "X.png", "png");
    for (const char* name : {"IMG.JPG", "img.JPG", "x.jpg", "X.png"})
        list.Add(std::make_unique<TRenInfo>((card.point() / name).string(), true));
    EXPECT_EQ(list.GroupOf(list[0]).size(), 2u);
    EXPECT_EQ(list.LeaderOf(list[0]), &list[1]); // the latest image leads, as in any pair
    EXPECT_EQ(list.GroupOf(list[2]).size(), 2u);
    EXPECT_EQ(list.Groups().size(), 2u);
}

} // namespace
} // namespace nmw
