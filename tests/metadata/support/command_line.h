#pragma once

// Running command-line tools (exiftool, ImageMagick, ffmpeg) from the reader tests and the
// benchmarks, through the shell.

#include <cstdio>
#include <optional>
#include <string>

namespace nmw::test {

// Runs a command line and gathers its output into output; true when it ran and succeeded.
inline bool runCommandInto(const std::string& commandLine, std::string& output)
{
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    return ::pclose(pipe) == 0;
}

// Runs a command line (its arguments are paths we made, without quotes) and returns its output;
// nothing when it cannot run or fails.
inline std::optional<std::string> runCommand(const std::string& commandLine)
{
    std::string output;
    if (!runCommandInto(commandLine, output))
        return std::nullopt;
    return output;
}

inline bool haveProgram(const std::string& name)
{
    return runCommand("command -v " + name + " >/dev/null 2>&1 && echo yes").value_or("") ==
           "yes\n";
}

inline std::string quoted(const std::string& path)
{
    std::string result = "'";
    for (char c : path)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

} // namespace nmw::test
