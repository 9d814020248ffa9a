#pragma once
// The cards that resume a waiting draft or an unsubmitted upload: the
// palette's commands drawn as cards, on the Recorder and the trainer page.

#include <vector>

#include "paint/painter.h"
#include "ui/ui_state.h"
#include "workflow/drafts.h"

namespace ui {

void draw_resume_cards(UiState& ui, paint::Painter& painter, paint::Rect rect,
                       const std::vector<workflow::DraftEntry>& drafts, bool recovery_pending);

}  // namespace ui
