#pragma once
// Eased feedback: one ease-out cubic curve driven by instants, never by
// frame counts. Hover, focus and press values per target, the page,
// indicator and overlay transitions, and the row highlights.

#include <vector>

#include "ui/ui_state.h"

namespace ui {

inline constexpr auto kHoverDuration = std::chrono::milliseconds(145);
inline constexpr auto kFocusDuration = std::chrono::milliseconds(120);
inline constexpr auto kPressInDuration = std::chrono::milliseconds(85);
inline constexpr auto kPressOutDuration = std::chrono::milliseconds(145);
inline constexpr auto kPageTransitionDuration = std::chrono::milliseconds(215);
inline constexpr auto kIndicatorDuration = std::chrono::milliseconds(215);
inline constexpr auto kOverlayDuration = std::chrono::milliseconds(180);
inline constexpr auto kRowDuration = std::chrono::milliseconds(180);

// to + (from − to) × (1 − t)³ with t the elapsed share of the duration; an
// instant before the start counts as no time elapsed.
float ease_out_value(Instant start, Duration duration, float from, float to, Instant now);
bool elapsed_below(Instant start, Duration duration, Instant now);

// The target's entry's value; without one, 1 when active and 0 otherwise.
float animation_value(const std::vector<Animation>& list, const UiTarget& target, bool active, Instant now);
void start_animation(std::vector<Animation>& list, const UiTarget& target, bool goal, Instant now, Duration duration);
void prune_target_animations(std::vector<Animation>& list, const UiTarget& target);
void retain_unexpired(std::vector<Animation>& list, Instant now);

// 1 while settled.
float transition_value(const Transition& transition, Instant now);
// Start = now, or settled under reduce motion.
void restart_transition(Transition& transition, float from, float to, Instant now, bool reduce_motion);

float row_highlight_value(UiState& ui, std::size_t row, bool active);
// The same easing towards any goal (a progress bar's share, 0 to 1): each
// new goal starts from the value shown at that moment.
float row_highlight_value(UiState& ui, std::size_t row, float goal);
bool animations_running(const UiState& ui);

// The hover, focus and press values of a target as widgets draw them.
struct Feedback {
    float hover = 0;
    float focus = 0;
    float press = 0;
};
Feedback feedback_of(const UiState& ui, const UiTarget& target);

}  // namespace ui
