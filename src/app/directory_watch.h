#pragma once

// The watch-folder controller: which folder, mask and expression to watch, the worker that
// watches, and the hand-over of its changes to the thread that owns the item list. Batches queue
// up while that thread is busy and are handed over, oldest first, when it calls HandOver, so no
// change is lost while the window cannot take it.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/platform/directory_watcher.h"

namespace nmw {

class TRegex;

class TDirectoryWatch
{
public:
    TDirectoryWatch();
    // Stops and joins the worker.
    ~TDirectoryWatch();
    TDirectoryWatch(const TDirectoryWatch&) = delete;
    TDirectoryWatch& operator=(const TDirectoryWatch&) = delete;

    // Set before Start.
    std::string Folder;
    // A file-name mask; empty: every name.
    std::string Mask;
    // A regular expression searched in the file name; empty: every name.
    std::string RegexText;
    bool IncludeSubfolders = false;
    // True between Start and Stop.
    bool Running = false;

    // Receives every accepted change, from HandOver: the files to add (in natural order) and the
    // files that are gone.
    std::function<void(const std::vector<std::string>& added,
                       const std::vector<std::string>& deleted)>
        OnChange;
    // Called on the worker when a batch was queued and no hand-over is pending yet: the owner
    // schedules a HandOver on its own thread (a queued call; it must not block).
    std::function<void()> OnQueued;
    // Called on the worker when the folder itself is removed or moved away: the worker has ended
    // (after queueing its last changes). The owner stops the watch on its own thread and says so.
    std::function<void()> OnGone;

    // Compiles the expression (throws TRegexError with the engine's message) and starts watching
    // (throws std::runtime_error when the folder cannot be watched); nothing starts on an error.
    // Nothing while running.
    void Start();
    // Ends the worker and waits for it; queued changes are dropped.
    void Stop();
    // Filters every queued batch and hands the result to OnChange.
    void HandOver();
    bool HasPending() const;
    int Rescans() const;

    // The filter: names are tested by the mask (a name without "." is tested with one added, so
    // "*.*" takes every name) and by the expression; the last change of a path decides whether
    // it is added or deleted.
    void DoChange(const std::vector<TWatchChange>& changes, std::vector<std::string>& added,
                  std::vector<std::string>& deleted);

private:
    void queue(std::vector<TWatchChange>&& batch);

    std::unique_ptr<TRegex> Regex;
    std::unique_ptr<TDirectoryWatcher> watcher_;
    mutable std::mutex mutex_;
    std::deque<std::vector<TWatchChange>> queue_;
    bool handOverPending_ = false;
};

} // namespace nmw
