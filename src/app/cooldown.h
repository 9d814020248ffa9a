#pragma once
// The panel's Retry-After back-off. Every starter of panel work consults it;
// a panel error's wait extends it, never shortens it.

#include <chrono>
#include <optional>
#include <string>

namespace app {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

struct Cooldown {
    std::optional<Instant> start;  // none: never started
    Duration wait{0};
};

// The time left; none when the cooldown is over or never started.
std::optional<Duration> cooldown_remaining(const Cooldown& cooldown, Instant now);
// Folds a Retry-After wait in: the cooldown ends at the later of its end and
// now + wait.
void extend_cooldown(Cooldown& cooldown, std::optional<Duration> wait, Instant now);
// "The panel asked you to wait. Try again in 4 seconds." while it runs.
std::optional<std::string> check_panel_cooldown(const Cooldown& cooldown, Instant now);

}  // namespace app
