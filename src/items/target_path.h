#pragma once

// The form in which the runner and the collision rules compare new paths: "/a/x/../b.jpg",
// "/a//b.jpg" and "/a/./b.jpg" all name "/a/b.jpg", and must be found to collide.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nmw {

class TRenInfo;

// Path with "//" collapsed, "." dropped and ".." taking away the part before it (lexically, links
// are not followed), without a trailing "/" (the root stays "/"). ".." at the root stays at the
// root. A relative path stays relative, and stays as it is when ".." would climb out of it.
std::string LexicallyNormalPath(std::string_view path);
// Whether LexicallyNormalPath gives the path back unchanged.
bool IsLexicallyNormalPath(std::string_view path);

// The item's new full path (NewPath, then NewName) in normal form.
std::string NormalNewFullName(const TRenInfo& item);

// The items of a list by a key of their new path: each position's key and, per key, the positions
// that have it, in list order. Kept up to date as names change, it finds the items that share a
// new path with a hash lookup and a short walk, so a run with many collisions stays linear. The
// positions of one key form a chain through two numbers per position, and the table of keys holds
// no texts of its own: a list of any length costs a few blocks, not a few per position.
class TNewPathIndex
{
public:
    // The positions that have one key, in list order. Valid until the index next changes.
    class THolders
    {
    public:
        class iterator
        {
        public:
            using value_type = std::int32_t;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const std::int32_t* next, std::int32_t at) : next_(next), at_(at) {}
            std::int32_t operator*() const { return at_; }
            iterator& operator++()
            {
                at_ = next_[at_];
                return *this;
            }
            iterator operator++(int)
            {
                iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const iterator& other) const { return at_ == other.at_; }

        private:
            const std::int32_t* next_ = nullptr;
            std::int32_t at_ = -1;
        };

        THolders() = default;
        THolders(const std::int32_t* next, std::int32_t first, std::size_t count)
            : next_(next), first_(first), count_(count)
        {
        }
        iterator begin() const { return {next_, first_}; }
        iterator end() const { return {next_, -1}; }
        bool empty() const { return count_ == 0; }
        std::size_t size() const { return count_; }
        // The first holder at or after position.
        iterator lower_bound(std::int32_t position) const;

    private:
        const std::int32_t* next_ = nullptr;
        std::int32_t first_ = -1;
        std::size_t count_ = 0;
    };

    void Clear();
    void Reserve(std::size_t count);
    // Gives the next position (Count()) the key; the first position that had it already, or -1.
    std::int32_t Append(std::string key);
    // Moves a position to another key.
    void Change(std::size_t position, std::string key);
    std::size_t Count() const { return keys_.size(); }
    // Stays valid, and follows Change, as long as no key is appended.
    const std::string& KeyAt(std::size_t position) const { return keys_[position]; }
    // The positions that have the key, in list order; empty when none.
    THolders Holders(std::string_view key) const;
    // Whether another position has the key of this one (no lookup of the key).
    bool Shared(std::size_t position) const { return next_[position] >= 0 || previous_[position] >= 0; }

private:
    // One key: its first and last position, how many have it, and part of its hash. first is
    // kFree for a slot never used and kGone for one whose key went.
    struct TSlot
    {
        std::uint32_t tag = 0;
        std::int32_t first = kFree;
        std::int32_t last = -1;
        std::int32_t count = 0;
    };
    static constexpr std::int32_t kFree = -1;
    static constexpr std::int32_t kGone = -2;

    // The slot of key, or the slot where it would go (kFree) when absent.
    std::size_t find(std::string_view key, std::size_t hash) const;
    // Puts the position into its key's chain; the key's first position before, or -1.
    std::int32_t link(std::int32_t position);
    void unlink(std::int32_t position);
    // Makes the table size slots (a power of two) and puts the keys in use back.
    void rebuild(std::size_t size);

    std::vector<std::string> keys_;
    // The next and previous position of the same key; -1 at either end.
    std::vector<std::int32_t> next_;
    std::vector<std::int32_t> previous_;
    // Open addressing; the size is a power of two and at least twice the slots in use.
    std::vector<TSlot> slots_;
    // Slots of a key, gone ones included, and slots of a key in use.
    std::size_t slotsUsed_ = 0;
    std::size_t slotsLive_ = 0;
};

} // namespace nmw
