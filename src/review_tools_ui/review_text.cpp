/*
 * Formats a millisecond count for display, wraps a review action as a hit target and narrows a
 * float to a whole pixel step.
 */
#include "review_tools_ui/review_text.h"

#include <cmath>
#include <limits>

#include "fmt/format.h"

namespace review_tools_ui {

std::string review_time_text(std::uint64_t ms) {
    return fmt::format("{:02}:{:02}.{}", ms / 60000, (ms / 1000) % 60, (ms / 100) % 10);
}

ui::UiTarget review_target(const review_tools::ReviewAction& action) {
    return ui::action_target(ui::app_action::Review{action});
}

std::int32_t scroll_step_pixels(float value) {
    if (std::isnan(value)) return 0;
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    // As a float, `high` rounds up to 2147483648, which no longer fits, so the comparison must
    // include equality.
    if (value <= static_cast<float>(low)) return low;
    if (value >= static_cast<float>(high)) return high;
    return static_cast<std::int32_t>(value);
}

}  // namespace review_tools_ui
