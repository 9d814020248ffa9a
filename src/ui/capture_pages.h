#pragma once
// The Recorder and Recordings pages. They only draw and record regions;
// every button carries a target or an action that the shell performs.

#include "paint/painter.h"
#include "ui/frame_view.h"

namespace ui {

void draw_recorder_page(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view);
void draw_recordings_page(UiState& ui, paint::Painter& painter, float w, float h, const FrameView& view);
void draw_recorder_preview(paint::Painter& painter, paint::Rect card, float radius);

// Resume cards of waiting drafts and an unsubmitted upload (the palette's
// commands; also on the trainer page).
void draw_resume_cards(UiState& ui, paint::Painter& painter, paint::Rect rect,
                       const std::vector<workflow::DraftEntry>& drafts, bool recovery_pending);

}  // namespace ui
