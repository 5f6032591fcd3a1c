#include "app/platform/process_runner.h"

#include <algorithm>
#include <optional>

#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include "app/platform/qt_text.h"

namespace nmw {
namespace {

// QProcess takes its wait time as an int of milliseconds; waiting in slices of at most this long
// also keeps the deadline check exact however long the limit is.
constexpr std::chrono::milliseconds kMaxWaitSlice{60 * 60 * 1000};

constexpr int kKilledExitCode = 255;

struct TChildResult
{
    bool started = false;
    bool timedOut = false;
    bool normalExit = false;
    int exitCode = -1;
    std::string output;
    std::string errorOutput;
};

std::string toStdString(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QStringList toQStringList(const std::vector<std::string>& texts)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts)
        list.append(toQString(text));
    return list;
}

// Starts the child with both outputs on pipes and no input, and waits until it has ended. While
// QProcess waits it reads both pipes into its buffers, so the child never stalls on a full pipe.
// With a limit, the child gets a process group of its own and the whole group is killed at the
// limit.
TChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                      std::optional<std::chrono::milliseconds> limit)
{
    TChildResult result;
    QProcess process;
    process.setProgram(toQString(program));
    process.setArguments(toQStringList(arguments));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (limit) {
        // Runs in the child between fork and exec: only async-signal-safe calls belong here.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
    }

    const auto deadline = limit ? std::chrono::steady_clock::now() + *limit
                                : std::chrono::steady_clock::time_point::max();
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return result;
    result.started = true;

    while (process.state() != QProcess::NotRunning) {
        if (!limit) {
            // Without a limit this returns only once the child has ended, unless QProcess itself
            // failed; then the child must not outlive the call either.
            if (!process.waitForFinished(-1) && process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(-1);
            }
            break;
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) {
            const qint64 pid = process.processId();
            // The child has not been reaped yet (QProcess still sees it running), so its pid and
            // process group cannot have been handed to anyone else.
            if (pid > 0)
                ::kill(static_cast<pid_t>(-pid), SIGKILL);
            process.kill();
            process.waitForFinished(-1);
            result.timedOut = true;
            break;
        }
        process.waitForFinished(static_cast<int>(std::min(remaining, kMaxWaitSlice).count()));
    }

    result.output = toStdString(process.readAllStandardOutput());
    result.errorOutput = toStdString(process.readAllStandardError());
    if (result.timedOut) {
        result.exitCode = kKilledExitCode;
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.normalExit = true;
        result.exitCode = process.exitCode();
    }
    return result;
}

} // namespace

EFileLauncherException::EFileLauncherException(const std::string& program)
    : std::runtime_error("Failed to open: " + program)
{
}

TProcessTimeout::TProcessTimeout(std::chrono::milliseconds timeoutPeriod)
    : TimeoutPeriod(timeoutPeriod)
{
}

bool TProcessTimeout::run(const std::string& program, const std::vector<std::string>& arguments)
{
    TChildResult result =
        runChild(program, arguments, std::max(TimeoutPeriod, std::chrono::milliseconds{0}));
    Started = result.started;
    TimedOut = result.timedOut;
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
        throw EFileLauncherException(Program);
    return std::move(result.output);
}

std::string TFileLauncher::RunWithTimeout(const std::string& Program,
                                          const std::vector<std::string>& Arguments,
                                          std::chrono::milliseconds Timeout, bool NoRaise)
{
    std::string output;
    std::string errorOutput;
    int exitCode = 0;
    if (!RunCommandTimeout(Program, Arguments, output, errorOutput, exitCode, Timeout) && !NoRaise)
        throw EFileLauncherException(Program);
    return output;
}

std::int64_t TFileLauncher::StartDetached(const std::string& Program,
                                          const std::vector<std::string>& Arguments)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(toQString(Program), toQStringList(Arguments), QString(), &pid))
        throw EFileLauncherException(Program);
    return pid;
}

} // namespace nmw
