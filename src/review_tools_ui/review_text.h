#pragma once
// Texts, targets and a colour shared by the review screen and its section
// painters.

#include <cstdint>
#include <string>
#include <string_view>

#include "paint/painter.h"
#include "review_tools/review_workspace.h"
#include "ui/ui_target.h"

namespace review_tools_ui {

// "mm:ss.t": minutes padded to two digits at least, all by integer
// division (75,300 ms reads 01:15.3).
std::string review_time_text(std::uint64_t ms);

// Joins display texts with "   ·   ".
inline constexpr std::string_view kJoin = "   \u00b7   ";

// The outline of a text box or card at rest; also an unlit timeline segment.
inline constexpr paint::Color kReviewOutline = 0xFF405360;

// The hit target of a review action, which the shell hands to the review
// tools as it is.
ui::UiTarget review_target(const review_tools::ReviewAction& action);

// A pixel step for `Scroll`: truncated toward zero, saturating at the
// 32-bit range, 0 for a value that is not a number.
std::int32_t scroll_step_pixels(float value);

}  // namespace review_tools_ui
