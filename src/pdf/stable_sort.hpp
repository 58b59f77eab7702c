#pragma once
// A stable merge sort that is well defined for any comparator: std::stable_sort requires a
// strict weak order, which "a NaN compares equal to everything" is not.

#include <cstddef>
#include <utility>
#include <vector>

namespace trovik::pdf {

template <typename T, typename Less>
void stable_merge_sort(std::vector<T>& items, Less less) {
    std::size_t n = items.size();
    if (n < 2) return;
    std::vector<T> buffer(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            std::size_t mid = std::min(left + width, n);
            std::size_t right = std::min(left + 2 * width, n);
            std::size_t i = left, j = mid, k = left;
            // Take from the right half only when it is strictly less: equal items keep their order.
            while (i < mid && j < right) (*to)[k++] = less((*from)[j], (*from)[i]) ? std::move((*from)[j++]) : std::move((*from)[i++]);
            while (i < mid) (*to)[k++] = std::move((*from)[i++]);
            while (j < right) (*to)[k++] = std::move((*from)[j++]);
        }
        std::swap(from, to);
    }
    if (from != &items) items = std::move(*from);
}

}  // namespace trovik::pdf
