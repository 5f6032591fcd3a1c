// The watch folder below the windows: the change filter, and the inotify worker on real folders
// (files made, moved in, written and deleted; subfolders off and on; stopping while events flow).

#include "app/directory_watch.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/regex.h"
#include "support/temp_dir.h"

namespace nmw {

namespace {

namespace fs = std::filesystem;
using TPaths = std::vector<std::string>;

// Everything a watcher reported, with a wait for a condition on it.
class TCollector
{
public:
    void add(std::vector<TWatchChange>&& batch)
    {
        const std::lock_guard lock(mutex_);
        for (TWatchChange& change : batch)
            changes_.push_back(std::move(change));
        changed_.notify_all();
    }

    // Waits up to five seconds for test to hold on what was reported so far.
    template <typename Test> bool waitFor(Test test)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return test(changes_); });
    }

    // The paths whose last report is the given state.
    std::set<std::string> last(bool deleted)
    {
        const std::lock_guard lock(mutex_);
        std::map<std::string, bool> state;
        for (const TWatchChange& change : changes_)
            state[change.Path] = change.Deleted;
        std::set<std::string> result;
        for (const auto& [path, isDeleted] : state)
            if (isDeleted == deleted)
                result.insert(path);
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TWatchChange> changes_;
};

bool reports(const std::vector<TWatchChange>& changes, const std::string& path, bool deleted)
{
    return std::find(changes.begin(), changes.end(), TWatchChange{path, deleted}) != changes.end();
}

} // namespace

TEST(DirectoryWatch, DoChange_FiltersByMaskAndExpression_AndTheLastChangeDecides)
{
    struct Case
    {
        const char* name;
        const char* mask;
        const char* regex;
        std::vector<TWatchChange> changes;
        TPaths added;
        TPaths deleted;
    };
    const Case cases[] = {
        {"no filter, natural order",
         "",
         "",
         {{"/w/img10.jpg"}, {"/w/img2.jpg"}, {"/w/gone.txt", true}},
         {"/w/img2.jpg", "/w/img10.jpg"},
         {"/w/gone.txt"}},
        {"*.* takes a name without extension", "*.*", "", {{"/w/README"}}, {"/w/README"}, {}},
        {"a mask filters deletions too",
         "*.jpg",
         "",
         {{"/w/a.JPG"}, {"/w/b.txt"}, {"/w/c.txt", true}},
         {"/w/a.JPG"},
         {}},
        {"an expression is searched in the name alone",
         "",
         "^a",
         {{"/w/abc.txt"}, {"/a/bcd.txt"}},
         {"/w/abc.txt"},
         {}},
        {"repeated changes come once", "", "", {{"/w/a"}, {"/w/a"}, {"/w/a"}}, {"/w/a"}, {}},
        {"made again after a deletion", "", "", {{"/w/a", true}, {"/w/a"}}, {"/w/a"}, {}},
        {"deleted after being made", "", "", {{"/w/a"}, {"/w/a", true}}, {}, {"/w/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDirectoryWatch watch;
        watch.Mask = c.mask;
        watch.RegexText = c.regex;
        // Start compiles the expression; the folder is this test's working folder.
        const test::TTempDir dir;
        watch.Folder = dir.path().string();
        watch.Start();
        TPaths added;
        TPaths deleted;
        watch.DoChange(c.changes, added, deleted);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(deleted, c.deleted);
    }
}

TEST(DirectoryWatch, Start_RefusesABadExpressionAndAMissingFolder_AndStartsNothing)
{
    const test::TTempDir dir;
    TDirectoryWatch watch;
    watch.Folder = dir.path().string();
    watch.RegexText = "(";
    EXPECT_THROW(watch.Start(), TRegexError);
    EXPECT_FALSE(watch.Running);
    watch.RegexText.clear();
    watch.Folder = dir.file("missing");
    EXPECT_THROW(watch.Start(), std::runtime_error);
    EXPECT_FALSE(watch.Running);
}

TEST(DirectoryWatcher, ReportsFilesMadeMovedInWrittenAndDeleted_ButNotHiddenOnesOrSubfolders)
{
    const test::TTempDir dir;
    const test::TTempDir outside;
    dir.write("sub/old.txt", "x");
    const std::string moved = outside.write("moved.txt", "x");
    TCollector seen;
    TDirectoryWatcher watcher(dir.path().string(), false,
                              [&seen](std::vector<TWatchChange>&& b) { seen.add(std::move(b)); });
    watcher.Start();

    const std::string made = dir.write("made.txt", "x");
    fs::rename(moved, dir.file("in.txt"));
    dir.write(".hidden", "x");
    dir.write("sub/inner.txt", "x");
    fs::create_directory(dir.file("newsub"));
    ASSERT_TRUE(seen.waitFor([&](const auto& c) {
        return reports(c, made, false) && reports(c, dir.file("in.txt"), false);
    }));
    fs::remove(made);
    fs::rename(dir.file("in.txt"), outside.file("back.txt"));
    ASSERT_TRUE(seen.waitFor([&](const auto& c) {
        return reports(c, made, true) && reports(c, dir.file("in.txt"), true);
    }));
    watcher.Stop();
    EXPECT_EQ(seen.last(false), std::set<std::string>{});
    EXPECT_EQ(seen.last(true), (std::set<std::string>{made, dir.file("in.txt")}));
}

TEST(DirectoryWatcher, WithSubfolders_WatchesNewFoldersAndReportsWhatTheyAlreadyHold)
{
    const test::TTempDir dir;
    dir.write("old/a.txt", "x");
    TCollector seen;
    TDirectoryWatcher watcher(dir.path().string(), true,
                              [&seen](std::vector<TWatchChange>&& b) { seen.add(std::move(b)); });
    watcher.Start();
    const std::string inOld = dir.write("old/b.txt", "x");
    // A folder made with files in it at once: the files may be there before its watch is.
    const std::string deep = dir.write("new/deeper/c.txt", "x");
    ASSERT_TRUE(seen.waitFor(
        [&](const auto& c) { return reports(c, inOld, false) && reports(c, deep, false); }));
    const std::string later = dir.write("new/deeper/d.txt", "x");
    ASSERT_TRUE(seen.waitFor([&](const auto& c) { return reports(c, later, false); }));
    watcher.Stop();
    EXPECT_FALSE(seen.last(false).contains(dir.file("old/a.txt")));
    EXPECT_FALSE(seen.last(false).contains(dir.file("new")));
}

// A worker held up long enough for the kernel's queue to overflow scans the folder again and
// reports every file, so nothing made meanwhile is lost.
TEST(DirectoryWatcher, AnOverflowRescansTheFolder)
{
    const test::TTempDir dir;
    TCollector seen;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    TDirectoryWatcher watcher(dir.path().string(), false, [&](std::vector<TWatchChange>&& b) {
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        seen.add(std::move(b));
    });
    watcher.Start();
    dir.write("first", "x");
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // More events than the kernel queues (two for each file: made and closed after writing).
    int queued = 16384;
    if (std::FILE* limit = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(limit, "%d", &queued) != 1)
            queued = 16384;
        std::fclose(limit);
    }
    if (queued > 100000)
        GTEST_SKIP() << "the kernel queues " << queued << " events";
    const int count = queued / 2 + 1000;
    for (int i = 0; i < count; ++i)
        if (std::FILE* f = std::fopen(dir.file("f" + std::to_string(i)).c_str(), "w"))
            std::fclose(f);
    release = true;
    const std::string last = dir.file("f" + std::to_string(count - 1));
    ASSERT_TRUE(seen.waitFor([&](const auto& c) { return reports(c, last, false); }));
    EXPECT_EQ(seen.last(false).size(), std::size_t(count + 1));
    EXPECT_GE(watcher.Rescans(), 1);
}

// Start, Stop and Start again, and destroying the controller, while a writer keeps making files:
// the worker is joined each time and nothing is called afterwards.
TEST(DirectoryWatch, StopsAndRestartsWhileEventsFlow)
{
    const test::TTempDir dir;
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; writing; ++i)
            test::writeFile(dir.path() / ("f" + std::to_string(i % 200)), "x");
    });
    std::atomic<int> wakes{0};
    {
        TDirectoryWatch watch;
        watch.Folder = dir.path().string();
        watch.OnQueued = [&wakes] { ++wakes; };
        for (int round = 0; round < 5; ++round) {
            watch.Start();
            EXPECT_TRUE(watch.Running);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            watch.Stop();
            EXPECT_FALSE(watch.HasPending());
        }
        watch.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    writing = false;
    writer.join();
    EXPECT_GT(wakes.load(), 0);
}

} // namespace nmw
