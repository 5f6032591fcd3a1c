/*
 * Turns a drawn candidate into a value not yet given out, walking up through its range and
 * wrapping at the top. One set of taken values serves all ranges, while skip pointers are kept per
 * range because each wraps elsewhere. Every path through Take raises the count, which later
 * spreads the repeats once a range is full.
 */
#include "tags/random_values.h"

#include <vector>

namespace nmw {

std::size_t TUsedRandomValues::TRangeKeyHash::operator()(const TRangeKey& key) const noexcept
{
    const auto a = static_cast<std::uint64_t>(key.low);
    const auto b = static_cast<std::uint64_t>(key.high);
    return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2)));
}

std::int64_t TUsedRandomValues::Take(std::int64_t low, std::int64_t high, std::int64_t candidate)
{
    // Ranges come from 32-bit tag parameters, so none of this overflows 64 bits.
    const std::int64_t width = high - low + 1;
    const auto next = [&](std::int64_t value) { return value >= high ? low : value + 1; };
    // A step back onto the same value counts as a full lap: for low = high = 5 the distance is 0 +
    // 1, which ends the walk.
    const auto distance = [&](std::int64_t from, std::int64_t to) {
        const std::int64_t d = to - from;
        return d > 0 ? d : d + width;
    };

    if (used_.size() >= kMaxRecordedValues) {
        ++count_;
        return candidate;
    }
    std::int64_t value = candidate;
    if (used_.contains(value)) {
        TSkips& skips = skips_[TRangeKey{low, high}];
        std::vector<std::int64_t> path;
        std::int64_t travelled = 0;
        while (used_.contains(value) && travelled < width) {
            path.push_back(value);
            const auto skip = skips.find(value);
            const std::int64_t to = skip != skips.end() ? skip->second : next(value);
            travelled += distance(value, to);
            value = to;
        }
        if (travelled >= width) {
            // Every value of the range is taken: one step per value given out so far.
            const auto steps = static_cast<std::int64_t>(count_ % static_cast<std::size_t>(width));
            // With 1 to 3 taken, count 4 and candidate 2, steps is 1 and the value 3.
            value = low + (candidate - low + steps) % width;
        } else {
            for (const std::int64_t passed : path)
                skips[passed] = value;
        }
    }
    used_.insert(value);
    ++count_;
    return value;
}

void TUsedRandomValues::clear()
{
    used_.clear();
    skips_.clear();
    count_ = 0;
}

} // namespace nmw
