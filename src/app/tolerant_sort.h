#pragma once

// A stable merge sort for comparisons that need not be a strict weak order. The natural order of
// names is one: it compares numbers by value only where the texts before them are equal byte for
// byte, and by bytes with case folded otherwise, so "img9" < "img10", "img10" < "IMG2" and
// "IMG2" < "img9" form a cycle. std::sort and std::stable_sort leave the
// result (and, for std::sort, the bounds of the array) undefined for such a comparison. This sort
// only ever compares two elements inside the range and writes positions it owns, so whatever
// less answers it ends after O(n log n) comparisons with a permutation of the input, and:
// - every neighbour pair of the result is in order: less(next, previous) is false;
// - elements for which less is false both ways keep their relative order;
// - where less is a strict weak order on the elements given, the result is the sorted order.

#include <cstddef>
#include <utility>
#include <vector>

namespace nmw {

template <class T, class Less> void stableSortTolerant(std::vector<T>& items, Less less)
{
    const std::size_t n = items.size();
    if (n < 2)
        return;
    // Runs of kRun sorted by guarded insertion: an element moves left only past elements that
    // compare greater, and the scan stops at the run's start whatever the comparison says.
    constexpr std::size_t kRun = 16;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t end = start + kRun < n ? start + kRun : n;
        for (std::size_t i = start + 1; i < end; ++i) {
            std::size_t j = i;
            if (!less(items[j], items[j - 1]))
                continue;
            T moving = std::move(items[i]);
            do {
                items[j] = std::move(items[j - 1]);
                --j;
            } while (j > start && less(moving, items[j - 1]));
            items[j] = std::move(moving);
        }
    }
    if (n <= kRun)
        return;
    // Merging two runs whose neighbours are in order keeps them in order: the head taken next is
    // either the taken element's own successor, or the other run's head, which was compared with
    // the taken element and did not sort before it (or did, when it is taken itself).
    std::vector<T> buffer(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t mid = left + width < n ? left + width : n;
            const std::size_t right = mid + width < n ? mid + width : n;
            std::size_t a = left;
            std::size_t b = mid;
            std::size_t out = left;
            while (a < mid && b < right)
                (*to)[out++] =
                    std::move(less((*from)[b], (*from)[a]) ? (*from)[b++] : (*from)[a++]);
            while (a < mid)
                (*to)[out++] = std::move((*from)[a++]);
            while (b < right)
                (*to)[out++] = std::move((*from)[b++]);
        }
        std::swap(from, to);
    }
    if (from != &items)
        items = std::move(*from);
}

} // namespace nmw
