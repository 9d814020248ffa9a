#include "workflow_ui/form_body.h"

namespace workflow_ui {

void draw_workflow_form_body(ui::UiState&, paint::Painter&, const PageEnvironment&, const workflow::WorkflowState&,
                             FormBodyInputs) {}
void draw_form_row(ui::UiState&, paint::Painter&, paint::Rect, paint::Rect, const workflow::WorkflowRow&,
                   const workflow::WorkflowState&, bool) {}
void draw_signature_status(paint::Painter&, paint::Rect, const workflow::WorkflowState&) {}
void draw_form_inputs(ui::UiState&, paint::Painter&, const PageEnvironment&, SheetListInputs) {}
bool workflow_message_eq(const workflow::WorkflowMessage& a, const workflow::WorkflowMessage& b) { return a == b; }

}  // namespace workflow_ui
