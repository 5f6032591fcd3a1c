// Budget: adding and analysing 100,000 files of a generated folder tree into a TBatchList stays
// within twice what `find DIR -printf '%s %T@\n'` needs to stat the same tree in the same run
// (release build, warm cache): the list must never be the reason a big folder loads slowly.
//
// Run by hand: items_bench [--files N] [--dir PATH]. Generates the tree (100 folders, a mix of
// photos with sidecars, videos, audio and documents, one byte each), times `find` over it, then
// times making and adding an item for every file and analysing the items as the window does (on
// worker threads), and prints both with items per second.
// --smoke does the same on 2,000 files.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bench_support.h"
#include "app/file_listing.h"
#include "items/batch_list.h"
#include "items/item_analysis.h"
#include "items/ren_info.h"

namespace {

using nmw::bench::secondsSince;
using nmw::bench::TClock;

// CPU seconds this process spent so far, in user code and in the kernel.
std::pair<double, double> cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

std::vector<std::string> makeTree(const std::filesystem::path& root, int files)
{
    static constexpr std::string_view kExtensions[] = {".jpg", ".cr2", ".xmp", ".mp4", ".srt",
                                                       ".mp3", ".pdf", ".txt", ".png", ".docx"};
    constexpr int kFolders = 100;
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(files));
    for (int i = 0; i < files; ++i) {
        const std::filesystem::path folder = root / ("folder" + std::to_string((i / 3) % kFolders));
        if (i / 3 < kFolders)
            std::filesystem::create_directories(folder);
        // Three consecutive files share a base name, so pair groups form.
        const std::string name = "IMG_" + std::to_string(i / 3) +
                                 std::string(kExtensions[static_cast<std::size_t>(i) % 10]);
        const std::filesystem::path path = folder / name;
        std::ofstream(path).put('x');
        paths.push_back(path.string());
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    int files = 100000;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--smoke")
            files = 2000;
        else if (arg == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
    }
    std::string root = dir;
    if (root.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "nmw-items-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return 1;
        root = pattern;
    }

    std::printf("generating %d files under %s\n", files, root.c_str());
    const std::vector<std::string> paths = makeTree(root, files);
    // The new files' write-back would otherwise run during the timings below and charge them
    // with kernel work that neither find nor the list asked for.
    sync();

    const std::string find = "find '" + root + "' -printf '%s %T@\\n' > /dev/null";
    auto start = TClock::now();
    if (std::system(find.c_str()) != 0)
        std::printf("find failed\n");
    const double findSeconds = secondsSince(start);

    const nmw::TAnalyzeSettings settings;
    const auto [userBefore, systemBefore] = cpuSeconds();
    start = TClock::now();
    nmw::TBatchList list;
    for (const std::string& path : paths)
        list.Add(std::make_unique<nmw::TRenInfo>(path, true));
    const double addSeconds = secondsSince(start);
    start = TClock::now();
    std::vector<nmw::TRenInfo*> items;
    items.reserve(list.Count());
    for (std::size_t i = 0; i < list.Count(); ++i)
        items.push_back(&list[i]);
    nmw::AnalyzeItems(items, settings);
    const double analyseSeconds = secondsSince(start);
    const double listSeconds = addSeconds + analyseSeconds;
    const auto [userAfter, systemAfter] = cpuSeconds();
    nmw::ClearItemCounts();

    std::printf("find -printf:          %8.3f s\n", findSeconds);
    std::printf("add + analyse %6zu:  %8.3f s  (%.0f items/s, %zu pair groups)\n", list.Count(),
                listSeconds, static_cast<double>(list.Count()) / listSeconds, list.Groups().size());
    std::printf("  of which create + add %8.3f s, analyse %8.3f s\n", addSeconds, analyseSeconds);
    std::printf("  CPU in user code %8.3f s, in the kernel %8.3f s\n", userAfter - userBefore,
                systemAfter - systemBefore);
    std::printf("list / find:           %8.2f x\n", listSeconds / findSeconds);

    if (dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return 0;
}
