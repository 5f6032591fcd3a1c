#include "items/item_analysis.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/platform/platform_utils.h"
#include "items/ren_info.h"

namespace nmw {

namespace {

using namespace std::chrono_literals;

constexpr auto kProgressInterval = 50ms;
// Below this many items per thread, starting threads costs more than it saves.
constexpr std::size_t kItemsPerThread = 64;
// More threads than this only queue up on the file system.
constexpr unsigned kMaxThreads = 8;
// A folder is opened for its items once it holds this many of them: opening and closing it costs
// two calls, each item looked up in it saves a walk down the whole path.
constexpr std::size_t kItemsPerOpenFolder = 4;
// At most this many folders are held open at once, far below the usual limit of 1,024 open files.
constexpr std::size_t kMaxOpenFolders = 256;

unsigned threadCount(std::size_t items)
{
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t useful = std::max<std::size_t>(1, items / kItemsPerThread);
    return static_cast<unsigned>(std::min<std::size_t>({cores, kMaxThreads, useful}));
}

// Runs work(i) for i in [0, count) on worker threads that take the next index in order, while
// the calling thread reports progress. Returns how many indexes were started, all of which are
// done: a prefix of [0, count), shorter only when progress stopped the work.
std::size_t runOnWorkers(std::size_t count, const std::function<void(std::size_t)>& work,
                         const TAnalyzeProgress& progress)
{
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::exception_ptr failure;
    unsigned running = threadCount(count);

    const auto worker = [&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                break;
            try {
                work(index);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            done.fetch_add(1, std::memory_order_relaxed);
        }
        const std::lock_guard lock(mutex);
        if (--running == 0)
            finished.notify_all();
    };

    {
        std::vector<std::jthread> workers;
        workers.reserve(running);
        for (unsigned i = 0, n = running; i < n; ++i)
            workers.emplace_back(worker);
        // Declared after the workers, so it is released before they are joined.
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, kProgressInterval, [&] { return running == 0; })) {
            if (!progress)
                continue;
            lock.unlock();
            try {
                if (!progress(done.load(std::memory_order_relaxed)))
                    stop = true;
            } catch (...) {
                stop = true;
                throw;
            }
            lock.lock();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return std::min(next.load(), count);
}

// The open folders of the items, so that each item's file is looked up by its own name in its
// folder rather than by its whole path. Opened before the work starts and only read by the
// workers; items of a folder with few items, or of folders beyond the limit, go by their path.
class TItemFolders
{
public:
    explicit TItemFolders(std::span<TRenInfo* const> items) : ofItem_(items.size(), kNone)
    {
        std::unordered_map<std::string_view, std::uint32_t> indexOf;
        std::vector<std::size_t> counts;
        std::vector<std::string_view> paths;
        std::string_view lastPath;
        std::uint32_t last = kNone;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string_view path = items[i]->Path;
            if (path.empty())
                continue;
            // Items of one folder mostly come one after the other.
            if (path != lastPath) {
                const auto [found, added] =
                    indexOf.try_emplace(path, static_cast<std::uint32_t>(paths.size()));
                if (added) {
                    paths.push_back(path);
                    counts.push_back(0);
                }
                last = found->second;
                lastPath = path;
            }
            ofItem_[i] = last;
            ++counts[last];
        }
        handles_.resize(paths.size());
        std::size_t open = 0;
        for (std::size_t f = 0; f < paths.size() && open < kMaxOpenFolders; ++f)
            if (counts[f] >= kItemsPerOpenFolder) {
                handles_[f] = TFolderHandle::open(std::string(paths[f]));
                open += handles_[f].valid() ? 1 : 0;
            }
    }

    // The open folder of item I, or nullptr.
    const TFolderHandle* of(std::size_t i) const
    {
        const std::uint32_t f = ofItem_[i];
        return f != kNone && handles_[f].valid() ? &handles_[f] : nullptr;
    }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> ofItem_;
    std::vector<TFolderHandle> handles_;
};

} // namespace

std::size_t AnalyzeItems(std::span<TRenInfo* const> items, const TAnalyzeSettings& settings,
                         const TAnalyzeProgress& progress)
{
    std::vector<char> needsExifTool(items.size(), 0);
    const TItemFolders folders(items);
    const std::size_t analysed = runOnWorkers(
        items.size(),
        [&](std::size_t i) {
            needsExifTool[i] = items[i]->AnalyzeOwnFile(settings, folders.of(i)) ? 1 : 0;
        },
        progress);
    // The first item still waiting for ExifTool reads the whole list in one run; the rest find
    // themselves read.
    for (std::size_t i = 0; i < analysed; ++i)
        if (needsExifTool[i] != 0)
            items[i]->ReadExifToolGroup();
    if (progress)
        progress(analysed);
    return analysed;
}

} // namespace nmw
