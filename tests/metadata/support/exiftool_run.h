#pragma once

// Running the real exiftool (and other command-line programs) from the reader comparison tests.

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace nmw::test {

// Runs a command line (its arguments are paths we made, quoted by quoted()) and returns its
// output; nothing when it cannot run or fails.
inline std::optional<std::string> runCommand(const std::string& commandLine)
{
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string output;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    if (::pclose(pipe) != 0)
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

// exiftool's JSON for each file, by file path; options such as "-n -G1".
inline std::map<std::string, nlohmann::json> runExifTool(const std::vector<std::string>& files,
                                                         const std::string& options = "-n -G1")
{
    std::string commandLine = "exiftool -j " + options + " -q -q";
    for (const std::string& file : files)
        commandLine += " " + quoted(file);
    commandLine += " 2>/dev/null";
    // exiftool exits with 1 when some file had an error, but still prints all it read.
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    std::string output;
    char buffer[65536];
    std::size_t n;
    while (pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    if (pipe != nullptr)
        ::pclose(pipe);
    std::map<std::string, nlohmann::json> byFile;
    if (output.empty())
        return byFile;
    for (nlohmann::json& entry : nlohmann::json::parse(output)) {
        const std::string file = entry.at("SourceFile").get<std::string>();
        byFile[file] = std::move(entry);
    }
    return byFile;
}

} // namespace nmw::test
