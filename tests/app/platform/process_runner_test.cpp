#include "app/platform/process_runner.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace nmw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A process that is gone or only a zombie no longer runs; inside a container nobody may reap an
// orphan, so a zombie has to count as ended.
bool processRuns(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

TEST(RunWithTimeout_KillsChild_WhenLimitIsReached, KeepsWhatWasWritten)
{
    const auto start = Clock::now();
    const std::string output = TFileLauncher::RunWithTimeout(
        "sh", {"-c", "echo part; sleep 10; echo never"}, 500ms, /*NoRaise=*/true);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(output, "part\n");
    EXPECT_GE(elapsed, 450ms);
    EXPECT_LT(elapsed, 5s);

    TProcessTimeout process(300ms);
    EXPECT_FALSE(process.run("sh", {"-c", "sleep 10"}));
    EXPECT_TRUE(process.Started);
    EXPECT_TRUE(process.TimedOut);
    EXPECT_EQ(process.ExitCode, 255);
}

TEST(RunWithTimeout_Throws_WhenLimitIsReachedWithoutNoRaise, MessageNamesProgram)
{
    try {
        (void)TFileLauncher::RunWithTimeout("sh", {"-c", "sleep 10"}, 300ms, false);
        FAIL() << "no exception";
    } catch (const EFileLauncherException& e) {
        EXPECT_STREQ(e.what(), "Failed to open: sh");
    }
}

// The shell starts a background sleep and prints its pid; at the limit every descendant goes,
// also one that left the process group for a session of its own, and one whose parent ended so
// that it was orphaned before the limit.
TEST(RunWithTimeout_KillsEveryDescendant_WhenLimitIsReached, NothingLeftBehind)
{
    const char* scripts[] = {
        "sleep 30 & echo $!; wait",
        "setsid sleep 30 & echo $!; wait",
        "(setsid sleep 30 & echo $!); sleep 30",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const std::string output = TFileLauncher::RunWithTimeout("sh", {"-c", script}, 500ms, true);
        ASSERT_FALSE(output.empty());
        const long grandchild = std::stol(output);
        const auto deadline = Clock::now() + 3s;
        while (processRuns(grandchild) && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(processRuns(grandchild));
    }
}

TEST(RunCommandTimeout_Fails_WhenExitCodeIsNotZero, LikeATimeout)
{
    std::string output;
    std::string errorOutput;
    int exitCode = 0;
    EXPECT_FALSE(RunCommandTimeout("sh", {"-c", "echo out; echo err >&2; exit 1"}, output,
                                   errorOutput, exitCode, 5s));
    EXPECT_EQ(output, "out\n");
    EXPECT_EQ(errorOutput, "err\n");
    EXPECT_EQ(exitCode, 1);

    EXPECT_EQ(TFileLauncher::RunWithTimeout("sh", {"-c", "echo out; exit 1"}, 5s, true), "out\n");
    EXPECT_THROW((void)TFileLauncher::RunWithTimeout("sh", {"-c", "exit 1"}, 5s, false),
                 EFileLauncherException);
    EXPECT_THROW((void)TFileLauncher::Launch("false", ""), EFileLauncherException);
}

TEST(RunWithTimeout_ReturnsAllOutput_WhenChildWritesMoreThanAPipeHolds, BothStreamsDrained)
{
    // A megabyte to standard error first: the child would block there for good if only standard
    // output were read while it runs.
    constexpr std::size_t kSize = 1024 * 1024;
    std::string output;
    std::string errorOutput;
    int exitCode = -1;
    ASSERT_TRUE(RunCommandTimeout(
        "sh",
        {"-c",
         "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o"},
        output, errorOutput, exitCode, 30s));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(output.size(), kSize);
    EXPECT_EQ(output.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(errorOutput.size(), kSize);
}

TEST(FileLauncher_Throws_WhenProgramIsMissing, MessageNamesGivenPath)
{
    const std::string missing = "/nonexistent/folder/program";
    try {
        (void)TFileLauncher::Launch(missing, "x");
        FAIL() << "no exception";
    } catch (const EFileLauncherException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open: " + missing);
    }
    EXPECT_EQ(TFileLauncher::RunWithTimeout(missing, {}, 1s, true), "");
    EXPECT_THROW((void)TFileLauncher::RunWithTimeout(missing, {}, 1s, false),
                 EFileLauncherException);
    EXPECT_THROW((void)TFileLauncher::StartDetached(missing, {}), EFileLauncherException);
}

TEST(FileLauncher_PassesEachArgumentWhole, BlanksQuotesAndEmptyArgument)
{
    test::TTempDir dir;
    const std::string script = dir.write("count args.sh", "#!/bin/sh\nsleep 0.2\n"
                                                          "echo $#\nprintf '[%s]' \"$@\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    // An empty argument adds none; the call returns only when the child has ended.
    EXPECT_EQ(TFileLauncher::Launch(script, ""), "0\n[]");
    EXPECT_EQ(TFileLauncher::Launch(script, "a b \"c\" 'd' $HOME;e"), "1\n[a b \"c\" 'd' $HOME;e]");
    EXPECT_EQ(TFileLauncher::RunWithTimeout(script, {"x y", "", "é"}, 5s, false), "3\n[x y][][é]");
}

TEST(FileLauncher_StartDetached_ReturnsAtOnce, ChildRunsOn)
{
    test::TTempDir dir;
    const std::string marker = dir.file("marker");
    const auto start = Clock::now();
    const std::int64_t pid =
        TFileLauncher::StartDetached("sh", {"-c", "sleep 0.3; echo done > \"$0\"", marker});
    EXPECT_GT(pid, 0);
    EXPECT_LT(Clock::now() - start, 300ms);
    const auto deadline = Clock::now() + 5s;
    while (test::readFile(marker) != "done\n" && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(test::readFile(marker), "done\n");
}

// A child that floods its output: what is collected stays within the cap, the child is stopped
// there and the call fails saying why.
TEST(RunWithTimeout_StopsAFloodingChild, AtTheOutputCap)
{
    TProcessTimeout process(20s);
    const auto start = Clock::now();
    EXPECT_FALSE(process.run("sh", {"-c", "head -c 100000000 /dev/zero; sleep 30"}));
    EXPECT_LT(Clock::now() - start, 15s);
    EXPECT_TRUE(process.OutputTooLarge);
    EXPECT_FALSE(process.TimedOut);
    EXPECT_LE(process.Output.size() + process.ErrorOutput.size(),
              static_cast<std::size_t>(kMaxChildOutputBytes));
    try {
        (void)TFileLauncher::RunWithTimeout("sh", {"-c", "head -c 100000000 /dev/zero >&2"}, 20s,
                                            false);
        FAIL() << "no exception";
    } catch (const EFileLauncherException& e) {
        EXPECT_NE(std::string(e.what()).find("output"), std::string::npos) << e.what();
    }
}

// The limit holds while the child keeps writing.
TEST(RunWithTimeout_KeepsTheLimit, WhileOutputStreams)
{
    TProcessTimeout process(500ms);
    const auto start = Clock::now();
    EXPECT_FALSE(process.run("sh", {"-c", "while :; do echo line; done"}));
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_TRUE(process.TimedOut);
    EXPECT_EQ(process.Output.substr(0, 10), "line\nline\n");
}

// Arguments reach the child byte for byte, also when they are no UTF-8 (a file name).
TEST(FileLauncher_PassesArgumentsByteForByte, NotUtf8)
{
    test::TTempDir dir;
    const std::string name = "caf\xE9 \xFF\xFE.txt";
    EXPECT_EQ(
        TFileLauncher::RunWithTimeout("sh", {"-c", "printf %s \"$1\"", "sh", name}, 5s, false),
        name);
    EXPECT_EQ(TFileLauncher::Launch("printf", name), name);
    const std::string marker = dir.file("marker");
    (void)TFileLauncher::StartDetached("sh", {"-c", "printf %s \"$1\" > \"$0\"", marker, name});
    const auto deadline = Clock::now() + 5s;
    while (test::readFile(marker) != name && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(test::readFile(marker), name);
}

} // namespace
} // namespace nmw
