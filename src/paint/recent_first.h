#pragma once
// The painter's caches are short lists kept most recently used first: a
// frame looks each entry up, the one it uses moves to the front, and the
// oldest goes beyond a bound. Internal to the painter.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace paint::detail {

// The entry that `is` finds, moved to the front; else the one `make` makes
// (an empty optional: none), put in front, the oldest let go beyond
// `limit`. Null when there is none.
template <typename T, typename Is, typename Make>
T* recent_first(std::deque<T>& entries, std::size_t limit, Is&& is, Make&& make) {
    const auto hit = std::ranges::find_if(entries, std::forward<Is>(is));
    if (hit == entries.end()) {
        std::optional<T> made = std::forward<Make>(make)();
        if (!made) return nullptr;
        entries.push_front(std::move(*made));
        while (entries.size() > limit) entries.pop_back();
    } else if (hit != entries.begin()) {
        T found = std::move(*hit);
        entries.erase(hit);
        entries.push_front(std::move(found));
    }
    return &entries.front();
}

}  // namespace paint::detail
