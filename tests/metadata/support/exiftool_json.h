#pragma once

// Running exiftool and other command-line tools from the reader comparison tests: exiftool's
// JSON report (-j -n -G1) for a set of files, and its values as the text our readers store.

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "metadata/number_text.h"

namespace nmw::test {

// Runs a command line (its arguments are paths we made, without quotes) and returns its output;
// nothing when it cannot run or fails.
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
    return "'" + path + "'";
}

// exiftool's JSON for each file, by file path.
inline std::map<std::string, nlohmann::json> runExifTool(const std::vector<std::string>& files)
{
    std::string commandLine = "exiftool -j -n -G1 -q -q";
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

// A JSON value as text: numbers in their shortest form, lists joined with ", ".
inline std::string jsonText(const nlohmann::json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    if (value.is_number_unsigned())
        return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_float())
        return FormatFloatGeneral(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? "True" : "False";
    if (value.is_array()) {
        std::string joined;
        for (const nlohmann::json& item : value) {
            if (!joined.empty())
                joined += ", ";
            joined += jsonText(item);
        }
        return joined;
    }
    return value.dump();
}

} // namespace nmw::test
