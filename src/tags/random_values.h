#pragma once

// The values the random-number tag has given out in the current batch, so that it can give every
// item a value of its own while the range has one left. A drawn value already taken moves up to
// the next free value of its range (past the top it starts again at the bottom). Skip pointers
// over runs of taken values keep that cheap however full the range gets: a batch of 100,000 items
// numbered from a range of 100,000 values costs about as much as one of ten items.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace nmw {

class TUsedRandomValues
{
public:
    // The value for a candidate drawn from [low, high] (low <= high): the candidate itself when
    // it is free, else the next free value of the range. When every value of the range is taken
    // the walk gives up after as many steps as values were given out and its last value stands,
    // taken or not. The value returned is recorded as given out.
    std::int64_t Take(std::int64_t low, std::int64_t high, std::int64_t candidate);

    // The most values one batch keeps a record of (about 40 MiB): a script can ask for random
    // numbers a few million times a second. Past that, values are given out as drawn, without a
    // record and without the promise of being unique.
    static constexpr std::size_t kMaxRecordedValues = std::size_t{1} << 20;

    bool contains(std::int64_t value) const { return used_.contains(value); }
    // Values on record.
    std::size_t recorded() const { return used_.size(); }
    // Values given out, repeats included.
    std::size_t size() const { return count_; }
    // Called when a run starts: random values are unique within one batch only.
    void clear();

private:
    struct TRangeKey
    {
        std::int64_t low = 0;
        std::int64_t high = 0;
        friend bool operator==(const TRangeKey&, const TRangeKey&) = default;
    };
    struct TRangeKeyHash
    {
        std::size_t operator()(const TRangeKey& key) const noexcept;
    };
    // Per range: value -> a value at or after it (cyclically) such that everything between was
    // taken. Values only ever become taken, so a pointer once right stays right.
    using TSkips = std::unordered_map<std::int64_t, std::int64_t>;

    std::unordered_set<std::int64_t> used_;
    std::unordered_map<TRangeKey, TSkips, TRangeKeyHash> skips_;
    std::size_t count_ = 0;
};

} // namespace nmw
