#pragma once
// The cards that resume a waiting draft, an unsubmitted upload or a report
// a cancelled upload gave back: the palette's commands drawn as cards, on
// the Recorder page. The upload's card comes first, then the given-back
// reports', then the drafts', as many as fit (three at most).

#include <vector>

#include "paint/painter.h"
#include "ui/ui_state.h"
#include "workflow/drafts.h"

namespace ui {

void draw_resume_cards(UiState& ui, paint::Painter& painter, paint::Rect rect,
                       const std::vector<workflow::DraftEntry>& drafts, bool recovery_pending,
                       const std::vector<workflow::GivenBackEntry>& given_back = {});

}  // namespace ui
