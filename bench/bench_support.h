#pragma once

// Helpers shared by the benchmark programs.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "metadata/meta_data.h"
#include "metadata/reader_factory.h"

namespace nmw::bench {

// Opens every file with the reader the factory picks, hands the loaded reader to `visit` and
// returns the seconds the whole pass took.
template <typename Visit>
double timeReaders(const std::vector<std::string>& files, Visit&& visit)
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& file : files) {
        std::unique_ptr<TMetaData> reader = TMetaFileFactory::CreateForFile(file);
        reader->LoadFromFile(file);
        visit(*reader);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a command line; its output goes to output when given. True when it ran and succeeded.
inline bool run(const std::string& commandLine, std::string* output = nullptr)
{
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output != nullptr)
            output->append(buffer, n);
    return ::pclose(pipe) == 0;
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
    const auto start = std::chrono::steady_clock::now();
    run("exiftool -fast -q -q -T " + tagOptions + " '" + folder.string() + "'", &output);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int lines = 0;
    for (char c : output)
        lines += c == '\n';
    std::printf("exiftool -fast:         %d files, %.3f s, %.0f files/s\n", lines, seconds,
                lines / seconds);
    std::printf("speed-up: %.1fx\n", seconds / ourSeconds);
    return lines;
}

} // namespace nmw::bench
