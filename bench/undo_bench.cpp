// Budgets (release build, this machine): loading an undo file of 2,000,000 records takes a few
// seconds and raises the process's peak memory by at most about twice the file's size; reverting
// it costs about what renaming its files back costs (a plain loop of renameat2 over as many files
// in the same run), plus a look at each record whose file is gone, plus rewriting the file with
// the records left.
//
// Run by hand: undo_bench [--records N] [--files K] [--dir PATH]. The undo file holds N records in
// the compact form of an older version (no identities, one line, about 100 bytes a record: the
// densest file there is, so the most records for its size); K of them name files that exist, the
// others files that are gone, half of them beside the files, half in a folder that is gone too.
// Prints:
//   undo file: N records, <bytes> bytes (<bytes> a record)
//   load: <wall> s, <CPU> s CPU; peak memory +<MB> MB (<ratio> x the file)
//   revert: <wall> s, <CPU> s CPU (K renamed back, N-K gone, file rewritten); peak memory +<MB> MB
//   renameat2 loop over K files: <wall> s, <CPU> s CPU
// Load and revert run in a child process of their own, so that its peak memory is theirs alone.
// --smoke: 20,000 records, 2,000 files.
//
// undo_bench --crafted [--blank-mib M]: loads crafted undo files, each in a child process of its
// own, and prints for each "<case>: <wall> s; peak memory +<MB> MB; <outcome>": one record of
// 64 MiB, a text of 64 MiB, one record followed by M MiB of blanks (default 2047, a file of
// about 2048 MiB), 64 MiB of small values where no record belongs and 64 MiB of "{}" records
// (each kept as unusable). Budget: each within a few MB, whatever the file's size; the last
// within what a million unusable records take (a few hundred MB) before the file is refused.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_support.h"
#include "batch/undo/undo_list.h"
#include "batch/undo/undo_record.h"
#include "batch/undo_jobs/undo_revert.h"

namespace {

namespace fs = std::filesystem;
using nmw::bench::TClock;

double peakMegabytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

struct TCpuClock
{
    TClock::time_point wall = TClock::now();
    double cpu = cpuSeconds();

    static double cpuSeconds()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    std::string text() const
    {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%.2f s, %.2f s CPU", nmw::bench::secondsSince(wall),
                      cpuSeconds() - cpu);
        return buffer;
    }
};

bool touch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Writes Head, then Part repeated until Bytes are written, then Tail.
bool writeCrafted(const std::string& path, const std::string& head, std::string_view part,
                  std::int64_t bytes, const std::string& tail)
{
    std::FILE* out = std::fopen(path.c_str(), "we");
    if (out == nullptr)
        return false;
    std::string block;
    while (block.size() < (1u << 20))
        block += part;
    bool ok = std::fputs(head.c_str(), out) >= 0;
    for (std::int64_t written = 0; ok && written < bytes;
         written += static_cast<std::int64_t>(block.size()))
        ok = std::fwrite(block.data(), 1, block.size(), out) == block.size();
    ok = ok && std::fputs(tail.c_str(), out) >= 0;
    return std::fclose(out) == 0 && ok;
}

int crafted(int blankMib)
{
    std::string folder = (fs::temp_directory_path() / "undo_bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string head = R"({"type":"undo","datetime":"2024-01-01 00:00:00",)"
                             R"("undotype":"files","batchmode":"Rename","files":[)";
    const std::string record = R"({"oldfilename":"/a","newfilename":"/b"})";
    struct TCase
    {
        const char* name;
        std::string head;
        std::string_view part;
        std::int64_t bytes;
        std::string tail;
    };
    const std::int64_t mib = 1 << 20;
    const TCase cases[] = {
        {"one record of 64 MiB", head + R"({"oldfilename":"/a","newfilename":"/b","x":[)", "1,",
         64 * mib, "1]}]}"},
        {"a text of 64 MiB", head + R"({"oldfilename":"/)", "x", 64 * mib,
         R"(","newfilename":"/b"}]})"},
        {"one record and blanks", head + record, " ", blankMib * mib, "]}"},
        {"64 MiB of small values", head + record + R"(],"other":[)", "null,", 64 * mib, "null]}"},
        {"64 MiB of unusable records", head + record + ",", "{},", 64 * mib, "{}]}"},
    };
    int failures = 0;
    const std::string file = folder + "/1700000000.json";
    for (const TCase& c : cases) {
        if (!writeCrafted(file, c.head, c.part, c.bytes, c.tail)) {
            std::perror("crafted file");
            ++failures;
            continue;
        }
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            const double before = peakMegabytes();
            TCpuClock loading;
            std::string outcome;
            nmw::TUndoList list;
            try {
                list.Load(file);
                outcome = "loaded " + std::to_string(list.Count()) + " records";
            } catch (const std::exception& e) {
                outcome = e.what();
                if (const std::size_t at = outcome.find("\" at byte"); at != std::string::npos)
                    outcome = "refused" + outcome.substr(at + 1);
            }
            std::printf("%s (%.0f MB): %s; peak memory +%.0f MB; %s\n", c.name,
                        static_cast<double>(fs::file_size(file)) / 1e6, loading.text().c_str(),
                        peakMegabytes() - before, outcome.c_str());
            std::fflush(stdout);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        failures += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--crafted") {
            int blankMib = 2047;
            for (int j = 1; j + 1 < argc; ++j)
                if (std::string_view(argv[j]) == "--blank-mib")
                    blankMib = std::atoi(argv[j + 1]);
            return crafted(blankMib);
        }

    int records = 2000000;
    int files = 20000;
    std::string base;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--smoke") {
            records = 20000;
            files = 2000;
        } else if (arg == "--records" && i + 1 < argc) {
            records = std::atoi(argv[++i]);
        } else if (arg == "--files" && i + 1 < argc) {
            files = std::atoi(argv[++i]);
        } else if (arg == "--dir" && i + 1 < argc) {
            base = argv[++i];
        }
    }
    records = std::max(records, 1);
    files = std::clamp(files, 0, records);
    const bool ownFolder = base.empty();
    if (ownFolder) {
        std::string pattern = (fs::temp_directory_path() / "undo_bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        base = pattern;
    }
    const std::string renamed = base + "/n/";
    const std::string original = base + "/o/";
    const std::string gone = base + "/x/";
    const std::string plain = base + "/p/";
    for (const std::string& folder : {renamed, original, plain})
        fs::create_directories(folder);

    // The files the batch left, and as many for the plain loop.
    for (int i = 0; i < files; ++i)
        if (!touch(renamed + std::to_string(i)) || !touch(plain + std::to_string(i))) {
            std::perror("create");
            return 1;
        }
    // Written record by record: the bench's own memory stays out of the child's figures.
    const std::string undoFile = base + "/1700000000.json";
    {
        std::FILE* out = std::fopen(undoFile.c_str(), "we");
        if (out == nullptr) {
            std::perror("undo file");
            return 1;
        }
        std::fputs(R"({"type":"undo","datetime":"2024-01-01 00:00:00","program":"Namewright 4.24",)"
                   R"("version":4240000,"undotype":"files","batchmode":"Rename","files":[)",
                   out);
        for (int i = 0; i < records; ++i) {
            // Half the gone ones in a folder that is gone too, half beside the files left.
            const std::string& folder = i < files || i % 2 == 0 ? renamed : gone;
            std::fprintf(out, "%s{\"oldfilename\":\"%s%d\",\"newfilename\":\"%s%d\"}\n",
                         i == 0 ? "" : ",", original.c_str(), i, folder.c_str(), i);
        }
        std::fputs("]}", out);
        std::fclose(out);
    }
    const auto fileBytes = static_cast<double>(fs::file_size(undoFile));
    std::printf("undo file: %d records, %.0f bytes (%.0f a record)\n", records, fileBytes,
                fileBytes / records);
    std::fflush(stdout);

    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        const double before = peakMegabytes();
        nmw::TUndoList list;
        TCpuClock loading;
        try {
            list.Load(undoFile);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "load: %s\n", e.what());
            ::_exit(1);
        }
        const double loaded = peakMegabytes();
        std::printf("load: %s; peak memory +%.0f MB (%.2f x the file)\n", loading.text().c_str(),
                    loaded - before, (loaded - before) * 1024 * 1024 / fileBytes);
        std::vector<std::uint64_t> ids;
        ids.reserve(list.Count());
        for (const nmw::TUndoItem& item : list.UndoItems)
            ids.push_back(item.Id);
        TCpuClock reverting;
        const nmw::TUndoRevertResult result = nmw::RevertUndoRecords(list, ids);
        std::printf("revert: %s (%zu renamed back, %zu gone, file rewritten); peak memory +%.0f "
                    "MB\n",
                    reverting.text().c_str(), result.Reverted.size(), result.Failed.size(),
                    peakMegabytes() - before);
        std::fflush(stdout);
        ::_exit(result.Reverted.size() == static_cast<std::size_t>(files) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);

    TCpuClock looping;
    const std::string back = base + "/q/";
    fs::create_directories(back);
    for (int i = 0; i < files; ++i) {
        const std::string name = std::to_string(i);
        ::renameat2(AT_FDCWD, (plain + name).c_str(), AT_FDCWD, (back + name).c_str(),
                    RENAME_NOREPLACE);
    }
    std::printf("renameat2 loop over %d files: %s\n", files, looping.text().c_str());

    if (ownFolder) {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
