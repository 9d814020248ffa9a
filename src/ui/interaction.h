#pragma once
// Hit regions, the hovered/pressed/focused slots and the targets that only
// change the interface.
//
// What one pointer or key event does to the slots (the test table of
// tests/ui/interaction_test.cpp follows it):
//
//   event            | hovered            | pressed             | focused
//   -----------------+--------------------+---------------------+-----------------
//   pointer moved    | hit_test(x, y)     | unchanged           | unchanged
//   pointer left     | none               | unchanged           | unchanged
//   left press       | unchanged          | hit_test(x, y)      | unchanged
//   left release     | unchanged          | none (activate when | unchanged
//                    |                    | down == under and   |
//                    |                    | not acted on press) |
//   Tab / Shift+Tab  | unchanged          | unchanged           | next / previous region
//   end of frame     | re-tested          | unchanged           | none if its region is gone
//
// A new page or a changed frame stops drawing the press but keeps it, so a
// release over its target still activates it.
//
// A changed slot eases the old target to 0 and the new one to 1 (hover
// 145 ms, press 85 ms in and 145 ms out, focus 120 ms), except under
// reduce motion.

#include <optional>

#include "ui/ui_state.h"

namespace ui {

UiTarget hit_test(const UiState& ui, float x, float y);
bool pointer_moved(UiState& ui, bool inside, float x, float y);
// The left button went down on `target` (none: it went up, or the press is
// dropped); true when what is drawn pressed changed.
bool set_pressed_target(UiState& ui, const UiTarget& target);
// The press did its work as it went down or began a drag: its release
// activates nothing.
void mark_press_acted(UiState& ui);
// A new page or frame: the press is no longer drawn, but a release over its
// target still activates it.
void stop_drawing_press(UiState& ui);
void set_focused_target(UiState& ui, const UiTarget& target);
void cycle_focus(UiState& ui, bool backwards);
UiTarget focused_target(const UiState& ui);
std::optional<AppAction> apply_ui_action(UiState& ui, const UiTarget& target);
// The action of a target the shell carries out (palette, studio and page
// targets); none for the interface's own targets and for action targets,
// which apply_ui_action hands on.
std::optional<AppAction> shell_action(const UiTarget& target);
// What a palette entry does.
AppAction palette_action(const PaletteCommand& command);
void reset_page_interaction(UiState& ui);
void prune_frame_targets(UiState& ui);

inline void add_hit_region(UiState& ui, const UiTarget& target, float x, float y, float w, float h) {
    ui.hit_regions.push_back({target, x, y, w, h});
}

}  // namespace ui
