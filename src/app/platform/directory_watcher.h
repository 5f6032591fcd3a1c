#pragma once

// Watching a folder for files that appear, change and disappear, on a worker thread of its own:
// inotify with one watch per folder (new subfolders are watched, and what they already hold is
// reported, as soon as they appear), stopped through an eventfd and joined. When the kernel's
// event queue overflows, the folder is scanned again and every file in it is reported. When the
// folder itself goes, the watch says so and ends.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nmw {

// One change: the full path of a file that appeared or was written (it exists and is not hidden
// when the worker looks), or of a file that is gone.
struct TWatchChange
{
    std::string Path;
    bool Deleted = false;

    friend bool operator==(const TWatchChange&, const TWatchChange&) = default;
};

class TDirectoryWatcher
{
public:
    // Receives each batch of changes, in the order they happened, on the worker thread. It must
    // not throw and should return quickly: the kernel queues events meanwhile.
    using TBatchHandler = std::function<void(std::vector<TWatchChange>&&)>;

    // gone is called on the worker, after the last batch, when the watched folder itself is
    // removed, moved away or unmounted; the worker then ends (Stop still joins it).
    TDirectoryWatcher(std::string folder, bool includeSubfolders, TBatchHandler handler,
                      std::function<void()> gone = {});
    // Stops the worker and waits for it.
    ~TDirectoryWatcher();
    TDirectoryWatcher(const TDirectoryWatcher&) = delete;
    TDirectoryWatcher& operator=(const TDirectoryWatcher&) = delete;

    // Watches the folder (and, with subfolders, every folder below it) before it returns, then
    // starts the worker. Throws std::runtime_error when the folder cannot be watched.
    void Start();
    // Ends the worker's wait and joins it; no handler call runs after it returns. Idempotent.
    void Stop();

    // How often the kernel's queue overflowed and the folder was scanned again.
    int Rescans() const { return rescans_.load(); }

private:
    struct TState;

    void run();

    std::string folder_;
    bool includeSubfolders_;
    TBatchHandler handler_;
    std::function<void()> gone_;
    std::unique_ptr<TState> state_;
    std::thread worker_;
    std::atomic<int> rescans_{0};
};

} // namespace nmw
