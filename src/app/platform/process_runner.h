#pragma once

// Child processes: ExifTool under a time limit, and the program's own executable with a verb.
// Arguments are handed over as a list, never through a shell, so a path with blanks or quotes
// arrives as one argument, byte for byte (a file name need not be UTF-8). Standard output and
// standard error are read while the child runs, so a child that writes more than a pipe holds
// never blocks; together they are capped at kMaxChildOutputBytes, so a child that floods them is
// stopped instead of filling the memory.

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nmw {

// The most output (both streams together) a child may write; beyond it the child is stopped and the
// run fails.
inline constexpr std::int64_t kMaxChildOutputBytes = 64 * 1024 * 1024;

// "Failed to open: " followed by the program as it was given.
class EFileLauncherException : public std::runtime_error
{
public:
    explicit EFileLauncherException(const std::string& program);
    // The same, followed by " (" Reason ")".
    EFileLauncherException(const std::string& program, const std::string& reason);
};

// While one exists on a thread, every wait of that thread for a child asks KeepWaiting about every
// 20 ms, and a child it answers false for is stopped as at its time limit. A script waits so for
// ExifTool: the window keeps repainting, and the script's own limit and Cancel reach the child.
class TChildWaitScope
{
public:
    explicit TChildWaitScope(std::function<bool()> KeepWaiting);
    ~TChildWaitScope();
    TChildWaitScope(const TChildWaitScope&) = delete;
    TChildWaitScope& operator=(const TChildWaitScope&) = delete;

    // True when a wait of this thread was ended by the scope around it: whatever that child wrote
    // is incomplete.
    static bool Stopped();

private:
    friend struct TChildWaitAccess;
    std::function<bool()> keepWaiting_;
    TChildWaitScope* outer_ = nullptr;
    bool stopped_ = false;
};

// One run of a child process under a time limit. A child still running at the limit is killed
// together with everything it started (it runs in a process group of its own), so no grandchild
// is left behind holding the output pipes open.
class TProcessTimeout
{
public:
    explicit TProcessTimeout(std::chrono::milliseconds timeoutPeriod);

    // Runs Program with Arguments and waits until it ends or the limit is reached. True when the
    // child could be started, was not killed, and ended normally with exit code 0.
    [[nodiscard]] bool run(const std::string& program, const std::vector<std::string>& arguments);

    std::chrono::milliseconds TimeoutPeriod;
    // The child was killed because the limit was reached.
    bool TimedOut = false;
    // The child was killed because it wrote more than kMaxChildOutputBytes.
    bool OutputTooLarge = false;
    // False when the program could not be started at all.
    bool Started = false;
    // 255 when the child was killed at the limit or for its output; -1 when it could not be
    // started or died of a signal.
    int ExitCode = -1;
    std::string Output;
    std::string ErrorOutput;
};

// The worker behind TFileLauncher::RunWithTimeout. True when the process ran, was not killed and
// ended with exit code 0; the outputs hold whatever the child wrote, also when it failed.
[[nodiscard]] bool RunCommandTimeout(const std::string& Program,
                                     const std::vector<std::string>& Arguments, std::string& Output,
                                     std::string& ErrorOutput, int& ExitCode,
                                     std::chrono::milliseconds Timeout);

class TFileLauncher
{
public:
    TFileLauncher() = delete;

    // Runs Program with the one argument Argument (none when it is empty), waits as long as the
    // child runs and returns its standard output. Throws EFileLauncherException when the program
    // cannot be started, ends with an exit code other than 0 or floods its output (the message
    // then says so).
    static std::string Launch(const std::string& Program, const std::string& Argument);

    // Runs Program with Arguments under a time limit and returns its standard output. When the
    // program cannot be started, exceeds the limit, floods its output or fails: with NoRaise the
    // output collected so far is returned, otherwise EFileLauncherException is thrown (saying so
    // for a flood). Standard error is dropped.
    static std::string RunWithTimeout(const std::string& Program,
                                      const std::vector<std::string>& Arguments,
                                      std::chrono::milliseconds Timeout, bool NoRaise);

    // Starts Program with Arguments and returns at once; the child outlives this process and is
    // not watched. For a program that must keep running after we end (the relaunch after the
    // settings were cleared). Returns the child's process id; throws EFileLauncherException when
    // the program cannot be started.
    static std::int64_t StartDetached(const std::string& Program,
                                      const std::vector<std::string>& Arguments);
};

} // namespace nmw
