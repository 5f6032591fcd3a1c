// Budgets (release build, this machine): recovering the journal of a killed batch runs in memory
// that does not grow with the journal's lines (a few MB above the process's own, whatever the
// journal's length), and a journal of 3,000,000 lines (about 660 MB) is recovered in well under
// the 194 s it took while every line was held in memory (2.94 GB then).
//
// Run by hand: recovery_bench [--lines N] [--done K] [--dir PATH]. Writes, through the batch's own
// journal, a rename batch of N intents in blocks of 10,000: K of them done (the file is at its
// new name, as the batch left it), the others naming files that are gone (each is listed as not
// the batch's, the slowest kind to write, since it keeps a record). Then recovers it in a child
// process of its own, so that its peak memory is the recovery's alone, and prints:
//   journal: N lines, <bytes> bytes
//   recovery: <wall> s, <CPU> s CPU; peak memory +<MB> MB; undo file <bytes> bytes, <outcome>
// --smoke: 5,000 lines, 50 done.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/platform/platform_utils.h"
#include "bench_support.h"
#include "batch/journal/batch_journal.h"
#include "batch/recovery/journal_recovery.h"
#include "batch/undo/undo_record.h"

namespace {

namespace fs = std::filesystem;
using nmw::bench::TClock;

double maxRssMegabytes(const rusage& usage)
{
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

} // namespace

int main(int argc, char** argv)
{
    long long lines = 3'000'000;
    long long doneCount = 1'000;
    std::string base;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--smoke") {
            lines = 5'000;
            doneCount = 50;
        } else if (arg == "--lines" && i + 1 < argc) {
            lines = std::atoll(argv[++i]);
        } else if (arg == "--done" && i + 1 < argc) {
            doneCount = std::atoll(argv[++i]);
        } else if (arg == "--dir" && i + 1 < argc) {
            base = argv[++i];
        }
    }
    doneCount = std::min(doneCount, lines);
    const bool ownFolder = base.empty();
    if (ownFolder) {
        std::string pattern = (fs::temp_directory_path() / "recovery-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        base = pattern;
    }
    const std::string undoFolder = base + "/undo";
    const std::string work = base + "/work/a folder of photos from the summer";
    fs::create_directories(undoFolder);
    fs::create_directories(work);

    try {
        nmw::TBatchJournal journal;
        journal.Open(undoFolder, nmw::TUndoType::files, nmw::TBatchMode::rename);
        for (long long i = 0; i < lines; ++i) {
            const std::string number = std::to_string(1'000'000 + i);
            nmw::TJournalIntent intent;
            intent.OldFilename = work + "/IMG_" + number + ".JPG";
            intent.NewFilename = work + "/2026-07-14 Holiday at the lake " + number + ".jpg";
            if (i < doneCount) {
                // Done: the file is at its new name, as the batch left it.
                std::FILE* made = std::fopen(intent.NewFilename.c_str(), "wb");
                if (made == nullptr) {
                    std::perror(intent.NewFilename.c_str());
                    return 1;
                }
                std::fputs(number.c_str(), made);
                std::fclose(made);
                const auto status = nmw::TPlatformUtils::entryStatus(intent.NewFilename);
                if (!status)
                    return 1;
                intent.SetSource(*status);
            } else {
                intent.Device = 2049;
                intent.Inode = 5'000'000 + static_cast<std::uint64_t>(i);
                intent.Detailed = true;
                intent.Size = 4'200'000 + i;
                intent.ModifiedNs = 1'700'000'000'123'456'789LL + i;
            }
            journal.AddIntent(intent);
            if ((i + 1) % 10'000 == 0 || i + 1 == lines)
                journal.Write();
        }
        journal.Close(); // killed here: the journal stays for recovery
        std::printf("journal: %lld lines, %lld bytes\n", lines + 1,
                    static_cast<long long>(fs::file_size(journal.FileName())));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fflush(stdout);

    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const nmw::bench::TStopwatch stopwatch;
        {
            std::vector<nmw::TUnreadableJournal> unreadable;
            const std::vector<std::string> made = nmw::RecoverUndoJournals(undoFolder, &unreadable);
            std::string outcome;
            if (made.size() != 1 || !unreadable.empty()) {
                outcome = "FAILED: " + std::to_string(made.size()) + " undo files, " +
                          std::to_string(unreadable.size()) + " unreadable";
            } else {
                outcome = "undo file " + std::to_string(fs::file_size(made.front())) + " bytes";
            }
            const std::string text = outcome + "\n";
            if (::write(pipeEnds[1], text.data(), text.size()) < 0)
                ::_exit(1);
        }
        const nmw::bench::TTimes times = stopwatch.elapsed();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        std::printf("recovery: %.1f s, %.1f s CPU; peak memory +%.1f MB (%.1f MB in all); ",
                    times.wall, times.cpu(), maxRssMegabytes(after) - maxRssMegabytes(before),
                    maxRssMegabytes(after));
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    char outcome[512] = {};
    const ssize_t got = ::read(pipeEnds[0], outcome, sizeof outcome - 1);
    std::printf("%s", got > 0 ? outcome : "no outcome\n");
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got > 0 &&
                    std::string_view(outcome).starts_with("undo file");
    if (ownFolder)
        fs::remove_all(base);
    return ok ? 0 : 1;
}
