#include "items/batch_list.h"

#include <algorithm>
#include <cstdint>

#include "app/file_listing.h"
#include "app/path_parts.h"
#include "app/platform/platform_utils.h"
#include "app/platform/unicode_case.h"
#include "items/batch_state.h"
#include "app/regex.h"
#include "metadata/thumbnail_hook.h"

namespace nmw {

namespace {

// Whether the new item takes the lead of a group whose leader is `leader`: a video leads, else
// an audio file, else the latest image, else the first member.
bool takesLead(const TRenInfo& item, const TRenInfo& leader)
{
    if (leader.IsVideo)
        return false;
    if (item.IsVideo)
        return true;
    if (leader.IsAudio)
        return false;
    if (item.IsAudio)
        return true;
    return item.IsImage;
}

void updateFollowers(const std::vector<TRenInfo*>& members)
{
    const bool leaderIsMedia = !members.empty() && members.front()->IsMedia();
    for (std::size_t i = 0; i < members.size(); ++i)
        members[i]->IsPairFollower = i > 0 && leaderIsMedia;
}

} // namespace

TBatchList::~TBatchList()
{
    BatchState().Forget(this);
}

namespace {

// The key of an item's pair group: its path without the last extension. A view of the item's own
// path, which never changes while the item is in a list.
std::string_view groupKeyOf(const TRenInfo& item)
{
    const std::string_view path = item.Filename;
    return item.Extension.size() <= path.size()
               ? path.substr(0, path.size() - item.Extension.size())
               : path;
}

} // namespace

std::size_t TBatchList::TGroupKeyHash::operator()(std::string_view key) const
{
    // FNV-1a over the lower-cased bytes.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(asciiLowerChar(c));
        hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

bool TBatchList::TGroupKeyEqual::operator()(std::string_view a, std::string_view b) const
{
    return asciiEqualsIgnoreCase(a, b);
}

void TBatchList::Reserve(std::size_t count)
{
    // At least doubling: a list that grows by a few items at a time must not be moved as a whole
    // each time.
    if (count > items_.capacity())
        items_.reserve(std::max(count, items_.capacity() * 2));
    if (count > groups_.bucket_count())
        groups_.reserve(std::max(count, groups_.size() * 2));
}

namespace {

// Whether two items whose keys are equal without regard to case must not share a group, where
// the file system tells case apart: they lie in two folders (Pics/ and pics/), or they are two
// files whose whole names differ only in case (IMG.JPG and img.JPG; their extensions decide, the
// keys being equal). The disk is asked only for paths that differ in case alone, which are rare,
// so that adding a list touches it no more than before.
bool keptApart(const TRenInfo& member, const TRenInfo& item)
{
    if (member.Path != item.Path &&
        TPlatformUtils::namesTwoEntries(std::string(pathWithoutTrailingSlashes(member.Path)),
                                        std::string(pathWithoutTrailingSlashes(item.Path))))
        return true;
    return asciiEqualsIgnoreCase(member.Extension, item.Extension) &&
           TPlatformUtils::namesTwoEntries(member.Filename, item.Filename);
}

} // namespace

TRenInfo& TBatchList::Add(std::unique_ptr<TRenInfo>&& item)
{
    const std::string_view key = groupKeyOf(*item);
    const auto [first, last] = groups_.equal_range(key);
    for (auto it = first; it != last; ++it)
        for (TRenInfo* member : it->second)
            if (member->Filename == item->Filename)
                throw EAlreadyInListException(member, it->second.front());
    // The group to join: one that holds nothing kept apart from the item, preferably one whose
    // base name the item spells exactly, and of those the one whose leader comes first in the
    // list (the order of a key's groups in the map is no order).
    auto chosen = groups_.end();
    std::pair<bool, std::size_t> best{};
    for (auto it = first; it != last; ++it) {
        std::vector<TRenInfo*>& candidate = it->second;
        if (std::any_of(candidate.begin(), candidate.end(),
                        [&item](const TRenInfo* member) { return keptApart(*member, *item); }))
            continue;
        const bool exact =
            std::any_of(candidate.begin(), candidate.end(),
                        [key](const TRenInfo* member) { return groupKeyOf(*member) == key; });
        const std::pair<bool, std::size_t> rank{!exact, candidate.front()->listPosition_};
        if (chosen == groups_.end() || rank < best) {
            chosen = it;
            best = rank;
        }
    }
    if (chosen == groups_.end())
        chosen = groups_.emplace(key, std::vector<TRenInfo*>());
    auto& group = *chosen;
    std::vector<TRenInfo*>& members = group.second;

    TRenInfo* added = item.get();
    if (!members.empty() && added->isFile && takesLead(*added, *members.front()))
        members.insert(members.begin(), added);
    else
        members.push_back(added);
    updateFollowers(members);

    added->group_ = &group;
    added->listPosition_ = items_.size();
    added->OwnerList = this;
    items_.push_back(std::move(item));
    return *added;
}

std::size_t TBatchList::CheckedCount() const
{
    return static_cast<std::size_t>(std::count_if(items_.begin(), items_.end(),
                                                  [](const auto& item) { return item->Checked; }));
}

std::ptrdiff_t TBatchList::IndexOf(const TRenInfo& item) const
{
    const std::size_t pos = item.listPosition_;
    if (pos < items_.size() && items_[pos].get() == &item)
        return static_cast<std::ptrdiff_t>(pos);
    return -1;
}

TBatchList::TGroupMap::iterator TBatchList::groupEntry(const TRenInfo& item)
{
    // Among the groups of its key (one, but for case-only twins), the one the item is in.
    auto [it, last] = groups_.equal_range(item.group_->first);
    while (it != last && &*it != item.group_)
        ++it;
    return it;
}

void TBatchList::leaveGroup(TRenInfo& item)
{
    if (item.group_ == nullptr)
        return;
    std::vector<TRenInfo*>& members = item.group_->second;
    std::erase(members, &item);
    if (members.empty()) {
        groups_.erase(groupEntry(item));
    } else {
        // The key is a view of the leaving item's path: it becomes one of a member that stays.
        // The group's entry keeps its place, so the members' links to it hold.
        if (item.group_->first.data() == item.Filename.data()) {
            auto entry = groups_.extract(groupEntry(item));
            entry.key() = groupKeyOf(*members.front());
            groups_.insert(std::move(entry));
        }
        updateFollowers(members);
    }
    item.IsPairFollower = false;
    item.group_ = nullptr;
}

void TBatchList::renumberFrom(std::size_t first)
{
    for (std::size_t i = first; i < items_.size(); ++i)
        items_[i]->listPosition_ = i;
}

std::unique_ptr<TRenInfo> TBatchList::Remove(TRenInfo& item)
{
    const std::ptrdiff_t index = IndexOf(item);
    if (index < 0)
        return nullptr;
    leaveGroup(item);
    RemoveThumbnail(item);
    std::unique_ptr<TRenInfo> owned = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    renumberFrom(static_cast<std::size_t>(index));
    owned->OwnerList = nullptr;
    return owned;
}

void TBatchList::Delete(TRenInfo& item)
{
    Remove(item);
}

void TBatchList::Delete(std::size_t index)
{
    if (index < items_.size())
        Remove(*items_[index]);
}

std::size_t TBatchList::DeleteIf(const std::function<bool(const TRenInfo&)>& pred)
{
    // Ask about every item before changing anything: a predicate that throws half-way must not
    // leave emptied slots behind.
    std::vector<char> doomed(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        doomed[i] = pred(*items_[i]) ? 1 : 0;

    std::size_t kept = 0;
    const std::size_t before = items_.size();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        std::unique_ptr<TRenInfo>& item = items_[i];
        if (doomed[i] != 0) {
            leaveGroup(*item);
            RemoveThumbnail(*item);
            item.reset();
        } else {
            if (kept != i)
                items_[kept] = std::move(item);
            items_[kept]->listPosition_ = kept;
            ++kept;
        }
    }
    items_.resize(kept);
    return before - kept;
}

void TBatchList::Clear()
{
    for (auto& item : items_)
        RemoveThumbnail(*item);
    groups_.clear();
    items_.clear();
}

void TBatchList::Exchange(std::ptrdiff_t a, std::ptrdiff_t b)
{
    const auto count = static_cast<std::ptrdiff_t>(items_.size());
    if (a < 0 || b < 0 || a >= count || b >= count || a == b)
        return;
    std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
    items_[static_cast<std::size_t>(a)]->listPosition_ = static_cast<std::size_t>(a);
    items_[static_cast<std::size_t>(b)]->listPosition_ = static_cast<std::size_t>(b);
}

void TBatchList::Sort(const std::function<bool(const TRenInfo&, const TRenInfo&)>& less)
{
    std::stable_sort(items_.begin(), items_.end(),
                     [&less](const auto& a, const auto& b) { return less(*a, *b); });
    renumberFrom(0);
}

void TBatchList::Reorder(const std::vector<std::size_t>& order)
{
    std::vector<bool> seen(items_.size(), false);
    if (order.size() != items_.size())
        throw std::invalid_argument("Reorder: not a permutation of the list");
    for (std::size_t from : order) {
        if (from >= items_.size() || seen[from])
            throw std::invalid_argument("Reorder: not a permutation of the list");
        seen[from] = true;
    }
    std::vector<std::unique_ptr<TRenInfo>> reordered;
    reordered.reserve(items_.size());
    for (std::size_t from : order)
        reordered.push_back(std::move(items_[from]));
    items_ = std::move(reordered);
    renumberFrom(0);
}

namespace {

// Whether an item's file name (without folder) matches: a regular expression, or a mask without
// regard to case (a pattern without "*" becomes "*pattern*"; a name without "." is matched with
// one appended, so "*.*" takes names without an extension too). A bad expression throws here,
// before any item is looked at.
std::function<bool(const TRenInfo&)> namePattern(std::string_view pattern, bool isRegex)
{
    if (isRegex) {
        auto regex = std::make_shared<TRegex>(std::string(pattern));
        regex->compile();
        return [regex](const TRenInfo& item) { return regex->exec(fileNamePart(item.Filename)); };
    }
    std::string mask = pattern.find('*') == std::string_view::npos
                           ? "*" + std::string(pattern) + "*"
                           : std::string(pattern);
    return [mask = std::move(mask)](const TRenInfo& item) {
        const std::string_view name = fileNamePart(item.Filename);
        return name.find('.') == std::string_view::npos ? MatchesMask(std::string(name) + ".", mask)
                                                        : MatchesMask(name, mask);
    };
}

} // namespace

void TBatchList::MarkByPattern(bool Unmark, bool Invert, std::string_view Pattern, bool IsRegex)
{
    const auto matches = namePattern(Pattern, IsRegex);
    for (auto& item : items_) {
        if (!Unmark && item->Checked)
            continue;
        bool matched = matches(*item);
        if (Invert)
            matched = !matched;
        if (!Unmark)
            item->Checked = matched;
        else if (matched)
            item->Checked = false;
    }
}

std::size_t TBatchList::DeleteByPattern(std::string_view Pattern, bool IsRegex)
{
    return DeleteIf(namePattern(Pattern, IsRegex));
}

std::span<TRenInfo* const> TBatchList::GroupOf(const TRenInfo& item) const
{
    if (IndexOf(item) < 0 || item.group_ == nullptr)
        return {};
    return item.group_->second;
}

TRenInfo* TBatchList::LeaderOf(const TRenInfo& item) const
{
    const std::span<TRenInfo* const> members = GroupOf(item);
    return members.empty() ? nullptr : members.front();
}

bool TBatchList::TakesLeadersName(const TRenInfo& item, bool pairRename) const
{
    if (!pairRename || !item.isFile)
        return false;
    const std::span<TRenInfo* const> members = GroupOf(item);
    return members.size() > 1 && members.front() != &item;
}

} // namespace nmw
