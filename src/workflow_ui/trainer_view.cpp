#include "workflow_ui/trainer_view.h"

namespace workflow_ui {

void draw_trainer_view(ui::UiState&, paint::Painter&, float, float, const PageEnvironment&, bool) {}
std::vector<workflow::WorkflowRow> collect_check_rows(std::vector<workflow::WorkflowRow> rows) { return rows; }

}  // namespace workflow_ui
