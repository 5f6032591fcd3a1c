#include "app/platform/directory_watcher.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/platform/file_descriptor.h"

namespace nmw {

namespace {

// What makes a file an item or takes it away. IN_CLOSE_WRITE reports a file written in place
// (IN_MODIFY would fire for every write call).
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE |
                                     IN_MOVED_FROM | IN_ONLYDIR | IN_EXCL_UNLINK;
// The watched folder itself: whether it is removed, moved away or its file system unmounted.
constexpr std::uint32_t kRootMask = IN_DELETE_SELF | IN_MOVE_SELF;
// Reads gathered into one batch before it is handed on, so a steady stream of events still
// reaches the handler in portions.
constexpr int kReadsPerBatch = 8;
constexpr std::size_t kBufferSize = 64 * 1024;
// Deeper trees are not walked: a guard against bind mounts that loop.
constexpr int kMaxDepth = 128;

bool isRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

bool hiddenName(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

std::string withoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

struct TDirectoryWatcher::TState
{
    TFd inotify;
    TFd stop;
    // Watch descriptor → the folder it watches.
    std::unordered_map<int, std::string> folders;
    // The descriptor of the watched folder itself.
    int rootWd = -1;

    // Watches folder and, with subfolders, the folders below it; with report, the files already
    // in them are appended as changes (they may have appeared before their folder was watched).
    // False when folder itself cannot be watched.
    bool watchTree(const std::string& folder, bool subfolders, bool report, bool isRoot,
                   std::vector<TWatchChange>& batch)
    {
        std::set<std::pair<dev_t, ino_t>> visited;
        return watchFolder(folder, subfolders, report, isRoot, batch, visited, 0);
    }

private:
    bool watchFolder(const std::string& folder, bool subfolders, bool report, bool isRoot,
                     std::vector<TWatchChange>& batch, std::set<std::pair<dev_t, ino_t>>& visited,
                     int depth)
    {
        struct stat st
        {
        };
        if (::stat(folder.c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second)
            return false;
        // The folder the user chose may be a link; links below it are not followed.
        const int wd = ::inotify_add_watch(inotify.get(), folder.c_str(),
                                           kWatchMask | (isRoot ? kRootMask : IN_DONT_FOLLOW));
        if (wd < 0)
            return false;
        if (isRoot)
            rootWd = wd;
        // A folder moved inside the tree keeps its watch: the descriptor takes the new path.
        folders[wd] = folder;
        if (!report && !subfolders)
            return true;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return true;
        std::vector<std::string> below;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path =
                folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
            struct stat entryStat
            {
            };
            if (::lstat(path.c_str(), &entryStat) != 0)
                continue;
            if (S_ISDIR(entryStat.st_mode)) {
                if (subfolders)
                    below.push_back(path);
            } else if (report && !hiddenName(name) && isRegularFile(path)) {
                batch.push_back({path, false});
            }
        }
        ::closedir(dir);
        if (depth < kMaxDepth)
            for (const std::string& path : below)
                watchFolder(path, subfolders, report, false, batch, visited, depth + 1);
        return true;
    }
};

TDirectoryWatcher::TDirectoryWatcher(std::string folder, bool includeSubfolders,
                                     TBatchHandler handler, std::function<void()> gone)
    : folder_(withoutTrailingSlash(std::move(folder))), includeSubfolders_(includeSubfolders),
      handler_(std::move(handler)), gone_(std::move(gone))
{
}

TDirectoryWatcher::~TDirectoryWatcher()
{
    Stop();
}

void TDirectoryWatcher::Start()
{
    if (worker_.joinable())
        return;
    auto state = std::make_unique<TState>();
    state->inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    state->stop.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!state->inotify.valid() || !state->stop.valid())
        throw std::runtime_error("Cannot watch folders: " + std::string(std::strerror(errno)));
    std::vector<TWatchChange> none;
    if (!state->watchTree(folder_, includeSubfolders_, false, true, none))
        throw std::runtime_error("Cannot watch the folder \"" + folder_ +
                                 "\": " + std::strerror(errno));
    state_ = std::move(state);
    worker_ = std::thread([this] { run(); });
}

void TDirectoryWatcher::Stop()
{
    if (worker_.joinable()) {
        const std::uint64_t one = 1;
        // The worker polls this descriptor beside inotify's; a full counter cannot happen here.
        [[maybe_unused]] const ssize_t written = ::write(state_->stop.get(), &one, sizeof one);
        worker_.join();
    }
    state_.reset();
}

void TDirectoryWatcher::run()
{
    TState& state = *state_;
    alignas(inotify_event) static thread_local char buffer[kBufferSize];
    try {
        while (true) {
            pollfd fds[2] = {{state.inotify.get(), POLLIN, 0}, {state.stop.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0) {
                if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                    return;
                continue;
            }
            std::vector<TWatchChange> batch;
            bool overflow = false;
            bool rootGone = false;
            for (int reads = 0; reads < kReadsPerBatch; ++reads) {
                const ssize_t length = ::read(state.inotify.get(), buffer, sizeof buffer);
                if (length <= 0)
                    break;
                for (std::size_t at = 0; at + sizeof(inotify_event) <= std::size_t(length);) {
                    inotify_event event;
                    std::memcpy(&event, buffer + at, sizeof event);
                    const char* namePtr = buffer + at + sizeof event;
                    at += sizeof event + event.len;
                    if ((event.mask & IN_Q_OVERFLOW) != 0) {
                        overflow = true;
                        continue;
                    }
                    // Removed, moved away (its path names nothing now) or unmounted.
                    if (event.wd == state.rootWd &&
                        (event.mask & (kRootMask | IN_IGNORED | IN_UNMOUNT)) != 0) {
                        rootGone = true;
                        continue;
                    }
                    if ((event.mask & IN_IGNORED) != 0) {
                        state.folders.erase(event.wd);
                        continue;
                    }
                    const auto folder = state.folders.find(event.wd);
                    if (folder == state.folders.end() || event.len == 0)
                        continue;
                    const std::string name(namePtr, ::strnlen(namePtr, event.len));
                    const std::string path =
                        folder->second == "/" ? "/" + name : folder->second + "/" + name;
                    if ((event.mask & IN_ISDIR) != 0) {
                        // Folders never become items; a new one is watched with what it holds.
                        if (includeSubfolders_ && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0)
                            state.watchTree(path, true, true, false, batch);
                        continue;
                    }
                    if ((event.mask & (IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE)) != 0) {
                        if (!hiddenName(name) && isRegularFile(path))
                            batch.push_back({path, false});
                    } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
                        if (!exists(path))
                            batch.push_back({path, true});
                    }
                }
            }
            if (overflow && !rootGone) {
                // Events were lost: everything in the folder is reported again (the list skips
                // what it holds) and folders made meanwhile are watched.
                ++rescans_;
                state.watchTree(folder_, includeSubfolders_, true, true, batch);
            }
            if (!batch.empty())
                handler_(std::move(batch));
            if (rootGone) {
                if (gone_)
                    gone_();
                return;
            }
        }
    } catch (...) {
        // Nothing may leave the thread (an allocation failure, a handler that broke its promise):
        // the watch ends as if the folder had gone, and Stop still joins.
    }
}

} // namespace nmw
