#include "workflow_ui/record_sheet.h"

namespace workflow_ui {

void draw_record_sheet_page(ui::UiState&, paint::Painter&, float, float, const PageEnvironment&,
                            ui::RecordsViewState&, const workflow::WorkflowState&) {}

}  // namespace workflow_ui
