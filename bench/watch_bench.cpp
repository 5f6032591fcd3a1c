// The watch folder feeding an item list: a writer thread makes 10,000 files (1,000 of them in a
// subfolder it makes during the run), then deletes 1,000. Goal: nothing lost or left behind, and
// the list complete within 1 s of the last write.
//
// Run by hand for the figures: build/bench/bench/watch_bench [--files N] [--dir F]. Prints
// "watch <N> files: listed <seconds> s after the last write; lost <n>; rescans <n>" and
// "watch <M> deletions: <seconds> s; left <n>". The hand-over runs on this thread, polled as the
// window's 100 ms retry would (here every 10 ms, the window being idle). CTest runs it with
// --smoke (200 files).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include "app/directory_watch.h"
#include "bench_support.h"
#include "items/batch_list.h"
#include "items/ren_info.h"

namespace {

using namespace nmw;
using nmw::bench::secondsSince;
using nmw::bench::TClock;

constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr double kGiveUpSeconds = 20;

void writeEmpty(const std::string& path)
{
    if (std::FILE* file = std::fopen(path.c_str(), "w"))
        std::fclose(file);
}

// Hands the queued changes over until done() holds or the time is up; the seconds since `from`.
template <typename Done>
double handOverUntil(TDirectoryWatch& watch, std::atomic<bool>& queued, TClock::time_point from,
                     Done done)
{
    const auto start = TClock::now();
    while (secondsSince(start) < kGiveUpSeconds) {
        if (queued.exchange(false))
            watch.HandOver();
        if (done())
            break;
        std::this_thread::sleep_for(kPoll);
    }
    return secondsSince(from);
}

} // namespace

int main(int argc, char** argv)
{
    int files = 10000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--smoke")
            files = 200;
        else if (arg == "--files" && i + 1 < argc)
            files = std::max(std::atoi(argv[++i]), 10);
    }
    // The folder: --dir, else a new one under the temporary folder.
    const auto args = nmw::bench::folderBenchArgs(argc, argv, "--files", "nmw-watch-bench");
    if (!args)
        return 1;
    const int inSubfolder = files / 10;
    const int deletions = files / 10;
    const std::string folder = args->base + "/watched";
    std::filesystem::create_directories(folder);

    TBatchList list;
    std::atomic<bool> queued{false};
    TDirectoryWatch watch;
    watch.Folder = folder;
    watch.IncludeSubfolders = true;
    watch.OnQueued = [&queued] { queued = true; };
    watch.OnChange = [&list](const std::vector<std::string>& added,
                             const std::vector<std::string>& deleted) {
        for (const std::string& path : added) {
            try {
                list.Add(std::make_unique<TRenInfo>(path, true));
            } catch (const EAlreadyInListException&) {
                // Written again after it was listed: the window analyses it anew, nothing more.
            }
        }
        if (!deleted.empty()) {
            const std::unordered_set<std::string> gone(deleted.begin(), deleted.end());
            list.DeleteIf([&gone](const TRenInfo& item) { return gone.contains(item.Filename); });
        }
    };
    watch.Start();

    std::atomic<bool> written{false};
    TClock::time_point lastWrite;
    std::thread writer([&] {
        for (int i = 0; i < files - inSubfolder; ++i)
            writeEmpty(folder + "/file " + std::to_string(i) + ".txt");
        std::filesystem::create_directory(folder + "/made later");
        for (int i = 0; i < inSubfolder; ++i)
            writeEmpty(folder + "/made later/inner " + std::to_string(i) + ".txt");
        lastWrite = TClock::now();
        written = true;
    });
    const auto all = [&] { return written && list.Count() >= static_cast<std::size_t>(files); };
    // The writer runs meanwhile; the time counts from its last write.
    while (!written)
        handOverUntil(watch, queued, TClock::now(), [&] { return written.load(); });
    writer.join();
    const double listed = handOverUntil(watch, queued, lastWrite, all);
    const long lost = static_cast<long>(files) - static_cast<long>(list.Count());
    std::printf("watch %d files: listed %.3f s after the last write; lost %ld; rescans %d\n", files,
                listed, lost, watch.Rescans());

    const auto deleteStart = TClock::now();
    for (int i = 0; i < deletions; ++i)
        std::filesystem::remove(folder + "/file " + std::to_string(i) + ".txt");
    const std::size_t expected = list.Count() - static_cast<std::size_t>(deletions);
    const double removed =
        handOverUntil(watch, queued, deleteStart, [&] { return list.Count() <= expected; });
    std::printf("watch %d deletions: %.3f s; left %ld\n", deletions, removed,
                static_cast<long>(list.Count()) - static_cast<long>(expected));
    watch.Stop();
    if (args->ownFolder)
        std::filesystem::remove_all(args->base);
    return lost == 0 && list.Count() == expected ? 0 : 1;
}
