// Budget (release build): renaming the files of one folder the way a user does it (list the
// folder, add and analyse the items, preview one New name method, run it and write the undo file)
// stays within 1.5 times the time and 2 times the CPU time of the least any tool must do for the
// same result, a plain list-and-rename loop over an identical folder in the same run (read the
// folder, look at each new name, renameat2(RENAME_NOREPLACE) relative to the folder), and the run
// itself (the rename pass with its journal and undo file) within 1.3
// times the CPU time of a plain loop of renameat2(RENAME_NOREPLACE) over a third identical
// folder. Counted with strace over 10,000 files, the whole pipeline makes at most 4 system calls
// an item (the analysis opens each file for its metadata, the rename is the fourth).
//
// Run by hand: pipeline_bench [--files N] [--dir PATH]. Prints
//   pipeline N files: <s> s, <cpu> s CPU; list-and-rename loop: <s> s; renameat2 loop: <s> s
// then the CPU time (user + system, which holds on a loaded or two-core machine) of the peers, the
// ratios on CPU time and the time of each step.
// --smoke does the same on 2,000 files.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "app/file_listing.h"
#include "batch/run/batch_runner.h"
#include "batch/run/name_collision.h"
#include "items/batch_list.h"
#include "items/item_analysis.h"
#include "items/ren_info.h"
#include "methods/batch_method.h"
#include "methods/method_index.h"

namespace {

namespace fs = std::filesystem;
using nmw::bench::describe;
using nmw::bench::TStopwatch;
using nmw::bench::TTimes;

std::string oldName(int i)
{
    return "IMG_" + std::to_string(i) + ".jpg";
}

// What all three give every file: the New name mask "<Name>_new".
std::string newName(int i)
{
    return "IMG_" + std::to_string(i) + "_new.jpg";
}

void makeEmptyFiles(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string path = (folder / oldName(i)).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

struct TSteps
{
    TTimes list;
    TTimes add;
    TTimes analyse;
    TTimes preview;
    TTimes run;
    TTimes total;
    bool reusedPreview = false;
};

// The whole path of a user's rename; false when not every file was renamed.
bool runPipeline(const fs::path& folder, const fs::path& undoFolder, int count, TSteps& steps)
{
    const TStopwatch total;
    TStopwatch watch;
    std::vector<std::string> paths;
    nmw::FindFilesWithMask(folder.string(), false, paths, "*", "", false);
    steps.list = watch.elapsed();

    watch.restart();
    nmw::TBatchList list;
    // As the window does before it adds a folder's files.
    list.Reserve(paths.size());
    for (const std::string& path : paths)
        list.Add(std::make_unique<nmw::TRenInfo>(path, true));
    steps.add = watch.elapsed();

    watch.restart();
    std::vector<nmw::TRenInfo*> items;
    items.reserve(list.Count());
    for (std::size_t i = 0; i < list.Count(); ++i)
        items.push_back(&list[i]);
    nmw::AnalyzeItems(items, nmw::TAnalyzeSettings{});
    steps.analyse = watch.elapsed();

    const std::unique_ptr<nmw::TBatchMethod> method = nmw::CreateMethod("newname");
    method->LoadFromJson(
        nlohmann::ordered_json::parse(R"({"methodname":"newname","mask":"<Name>_new"})"));
    nmw::TNameCollisionRuleFail rule;
    nmw::TBatchRunner runner;
    runner.Items = &list;
    runner.Methods = {method.get()};
    runner.Rule = &rule;
    runner.UndoFolder = undoFolder.string();
    watch.restart();
    runner.Run(true);
    steps.preview = watch.elapsed();

    watch.restart();
    runner.Run(false);
    steps.run = watch.elapsed();
    steps.reusedPreview = runner.ReusedPreview;
    steps.total = total.elapsed();
    nmw::ClearItemCounts();

    const bool renamed = runner.OkCount == count && !runner.UndoFileName.empty() &&
                         fs::exists(folder / newName(count - 1));
    if (!renamed)
        std::fprintf(stderr, "pipeline: %d of %d renamed %s\n", runner.OkCount, count,
                     runner.UndoSaveError.c_str());
    return renamed;
}

TTimes runLoop(const fs::path& folder, int count)
{
    std::vector<std::string> sources;
    std::vector<std::string> targets;
    for (int i = 0; i < count; ++i) {
        sources.push_back((folder / oldName(i)).string());
        targets.push_back((folder / newName(i)).string());
    }
    const TStopwatch watch;
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (::renameat2(AT_FDCWD, sources[i].c_str(), AT_FDCWD, targets[i].c_str(),
                        RENAME_NOREPLACE) != 0)
            std::perror("renameat2");
    return watch.elapsed();
}

// The peer for the whole pipeline: list the folder, and give every "*.jpg" its new name unless
// that name is taken (one look at it, as a careful tool makes), by names relative to the folder.
TTimes runListAndRename(const fs::path& folder, int count)
{
    const TStopwatch watch;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        std::perror("opendir");
        return watch.elapsed();
    }
    const int fd = ::dirfd(dir);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg")
            names.emplace_back(name);
    }
    std::string target;
    struct stat there = {};
    for (const std::string& name : names) {
        target.assign(name, 0, name.size() - 4).append("_new.jpg");
        if (::fstatat(fd, target.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (::renameat2(fd, name.c_str(), fd, target.c_str(), RENAME_NOREPLACE) != 0)
            std::perror("renameat2");
    }
    ::closedir(dir);
    const TTimes times = watch.elapsed();
    if (!fs::exists(folder / newName(count - 1)))
        std::fprintf(stderr, "list-and-rename loop did not rename every file\n");
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    const auto args = nmw::bench::folderBenchArgs(argc, argv, "--files", "nmw-pipeline-bench");
    if (!args)
        return 1;
    const int count = args->count;
    const std::string& base = args->base;
    const bool ownFolder = args->ownFolder;
    const fs::path ours = fs::path(base) / "pipeline";
    const fs::path peer = fs::path(base) / "peer";
    const fs::path loop = fs::path(base) / "loop";
    makeEmptyFiles(ours, count);
    makeEmptyFiles(loop, count);
    makeEmptyFiles(peer, count);
    // The new files' write-back would otherwise run during the timings and charge them with
    // kernel work none of them asked for.
    ::sync();

    TSteps steps;
    const bool renamed = runPipeline(ours, fs::path(base) / "undo", count, steps);
    const TTimes listAndRename = runListAndRename(peer, count);
    const TTimes renameLoop = runLoop(loop, count);

    std::printf("pipeline %d files: %.3f s, %.3f s CPU; list-and-rename loop: %.3f s; "
                "renameat2 loop: %.3f s\n",
                count, steps.total.wall, steps.total.cpu(), listAndRename.wall, renameLoop.wall);
    std::printf("  list-and-rename loop %.3f s CPU; pipeline / that loop %.2f x, in CPU time "
                "%.2f x\n",
                listAndRename.cpu(), steps.total.wall / listAndRename.wall,
                steps.total.cpu() / listAndRename.cpu());
    std::printf("  renameat2 loop %.3f s CPU; run / loop %.2f x, in CPU time %.2f x\n",
                renameLoop.cpu(), steps.run.wall / renameLoop.wall,
                steps.run.cpu() / renameLoop.cpu());
    std::printf("  list %s; add %s; analyse %s\n", describe(steps.list).c_str(),
                describe(steps.add).c_str(), describe(steps.analyse).c_str());
    std::printf("  preview %s; run and undo file %s%s\n", describe(steps.preview).c_str(),
                describe(steps.run).c_str(),
                steps.reusedPreview ? " (the methods' results of the preview taken)" : "");

    std::error_code ignored;
    for (const char* folder : {"pipeline", "peer", "loop", "undo"})
        fs::remove_all(fs::path(base) / folder, ignored);
    if (ownFolder)
        fs::remove(base, ignored);
    return renamed ? 0 : 1;
}
