#pragma once
// The training review screen, shown in place of the report pages while a
// review is open: header and status line, then either the access notice,
// the section tabs with their panel (and the recording player beside or
// above the Evidence section), the change editor, or the frame-link editor.
// It changes nothing but the section panel's scroll range; every control
// records a hit region whose target carries a review command.

#include <span>

#include "paint/painter.h"
#include "review_tools/review_workspace.h"
#include "review_tools/snapshot.h"
#include "ui/ui_state.h"

namespace review_tools_ui {

namespace review_layout {

inline constexpr float kLeft = 232;
// Below this content width the Evidence section and the frame-link editor
// stack their columns.
inline constexpr float kNarrowBelow = 650;

constexpr float content_width(float page_width) { return page_width - 264; }
constexpr bool narrow(float page_width) { return content_width(page_width) < kNarrowBelow; }

}  // namespace review_layout

// Takes a due preview frame, then paints; writes the section panel's
// scroll maximum and the clamped offset into the workspace.
void draw_review_screen(ui::UiState& ui, paint::Painter& painter, float width, float height,
                        review_tools::ReviewWorkspace& workspace);

// The recording player on `rect`: name, frame well, position and timeline,
// open / next, step and play controls.
void draw_review_recording_panel(ui::UiState& ui, paint::Painter& painter, paint::Rect rect,
                                 const review_tools::ReviewWorkspace& workspace,
                                 std::span<const review_tools::Clip> clips, bool enabled, bool narrow);

}  // namespace review_tools_ui
