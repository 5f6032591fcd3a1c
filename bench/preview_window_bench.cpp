// Budget: with 100,000 items in the main window, the grid shows the new names less than one
// second after the last keystroke in a New name method. The preview waits 400 ms after the last
// change (the debounce), so one preview of the whole list through the window (runner, model
// refresh, one screen of cells painted) must take well under 600 ms in a release build.
//
// "Window/previewAfterKeystroke" types one character into the method's edit and measures until
// the grid's first and last rows show the new name, debounce included. "Window/previewOnly" runs
// the preview directly. "Window/oneScreenOfCells" asks the model for every cell of one screen.
// "Window/markSelected" marks every other item through the grid (rows updated in place);
// "Window/sortKeepingSelection" sorts by the name column with every other item selected, which
// carries the selection over to the new rows by item (budget: under 600 ms as well).
//
// Run by hand for the figures: build/bench/bench/preview_window_bench. CTest runs it with --smoke
// (1,000 items, one pass). Runs on the offscreen platform.

#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "bench_support.h"
#include "app/config.h"
#include "items/batch_list.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/gui_helper.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/main_window.h"

namespace {

constexpr int kColNewFilename = 2;

// Items of empty files IMG_<i>.jpg in Folder: the preview refuses items whose file is gone, which
// would leave it nothing to do.
void fillList(nmw::TNmwrMain& window, const std::string& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/IMG_" + std::to_string(i) + ".jpg";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        window.CurrentList->Add(std::make_unique<nmw::TRenInfo>(path, true));
    }
    window.ItemsHelper->Refresh();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    QTemporaryDir files;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    std::vector<char*> args;
    const bool smoke = nmw::bench::takeSmokeFlag(argc, argv, args);
    int count = static_cast<int>(args.size());
    QApplication app(count, args.data());
    nmw::Config().language = "en";
    nmw::Config().mainListLimit = 200000;
    const int itemCount = smoke ? 1000 : 100000;

    nmw::TNmwrMain window;
    window.resize(1212, 772);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    fillList(window, files.path().toStdString(), itemCount);
    window.AddNewMethod("newname", true);
    auto* frame = window.findChild<nmw::TMethodFrameNewName*>();
    frame->edtNewName->setText(QStringLiteral("<Name>_"));
    window.RunBatch(true);
    const auto newName = [&](int row) {
        return window.GridModel->index(row, kColNewFilename).data().toString();
    };

    auto* keystroke =
        benchmark::RegisterBenchmark("Window/previewAfterKeystroke", [&](benchmark::State& state) {
            int n = 0;
            for (auto _ : state) {
                const QChar letter(QLatin1Char(static_cast<char>('a' + n++ % 26)));
                const QString expected = QStringLiteral("IMG_0_") + letter + QStringLiteral(".jpg");
                frame->edtNewName->setText(QStringLiteral("<Name>_") + letter);
                QElapsedTimer timer;
                timer.start();
                while (newName(0) != expected)
                    QTest::qWait(5);
                window.lstItems->viewport()->repaint();
                state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
                benchmark::DoNotOptimize(newName(itemCount - 1));
            }
            state.counters["items"] = itemCount;
        });
    keystroke->UseManualTime();
    auto* preview =
        benchmark::RegisterBenchmark("Window/previewOnly", [&](benchmark::State& state) {
            for (auto _ : state) {
                window.RunBatch(true);
                window.lstItems->viewport()->repaint();
            }
            state.SetItemsProcessed(state.iterations() * itemCount);
        });
    auto* screen =
        benchmark::RegisterBenchmark("Window/oneScreenOfCells", [&](benchmark::State& state) {
            const int rows = 40;
            for (auto _ : state) {
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < window.GridModel->columnCount(); ++c) {
                        const QModelIndex index = window.GridModel->index(r, c);
                        benchmark::DoNotOptimize(index.data(Qt::DisplayRole));
                        benchmark::DoNotOptimize(index.data(Qt::ForegroundRole));
                        benchmark::DoNotOptimize(index.data(Qt::DecorationRole));
                    }
            }
        });
    // Every other row selected: the most ranges a selection can have.
    const auto selectEveryOther = [&] {
        QItemSelection selection;
        for (int r = 0; r < itemCount; r += 2)
            selection.select(window.GridModel->index(r, 0),
                             window.GridModel->index(r, window.GridModel->columnCount() - 1));
        window.lstItems->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    };
    auto* mark = benchmark::RegisterBenchmark("Window/markSelected", [&](benchmark::State& state) {
        selectEveryOther();
        bool on = false;
        for (auto _ : state) {
            window.ItemsHelper->SetChecked(on = !on, true);
            window.lstItems->viewport()->repaint();
        }
        state.SetItemsProcessed(state.iterations() * itemCount);
    });
    auto* sort =
        benchmark::RegisterBenchmark("Window/sortKeepingSelection", [&](benchmark::State& state) {
            selectEveryOther();
            for (auto _ : state) {
                window.ItemsHelper->SortByColumn(1);
                window.ItemsHelper->Refresh();
                window.lstItems->viewport()->repaint();
            }
            state.counters["selected"] =
                static_cast<double>(window.ItemsHelper->SelectedRows().size());
        });
    for (auto* bench : {keystroke, preview, screen, mark, sort}) {
        bench->Unit(benchmark::kMillisecond);
        if (smoke)
            bench->Iterations(1);
    }
    keystroke->Iterations(smoke ? 1 : 5);
    preview->Iterations(smoke ? 1 : 5);
    mark->Iterations(smoke ? 1 : 5);
    sort->Iterations(smoke ? 1 : 5);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.close();
    return 0;
}
