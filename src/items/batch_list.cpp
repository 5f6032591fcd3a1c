#include "items/batch_list.h"

#include <algorithm>

#include "app/file_listing.h"
#include "app/path_parts.h"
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

std::string TBatchList::GroupKey(std::string_view filename, std::string_view extension)
{
    std::string key = asciiLower(filename);
    if (extension.size() <= key.size())
        key.resize(key.size() - extension.size());
    return key;
}

TRenInfo& TBatchList::Add(std::unique_ptr<TRenInfo>&& item)
{
    std::string key = GroupKey(item->Filename, item->Extension);
    std::vector<TRenInfo*>& members = groups_[key];
    for (TRenInfo* member : members)
        if (member->Filename == item->Filename)
            throw EAlreadyInListException(member, members.front());

    TRenInfo* added = item.get();
    if (!members.empty() && added->isFile && takesLead(*added, *members.front()))
        members.insert(members.begin(), added);
    else
        members.push_back(added);
    updateFollowers(members);

    added->groupKey_ = std::move(key);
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

void TBatchList::leaveGroup(TRenInfo& item)
{
    const auto group = groups_.find(item.groupKey_);
    if (group == groups_.end())
        return;
    std::vector<TRenInfo*>& members = group->second;
    std::erase(members, &item);
    if (members.empty())
        groups_.erase(group);
    else
        updateFollowers(members);
    item.IsPairFollower = false;
    item.groupKey_.clear();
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

void TBatchList::MarkByPattern(bool Unmark, bool Invert, std::string_view Pattern, bool IsRegex)
{
    std::unique_ptr<TRegex> regex;
    std::string mask;
    if (IsRegex) {
        regex = std::make_unique<TRegex>(std::string(Pattern));
        regex->compile();
    } else {
        mask = Pattern.find('*') == std::string_view::npos ? "*" + std::string(Pattern) + "*"
                                                           : std::string(Pattern);
    }
    for (auto& item : items_) {
        if (!Unmark && item->Checked)
            continue;
        const std::string_view name = fileNamePart(item->Filename);
        bool matched;
        if (regex) {
            matched = regex->exec(name);
        } else {
            matched = name.find('.') == std::string_view::npos
                          ? MatchesMask(std::string(name) + ".", mask)
                          : MatchesMask(name, mask);
        }
        if (Invert)
            matched = !matched;
        if (!Unmark)
            item->Checked = matched;
        else if (matched)
            item->Checked = false;
    }
}

std::span<TRenInfo* const> TBatchList::GroupOf(const TRenInfo& item) const
{
    if (IndexOf(item) < 0)
        return {};
    const auto group = groups_.find(item.groupKey_);
    if (group == groups_.end())
        return {};
    return group->second;
}

TRenInfo* TBatchList::LeaderOf(const TRenInfo& item) const
{
    const std::span<TRenInfo* const> members = GroupOf(item);
    return members.empty() ? nullptr : members.front();
}

} // namespace nmw
