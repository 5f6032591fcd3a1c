#include "app/platform/process_runner.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/platform/file_descriptor.h"

extern char** environ;

namespace nmw {
namespace {

// How often a running child is checked for having ended while its outputs stay quiet.
constexpr std::chrono::milliseconds kExitPollInterval{20};

constexpr int kKilledExitCode = 255;

struct TChildResult
{
    bool started = false;
    bool timedOut = false;
    bool outputTooLarge = false;
    bool normalExit = false;
    int exitCode = -1;
    std::string output;
    std::string errorOutput;
};

// The argument vector of one start: the bytes of every text exactly as given (a file name need not
// be UTF-8), program first.
class TArgv
{
public:
    TArgv(const std::string& program, const std::vector<std::string>& arguments) : texts_{program}
    {
        texts_.insert(texts_.end(), arguments.begin(), arguments.end());
        for (std::string& text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// Spawn attributes and file actions, released at the end of their scope.
class TSpawnSetup
{
public:
    TSpawnSetup()
    {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~TSpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    // The child starts with no blocked signals and the default action for those we may ignore,
    // and reads its standard input from /dev/null. OwnGroup puts it into a process group of its
    // own (so it can be killed with everything it started); NewSession detaches it from ours.
    bool prepare(bool ownGroup, bool newSession)
    {
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
            sigaddset(&defaults, signal);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup)
            flags |= POSIX_SPAWN_SETPGROUP;
        if (newSession)
            flags |= POSIX_SPAWN_SETSID;
        return posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
               posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
               posix_spawnattr_setflags(&attributes_, flags) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY,
                                                0) == 0;
    }
    bool redirect(int fd, int target)
    {
        return posix_spawn_file_actions_adddup2(&actions_, fd, target) == 0;
    }
    // Starts Argv[0], searched on the PATH when it holds no "/"; the child's pid or nothing.
    std::optional<pid_t> spawn(char* const* argv)
    {
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions_, &attributes_, argv, environ) != 0)
            return std::nullopt;
        return pid;
    }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

bool makePipe(TFd& readEnd, TFd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK) == 0;
}

// Reads what the pipe holds now into Target, up to Room bytes in all; false at its end (or on an
// error). Sets Overflow when the pipe held more than Room allowed.
bool drain(int fd, std::string& target, std::int64_t& room, bool& overflow)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const std::int64_t kept = std::min<std::int64_t>(n, room);
            target.append(buffer, static_cast<std::size_t>(kept));
            room -= kept;
            if (kept < n) {
                overflow = true;
                return true;
            }
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

void collectExit(int status, TChildResult& result)
{
    if (WIFEXITED(status)) {
        result.normalExit = true;
        result.exitCode = WEXITSTATUS(status);
    }
}

// Starts the child with both outputs on pipes and no input, and reads both pipes while it runs, so
// it never stalls on a full pipe and its output never exceeds kMaxChildOutputBytes. The call
// returns once the child has ended (output that a grandchild writes later is not waited for).
// With a limit, the child gets a process group of its own and the whole group is killed at the
// limit.
TChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                      std::optional<std::chrono::milliseconds> limit)
{
    TChildResult result;
    TFd outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite))
        return result;
    TSpawnSetup setup;
    if (!setup.prepare(limit.has_value(), false) ||
        !setup.redirect(outWrite.get(), STDOUT_FILENO) ||
        !setup.redirect(errWrite.get(), STDERR_FILENO))
        return result;
    TArgv argv(program, arguments);
    const auto pid = setup.spawn(argv.get());
    if (!pid)
        return result;
    result.started = true;
    outWrite.reset();
    errWrite.reset();

    const auto deadline = limit ? std::chrono::steady_clock::now() + *limit
                                : std::chrono::steady_clock::time_point::max();
    // Killing before the child is reaped is safe: its pid (and group) cannot belong to anyone else
    // yet.
    const auto killChild = [&] { ::kill(limit ? -*pid : *pid, SIGKILL); };
    std::int64_t room = kMaxChildOutputBytes;
    bool outOpen = true;
    bool errOpen = true;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(*pid, &status, WNOHANG);
        if (ended == *pid || (ended < 0 && errno != EINTR)) {
            // Whatever the child wrote before it ended is in the pipes now.
            if (outOpen)
                drain(outRead.get(), result.output, room, result.outputTooLarge);
            if (errOpen)
                drain(errRead.get(), result.errorOutput, room, result.outputTooLarge);
            if (ended == *pid && !result.outputTooLarge)
                collectExit(status, result);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || result.outputTooLarge) {
            result.timedOut = !result.outputTooLarge;
            killChild();
            while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.exitCode = kKilledExitCode;
            break;
        }
        pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
        // A pipe at its end is left out; the child's end is then found by the exit check.
        if (!outOpen)
            fds[0].fd = -1;
        if (!errOpen)
            fds[1].fd = -1;
        const auto wait =
            std::min<std::chrono::steady_clock::duration>(deadline - now, kExitPollInterval);
        const int ready = ::poll(
            fds, 2, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        if (ready <= 0)
            continue;
        if (outOpen && fds[0].revents != 0)
            outOpen = drain(outRead.get(), result.output, room, result.outputTooLarge);
        if (errOpen && fds[1].revents != 0)
            errOpen = drain(errRead.get(), result.errorOutput, room, result.outputTooLarge);
    }
    if (result.outputTooLarge)
        result.exitCode = kKilledExitCode;
    return result;
}

TChildResult runWithTimeout(const std::string& program, const std::vector<std::string>& arguments,
                            std::chrono::milliseconds timeout)
{
    return runChild(program, arguments, std::max(timeout, std::chrono::milliseconds{0}));
}

[[noreturn]] void throwFailure(const std::string& program, const TChildResult& result)
{
    if (result.outputTooLarge)
        throw EFileLauncherException(
            program, "its output exceeds " + std::to_string(kMaxChildOutputBytes >> 20) + " MiB");
    throw EFileLauncherException(program);
}

} // namespace

EFileLauncherException::EFileLauncherException(const std::string& program)
    : std::runtime_error("Failed to open: " + program)
{
}

EFileLauncherException::EFileLauncherException(const std::string& program,
                                               const std::string& reason)
    : std::runtime_error("Failed to open: " + program + " (" + reason + ")")
{
}

TProcessTimeout::TProcessTimeout(std::chrono::milliseconds timeoutPeriod)
    : TimeoutPeriod(timeoutPeriod)
{
}

bool TProcessTimeout::run(const std::string& program, const std::vector<std::string>& arguments)
{
    TChildResult result = runWithTimeout(program, arguments, TimeoutPeriod);
    Started = result.started;
    TimedOut = result.timedOut;
    OutputTooLarge = result.outputTooLarge;
    ExitCode = result.exitCode;
    Output = std::move(result.output);
    ErrorOutput = std::move(result.errorOutput);
    return Started && !TimedOut && result.normalExit && ExitCode == 0;
}

bool RunCommandTimeout(const std::string& Program, const std::vector<std::string>& Arguments,
                       std::string& Output, std::string& ErrorOutput, int& ExitCode,
                       std::chrono::milliseconds Timeout)
{
    TProcessTimeout process(Timeout);
    const bool ok = process.run(Program, Arguments);
    Output = std::move(process.Output);
    ErrorOutput = std::move(process.ErrorOutput);
    ExitCode = process.ExitCode;
    return ok;
}

std::string TFileLauncher::Launch(const std::string& Program, const std::string& Argument)
{
    std::vector<std::string> arguments;
    if (!Argument.empty())
        arguments.push_back(Argument);
    TChildResult result = runChild(Program, arguments, std::nullopt);
    if (!result.started || !result.normalExit || result.exitCode != 0)
        throwFailure(Program, result);
    return std::move(result.output);
}

std::string TFileLauncher::RunWithTimeout(const std::string& Program,
                                          const std::vector<std::string>& Arguments,
                                          std::chrono::milliseconds Timeout, bool NoRaise)
{
    TChildResult result = runWithTimeout(Program, Arguments, Timeout);
    const bool ok = result.started && !result.timedOut && !result.outputTooLarge &&
                    result.normalExit && result.exitCode == 0;
    if (!ok && !NoRaise)
        throwFailure(Program, result);
    return std::move(result.output);
}

std::int64_t TFileLauncher::StartDetached(const std::string& Program,
                                          const std::vector<std::string>& Arguments)
{
    TSpawnSetup setup;
    TArgv argv(Program, Arguments);
    const auto pid = setup.prepare(false, true) ? setup.spawn(argv.get()) : std::nullopt;
    if (!pid)
        throw EFileLauncherException(Program);
    // Nobody waits for the child otherwise; reaping it keeps it from lingering as a zombie while
    // this process runs.
    std::thread([child = *pid] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return *pid;
}

} // namespace nmw
