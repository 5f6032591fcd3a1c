// Budget: adding and analysing 100,000 files of a generated folder tree into a TBatchList stays
// within 1.5 times the CPU time `find DIR -printf '%s %T@\n'` needs to stat the same tree in the
// same run (release build, warm cache), creating and adding an item costs under 5 us, and the list
// holds at most 1 KB of memory per item: the list must never be the reason a big folder loads
// slowly.
//
// Run by hand: items_bench [--files N] [--dir PATH]. Generates the tree (100 folders, a mix of
// photos with sidecars, videos, audio and documents, one byte each), times `find` over it, then
// times making and adding an item for every file and analysing the items as the window does (on
// worker threads), and prints wall and CPU time (user + system) of both, items per second, the
// cost per item and the memory the list holds per item.
// --smoke does the same on 2,000 files.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "bench_support.h"
#include "app/file_listing.h"
#include "items/batch_list.h"
#include "items/item_analysis.h"
#include "items/ren_info.h"

namespace {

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
    nmw::bench::TStopwatch watch;
    if (std::system(find.c_str()) != 0)
        std::printf("find failed\n");
    const nmw::bench::TTimes findTimes = watch.elapsed();

    const nmw::TAnalyzeSettings settings;
    const std::size_t residentBefore = nmw::bench::residentBytes();
    watch.restart();
    nmw::TBatchList list;
    for (const std::string& path : paths)
        list.Add(std::make_unique<nmw::TRenInfo>(path, true));
    const nmw::bench::TTimes addTimes = watch.elapsed();
    watch.restart();
    std::vector<nmw::TRenInfo*> items;
    items.reserve(list.Count());
    for (std::size_t i = 0; i < list.Count(); ++i)
        items.push_back(&list[i]);
    nmw::AnalyzeItems(items, settings);
    const nmw::bench::TTimes analyseTimes = watch.elapsed();
    const std::size_t residentAfter = nmw::bench::residentBytes();
    const std::size_t grown = residentAfter > residentBefore ? residentAfter - residentBefore : 0;
    nmw::ClearItemCounts();

    const auto count = static_cast<double>(list.Count());
    const double listWall = addTimes.wall + analyseTimes.wall;
    const double listCpu = addTimes.cpu() + analyseTimes.cpu();
    std::printf("find -printf:          %8.3f s, %8.3f s CPU\n", findTimes.wall, findTimes.cpu());
    std::printf("add + analyse %6zu:  %8.3f s, %8.3f s CPU  (%.0f items/s, %zu pair groups)\n",
                list.Count(), listWall, listCpu, count / listWall, list.Groups().size());
    std::printf("  create + add %s (%.2f us CPU an item), analyse %s (%.2f us CPU an item)\n",
                nmw::bench::describe(addTimes).c_str(), addTimes.cpu() / count * 1e6,
                nmw::bench::describe(analyseTimes).c_str(), analyseTimes.cpu() / count * 1e6);
    std::printf("  CPU in user code %8.3f s, in the kernel %8.3f s\n",
                addTimes.user + analyseTimes.user, addTimes.system + analyseTimes.system);
    std::printf("  memory: %.0f bytes an item (resident set grew by %.1f MB)\n",
                static_cast<double>(grown) / count, static_cast<double>(grown) / 1e6);
    std::printf("list / find:           %8.2f x, in CPU time %.2f x\n", listWall / findTimes.wall,
                listCpu / findTimes.cpu());

    if (dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return 0;
}
