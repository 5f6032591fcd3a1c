// Budget: over 100,000 names, a per-item regular-expression replace (pattern text built per item,
// as the methods do with tags) stays under 150 ms, and a natural-order sort under 100 ms, in the
// release build; both run on every live preview or list sort.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "app/text_utils.h"
#include "app/regex.h"

namespace {

std::size_t gItemCount = 100000;

std::vector<std::string> makeNames(std::size_t count)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> number(0, 99999);
    const char* stems[] = {"IMG_", "img ", "Holiday-", "scan", "DSC"};
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(std::string(stems[i % 5]) + std::to_string(number(random)) + ".jpg");
    return names;
}

void regexReplacePerItem(benchmark::State& state)
{
    const std::vector<std::string> names = makeNames(gItemCount);
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& name : names) {
            nmw::TRegex regex("(\\d+)\\.jpg$", nmw::TRegexOptions{.caseInsensitive = true});
            total += regex.ReplaceMatches(name, "#$1", true, 0).size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(regexReplacePerItem)->Unit(benchmark::kMillisecond);

void naturalSort(benchmark::State& state)
{
    const std::vector<std::string> names = makeNames(gItemCount);
    for (auto _ : state) {
        std::vector<std::string> sorted = names;
        nmw::sortNatural(sorted);
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(naturalSort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    const bool smoke = nmw::bench::takeSmokeFlag(argc, argv, args);
    static char minTime[] = "--benchmark_min_time=0";
    if (smoke) {
        gItemCount = 1000;
        args.push_back(minTime);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
