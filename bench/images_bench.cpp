// Figures for the raw and PNG readers: the camera raw files (TIFF-based raw, RW2, RAF, DNG ...)
// and the PNG files of the shared sample corpus, read by our readers (size, date and camera) and
// by `exiftool -fast` asked for the same fields over the same files. The corpus is found through
// NMW_CORPUS_DIR or beside the checkout; without it the program says so and ends successfully.
// `--smoke` reads each file once and does not run exiftool.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "app/platform/unicode_case.h"
#include "metadata/meta_data.h"
#include "metadata/reader_factory.h"

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kRawExtensions{".tif", ".tiff", ".dng", ".cr2", ".nef", ".nrw", ".arw",
                                           ".srf", ".sr2",  ".pef", ".orf", ".rw2", ".rwl", ".raf",
                                           ".3fr", ".dcr",  ".kdc", ".erf", ".fff", ".srw"};

std::optional<fs::path> findCorpus()
{
    std::vector<fs::path> candidates;
    if (const char* dir = std::getenv("NMW_CORPUS_DIR"))
        candidates.emplace_back(dir);
    candidates.emplace_back(fs::path(NMW_SOURCE_DIR) / ".." / "shared" / "corpus");
    candidates.emplace_back(fs::path(NMW_SOURCE_DIR) / ".." / ".." / "shared" / "corpus");
    for (const fs::path& candidate : candidates)
        if (fs::is_directory(candidate))
            return candidate;
    return std::nullopt;
}

struct TFiles
{
    std::vector<std::string> raw;
    std::vector<std::string> png;
};

TFiles collect(const fs::path& corpus)
{
    TFiles files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().string();
        const std::string ext = nmw::asciiLower(nmw::TMetaFileFactory::ExtensionOf(path));
        if (kRawExtensions.contains(ext))
            files.raw.push_back(path);
        else if (ext == ".png" || ext == ".apng")
            files.png.push_back(path);
    }
    return files;
}

// The time of rounds passes of our readers over files; found counts the files with a width.
nmw::bench::TTimes timeOurs(const std::vector<std::string>& files, int rounds, int& found)
{
    found = 0;
    const nmw::bench::TStopwatch watch;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& file : files) {
            std::unique_ptr<nmw::TMetaData> reader = nmw::TMetaFileFactory::CreateForFile(file);
            try {
                reader->LoadFromFile(file);
            } catch (const std::exception&) {
                continue;
            }
            const std::string width = reader->GetFirstValue({"ImageWidth", "ExifImageWidth"});
            (void)reader->GetFirstValue({"DateTimeOriginal", "DateTime"});
            (void)reader->GetValue("Model");
            if (round == 0 && !width.empty())
                ++found;
        }
    }
    return watch.elapsed();
}

// The time of one exiftool run over files; nothing when exiftool cannot run.
std::optional<nmw::bench::TTimes> timeExifTool(const std::vector<std::string>& files)
{
    std::string commandLine = "exiftool -fast -q -q -s3 -ImageWidth -DateTimeOriginal -Model";
    for (const std::string& file : files)
        commandLine += " '" + file + "'";
    commandLine += " >/dev/null 2>&1";
    if (std::system("command -v exiftool >/dev/null 2>&1") != 0)
        return std::nullopt;
    const nmw::bench::TStopwatch watch;
    (void)std::system(commandLine.c_str());
    return watch.elapsed();
}

void report(std::string_view name, const std::vector<std::string>& files, bool smoke)
{
    if (files.empty()) {
        std::printf("%-4s no files\n", std::string(name).c_str());
        return;
    }
    const int rounds = smoke ? 1 : 200;
    int found = 0;
    const nmw::bench::TTimes ours = timeOurs(files, rounds, found);
    const double perFile = 1000.0 / rounds / static_cast<double>(files.size());
    std::printf("%-4s %zu files (%d with a size): ours %.4f ms a file (%.4f ms CPU)",
                std::string(name).c_str(), files.size(), found, ours.wall * perFile,
                ours.cpu() * perFile);
    if (!smoke) {
        if (const auto exifTool = timeExifTool(files)) {
            const double perFileExifTool = 1000.0 / static_cast<double>(files.size());
            std::printf(", exiftool -fast %.2f ms a file (%.2f ms CPU, one run), %.0fx, in CPU "
                        "time %.0fx",
                        exifTool->wall * perFileExifTool, exifTool->cpu() * perFileExifTool,
                        exifTool->wall * rounds / ours.wall, exifTool->cpu() * rounds / ours.cpu());
        }
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::string_view(argv[1]) == "--smoke";
    const std::optional<fs::path> corpus = findCorpus();
    if (!corpus) {
        std::printf("images_bench: the sample corpus is not present; nothing to time\n");
        return 0;
    }
    const TFiles files = collect(*corpus);
    report("raw", files.raw, smoke);
    report("png", files.png, smoke);
    return 0;
}
