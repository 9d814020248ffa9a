#pragma once
// The side panel beside the record form: readiness of a cadet training, or
// the summary and live checks of every other record. It only paints.

#include <string>
#include <string_view>
#include <vector>

#include "paint/painter.h"
#include "workflow/readiness.h"
#include "workflow/review_rows.h"
#include "workflow/workflow_state.h"

namespace workflow_ui {

void draw_readiness_panel(paint::Painter& painter, paint::Rect panel, const workflow::WorkflowState& state,
                          std::string_view summary, const std::vector<workflow::SummaryRow>& rows,
                          const std::vector<std::string>& gates);
void draw_gates_panel(paint::Painter& painter, float x, float y, float width, const std::vector<std::string>& gates,
                      bool mandatory);
float gates_panel_height(const std::vector<std::string>& gates, float width);

// Heights from the estimated line count (7.7 pixels a character): a summary
// row whose value is shown at `width` − 16, and one gate line at `width`.
float readiness_row_height(std::string_view value, float width);
float gate_height(std::string_view gate, float width);

// Where the panel's parts go. Nothing is clipped to the panel: rows and
// gates that need more room run past its bottom, so callers size the panel
// with `gates_panel_height`.
struct ReadinessLayout {
    bool cadet = false;
    workflow::ReadinessCount count;  // cadet training only
    float progress_fill = 0;         // width of the progress fill; 0: none
    std::vector<paint::Rect> rows;   // one per summary row: divider top and row height
    float gates_top = 0;             // above the rows for cadet training, below them otherwise
};
ReadinessLayout readiness_layout(paint::Rect panel, const workflow::WorkflowState& state,
                                 const std::vector<workflow::SummaryRow>& rows, const std::vector<std::string>& gates);

}  // namespace workflow_ui
