#pragma once
// The Trainer view page: the session's recording controls, and the checks
// of the open training record or the buttons and cards that start one.

#include <vector>

#include "paint/painter.h"
#include "ui/ui_state.h"
#include "workflow/view_model.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

void draw_trainer_view(ui::UiState& ui, paint::Painter& painter, float width, float height,
                       const PageEnvironment& env, bool hud_pinned);
std::vector<workflow::WorkflowRow> collect_check_rows(std::vector<workflow::WorkflowRow> rows);

}  // namespace workflow_ui
