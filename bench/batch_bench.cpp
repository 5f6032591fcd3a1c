// Budgets (release build, this machine): a preview of 100,000 items with five methods and a
// preview of 100,000 items that all collide on one name each stay under 1 s; a real rename of
// 100,000 empty files, undo file included, stays within 1.5 times a plain loop of
// renameat2(RENAME_NOREPLACE) over as many files in the same run.
//
// Run by hand: batch_bench [--items N] [--dir PATH]. Prints exactly five lines, each time as
// "<wall seconds> s, <CPU seconds> s CPU" (CPU = user + system, which holds on a loaded machine):
//   preview N items x 5 methods: <time>
//   run after that preview: <time> (methods' results taken: yes|no); without a preview: <time>
//   preview N colliding names: <time>
//   rename N files: <time>; renameat2 loop: <time>; ratio <wall ratio>, in CPU time <CPU ratio>
//   memory: <bytes> bytes an item (N items after a preview)
// and names the method kinds it could build on stderr (kinds not built yet are left out).
// With --preview-only it makes only the preview's files and prints only its line and the memory
// line, so that a million items fit on a small disk.
// --smoke does the same with 2,000 items.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "items/batch_list.h"
#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "batch/run/batch_runner.h"
#include "batch/run/name_collision.h"
#include "items/ren_info.h"

namespace {

namespace fs = std::filesystem;

// The five methods of the budget, each from its kind's JSON form; a kind that is not built yet
// is skipped and left out of the list on stderr.
std::vector<std::unique_ptr<nmw::TBatchMethod>> fiveMethods()
{
    const char* const kMethods[] = {
        R"({"methodname":"newname","mask":"<Name>_<Inc Nr:5>"})",
        R"j({"methodname":"replace","replace":"_(\\d)","replacewith":"-$1","regularexpressions":true})j",
        R"({"methodname":"newcase","newcasetype":"title","newcaselocation":"all"})",
        R"({"methodname":"add","position":"1","add":"x "})",
        R"({"methodname":"renumber","numberposition":1,"change":"absolute","newnumber":1,"skip":1})",
    };
    std::vector<std::unique_ptr<nmw::TBatchMethod>> methods;
    std::string used;
    for (const char* text : kMethods) {
        const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
        std::unique_ptr<nmw::TBatchMethod> method =
            nmw::CreateMethod(json.at("methodname").get<std::string>());
        if (!method)
            continue;
        method->LoadFromJson(json);
        used += (used.empty() ? "" : ", ") + method->MethodName();
        methods.push_back(std::move(method));
    }
    std::fprintf(stderr, "methods: %s\n", used.empty() ? "none" : used.c_str());
    return methods;
}

// A method that names each item by its position.
class TNamingMethod : public nmw::TBatchMethod
{
public:
    explicit TNamingMethod(std::function<std::string(std::size_t)> name) : name_(std::move(name)) {}
    std::string Caption() const override { return "Naming"; }
    std::string MethodName() const override { return "naming"; }
    void LoadFromStrings(const nmw::TKeyValueSettings&) override {}
    void SaveToStrings(nmw::TKeyValueSettings&) const override {}

protected:
    void Apply(nmw::TRenInfoList& items, bool) override
    {
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i]->NewName = name_(i);
    }

private:
    std::function<std::string(std::size_t)> name_;
};

void makeEmptyFiles(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string path = (folder / ("IMG_" + std::to_string(i) + ".jpg")).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

// Items of the files IMG_<i>.jpg of the folder.
void fillList(nmw::TBatchList& list, const std::string& folder, int count)
{
    for (int i = 0; i < count; ++i)
        list.Add(
            std::make_unique<nmw::TRenInfo>(folder + "/IMG_" + std::to_string(i) + ".jpg", true));
}

std::vector<nmw::TBatchMethod*> pointers(const std::vector<std::unique_ptr<nmw::TBatchMethod>>& m)
{
    std::vector<nmw::TBatchMethod*> result;
    for (const auto& method : m)
        result.push_back(method.get());
    return result;
}

struct TMethodRuns
{
    nmw::bench::TTimes preview;
    // The real run right after the preview, and the same run on an identical folder without one.
    nmw::bench::TTimes runAfterPreview;
    nmw::bench::TTimes runAlone;
    bool reused = false;
    double bytesPerItem = 0;
};

// The five methods over the files of Folder: a preview, then the real run; the same real run
// alone over the files of Alone.
TMethodRuns runWithMethods(const fs::path& folder, const fs::path& alone, const fs::path& undo,
                           int count, bool previewOnly)
{
    TMethodRuns result;
    const std::size_t residentBefore = nmw::bench::residentBytes();
    nmw::TBatchList list;
    fillList(list, folder.string(), count);
    const auto methods = fiveMethods();
    nmw::TNameCollisionRuleFail rule;
    nmw::TBatchRunner runner;
    runner.Items = &list;
    runner.Methods = pointers(methods);
    runner.Rule = &rule;
    runner.UndoFolder = undo.string();
    nmw::bench::TStopwatch watch;
    runner.Run(true);
    result.preview = watch.elapsed();
    const std::size_t residentAfter = nmw::bench::residentBytes();
    result.bytesPerItem = residentAfter > residentBefore
                              ? static_cast<double>(residentAfter - residentBefore) / count
                              : 0.0;
    std::fprintf(stderr, "first new name: %s; %d items with errors\n", list[0].NewName.c_str(),
                 runner.ErrorCount);
    if (previewOnly)
        return result;
    watch.restart();
    runner.Run(false);
    result.runAfterPreview = watch.elapsed();
    result.reused = runner.ReusedPreview;
    const int renamed = runner.OkCount;

    nmw::TBatchList aloneList;
    fillList(aloneList, alone.string(), count);
    runner.Items = &aloneList;
    watch.restart();
    runner.Run(false);
    result.runAlone = watch.elapsed();
    if (runner.OkCount != renamed)
        std::fprintf(stderr, "%d renamed after the preview, %d without one\n", renamed,
                     runner.OkCount);
    return result;
}

nmw::bench::TTimes previewColliding(const fs::path& folder, int count)
{
    nmw::TBatchList list;
    fillList(list, folder.string(), count);
    // Every item's name becomes "Holiday.jpg"; append_number numbers them.
    TNamingMethod holiday([](std::size_t) { return std::string("Holiday.jpg"); });
    nmw::TNameCollisionRuleAppendNumber rule;
    nmw::TBatchRunner runner;
    runner.Items = &list;
    runner.Methods = {&holiday};
    runner.Rule = &rule;
    const nmw::bench::TStopwatch watch;
    runner.Run(true);
    const nmw::bench::TTimes times = watch.elapsed();
    if (list[static_cast<std::size_t>(count - 1)].ErrorCode != nmw::kErrCollisionRule)
        std::fprintf(stderr, "unexpected status %d\n", list[0].ErrorCode);
    return times;
}


// The same new names for both: "<name>_<five-digit number>.jpg".
std::string newName(int i)
{
    char number[16];
    std::snprintf(number, sizeof number, "%05d", i + 1);
    return "IMG_" + std::to_string(i) + "_" + number + ".jpg";
}

void renameFiles(const fs::path& base, int count, nmw::bench::TTimes& runnerTimes,
                 nmw::bench::TTimes& loopTimes)
{
    const fs::path runnerFolder = base / "runner";
    const fs::path loopFolder = base / "loop";
    makeEmptyFiles(runnerFolder, count);
    makeEmptyFiles(loopFolder, count);

    nmw::TBatchList list;
    fillList(list, runnerFolder.string(), count);
    // The names of the New name method's mask when its tags are built; the same names otherwise.
    std::vector<std::unique_ptr<nmw::TBatchMethod>> methods;
    if (std::unique_ptr<nmw::TBatchMethod> method = nmw::CreateMethod("newname")) {
        method->LoadFromJson(nlohmann::ordered_json::parse(
            R"({"methodname":"newname","mask":"<Name>_<Inc Nr:5>"})"));
        methods.push_back(std::move(method));
    }
    TNamingMethod numbering([](std::size_t i) { return newName(static_cast<int>(i)); });
    nmw::TNameCollisionRuleFail rule;
    nmw::TBatchRunner runner;
    runner.Items = &list;
    runner.Methods = pointers(methods);
    runner.Methods.push_back(&numbering);
    runner.Rule = &rule;
    runner.UndoFolder = (base / "undo").string();
    nmw::bench::TStopwatch watch;
    runner.Run(false);
    runnerTimes = watch.elapsed();
    if (runner.OkCount != count || !runner.UndoSaveError.empty())
        std::fprintf(stderr, "runner: %d of %d renamed %s\n", runner.OkCount, count,
                     runner.UndoSaveError.c_str());

    std::vector<std::string> sources;
    std::vector<std::string> targets;
    for (int i = 0; i < count; ++i) {
        sources.push_back((loopFolder / ("IMG_" + std::to_string(i) + ".jpg")).string());
        targets.push_back((loopFolder / newName(i)).string());
    }
    watch.restart();
    for (int i = 0; i < count; ++i)
        if (::renameat2(AT_FDCWD, sources[static_cast<std::size_t>(i)].c_str(), AT_FDCWD,
                        targets[static_cast<std::size_t>(i)].c_str(), RENAME_NOREPLACE) != 0)
            std::perror("renameat2");
    loopTimes = watch.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    const auto args = nmw::bench::folderBenchArgs(argc, argv, "--items", "nmw-batch-bench");
    if (!args)
        return 1;
    const int count = args->count;
    const std::string& base = args->base;
    const bool ownFolder = args->ownFolder;
    bool previewOnly = false;
    for (int i = 1; i < argc; ++i)
        previewOnly = previewOnly || std::string_view(argv[i]) == "--preview-only";

    using nmw::bench::describe;
    // The preview checks that every source is there, so the items are of real (empty) files.
    const fs::path previewFolder = fs::path(base) / "preview";
    const fs::path aloneFolder = fs::path(base) / "alone";
    const fs::path collidingFolder = fs::path(base) / "colliding";
    makeEmptyFiles(previewFolder, count);
    if (!previewOnly) {
        makeEmptyFiles(aloneFolder, count);
        makeEmptyFiles(collidingFolder, count);
    }
    // First, so that the memory it takes is not memory an earlier step freed.
    const TMethodRuns methods =
        runWithMethods(previewFolder, aloneFolder, fs::path(base) / "undo", count, previewOnly);
    const double bytesPerItem = methods.bytesPerItem;
    std::printf("preview %d items x 5 methods: %s\n", count, describe(methods.preview).c_str());
    if (previewOnly) {
        std::printf("memory: %.0f bytes an item (%d items after a preview)\n", bytesPerItem, count);
        std::error_code ignored;
        fs::remove_all(previewFolder, ignored);
        if (ownFolder)
            fs::remove(base, ignored);
        return 0;
    }
    std::printf("run after that preview: %s (methods' results taken: %s); without a preview: %s\n",
                describe(methods.runAfterPreview).c_str(), methods.reused ? "yes" : "no",
                describe(methods.runAlone).c_str());
    const nmw::bench::TTimes colliding = previewColliding(collidingFolder, count);
    std::printf("preview %d colliding names: %s\n", count, describe(colliding).c_str());
    nmw::bench::TTimes runner;
    nmw::bench::TTimes loop;
    renameFiles(base, count, runner, loop);
    std::printf("rename %d files: %s; renameat2 loop: %s; ratio %.2f, in CPU time %.2f\n", count,
                describe(runner).c_str(), describe(loop).c_str(),
                loop.wall > 0 ? runner.wall / loop.wall : 0.0,
                loop.cpu() > 0 ? runner.cpu() / loop.cpu() : 0.0);
    std::printf("memory: %.0f bytes an item (%d items after a preview)\n", bytesPerItem, count);

    std::error_code ignored;
    for (const char* folder : {"preview", "alone", "colliding", "runner", "loop", "undo"})
        fs::remove_all(fs::path(base) / folder, ignored);
    if (ownFolder)
        fs::remove(base, ignored);
    return 0;
}
