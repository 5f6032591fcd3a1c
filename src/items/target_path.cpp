/*
 * Reduces paths to one textual form by replaying their parts on a stack, and indexes list
 * positions by such keys. In the index, an open-addressing table leads from a key's hash to its
 * first and last position, and next_ and previous_ chain the positions between them. Append and
 * Change go through link and unlink, which keep chains, slots and counters in step. A slot holds
 * no text: lookups compare with keys_ at the slot's first position, so that text must stay
 * unchanged while the position is linked.
 */
#include "items/target_path.h"

#include <cstdint>
#include <functional>
#include <vector>

#include "items/ren_info.h"

namespace nmw {

namespace {

// Calls visit with every part between "/" in order, the empty ones included.
template <typename TVisit> void forEachPart(std::string_view path, TVisit visit)
{
    // A trailing "/" leaves start equal to path.size(), so the loop runs once more: "a/" yields
    // "a" at 0 and "" at 2.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        visit(path.substr(start, end - start), start);
        start = end + 1;
    }
}

} // namespace

// Most paths are already normal; finding that out is one scan without any allocation.
bool IsLexicallyNormalPath(std::string_view path)
{
    if (path.empty() || path == "/")
        return true;
    if (path.back() == '/')
        return false;
    bool normal = true;
    forEachPart(path, [&](std::string_view part, std::size_t start) {
        // The empty part at 0 is what precedes a leading "/", so "/a" passes; an empty part
        // further on comes from "//".
        if ((part.empty() && start != 0) || part == "." || part == "..")
            normal = false;
    });
    return normal;
}

std::string LexicallyNormalPath(std::string_view path)
{
    if (IsLexicallyNormalPath(path))
        return std::string(path);
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    forEachPart(path, [&](std::string_view part, std::size_t) {
        if (part.empty() || part == ".")
            return;
        if (part == "..") {
            // In "/a/x/../b.jpg" the ".." pops "x". With nothing to pop, an absolute path drops it
            // ("/../a" becomes "/a") and a relative one keeps it. A kept ".." is not popped by the
            // next, so "../../a" stays whole.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            return;
        }
        parts.push_back(part);
    });
    std::string result;
    result.reserve(path.size());
    for (const std::string_view part : parts) {
        if (absolute || !result.empty())
            result.push_back('/');
        result.append(part);
    }
    // Everything cancelled out: "/a/.." becomes "/" and "a/.." becomes ".".
    if (result.empty())
        result = absolute ? "/" : ".";
    return result;
}

std::string NormalNewFullName(const TRenInfo& item)
{
    std::string path = item.GetNewFullName();
    return IsLexicallyNormalPath(path) ? path : LexicallyNormalPath(path);
}

TNewPathIndex::THolders::iterator TNewPathIndex::THolders::lower_bound(std::int32_t position) const
{
    // The chain ascends, so the first position not below the given one ends the walk; without one
    // the result equals end().
    iterator it = begin();
    while (it != end() && *it < position)
        ++it;
    return it;
}

void TNewPathIndex::Clear()
{
    keys_.clear();
    next_.clear();
    previous_.clear();
    slots_.clear();
    slotsUsed_ = 0;
    slotsLive_ = 0;
}

void TNewPathIndex::Reserve(std::size_t count)
{
    keys_.reserve(count);
    next_.reserve(count);
    previous_.reserve(count);
    // Twice the count keeps the table at most half full, so count distinct keys fit without a
    // rebuild in link: 100 keys give 256 slots. The table is never made smaller here.
    std::size_t size = 16;
    while (size < count * 2)
        size *= 2;
    if (size > slots_.size())
        rebuild(size);
}

std::size_t TNewPathIndex::find(std::string_view key, std::size_t hash) const
{
    // Needs a table that is not empty and has a kFree slot, since only a match or a kFree slot
    // ends the probe. The low hash bits choose the start and the high 32 form the tag, which
    // spares most text comparisons.
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t free = SIZE_MAX;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const TSlot& slot = slots_[i];
        if (slot.first == kFree)
            return free != SIZE_MAX ? free : i;
        // The key may sit beyond a gone slot, so the search goes on, remembering the first gone
        // slot for reuse.
        if (slot.first == kGone) {
            if (free == SIZE_MAX)
                free = i;
        } else if (slot.tag == tag && keys_[static_cast<std::size_t>(slot.first)] == key) {
            return i;
        }
    }
}

void TNewPathIndex::rebuild(std::size_t size)
{
    std::vector<TSlot> old = std::move(slots_);
    slots_.assign(size, TSlot());
    slotsUsed_ = 0;
    for (const TSlot& slot : old) {
        if (slot.first < 0)
            continue;
        const std::string& key = keys_[static_cast<std::size_t>(slot.first)];
        // The slot moves whole, since chains refer to positions and not to slots. The hash is
        // computed again because the slot keeps only its upper half.
        slots_[find(key, std::hash<std::string_view>()(key))] = slot;
        ++slotsUsed_;
    }
}

std::int32_t TNewPathIndex::link(std::int32_t position)
{
    const auto p = static_cast<std::size_t>(position);
    // Gone slots count as used until the table is rebuilt, which leaves it at most a quarter
    // full, so that keys that come and go do not rebuild it again and again.
    if ((slotsUsed_ + 1) * 2 > slots_.size()) {
        // With 16 slots, 8 of them used, a table with 3 live keys stays at 16 and just sheds the
        // gone slots, while one with 8 live keys grows to 64.
        std::size_t size = 16;
        while (size < (slotsLive_ + 1) * 4)
            size *= 2;
        rebuild(size);
    }
    const std::size_t hash = std::hash<std::string_view>()(keys_[p]);
    TSlot& slot = slots_[find(keys_[p], hash)];
    if (slot.first < 0) {
        // A reused gone slot is already part of slotsUsed_.
        if (slot.first == kFree)
            ++slotsUsed_;
        ++slotsLive_;
        slot = {static_cast<std::uint32_t>(hash >> 32), position, position, 1};
        next_[p] = -1;
        previous_[p] = -1;
        return -1;
    }
    const std::int32_t first = slot.first;
    // In list order: most positions come after every other holder of their key.
    std::int32_t before = slot.last;
    while (before >= 0 && before > position)
        before = previous_[static_cast<std::size_t>(before)];
    // Linking 3 into the chain 2, 5 stops at before = 2: 3 gets previous 2 and next 5, and both
    // neighbours are pointed at 3. With no smaller holder the position becomes the new first.
    previous_[p] = before;
    next_[p] = before >= 0 ? next_[static_cast<std::size_t>(before)] : slot.first;
    if (before >= 0)
        next_[static_cast<std::size_t>(before)] = position;
    else
        slot.first = position;
    if (next_[p] >= 0)
        previous_[static_cast<std::size_t>(next_[p])] = position;
    else
        slot.last = position;
    ++slot.count;
    return first;
}

void TNewPathIndex::unlink(std::int32_t position)
{
    const auto p = static_cast<std::size_t>(position);
    TSlot& slot = slots_[find(keys_[p], std::hash<std::string_view>()(keys_[p]))];
    if (slot.first < 0)
        return;
    const std::int32_t before = previous_[p];
    const std::int32_t after = next_[p];
    if (before >= 0)
        next_[static_cast<std::size_t>(before)] = after;
    else
        slot.first = after;
    if (after >= 0)
        previous_[static_cast<std::size_t>(after)] = before;
    else
        slot.last = before;
    if (--slot.count == 0) {
        // Marked gone and not free, because a free slot would end the probe for keys stored
        // further along. slotsUsed_ therefore stays as it is.
        slot = {0, kGone, -1, 0};
        --slotsLive_;
    }
}

std::int32_t TNewPathIndex::Append(std::string key)
{
    const auto position = static_cast<std::int32_t>(keys_.size());
    // All three vectors must have an entry for the position before link reads and writes them.
    keys_.push_back(std::move(key));
    next_.push_back(-1);
    previous_.push_back(-1);
    return link(position);
}

void TNewPathIndex::Change(std::size_t position, std::string key)
{
    if (keys_[position] == key)
        return;
    const auto p = static_cast<std::int32_t>(position);
    // Unlink first: it finds the slot through the old text, which may also be the text the slot
    // itself is compared by.
    unlink(p);
    keys_[position] = std::move(key);
    link(p);
}

TNewPathIndex::THolders TNewPathIndex::Holders(std::string_view key) const
{
    // find would compute its mask from a size of 0 and index into nothing.
    if (slots_.empty())
        return {};
    const TSlot& slot = slots_[find(key, std::hash<std::string_view>()(key))];
    if (slot.first < 0)
        return {};
    return {next_.data(), slot.first, static_cast<std::size_t>(slot.count)};
}

} // namespace nmw
