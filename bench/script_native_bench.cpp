// How long one call of the program's own script natives takes at their input caps: text
// arguments of 1 Mi UTF-16 units in their worst-case shapes (date formats whose every letter
// looks ahead, tag texts of many tags or modifiers, the largest log line). A native is one step
// the engine cannot interrupt, and the window repaints only between steps. Budget: every call
// ends within 100 ms (the exit status says whether all did). Prints one line per call:
//     <ms> ms <status>: <call>
// and a last line with the slowest call and the prepared-tags cache after a loop of distinct
// large tag texts. --smoke (the test command's short run) calls every eighth native with a small
// file and always ends with status 0: its figures, taken with the sanitizers, are no measure.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "items/ren_info.h"
#include "methods/script/script.h"
#include "methods/script/script_quickjs.h"
#include "tags/prepared_tags.h"
#include "tags/tag_parser.h"

namespace {

// Set up before the clock starts: s1 is the longest text a native takes (1 Mi units).
constexpr const char* kSetup = "var N = 1 << 20; var big = 'x'.repeat(N);"
                               " var wide = '\\u00e9'.repeat(N);";

const char* const kCalls[] = {
    "app.formatDate(new Date(), 'hx'.repeat(N / 2))",
    "app.formatDate(new Date(), 'ha'.repeat(N / 2))",
    "app.formatDate(new Date(), 'h'.repeat(N - 5) + 'am/pm')",
    "app.formatDate(new Date(), 'c '.repeat(N / 2))",
    "app.formatDate(new Date(), 'ddddd '.repeat(N / 6))",
    "app.formatDate(new Date(), 'dddddd '.repeat(N / 7))",
    "app.formatDate(new Date(), 'tt '.repeat(N / 3))",
    "app.formatDate(new Date(), 'mmmm '.repeat(N / 5))",
    "app.formatDate(new Date(), '\\'x'.repeat(N / 2))",
    "app.formatDate(new Date(), '//:'.repeat(N / 3))",
    "app.parseTags('<Date:' + 'hx'.repeat(N / 2 - 4) + '>')",
    "app.parseTags('<Date:' + 'c '.repeat(N / 2 - 4) + '>')",
    "app.parseTags('<Name>'.repeat(N / 6))",
    "app.parseTags('<Name:pad:1024>'.repeat(N / 15))",
    "app.parseTags('<Date:c>'.repeat(N / 8))",
    "app.parseTags('<Name' + ':trim'.repeat(N / 5 - 2) + '>')",
    "app.parseTags('<Name:append:' + big.slice(0, N / 2) + ':trim'.repeat(N / 10 - 4) + '>')",
    "app.parseTags('<Name:replace:a:' + 'a'.repeat(1000) + ':replace:a:' + 'a'.repeat(1000) + "
    "':replace:a:' + 'a'.repeat(1000) + '>')",
    "app.parseTags('<Name:append:' + 'a'.repeat(N / 2) + ':replace:' + 'a'.repeat(N / 4) + 'b:x>')",
    "app.parseTags('<Name:append:' + 'a'.repeat(N / 2) + ':substr:' + 'a'.repeat(N / 4) + 'b:2>')",
    "app.parseTags('<Name:append:' + 'a'.repeat(N / 2) + ':word:2147483647:2147483647>')",
    "app.parseTags('<Name:append:' + wide.slice(0, N / 2) + ':upper:lower:titlecase>')",
    "app.parseTags('<Name:alt:' + 'Name:'.repeat(N / 5 - 2) + '>')",
    "app.parseTags('<Inc Nr:' + '0'.repeat(N - 10) + '>')",
    "app.parseTags('<Rand:1:2147483647>'.repeat(N / 19))",
    "app.parseTags('<' + big.slice(0, N - 2) + '>')",
    "app.parseTags('<Name|' + '|a'.repeat(N / 2 - 4) + '>')",
    "app.parseTags('?<'.repeat(N / 2))",
    "app.exifToolValue(big)",
    "app.metadata(big)",
    "item.csv(big)",
    "item[big]",
    "item[wide]",
    "item.newName = big",
    "item.newModifiedDate = '2020-01-01 00:00:00' + big.slice(0, N - 19)",
    "app.readFileText(big)",
    "app.readFileText('/nonexistent/' + big.slice(0, N - 20), '1', big)",
    "app.readFilePdf(big, big)",
    "app.parseTags('<File Content:0:3:' + '/a'.repeat(N / 2 - 20) + '>')",
    "app.parseTags('<File Line:1:' + '/a'.repeat(N / 2 - 20) + '>')",
    "app.parseTags('<File Content:0:100000000:' + LARGE + '>')",
    "app.parseTags('<File Line:1000000:' + LARGE + '>')",
    "app.readFilePdf('/' + 'a/'.repeat(N / 2 - 1), '2147483647')",
    "app.readFileText('/' + 'a/'.repeat(N / 2 - 1))",
    "app.readFileText('/tmp/' + '../'.repeat(N / 3 - 3) + 'x.txt')",
    "appLog(0, big)",
    "appLog(0, wide)",
    "appLog.apply(null, [0].concat(new Array(64).fill(big)))",
    "log(big)",
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

long residentMiB()
{
    FILE* file = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (file != nullptr) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return resident * 4096 / (1 << 20);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace nmw;
    const bool smoke = argc > 1 && std::string_view(argv[1]) == "--smoke";
    TBatchMethod_Script_QuickJS::TimeAllowanceMs = 600000;
    const auto run = [](const std::string& preScript, const std::string& script, int& code) {
        TRenInfo item("/bench/a.txt", true);
        item.NewName = "a.txt";
        item.SetErrorCode(kErrOk);
        TRenInfoList items{&item};
        TBatchMethodScript method;
        method.ApplyTo = TApplyTo::nameandextension;
        method.PreScript = preScript;
        method.Script = script;
        method.Execute(items, false);
        code = item.ErrorCode;
        return item.NewName;
    };
    long long worst = 0;
    // A text file of 100 MB, named in tag texts. Reading files of that size is not one step:
    // script_read_bench measures it.
    const std::string large = "/tmp/nmw_native_bench_large.txt";
    if (FILE* file = std::fopen(large.c_str(), "w")) {
        const std::string line(99, 'x');
        for (int i = 0; i < (smoke ? 10000 : 1000000); ++i)
            std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
    const std::string setup = std::string(kSetup) + " var LARGE = '" + large + "';";
    const char* only = std::getenv("NMW_BENCH_ONLY");
    std::size_t index = 0;
    for (const char* call : kCalls) {
        if (only != nullptr && std::string(call).find(only) == std::string::npos)
            continue;
        if (smoke && index++ % 8 != 0)
            continue;
        // The wall-clock time inside the engine, and the thread's processor time for the call
        // (the run with the call less the same run without it), which a busy machine inflates
        // less.
        int code = 0;
        const double baseStart = threadCpuMs();
        run(setup, "var t = Date.now(); try { } catch (e) { } return String(Date.now() - t);",
            code);
        const double base = threadCpuMs() - baseStart;
        const double callStart = threadCpuMs();
        const std::string result = run(setup,
                                       std::string("var t = Date.now(); try { ") + call +
                                           "; } catch (e) { log(String(e).slice(0, 200)); }"
                                           " return String(Date.now() - t);",
                                       code);
        const double cpu = threadCpuMs() - callStart - base;
        const long long ms = std::atoll(result.c_str());
        worst = std::max(worst, ms);
        const auto& lines = ScriptRunState().LogLines;
        std::printf("%6lld ms (cpu %5.0f ms) %d: %s%s%s\n", ms, cpu, code, call,
                    lines && !lines->empty() && lines->back().size() < 200 ? "  -> " : "",
                    lines && !lines->empty() && lines->back().size() < 200 ? lines->back().c_str()
                                                                           : "");
        std::fflush(stdout);
    }

    // Distinct large tag texts, as a script that loops over them would hand over.
    const long before = residentMiB();
    for (int runs = 0; runs < (only != nullptr ? 0 : smoke ? 1 : 3); ++runs) {
        int code = 0;
        run("",
            "for (var k = 0; k < 100; k++) app.parseTags('<Name>' + 'x'.repeat((1 << 20) - 40)"
            " + Math.random()); return 'n';",
            code);
        std::printf("loop %d: cache %zu texts, %zu bytes; resident %ld MiB (before %ld MiB)\n",
                    runs + 1, PreparedTagsCache().Count(), PreparedTagsCache().Bytes(),
                    residentMiB(), before);
    }
    // The random-number tag's record of the values it gave out in a run, which a script fills.
    if (only == nullptr || std::string("<Rand:").find(only) != std::string::npos) {
        TBatchMethod_Script_QuickJS::TimeAllowanceMs = 3000;
        const long start = residentMiB();
        int code = 0;
        run("", "for (;;) app.parseTags('<Rand:1:2147483647>'.repeat(1000));", code);
        std::printf("random numbers: %zu values recorded in one run; resident %ld MiB (before %ld "
                    "MiB)\n",
                    TagParser().UsedRandomValues.size(), residentMiB(), start);
    }
    std::remove(large.c_str());
    std::printf("slowest call %lld ms; peak %.1f MiB\n", worst, peakMiB());
    return smoke || worst <= 100 ? 0 : 1;
}
