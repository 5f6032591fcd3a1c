#pragma once

// exiftool from the reader comparison tests: its JSON report (-j -n -G1) for a set of files, and
// its values as the text our readers store; also the fixture scripts and the sample corpus.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_line.h"
#include "metadata/number_text.h"

namespace nmw::test {

// exiftool's JSON for each file, by file path; options such as "-n -G1".
inline std::map<std::string, nlohmann::json> runExifTool(const std::vector<std::string>& files,
                                                         const std::string& options = "-n -G1")
{
    std::string commandLine = "exiftool -j " + options + " -q -q";
    for (const std::string& file : files)
        commandLine += " " + quoted(file);
    commandLine += " 2>/dev/null";
    // exiftool exits with 1 when some file had an error, but still prints all it read.
    std::string output;
    (void)runCommandInto(commandLine, output);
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

// Runs the fixture script tests/data/metadata/<script> into folder and returns the files it wrote,
// sorted; nothing when the script failed.
inline std::optional<std::vector<std::string>> makeFixtures(const std::string& script,
                                                            const std::filesystem::path& folder)
{
    const std::string path = std::string(NMW_TEST_DATA_DIR) + "/metadata/" + script;
    if (!runCommand("sh " + quoted(path) + " " + quoted(folder.string()) + " 2>&1"))
        return std::nullopt;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The shared sample corpus: the folder named by NMW_CORPUS_DIR in the environment, else the one
// beside the checkout; nothing when it is not there.
inline std::optional<std::filesystem::path> corpusFolder()
{
    const char* override = std::getenv("NMW_CORPUS_DIR");
    const std::filesystem::path corpus = override != nullptr ? override : NMW_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus))
        return std::nullopt;
    return corpus;
}

} // namespace nmw::test
