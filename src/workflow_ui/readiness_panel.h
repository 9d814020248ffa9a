#pragma once
// The side panel beside the record form: readiness of a cadet training, or
// the summary and live checks of every other record. It only paints.

#include <string>
#include <string_view>
#include <vector>

#include "paint/painter.h"
#include "workflow/review_rows.h"
#include "workflow/workflow_state.h"

namespace workflow_ui {

void draw_readiness_panel(paint::Painter& painter, paint::Rect panel, const workflow::WorkflowState& state,
                          std::string_view summary, const std::vector<workflow::SummaryRow>& rows,
                          const std::vector<std::string>& gates);
void draw_gates_panel(paint::Painter& painter, float x, float y, float width, const std::vector<std::string>& gates,
                      bool mandatory);
float gates_panel_height(const std::vector<std::string>& gates, float width);

}  // namespace workflow_ui
