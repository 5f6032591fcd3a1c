#include "app/platform/process_runner.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>
#include <utility>

#include <cstdlib>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/platform/file_descriptor.h"

extern char** environ;

namespace nmw {
namespace {
thread_local TChildWaitScope* currentChildWait = nullptr;
} // namespace

struct TChildWaitAccess
{
    // False when the scope around this thread's wait asks for the child to be stopped.
    static bool keepWaiting()
    {
        TChildWaitScope* scope = currentChildWait;
        if (scope == nullptr || !scope->keepWaiting_ || scope->keepWaiting_())
            return true;
        scope->stopped_ = true;
        return false;
    }
};

TChildWaitScope::TChildWaitScope(std::function<bool()> KeepWaiting)
    : keepWaiting_(std::move(KeepWaiting)), outer_(currentChildWait)
{
    currentChildWait = this;
}

TChildWaitScope::~TChildWaitScope()
{
    currentChildWait = outer_;
}

bool TChildWaitScope::Stopped()
{
    return currentChildWait != nullptr && currentChildWait->stopped_;
}

namespace {

// How often a running child is checked for having ended while its outputs stay quiet.
constexpr std::chrono::milliseconds kExitPollInterval{20};

constexpr int kKilledExitCode = 255;
// How long the keeper of a run may take to end the tree below it at the limit.
constexpr std::chrono::seconds kKeeperGrace{5};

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

// ---- A run under a time limit ----------------------------------------------------------------
//
// A process group is not enough to end everything a child started: a grandchild may call setsid
// and leave the group. So the child runs under a keeper, a forked copy of this process that is
// the subreaper of everything below it: an orphan anywhere in the tree becomes the keeper's child
// rather than init's, so nothing escapes it. When the limit strikes the keeper kills its children
// until none is left, then ends. Between fork and exec only async-signal-safe calls are made.

// The program's path as posix_spawnp would find it: as given when it holds a "/", else the first
// executable file of that name on the PATH.
std::optional<std::string> resolveProgram(const std::string& program)
{
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? std::optional(program) : std::nullopt;
    const char* pathVariable = std::getenv("PATH");
    std::string_view path = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t end = std::min(path.find(':'), path.size());
        std::string candidate(path.substr(0, end));
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + program;
        struct stat st
        {
        };
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == path.size())
            return std::nullopt;
        path.remove_prefix(end + 1);
    }
}

// The parent process id in /proc/<pid>/stat; -1 when it cannot be read. No allocation.
pid_t parentOf(const char* pid)
{
    char path[64] = "/proc/";
    std::size_t length = 6;
    for (const char* c = pid; *c != '\0' && length < 50; ++c)
        path[length++] = *c;
    for (const char* c = "/stat"; *c != '\0'; ++c)
        path[length++] = *c;
    path[length] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so the last ")".
    const char* close = nullptr;
    for (const char* c = text; *c != '\0'; ++c)
        if (*c == ')')
            close = c;
    if (close == nullptr || close[1] != ' ' || close[2] == '\0' || close[3] != ' ')
        return -1;
    pid_t parent = 0;
    for (const char* c = close + 4; *c >= '0' && *c <= '9'; ++c)
        parent = parent * 10 + (*c - '0');
    return parent;
}

// Sends SIGKILL to every child of this process; true when there was one. No allocation.
bool killChildren()
{
    const pid_t self = ::getpid();
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    bool any = false;
    alignas(8) char buffer[8192];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] < '1' || name[0] > '9')
                continue;
            if (parentOf(name) != self)
                continue;
            pid_t pid = 0;
            for (const char* c = name; *c >= '0' && *c <= '9'; ++c)
                pid = pid * 10 + (*c - '0');
            ::kill(pid, SIGKILL);
            any = true;
        }
    }
    ::close(dir);
    return any;
}

// Kills and reaps every descendant: a killed child's own children come to the keeper as orphans
// and are killed in the next round, until the keeper has no child left.
void killTree()
{
    for (;;) {
        killChildren();
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(-1, &status, WNOHANG)) > 0) {
        }
        if (reaped < 0 && errno == ECHILD)
            return;
        const timespec pause{0, 2'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

// The keeper: starts the program and waits; ends with the program's exit code, or dies of
// SIGKILL when the program died of a signal. SIGTERM (from the parent at the limit, or as the
// parent-death signal) ends the whole tree first.
[[noreturn]] void runKeeper(const char* path, char* const* argv, int outFd, int errFd,
                            pid_t parent)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction defaults
    {
    };
    defaults.sa_handler = SIG_DFL;
    ::sigemptyset(&defaults.sa_mask);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
        ::sigaction(signal, &defaults, nullptr);
    sigset_t wanted;
    ::sigemptyset(&wanted);
    ::sigaddset(&wanted, SIGCHLD);
    ::sigaddset(&wanted, SIGTERM);
    ::sigprocmask(SIG_SETMASK, &wanted, nullptr);
    if (::getppid() != parent) // the parent died before the death signal was set
        _exit(kKilledExitCode);

    const pid_t program = ::fork();
    if (program < 0)
        _exit(127);
    if (program == 0) {
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int input = ::open("/dev/null", O_RDONLY);
        if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 ||
            ::dup2(errFd, STDERR_FILENO) < 0)
            _exit(127);
        ::execve(path, argv, environ);
        _exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    for (;;) {
        siginfo_t info{};
        const int signal = ::sigwaitinfo(&wanted, &info);
        if (signal == SIGTERM) {
            killTree();
            _exit(kKilledExitCode);
        }
        if (signal != SIGCHLD)
            continue;
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(-1, &status, WNOHANG)) > 0) {
            if (reaped != program)
                continue; // an orphan that ended by itself
            if (WIFEXITED(status))
                _exit(WEXITSTATUS(status));
            ::kill(::getpid(), SIGKILL);
        }
    }
}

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
    bool keeperReaped = false;
    TFd outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite))
        return result;
    TArgv argv(program, arguments);
    std::optional<pid_t> pid;
    if (limit) {
        const std::optional<std::string> path = resolveProgram(program);
        if (!path)
            return result;
        const pid_t parent = ::getpid();
        const pid_t keeper = ::fork();
        if (keeper < 0)
            return result;
        if (keeper == 0)
            runKeeper(path->c_str(), argv.get(), outWrite.get(), errWrite.get(), parent);
        // Set here too, so that a kill of the group right after the fork cannot miss it.
        ::setpgid(keeper, keeper);
        pid = keeper;
    } else {
        TSpawnSetup setup;
        if (!setup.prepare(false, false) || !setup.redirect(outWrite.get(), STDOUT_FILENO) ||
            !setup.redirect(errWrite.get(), STDERR_FILENO))
            return result;
        pid = setup.spawn(argv.get());
        if (!pid)
            return result;
    }
    result.started = true;
    outWrite.reset();
    errWrite.reset();

    const auto deadline = limit ? std::chrono::steady_clock::now() + *limit
                                : std::chrono::steady_clock::time_point::max();
    // Killing before the child is reaped is safe: its pid (and group) cannot belong to anyone else
    // yet. Under a limit the keeper is asked to end the whole tree; should it not manage within a
    // few seconds, its group is killed outright.
    const auto killChild = [&] {
        if (!limit) {
            ::kill(*pid, SIGKILL);
            return;
        }
        ::kill(*pid, SIGTERM);
        const auto giveUp = std::chrono::steady_clock::now() + kKeeperGrace;
        int ignored = 0;
        while (std::chrono::steady_clock::now() < giveUp) {
            const pid_t ended = ::waitpid(*pid, &ignored, WNOHANG);
            if (ended == *pid || (ended < 0 && errno != EINTR)) {
                keeperReaped = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(-*pid, SIGKILL);
    };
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
        if (now >= deadline || result.outputTooLarge || !TChildWaitAccess::keepWaiting()) {
            result.timedOut = !result.outputTooLarge;
            killChild();
            while (!keeperReaped && ::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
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
