// Budget (release build, this machine): the undo window shows an undo file of 1,000,000 records
// within a few seconds, its memory bounded by what the records hold (a few hundred MB), answers
// Escape while it reads the file within a fraction of a second, and gives the memory back to
// the system when it is closed.
//
// Run by hand: undo_window_bench [--records N] (default 1,000,000; --smoke: 2,000). Writes an
// undo file of N records (about 170 bytes a record, in the writer's layout, none of the files on
// disk) and prints:
//   undo file: N records, <bytes> bytes
//   shown: <wall> s, <CPU> s CPU; memory <MB> MB resident, peak <MB> MB (<MB> MB before)
//   after closing: <MB> MB resident
//   Escape <ms> ms after the reading began: answered after <ms> ms
// Runs on the offscreen platform.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/resource.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "app/config.h"
#include "app/date_time.h"
#include "app/value_format.h"
#include "app/platform/platform_utils.h"
#include "bench_support.h"
#include "ui/dialogs/undo_batch.h"
#include "ui/gui_helper.h"

namespace {

namespace fs = std::filesystem;
using nmw::bench::secondsSince;
using nmw::bench::TClock;

double residentMegabytes()
{
    return static_cast<double>(nmw::TPlatformUtils::ResidentMemoryBytes()) / 1048576.0;
}

double peakMegabytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double cpuNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The undo file in the writer's layout, written as it is made.
std::uintmax_t writeUndoFile(const std::string& path, const std::string& files, long records)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        std::exit(1);
    const std::string when = nmw::DateTimeToText(nmw::Now() - 1.0 / 24);
    std::fprintf(out,
                 "{\n  \"type\" : \"undo\",\n  \"datetime\" : \"%s\",\n  \"program\" : "
                 "\"Namewright\",\n  \"version\" : 4240000,\n  \"undotype\" : \"files\",\n  "
                 "\"batchmode\" : \"Rename\",\n  \"files\" : [",
                 when.c_str());
    for (long i = 0; i < records; ++i)
        std::fprintf(out,
                     "%s\n    {\n      \"oldfilename\" : \"%s/2024 holiday/IMG_%07ld.jpg\",\n"
                     "      \"newfilename\" : \"%s/2024 holiday/Holiday %07ld.jpg\"\n    }",
                     i == 0 ? "" : ",", files.c_str(), i, files.c_str(), i);
    std::fprintf(out, "\n  ]\n}\n");
    std::fclose(out);
    return fs::file_size(path);
}

} // namespace

int main(int argc, char** argv)
{
    long records = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            records = 2000;
        else if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc)
            records = std::atol(argv[++i]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path root =
        fs::temp_directory_path() / ("undo_window_bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "undo");
    fs::create_directories(root / "data");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root / "data").string()));
    int count = 1;
    QApplication app(count, argv);
    nmw::Config().language = "en";
    nmw::TAppGuiHelper::ApplyThemeColors();
    const std::string folder = (root / "undo").string();
    const std::uintmax_t bytes =
        writeUndoFile(folder + "/1700000000.json", (root / "files").string(), records);
    std::printf("undo file: %ld records, %ju bytes\n", records, bytes);

    const double before = residentMegabytes();
    {
        auto* form = new nmw::TUndoBatchForm(nullptr, folder);
        form->resize(900, 480);
        form->show();
        (void)QTest::qWaitForWindowExposed(form);
        const auto wall = TClock::now();
        const double cpu = cpuNow();
        form->SelectJob(0);
        QApplication::processEvents();
        // The first screen painted.
        (void)form->grab();
        std::printf("shown: %.2f s, %.2f s CPU; memory %.0f MB resident, peak %.0f MB (%.0f MB "
                    "before)\n",
                    secondsSince(wall), cpuNow() - cpu, residentMegabytes(), peakMegabytes(),
                    before);
        std::fflush(stdout);
        form->close();
        delete form;
        QApplication::processEvents();
        std::printf("after closing: %.0f MB resident\n", residentMegabytes());
        std::fflush(stdout);
    }
    {
        auto* form = new nmw::TUndoBatchForm(nullptr, folder);
        form->show();
        (void)QTest::qWaitForWindowExposed(form);
        constexpr auto kAfter = std::chrono::milliseconds(300);
        TClock::time_point pressed;
        // Made here: a key event finds its keyboard among the application's objects.
        auto* escape = new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        std::thread presser([&] {
            std::this_thread::sleep_for(kAfter);
            pressed = TClock::now();
            QCoreApplication::postEvent(form, escape);
        });
        form->SelectJob(0);
        while (form->isVisible())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        const auto answered = TClock::now();
        presser.join();
        std::printf("Escape %lld ms after the reading began: answered after %.0f ms\n",
                    static_cast<long long>(kAfter.count()),
                    std::chrono::duration<double, std::milli>(answered - pressed).count());
        delete form;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
