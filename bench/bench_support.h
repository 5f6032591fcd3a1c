#pragma once

// Helpers shared by the benchmark programs.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/metadata/support/command_line.h"
#include "metadata/meta_data.h"
#include "metadata/reader_factory.h"

namespace nmw::bench {

using TClock = std::chrono::steady_clock;

inline double secondsSince(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Takes "--smoke" out of the command line for the programs that hand the rest (the program name
// first) to the benchmark library; true when it was there.
inline bool takeSmokeFlag(int argc, char** argv, std::vector<char*>& args)
{
    bool smoke = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else
            args.push_back(argv[i]);
    }
    return smoke;
}

// Opens every file with the reader the factory picks, hands the loaded reader to `visit` and
// returns the seconds the whole pass took.
template <typename Visit> double timeReaders(const std::vector<std::string>& files, Visit&& visit)
{
    const auto start = TClock::now();
    for (const std::string& file : files) {
        std::unique_ptr<TMetaData> reader = TMetaFileFactory::CreateForFile(file);
        reader->LoadFromFile(file);
        visit(*reader);
    }
    return secondsSince(start);
}

// Runs a command line; its output goes to output when given. True when it ran and succeeded.
inline bool run(const std::string& commandLine, std::string* output = nullptr)
{
    std::string ignored;
    return test::runCommandInto(commandLine, output != nullptr ? *output : ignored);
}

// Copies the sources in turn into folder as count files named prefix, a 5-digit number and the
// source's extension; returns their paths.
inline std::vector<std::string> copyFiles(const std::vector<std::filesystem::path>& sources,
                                          const std::filesystem::path& folder, int count,
                                          const char* prefix)
{
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path& source = sources[static_cast<std::size_t>(i) % sources.size()];
        char name[32];
        std::snprintf(name, sizeof name, "%s_%05d", prefix, i);
        const std::filesystem::path target = folder / (name + source.extension().string());
        std::filesystem::copy_file(source, target);
        files.push_back(target.string());
    }
    return files;
}

// Times `exiftool -fast -T` with the given tag options over folder, prints its figures beside
// ours and returns how many files it listed.
inline int timeExifTool(const std::string& tagOptions, const std::filesystem::path& folder,
                        double ourSeconds)
{
    std::string output;
    const auto start = TClock::now();
    run("exiftool -fast -q -q -T " + tagOptions + " '" + folder.string() + "'", &output);
    const double seconds = secondsSince(start);
    int lines = 0;
    for (char c : output)
        lines += c == '\n';
    std::printf("exiftool -fast:         %d files, %.3f s, %.0f files/s\n", lines, seconds,
                lines / seconds);
    std::printf("speed-up: %.1fx\n", seconds / ourSeconds);
    return lines;
}

// The closing step of the reader benches: where the tools are present, times exiftool over
// folder (timeExifTool) and returns whether it listed fileCount files; otherwise prints
// missingNote and returns true.
inline bool compareWithExifTool(bool toolsPresent, const char* missingNote,
                                const std::string& tagOptions, const std::filesystem::path& folder,
                                double ourSeconds, int fileCount)
{
    if (!toolsPresent) {
        std::printf("%s\n", missingNote);
        return true;
    }
    return timeExifTool(tagOptions, folder, ourSeconds) == fileCount;
}

} // namespace nmw::bench
