#pragma once

// An ordered list of items that owns them, with a second view grouping the items that share
// folder and base name: the file pairs (IMG_0001.JPG with IMG_0001.CR2 and IMG_0001.XMP, a video
// with its sidecar files). Member 0 of a group is its leader; when pair renaming is on, the other
// members take the leader's new name.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "items/ren_info.h"

namespace nmw {

// The path is already in the list. Carries the item that holds it and the leader of its group.
class EAlreadyInListException : public std::runtime_error
{
public:
    EAlreadyInListException(TRenInfo* existing, TRenInfo* leader)
        : std::runtime_error("File already in list"), Item(existing), Leader(leader)
    {
    }
    TRenInfo* Item;
    TRenInfo* Leader;
};

class TBatchList
{
public:
    TBatchList() = default;
    ~TBatchList();
    TBatchList(const TBatchList&) = delete;
    TBatchList& operator=(const TBatchList&) = delete;

    // Makes room for Count items, so that adding a long list of paths moves nothing on the way.
    void Reserve(std::size_t count);
    // Appends the item and places it in its pair group; the list takes it over and sets its
    // OwnerList. Throws EAlreadyInListException when the same path (compared exactly: Linux names
    // differing in case are two files) is already in the list; the item then stays with the
    // caller. Where the file system tells case apart, two files whose whole names differ only in
    // case (IMG.JPG and img.JPG), or that lie in folders whose names differ only in case, are
    // never one pair: the later one goes to another group of the same key, preferably one whose
    // base name it spells exactly (img.JPG joins img.xmp, not IMG.xmp), else to a new one. Where
    // the file system folds case, both spellings are one entry and pair as before.
    TRenInfo& Add(std::unique_ptr<TRenInfo>&& item);

    std::size_t Count() const { return items_.size(); }
    TRenInfo& operator[](std::size_t index) { return *items_.at(index); }
    const TRenInfo& operator[](std::size_t index) const { return *items_.at(index); }
    TRenInfo& GetItem(std::size_t index) { return *items_.at(index); }
    std::size_t CheckedCount() const;
    // The position of an item of this list, without searching; -1 for an item of another list.
    std::ptrdiff_t IndexOf(const TRenInfo& item) const;

    // Takes the item out of the list and of its group and hands it back; its thumbnail is
    // dropped. nullptr when the item is not in this list.
    std::unique_ptr<TRenInfo> Remove(TRenInfo& item);
    // Remove, then free.
    void Delete(TRenInfo& item);
    void Delete(std::size_t index);
    // Frees every item for which pred is true, in linear time. When pred throws, the list stays
    // as it was.
    std::size_t DeleteIf(const std::function<bool(const TRenInfo&)>& pred);
    void Clear();
    // Swaps two positions when both are valid and differ. Groups are not touched.
    void Exchange(std::ptrdiff_t a, std::ptrdiff_t b);
    // Reorders the list (stable); groups are not touched.
    void Sort(const std::function<bool(const TRenInfo&, const TRenInfo&)>& less);
    // Position i takes the item at position order[i]; order must be a permutation of the
    // positions (std::invalid_argument otherwise, the list unchanged). Groups are not touched.
    void Reorder(const std::vector<std::size_t>& order);

    // Sets Checked by a wildcard mask on the file name (a pattern without "*" becomes *pattern*)
    // or by a regular expression (compiled before any item changes; a bad one throws). Mark mode
    // checks the unchecked items that match; Unmark unchecks the matching items and leaves the
    // others alone; Invert tests "does not match".
    void MarkByPattern(bool Unmark, bool Invert, std::string_view Pattern, bool IsRegex);
    // Frees the items whose file name matches, by the same rules; a bad expression throws and
    // frees nothing. Returns how many went.
    std::size_t DeleteByPattern(std::string_view Pattern, bool IsRegex);

    // The pair group of an item of this list, leader first; empty for an item of another list.
    std::span<TRenInfo* const> GroupOf(const TRenInfo& item) const;
    TRenInfo* LeaderOf(const TRenInfo& item) const;
    // Whether a run hands this item its leader's new name instead of running the methods on it:
    // with pair renaming (in the files list) a file that does not lead its group of more than
    // one. The runner splits its items by it, and whatever lines itself up with the items the
    // methods see (the List method of a CSV import) asks the same.
    bool TakesLeadersName(const TRenInfo& item, bool pairRename) const;
    // Group keys compare without regard to ASCII case.
    struct TGroupKeyHash
    {
        std::size_t operator()(std::string_view key) const;
    };
    struct TGroupKeyEqual
    {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    // Group key (the path without its last extension, ASCII case ignored) to members, leader
    // first. A key is a view of one member's own path, so a group costs no copy of it. A key
    // holds more than one group only where paths that differ only in case are kept apart (Add).
    using TGroupMap = std::unordered_multimap<std::string_view, std::vector<TRenInfo*>,
                                              TGroupKeyHash, TGroupKeyEqual>;
    const TGroupMap& Groups() const { return groups_; }

private:
    void renumberFrom(std::size_t first);
    void leaveGroup(TRenInfo& item);
    TGroupMap::iterator groupEntry(const TRenInfo& item);

    std::vector<std::unique_ptr<TRenInfo>> items_;
    TGroupMap groups_;
};

} // namespace nmw
