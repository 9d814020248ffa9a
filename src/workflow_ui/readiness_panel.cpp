#include "workflow_ui/readiness_panel.h"

namespace workflow_ui {

void draw_readiness_panel(paint::Painter&, paint::Rect, const workflow::WorkflowState&, std::string_view,
                          const std::vector<workflow::SummaryRow>&, const std::vector<std::string>&) {}
void draw_gates_panel(paint::Painter&, float, float, float, const std::vector<std::string>&, bool) {}
float gates_panel_height(const std::vector<std::string>&, float) { return 81; }

}  // namespace workflow_ui
