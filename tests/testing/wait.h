#pragma once
// Tests wait for a condition (a window, a file, a frame), never for a fixed
// time: on a loaded machine the wait only grows. The limit only ends a run
// whose condition never comes, so it is generous: a sanitizer build on a
// busy machine can take many times as long as on an idle one, and a real
// fault costs nothing more than a slower report.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <thread>

namespace testing_support {

inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::minutes(3);

// Polls `condition` until it holds or `limit` passes. `what` names the
// awaited condition for the failure's message ("the second copy's message
// box"), e.g. ASSERT_TRUE(wait_until(..., "the first frame")).
template <class Condition>
::testing::AssertionResult wait_until(Condition condition, std::string_view what,
                                      std::chrono::milliseconds limit = kWaitLimit) {
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (condition()) return ::testing::AssertionSuccess();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return ::testing::AssertionFailure() << "waited " << waited.count() / 1000.0 << " s for " << what
                                         << ", which never came";
}

// The limit of `ends_within`: ending threads that were told to end takes
// moments, so a minute is already many times what a loaded machine needs.
inline constexpr std::chrono::milliseconds kEndLimit = std::chrono::seconds(30);

// Runs `step` (the end of threads: a join, an owner dropped) on a thread of
// its own and waits at most `limit` for it to return. A step that never
// returns cannot be joined, and would hold the program at its exit until
// ctest's limit long after: the failure, naming `what`, is printed and the
// test program ends at once instead.
inline void ends_within(const std::function<void()>& step, std::string_view what,
                        std::chrono::milliseconds limit = kEndLimit) {
    std::atomic<bool> returned{false};
    std::thread ender([&] {
        step();
        returned = true;
    });
    if (auto ended = wait_until([&] { return returned.load(); }, what, limit); !ended) {
        ADD_FAILURE() << ended.message() << ": it did not end when told to";
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
    ender.join();
}

}  // namespace testing_support
