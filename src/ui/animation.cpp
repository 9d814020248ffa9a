/*
 * Computes eased values from stored start instants, so nothing here advances per frame: a caller
 * passes the current instant and gets the value for it. A target list needs an entry only while a
 * value moves; a target without one reads as fully on or off. Finished entries leave through
 * retain_unexpired, and animations_running counts whatever is still listed, so the lists have to
 * be trimmed before it can report rest.
 */
#include "ui/animation.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

float seconds(Duration d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d - s);
    return static_cast<float>(s.count()) + static_cast<float>(ns.count()) / 1e9f;
}

}  // namespace

float ease_out_value(Instant start, Duration duration, float from, float to, Instant now) {
    const float e = now < start ? 0.0f : seconds(now - start);
    const float d = seconds(duration);
    // A zero duration counts as finished, which also avoids dividing by it. Going from 0 to 1 over
    // 145 ms, 72.5 ms in gives t = 0.5 and 1 - 0.125 = 0.875.
    const float t = d > 0 ? std::min(e / d, 1.0f) : 1.0f;
    const float rest = 1.0f - t;
    return to + (from - to) * rest * rest * rest;
}

bool elapsed_below(Instant start, Duration duration, Instant now) {
    const Duration elapsed = now < start ? Duration::zero() : now - start;
    return elapsed < duration;
}

float animation_value(const std::vector<Animation>& list, const UiTarget& target, bool active, Instant now) {
    for (const Animation& a : list)
        if (a.target == target) return ease_out_value(a.start, a.duration, a.from, a.to, now);
    return active ? 1.0f : 0.0f;
}

void prune_target_animations(std::vector<Animation>& list, const UiTarget& target) {
    std::erase_if(list, [&](const Animation& a) { return a.target == target; });
}

void start_animation(std::vector<Animation>& list, const UiTarget& target, bool goal, Instant now, Duration duration) {
    // Without an entry the target is taken to rest opposite the goal and runs the full way; with
    // one, a reversal continues from the value shown. Read it before the prune removes that entry.
    const float current = animation_value(list, target, !goal, now);
    prune_target_animations(list, target);
    const float goal_value = goal ? 1.0f : 0.0f;
    // Already at the goal: no entry is needed, since animation_value falls back to the resting
    // value.
    if (std::fabs(current - goal_value) <= 0.002f) return;
    // Entries are appended, so the first is the oldest started; its target jumps to its resting
    // value.
    if (list.size() >= kAnimationListLimit) list.erase(list.begin());
    list.push_back({target, now, duration, current, goal_value});
}

void retain_unexpired(std::vector<Animation>& list, Instant now) {
    std::erase_if(list, [&](const Animation& a) { return !elapsed_below(a.start, a.duration, now); });
}

float transition_value(const Transition& transition, Instant now) {
    if (!transition.start) return 1.0f;
    return ease_out_value(*transition.start, transition.duration, transition.from, transition.to, now);
}

void restart_transition(Transition& transition, float from, float to, Instant now, bool reduce_motion) {
    transition.start = reduce_motion ? std::nullopt : std::optional<Instant>(now);
    transition.from = from;
    transition.to = to;
}

float row_highlight_value(UiState& ui, std::size_t row, bool active) {
    return row_highlight_value(ui, row, active ? 1.0f : 0.0f);
}

float row_highlight_value(UiState& ui, std::size_t row, float goal) {
    const Instant now = ui.paint_now();
    // New rows start settled at 0, so a first goal of 1 fades in.
    if (ui.row_animations.size() < row + 1) ui.row_animations.resize(row + 1, RowAnimation{now, kRowDuration, 0, 0});
    RowAnimation& r = ui.row_animations[row];
    if (ui.reduce_motion) {
        r = {now, kRowDuration, goal, goal};
        return goal;
    }
    // An unchanged goal keeps its start; restarting on each paint would hold the value near its
    // beginning.
    if (r.to == goal) return ease_out_value(r.start, r.duration, r.from, r.to, now);
    const float current = ease_out_value(r.start, r.duration, r.from, r.to, now);
    r = {now, kRowDuration, current, goal};
    return current;
}

bool animations_running(const UiState& ui) {
    if (ui.reduce_motion) return false;
    if (ui.keep_animating) return true;
    const Instant now = ui.clock();
    for (const RowAnimation& r : ui.row_animations)
        if (r.from != r.to && elapsed_below(r.start, r.duration, now)) return true;
    for (const Transition* t : {&ui.page_transition, &ui.indicator_transition, &ui.overlay_transition})
        if (t->start && t->from != t->to && elapsed_below(*t->start, t->duration, now)) return true;
    return !ui.hover_animations.empty() || !ui.focus_animations.empty() || !ui.press_animations.empty();
}

Feedback feedback_of(const UiState& ui, const UiTarget& target) {
    const Instant now = ui.paint_now();
    // Without the none checks, an empty target would equal an empty hover or focus and read as
    // active.
    return {animation_value(ui.hover_animations, target, ui.hovered == target && !ui.hovered.is_none(), now),
            animation_value(ui.focus_animations, target, ui.focused == target && !ui.focused.is_none(), now),
            animation_value(ui.press_animations, target, ui.press.is_drawn(target), now)};
}

}  // namespace ui
