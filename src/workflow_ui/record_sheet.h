#pragma once
// The wizard's sheet pages: choice lists, the record view, the operation
// review, the retry prompt and the record-number entry.

#include "paint/painter.h"
#include "ui/records_view.h"
#include "ui/ui_state.h"
#include "workflow/workflow_state.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

void draw_record_sheet_page(ui::UiState& ui, paint::Painter& painter, float w, float height,
                            const PageEnvironment& env, ui::RecordsViewState& view,
                            const workflow::WorkflowState& state);

}  // namespace workflow_ui
