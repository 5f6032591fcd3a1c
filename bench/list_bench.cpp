// Sorting and exporting a large item list: each column sort of 100,000 items should take under
// 0.3 s, the sort by a tag text under 1 s and each export under 1 s in a release build.
//
// Run by hand for the figures: build/bench/bench/list_bench. Prints
// "sort 100000 items by <column>: <seconds> s" and
// "export 100000 items as <format>: <seconds> s, <MiB> MiB", each with the CPU seconds beside it
// (the figure that holds on a loaded machine). CTest runs it with --smoke (1,000 items).

#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "app/date_time.h"
#include "bench_support.h"
#include "app/platform/whole_file.h"
#include "items/batch_list.h"
#include "items/csv_import.h"
#include "items/export_list.h"
#include "items/item_sorting.h"
#include "items/ren_info.h"
#include "metadata/meta_data.h"
#include "tags/tag_sorting.h"

namespace {

using namespace nmw;
using nmw::bench::secondsSince;
using nmw::bench::TClock;

void fill(TBatchList& list, std::size_t count)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> number(0, 999999);
    for (std::size_t i = 0; i < count; ++i) {
        const int n = number(random);
        auto item = std::make_unique<TRenInfo>(
            "/bench/folder " + std::to_string(n % 100) + "/IMG_" + std::to_string(n) + "_" +
                std::to_string(i) + ".jpg",
            true);
        item->SetSize(n * 37 % 9000000);
        item->SetModifiedDate(encodeDateTime({2000 + n % 25, 1 + n % 12, 1 + n % 28, n % 24,
                                              n % 60, (n / 60) % 60, 0}));
        auto reader = std::make_unique<TMetaData>();
        char date[32];
        std::snprintf(date, sizeof date, "20%02d:%02d:%02d %02d:%02d:%02d", n % 25, 1 + n % 12,
                      1 + n % 28, n % 24, n % 60, (n / 7) % 60);
        reader->AddValue("DateTimeOriginal", date);
        reader->AddValue("SubSecTimeOriginal", std::to_string(n % 100));
        reader->AddValue("Model", "Camera " + std::to_string(n % 9));
        item->SetMetaFile(std::move(reader));
        list.Add(std::move(item));
    }
}

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

// "Load List..." with a file of paths at the size cap (64 MiB of short lines, 22.4 million of
// them) and the default list limit: the lines are counted on the bytes and the file refused
// before any path is made. Prints "list file of <MB> MB, <n> paths: <wall> s; peak memory +<MB>
// MB" (budget: about the file's size, well under a second).
void loadListFile(bool smoke)
{
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("list_bench-" + std::to_string(::getpid()));
    {
        // 64 blocks of whole lines, just under the cap.
        std::string block;
        while (block.size() + 7 <= (1u << 20))
            block += "/tmp/a\n";
        std::FILE* out = std::fopen(file.c_str(), "we");
        if (out == nullptr)
            return;
        for (int i = 0; i < (smoke ? 1 : 64); ++i)
            std::fwrite(block.data(), 1, block.size(), out);
        std::fclose(out);
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    const auto start = TClock::now();
    std::size_t paths = 0;
    const std::vector<std::string> lines =
        ListFileLines(readWholeFileCapped(file, kMaxCsvFileBytes), 30000, &paths);
    const double seconds = secondsSince(start);
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("list file of %.0f MB, %zu paths: %s in %.3f s; peak memory +%.0f MB\n",
                static_cast<double>(fs::file_size(file)) / 1e6, paths,
                lines.empty() ? "refused" : "read", seconds,
                static_cast<double>(usage.ru_maxrss - before) / 1024.0);
    fs::remove(file);
}

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    // First, while the process's peak is still its start.
    loadListFile(smoke);
    const std::size_t count = smoke ? 1000 : 100000;
    TBatchList list;
    fill(list, count);

    const struct
    {
        const char* label;
        TColumn column;
    } sorts[] = {{"Filename", TColumn(kColumnFilename)},
                 {"Size", TColumn(kColumnSize)},
                 {"Modified Date", TColumn(kColumnModifiedDate)},
                 {"DateTimeOriginal", TColumn(kColumnCustom, "DateTimeOriginal")}};
    for (const auto& sort : sorts) {
        ShuffleItems(list);
        const auto start = TClock::now();
        const double cpu = cpuSeconds();
        SortItemsByColumn(list, sort.column, false);
        std::printf("sort %zu items by %s: %.3f s (%.3f s CPU)\n", count, sort.label,
                    secondsSince(start), cpuSeconds() - cpu);
    }
    ShuffleItems(list);
    const auto start = TClock::now();
    const double cpu = cpuSeconds();
    SortItemsByTags(list, "<Name>");
    std::printf("sort %zu items by <Name>: %.3f s (%.3f s CPU)\n", count, secondsSince(start),
                cpuSeconds() - cpu);

    TColumnList columns;
    columns.Add(TColumn(kColumnFilename));
    columns.Add(TColumn(kColumnPath));
    columns.Add(TColumn(kColumnSize));
    columns.Add(TColumn(kColumnModifiedDate));
    columns.Add(TColumn(kColumnCustom, "DateTimeOriginal"));
    columns.Add(TColumn(kColumnCustom, "Model"));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("nmw-list-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const TExportList exporter(list);
    const auto timeExport = [&](const char* format, auto&& write) {
        const std::string file = (folder / (std::string("export.") + format)).string();
        const auto begin = TClock::now();
        const double beginCpu = cpuSeconds();
        write(file);
        const double seconds = secondsSince(begin);
        std::printf("export %zu items as %s: %.3f s, %.1f MiB (%.3f s CPU)\n", count, format,
                    seconds,
                    static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0),
                    cpuSeconds() - beginCpu);
    };
    const TColumn model(kColumnCustom, "Model");
    timeExport("txt", [&](const std::string& file) { exporter.WriteTxt(file, {&model}); });
    TExportListCsvOptions csv;
    csv.ExportColumns = columns;
    timeExport("csv", [&](const std::string& file) { exporter.WriteCsv(file, csv); });
    TExportListJsonOptions json;
    json.ExportColumns = columns;
    timeExport("json", [&](const std::string& file) { exporter.WriteJson(file, json); });
    TExportListHtmlOptions html;
    html.ExportColumns = columns;
    html.IncludeImages = true;
    timeExport("html", [&](const std::string& file) { exporter.WriteHtml(file, html); });
    std::filesystem::remove_all(folder);
    return 0;
}
