/*
 * Checks the panel cooldown as plain arithmetic on a start instant and a wait, with the current
 * time passed in, so nothing here sleeps. The cases cover the text for a running wait, the time
 * left, and how a new wait merges into one already running.
 */
#include "app/cooldown.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using app::Cooldown;
using app::Instant;

// Well past the clock's epoch, so t0 - 1s is still a positive time.
const Instant t0 = Instant{} + 1000s;

Cooldown running(std::chrono::milliseconds wait) { return Cooldown{t0, wait}; }

TEST(Cooldown, TextNamesTheRemainingWholeSecondsRoundedUp) {
    struct Case {
        std::chrono::milliseconds wait;
        std::chrono::milliseconds elapsed;
        std::optional<std::string> text;
    };
    // 5000 ms less 1800 ms leaves 3200 ms, rounded up to 4; exactly at the end there is no text,
    // not "0 seconds".
    const Case cases[] = {
        {5000ms, 1800ms, "The panel asked you to wait. Try again in 4 seconds."},
        {5000ms, 4500ms, "The panel asked you to wait. Try again in 1 second."},
        {5000ms, 5000ms, std::nullopt},
        {5000ms, 9000ms, std::nullopt},
        {3200ms, 0ms, "The panel asked you to wait. Try again in 4 seconds."},
        {400ms, 0ms, "The panel asked you to wait. Try again in 1 second."},
        {2000ms, 0ms, "The panel asked you to wait. Try again in 2 seconds."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::check_panel_cooldown(running(c.wait), t0 + c.elapsed), c.text)
            << c.wait.count() << " ms wait, " << c.elapsed.count() << " ms elapsed";
    }
    EXPECT_EQ(app::check_panel_cooldown(Cooldown{}, t0), std::nullopt);
}

TEST(Cooldown, RemainingIsTheFullWaitWhenTheClockIsBeforeTheStart) {
    // An earlier clock must not lengthen the wait: 5 s, not 6 s.
    EXPECT_EQ(app::cooldown_remaining(running(5000ms), t0 - 1s), std::optional<app::Duration>(5000ms));
    EXPECT_EQ(app::cooldown_remaining(Cooldown{}, t0), std::nullopt);
}

TEST(Cooldown, ExtendingKeepsTheLaterEnd) {
    // 10 s left: a 2 s wait changes nothing, a 30 s wait moves the end.
    Cooldown cooldown = running(15000ms);
    const Instant now = t0 + 5s;
    // This would end at t0 + 7s, before the running end at t0 + 15s.
    app::extend_cooldown(cooldown, 2s, now);
    EXPECT_EQ(cooldown.start, t0);
    EXPECT_EQ(app::cooldown_remaining(cooldown, now), std::optional<app::Duration>(10s));

    // Ends at t0 + 35s, so the start moves too.
    app::extend_cooldown(cooldown, 30s, now);
    EXPECT_EQ(cooldown.start, now);
    EXPECT_EQ(app::cooldown_remaining(cooldown, now), std::optional<app::Duration>(30s));

    // With no wait given, even a later now must not restart the cooldown.
    app::extend_cooldown(cooldown, std::nullopt, now + 1s);
    EXPECT_EQ(cooldown.start, now);

    // An equal wait leaves the cooldown as it is.
    Cooldown equal = running(10000ms);
    app::extend_cooldown(equal, 10s, t0);
    EXPECT_EQ(equal.start, t0);

    Cooldown fresh;
    app::extend_cooldown(fresh, 3s, t0);
    EXPECT_EQ(app::check_panel_cooldown(fresh, t0), "The panel asked you to wait. Try again in 3 seconds.");
}

}  // namespace
