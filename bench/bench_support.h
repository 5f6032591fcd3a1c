#pragma once

// Helpers shared by the benchmark programs.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "../tests/metadata/support/command_line.h"
#include "metadata/meta_data.h"
#include "metadata/reader_factory.h"

namespace nmw::bench {

// The command line of the benchmarks that work on a folder of files: "--smoke" (2,000 files),
// countFlag N, and "--dir F"; without --dir a new folder under the temporary folder, named
// prefix-XXXXXX, is made here and ownFolder is set. Nothing when that folder cannot be made.
struct TFolderBenchArgs
{
    int count = 100000;
    std::string base;
    bool ownFolder = false;
};

inline std::optional<TFolderBenchArgs> folderBenchArgs(int argc, char** argv,
                                                       std::string_view countFlag,
                                                       const char* prefix)
{
    TFolderBenchArgs args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--smoke")
            args.count = 2000;
        else if (arg == countFlag && i + 1 < argc)
            args.count = std::atoi(argv[++i]);
        else if (arg == "--dir" && i + 1 < argc)
            args.base = argv[++i];
    }
    if (args.count < 1)
        args.count = 1;
    args.ownFolder = args.base.empty();
    if (args.ownFolder) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return std::nullopt;
        }
        args.base = pattern;
    }
    return args;
}

using TClock = std::chrono::steady_clock;

inline double secondsSince(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Wall-clock and CPU seconds (user + system) of a stretch of work. The CPU figure counts this
// process and the child processes it waited for (a peer tool run through the shell) alike, so it
// holds on a loaded or a two-core machine, where wall time also counts the waits for a free core.
struct TTimes
{
    double wall = 0;
    double user = 0;
    double system = 0;
    double cpu() const { return user + system; }
};

class TStopwatch
{
public:
    TStopwatch() { restart(); }
    void restart()
    {
        start_ = TClock::now();
        cpu(user_, system_);
    }
    TTimes elapsed() const
    {
        TTimes times;
        times.wall = secondsSince(start_);
        cpu(times.user, times.system);
        times.user -= user_;
        times.system -= system_;
        return times;
    }

private:
    static void cpu(double& user, double& system)
    {
        const auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        rusage self{};
        rusage children{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        user = seconds(self.ru_utime) + seconds(children.ru_utime);
        system = seconds(self.ru_stime) + seconds(children.ru_stime);
    }

    TClock::time_point start_;
    double user_ = 0;
    double system_ = 0;
};

// "<wall> s, <cpu> s CPU".
inline std::string describe(const TTimes& times)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f s, %.3f s CPU", times.wall, times.cpu());
    return text;
}

// The resident memory of this process now, in bytes.
inline std::size_t residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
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
// returns the time the whole pass took.
template <typename Visit> TTimes timeReaders(const std::vector<std::string>& files, Visit&& visit)
{
    const TStopwatch watch;
    for (const std::string& file : files) {
        std::unique_ptr<TMetaData> reader = TMetaFileFactory::CreateForFile(file);
        reader->LoadFromFile(file);
        visit(*reader);
    }
    return watch.elapsed();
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
                        const TTimes& ours)
{
    std::string output;
    const TStopwatch watch;
    run("exiftool -fast -q -q -T " + tagOptions + " '" + folder.string() + "'", &output);
    const TTimes times = watch.elapsed();
    int lines = 0;
    for (char c : output)
        lines += c == '\n';
    std::printf("exiftool -fast:         %d files, %s, %.0f files/s\n", lines,
                describe(times).c_str(), lines / times.wall);
    std::printf("speed-up: %.1fx, in CPU time %.1fx\n", times.wall / ours.wall,
                times.cpu() / ours.cpu());
    return lines;
}

// The closing step of the reader benches: where the tools are present, times exiftool over
// folder (timeExifTool) and returns whether it listed fileCount files; otherwise prints
// missingNote and returns true.
inline bool compareWithExifTool(bool toolsPresent, const char* missingNote,
                                const std::string& tagOptions, const std::filesystem::path& folder,
                                const TTimes& ours, int fileCount)
{
    if (!toolsPresent) {
        std::printf("%s\n", missingNote);
        return true;
    }
    return timeExifTool(tagOptions, folder, ours) == fileCount;
}

} // namespace nmw::bench
