/*
 * Derives the time left from a start, a length and an instant passed in by the caller; extending
 * and the refusal text both build on that calculation.
 */
#include "app/cooldown.h"

#include <fmt/format.h>

namespace app {

std::optional<Duration> cooldown_remaining(const Cooldown& cooldown, Instant now) {
    if (!cooldown.start) return std::nullopt;
    // An instant before the start counts as no time elapsed, so the remainder never exceeds the
    // wait.
    const Duration elapsed = now < *cooldown.start ? Duration{0} : Duration{now - *cooldown.start};
    if (elapsed >= cooldown.wait) return std::nullopt;
    return cooldown.wait - elapsed;
}

void extend_cooldown(Cooldown& cooldown, std::optional<Duration> wait, Instant now) {
    if (!wait) return;
    const Duration remaining = cooldown_remaining(cooldown, now).value_or(Duration{0});
    // With 5 s left, a 3 s wait changes nothing, while 8 s restarts the cooldown from now.
    if (*wait > remaining) {
        cooldown.start = now;
        cooldown.wait = *wait;
    }
}

std::optional<std::string> check_panel_cooldown(const Cooldown& cooldown, Instant now) {
    const auto remaining = cooldown_remaining(cooldown, now);
    if (!remaining) return std::nullopt;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(*remaining);
    // Rounds up: 3.2 s left reads as 4, and a running cooldown never reads as 0.
    const long long seconds = whole.count() + (*remaining > whole ? 1 : 0);
    return fmt::format("The panel asked you to wait. Try again in {} {}.", seconds,
                       seconds == 1 ? "second" : "seconds");
}

}  // namespace app
