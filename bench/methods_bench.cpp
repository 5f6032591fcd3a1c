// Budget: a live preview runs every active method over the whole list after each edit, so each
// text method must get through 100,000 names within half a second in a release build (at least
// 200,000 items per second), also with settings that match a regular expression or build one per
// item from tags.
//
// Run by hand for the figures: build/bench/bench/methods_bench. Prints one line per method,
// "<method name>: <items per second> items/s, <items per CPU second> items/s CPU", each the best
// of three runs. CTest runs it with --smoke (1,000 names, one run).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "items/ren_info.h"
#include "methods/add.h"
#include "methods/list.h"
#include "methods/list_replace.h"
#include "methods/move.h"
#include "methods/new_case.h"
#include "methods/remove.h"
#include "methods/remove_pattern.h"
#include "methods/renumber.h"
#include "methods/replace.h"
#include "methods/swap.h"
#include "methods/timestamp.h"
#include "methods/trim.h"

namespace {

using namespace nmw;

// Builds the input names by cycling through five stems and adding a random number and a fixed
// ending, so index 2 gives "Holiday - été_", a number from 0 to 99999 and "_Crème.jpg". The
// accented letters give the diacritics and case methods characters outside ASCII to work on.
std::vector<std::string> makeNames(std::size_t count)
{
    // The fixed seed makes repeated runs of one build work on identical names, which keeps their
    // figures comparable.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> number(0, 99999);
    const char* stems[] = {"IMG_", "img ", "Holiday - été_", "scan_", "DSC"};
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(std::string(stems[i % 5]) + std::to_string(number(random)) + "_Crème.jpg");
    return names;
}

// One line of the report: the text to print and the configured method, which this struct owns.
struct TBench
{
    std::string label;
    std::unique_ptr<TBatchMethod> method;
};

// Creates a method, lets the callback set its fields while the concrete type is still known, then
// hands it over as a base class pointer. Callers must name TMethod explicitly, since it cannot be
// deduced from a generic lambda. An empty label is replaced by the method's own Caption, read
// after configuring; a second variant of the same method passes its own label to stay
// distinguishable.
template <typename TMethod>
TBench bench(std::string label, const std::function<void(TMethod&)>& configure)
{
    auto method = std::make_unique<TMethod>();
    configure(*method);
    if (label.empty())
        label = method->Caption();
    return {std::move(label), std::move(method)};
}

// The order here is the order of the printed lines. The names are read only while the list method
// is being filled, so the result keeps no reference to them.
std::vector<TBench> makeBenches(const std::vector<std::string>& names)
{
    std::vector<TBench> benches;
    benches.push_back(bench<TBatchMethodAdd>("", [](auto& m) {
        m.Position = "_";
        m.AddText = "new_";
    }));
    benches.push_back(bench<TBatchMethodReplace>("", [](auto& m) {
        m.ReplaceText = "IMG/DSC";
        m.ReplaceWith = "Photo";
    }));
    benches.push_back(bench<TBatchMethodReplace>("Replace (regular expression)", [](auto& m) {
        // The pattern captures digits and the word characters after an underscore, and the
        // replacement swaps them: "12_ab" becomes "ab-12".
        m.ReplaceText = "(\\d+)_(\\w+)";
        m.ReplaceWith = "\\2-\\1";
        m.RegularExpressions = true;
    }));
    benches.push_back(bench<TBatchMethodRemove>("", [](auto& m) {
        m.RemoveType = TRemoveType::numbers;
    }));
    benches.push_back(bench<TBatchMethodRemove>("Remove (diacritics)", [](auto& m) {
        m.RemoveType = TRemoveType::diacritics;
    }));
    benches.push_back(bench<TBatchMethodRemovePattern>("", [](auto& m) {
        m.Pattern = " - /_";
    }));
    // The expression's text comes from a tag, so it is built per item.
    benches.push_back(
        bench<TBatchMethodRemovePattern>("Remove pattern (expression with tags)", [](auto& m) {
            m.Pattern = "<NoSuchField|_>\\d+";
            m.RegularExpressions = true;
        }));
    benches.push_back(bench<TBatchMethodNewCase>("", [](auto& m) {
        m.NewCaseType = TNewCaseType::upper;
        m.NewCaseLocation = TNewCaseLocation::firstletter_word;
    }));
    benches.push_back(bench<TBatchMethodTrim>("", [](auto& m) {
        m.Characters = "_ -";
        m.Location = TTrimLocation::all;
    }));
    benches.push_back(bench<TBatchMethodRenumber>("", [](auto& m) {
        m.NumberPosition = 1;
        m.NewNumber = 1;
        m.Skip = 1;
    }));
    benches.push_back(bench<TBatchMethodMove>("", [](auto& m) {
        m.MoveFrom = "1";
        m.MoveCount = "4";
        m.MoveTo = "99";
    }));
    benches.push_back(bench<TBatchMethodSwap>("", [](auto& m) { m.Separator = "_"; }));
    // Supplies exactly one new name per item, so the list is as long as the set of items it is run
    // over.
    benches.push_back(bench<TBatchMethodList>("", [&](auto& m) {
        m.NewNames.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            m.NewNames.push_back("name " + std::to_string(i));
    }));
    benches.push_back(bench<TBatchMethodListReplace>("", [](auto& m) {
        m.ReplaceList = {"IMG", "img", "scan", "Holiday"};
        m.ReplaceWithList = {"Photo", "photo", "Scan", "Trip"};
    }));
    return benches;
}

} // namespace

int main(int argc, char** argv)
{
    bool smoke = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
    const std::size_t count = smoke ? 1000 : 100000;
    const int runs = smoke ? 1 : 3;

    const std::vector<std::string> names = makeNames(count);
    // Owns the items, while the list below only borrows raw pointers. Growing this vector moves
    // the smart pointers and not the items, so the borrowed addresses stay valid.
    std::vector<std::unique_ptr<TRenInfo>> owned;
    TRenInfoList items;
    for (const std::string& name : names) {
        owned.push_back(std::make_unique<TRenInfo>("/nonexistent/bench/" + name, true));
        items.push_back(owned.back().get());
    }

    for (TBench& b : makeBenches(names)) {
        double best = 0;
        double bestCpu = 0;
        for (int run = 0; run < runs; ++run) {
            // Every run of every method starts again from the original names and a clear error
            // code, so no result carries over. This happens before the stopwatch is created and is
            // not timed.
            for (std::size_t i = 0; i < count; ++i) {
                items[i]->NewName = names[i];
                items[i]->SetErrorCode(kErrOk);
            }
            const nmw::bench::TStopwatch watch;
            b.method->Execute(items, false);
            const nmw::bench::TTimes times = watch.elapsed();
            // Keeps the highest rate, that is the fastest run: 100,000 names in 0.25 s count as
            // 400,000 items/s. The floor of 1e-9 prevents a division by zero when the clock shows
            // no elapsed time. The wall and CPU bests are tracked separately and may come from
            // different runs.
            best = std::max(best, static_cast<double>(count) / std::max(times.wall, 1e-9));
            bestCpu = std::max(bestCpu, static_cast<double>(count) / std::max(times.cpu(), 1e-9));
        }
        std::printf("%s: %.0f items/s, %.0f items/s CPU\n", b.label.c_str(), best, bestCpu);
    }

    // Timestamp from the file name: the names carry a date ("IMG 2021-07-04 party.jpg"), and every
    // item gets a new modification date from it.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> year(1990, 2030);
    std::uniform_int_distribution<int> month(1, 12);
    // Stopping at 28 keeps the day valid in every month, February included.
    std::uniform_int_distribution<int> day(1, 28);
    std::vector<std::unique_ptr<TRenInfo>> dated;
    TRenInfoList datedItems;
    for (std::size_t i = 0; i < count; ++i) {
        char name[64];
        // The longest name, with index 99999, takes 30 characters and fits the buffer. The index
        // also keeps names with the same date distinct.
        std::snprintf(name, sizeof name, "IMG %04d-%02d-%02d party %zu.jpg", year(random),
                      month(random), day(random), i);
        dated.push_back(std::make_unique<TRenInfo>(std::string("/nonexistent/bench/") + name, true));
        datedItems.push_back(dated.back().get());
    }
    TBatchMethodTimestamp timestamp;
    timestamp.ApplyTo = TimestampBit(TTimestampApplyTo::modified);
    timestamp.Change = TTimestampChange::filenamepattern;
    timestamp.Pattern = "<Year>-<Month>-<Day>";
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        // Clears the date and error code left by the previous run, again outside the timed part.
        for (TRenInfo* item : datedItems) {
            item->SetErrorCode(kErrOk);
            item->SetNewModifiedDate(0);
        }
        const auto start = nmw::bench::TClock::now();
        timestamp.Execute(datedItems, false);
        const double seconds = nmw::bench::secondsSince(start);
        best = std::max(best, static_cast<double>(count) / std::max(seconds, 1e-9));
    }
    // The error code was reset before the last run, so another value here was set by that run. All
    // names share one shape, so the first item stands for the rest, and a failure ends the program
    // with status 1 before a meaningless speed is printed.
    if (datedItems.front()->ErrorCode != kErrOk) {
        std::fprintf(stderr, "timestamp: the pattern did not match\n");
        return 1;
    }
    std::printf("timestamp: %.0f items/s\n", best);
    return 0;
}
