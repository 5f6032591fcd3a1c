/*
 * Carries file changes from a worker thread to the thread that owns the item list. The worker
 * appends batches to a queue and wakes the owner through OnQueued; HandOver then empties the
 * queue, filters it with DoChange and reports through OnChange. The mutex guards the queue and its
 * pending flag, and is released before either callback runs.
 */
#include "app/directory_watch.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app/file_listing.h"
#include "app/path_parts.h"
#include "app/regex.h"
#include "app/text_utils.h"

namespace nmw {

TDirectoryWatch::TDirectoryWatch() = default;

TDirectoryWatch::~TDirectoryWatch()
{
    Stop();
}

void TDirectoryWatch::Start()
{
    if (Running)
        return;
    std::unique_ptr<TRegex> regex;
    if (!RegexText.empty()) {
        regex = std::make_unique<TRegex>(RegexText);
        regex->compile();
    }
    auto watcher = std::make_unique<TDirectoryWatcher>(
        Folder, IncludeSubfolders,
        [this](std::vector<TWatchChange>&& batch) { queue(std::move(batch)); },
        [this] {
            if (OnGone)
                OnGone();
        });
    // Compiling and starting can both throw, so the members are set only afterwards and a failed
    // Start leaves the object stopped.
    watcher->Start();
    Regex = std::move(regex);
    watcher_ = std::move(watcher);
    Running = true;
}

void TDirectoryWatch::Stop()
{
    // Joined before anything it calls goes away.
    watcher_.reset();
    Regex.reset();
    Running = false;
    // A pending flag left set would keep the first batch after the next Start from waking the
    // owner.
    const std::lock_guard lock(mutex_);
    queue_.clear();
    handOverPending_ = false;
}

void TDirectoryWatch::queue(std::vector<TWatchChange>&& batch)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(batch));
        // Only the batch that turns the flag from false to true wakes the owner; later ones join
        // the same hand-over.
        wake = !std::exchange(handOverPending_, true);
    }
    if (wake && OnQueued)
        OnQueued();
}

bool TDirectoryWatch::HasPending() const
{
    const std::lock_guard lock(mutex_);
    return !queue_.empty();
}

int TDirectoryWatch::Rescans() const
{
    return watcher_ != nullptr ? watcher_->Rescans() : 0;
}

void TDirectoryWatch::HandOver()
{
    std::vector<TWatchChange> changes;
    {
        const std::lock_guard lock(mutex_);
        // Cleared under the same lock that empties the queue, so a batch arriving later asks for a
        // new hand-over.
        handOverPending_ = false;
        for (std::vector<TWatchChange>& batch : queue_)
            changes.insert(changes.end(), std::make_move_iterator(batch.begin()),
                           std::make_move_iterator(batch.end()));
        queue_.clear();
    }
    if (changes.empty() || !OnChange)
        return;
    std::vector<std::string> added;
    std::vector<std::string> deleted;
    DoChange(changes, added, deleted);
    if (!added.empty() || !deleted.empty())
        OnChange(added, deleted);
}

void TDirectoryWatch::DoChange(const std::vector<TWatchChange>& changes,
                               std::vector<std::string>& added, std::vector<std::string>& deleted)
{
    added.clear();
    deleted.clear();
    // Batches queued while the window was busy are handed over together: a file deleted and made
    // again, or made and deleted, ends as its last change says.
    std::unordered_set<std::string_view> decided;
    // Newest first, so the first sight of a path is its last change: made, then deleted, gives
    // only a deletion.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        if (!decided.insert(change->Path).second)
            continue;
        const std::string name(fileNamePart(change->Path));
        if (!Mask.empty()) {
            const std::string tested = name.find('.') == std::string::npos ? name + "." : name;
            if (!MatchesMask(tested, Mask))
                continue;
        }
        // Compiled in Start, so a new RegexText waits for the next Start, while Mask is read on
        // each call.
        if (Regex != nullptr) {
            bool found = false;
            try {
                found = Regex->exec(name);
            } catch (const std::exception&) {
                // The engine gave up on this name (its limits): the name does not match.
            }
            if (!found)
                continue;
        }
        (change->Deleted ? deleted : added).push_back(change->Path);
    }
    // Collected newest first; reversing restores the order in which the changes came.
    std::reverse(deleted.begin(), deleted.end());
    sortNatural(added);
}

} // namespace nmw
