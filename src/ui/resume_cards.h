#pragma once
// The cards that resume a waiting draft, an unsubmitted upload or a report
// a cancelled upload gave back, or discard a given-back report's file that
// does not load: the palette's commands drawn as cards, on the Recorder
// page, as many as fit (three at most). Each kind of way forward gets a card
// before any kind gets a second: the upload's first, then a draft's, a
// given-back report's and an unreadable file's; the places left go to
// each of those in turn. The palette lists them all.

#include <vector>

#include "paint/painter.h"
#include "ui/ui_state.h"
#include "workflow/drafts.h"

namespace ui {

void draw_resume_cards(UiState& ui, paint::Painter& painter, paint::Rect rect,
                       const std::vector<workflow::DraftEntry>& drafts, bool recovery_pending,
                       const std::vector<workflow::GivenBackEntry>& given_back = {},
                       const std::vector<core::Uuid>& unreadable_given_back = {});

}  // namespace ui
