// Budget: writing one field into many files costs two ExifTool runs per file (the write, then the
// read that verifies it), and the program's own share of a row (tag evaluation, comparison, the
// item's re-analysis) must stay far below those two process starts.
//
// Run by hand for the figures: build/bench/bench/metadata_write_bench [--files N]. Writes Artist
// into N (200) copies of a small JPEG through the batch-write dialog's run routine and prints
// "metadata write 200 files: <seconds> s; exiftool alone: <seconds> s", the second figure for
// one "exiftool -overwrite_original -Artist=..." run over the same files. CTest runs it with
// --smoke (3 files).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/small_jpeg.h"
#include "app/platform/process_runner.h"
#include "batch/metadata_batch.h"
#include "bench_support.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "metadata/exiftool_util.h"

namespace {

using namespace nmw;

int run(int count, const std::string& folder)
{
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/photo" + std::to_string(i) + ".jpg";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        const std::string_view bytes = test::smallJpegBytes();
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (std::fclose(out) != 0 || !written) {
            std::perror(path.c_str());
            return 1;
        }
        files.push_back(path);
    }

    TBatchList list;
    for (const std::string& path : files)
        list.Add(std::make_unique<TRenInfo>(path, true)).AnalyzeFile();
    std::vector<TRenInfo*> items;
    for (std::size_t i = 0; i < list.Count(); ++i)
        items.push_back(&list[i]);

    TMetaDataBatch batch;
    batch.LoadItems(items);
    batch.SelectField("Artist");
    for (TMetaDataItem& row : batch.Rows)
        row.NewValue = "Bench <Name>";
    batch.UpdatePreview();

    const auto start = bench::TClock::now();
    const TMetaDataBatchCounters counters = batch.Run();
    const double dialog = bench::secondsSince(start);
    if (counters.Ok != count) {
        std::fprintf(stderr, "only %d of %d files were written and verified\n", counters.Ok,
                     count);
        return 1;
    }

    std::vector<std::string> arguments{"-overwrite_original", "-Artist=Bench alone", "--"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const auto aloneStart = bench::TClock::now();
    (void)TFileLauncher::RunWithTimeout(TExifToolUtil().ExifToolPath, arguments,
                                        std::chrono::minutes(5), false);
    const double alone = bench::secondsSince(aloneStart);

    std::printf("metadata write %d files: %.3f s; exiftool alone: %.3f s\n", count, dialog, alone);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int count = 200;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            count = 3;
        else if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
    }
    std::string folder =
        (std::filesystem::temp_directory_path() / "metadata-write-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    int result = 1;
    try {
        result = run(count, folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
