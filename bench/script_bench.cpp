// The Script method over 100,000 items: the whole Apply, from building the prelude and creating
// the engine to the last name written, with
//     return item.name.toUpperCase() + '_' + index;
// Budget: under 2 s in the release build. Prints one line:
//     script 100000 items: <seconds> s, <CPU seconds> s CPU; <microseconds> us CPU/item; peak
//     <MiB> MiB
// where CPU is user + system time, which holds on a loaded machine, and peak is the process's largest resident size. --smoke runs 2,000 items.

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "items/ren_info.h"
#include "methods/script/script.h"
#include "methods/script/script_quickjs.h"

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

} // namespace

int main(int argc, char** argv)
{
    using namespace nmw;
    bool smoke = false;
    for (int i = 1; i < argc; ++i)
        smoke = smoke || std::strcmp(argv[i], "--smoke") == 0;
    const std::size_t count = smoke ? 2000 : 100000;

    std::vector<std::unique_ptr<TRenInfo>> owned;
    TRenInfoList items;
    owned.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "photo_" + std::to_string(i) + ".jpg";
        owned.push_back(std::make_unique<TRenInfo>("/bench/" + name, true));
        owned.back()->NewName = name;
        owned.back()->SetErrorCode(kErrOk);
        items.push_back(owned.back().get());
    }
    TBatchMethodScript method;
    method.Script = "return item.name.toUpperCase() + '_' + index;";

    const bench::TStopwatch watch;
    method.Execute(items, false);
    const bench::TTimes times = watch.elapsed();

    if (!ScriptRunState().ErrorText.empty() || items.back()->ErrorCode != kErrOk ||
        items.back()->NewName != "PHOTO_" + std::to_string(count - 1) + "_" +
                                     std::to_string(count - 1) + ".jpg") {
        std::fprintf(stderr, "script run failed: %s / %s\n", ScriptRunState().ErrorText.c_str(),
                     items.back()->NewName.c_str());
        return 1;
    }
    std::printf("script %zu items: %s; %.2f us CPU/item; peak %.1f MiB\n", count,
                bench::describe(times).c_str(), times.cpu() * 1e6 / static_cast<double>(count),
                peakMiB());
    return 0;
}
