#pragma once
// Tests wait for a condition (a window, a file, a frame), never for a fixed
// time: on a loaded machine the wait only grows. The limit ends a run whose
// condition never comes.

#include <chrono>
#include <thread>

namespace testing_support {

// Polls `condition` until it holds or `limit` passes; whether it held.
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

}  // namespace testing_support
