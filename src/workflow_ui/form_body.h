#pragma once
// The inside of the record wizard: the step form card with its rows and the
// side panel, each field's row, the signature preview and the row list of
// the sheet pages. Painters only paint and record hit regions.

#include <string>
#include <vector>

#include "paint/painter.h"
#include "ui/ui_state.h"
#include "workflow/review_rows.h"
#include "workflow/view_model.h"
#include "workflow/workflow_state.h"
#include "workflow_ui/layout.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

// Everything the wizard prepared for one paint of the step form.
struct FormBodyInputs {
    paint::Rect viewport;
    std::vector<FormRowSlot> slots;
    std::vector<workflow::WorkflowRow> rows;  // the current step's, in slot order
    paint::Rect card;                         // its y is the scrolled top
    std::string card_title;
    std::size_t step_count = 0;
    std::vector<workflow::ActionType> switcher;  // the kind switcher of a new record
    float switcher_height = 0;                   // 46 or 0
    paint::Rect side_panel;
    std::string summary;  // the record title of the kind
    std::vector<workflow::SummaryRow> summary_rows;
    std::vector<std::string> gates;
};

void draw_workflow_form_body(ui::UiState& ui, paint::Painter& painter, const PageEnvironment& env,
                             const workflow::WorkflowState& state, FormBodyInputs inputs);
void draw_form_row(ui::UiState& ui, paint::Painter& painter, paint::Rect rect, paint::Rect clip,
                   const workflow::WorkflowRow& row, const workflow::WorkflowState& state, bool enabled);
void draw_signature_status(paint::Painter& painter, paint::Rect rect, const workflow::WorkflowState& state);

// The row list of a sheet page.
struct SheetListInputs {
    paint::Rect viewport;
    float list_width = 0;
    float scroll = 0;
    std::vector<SheetRowSlot> slots;
    std::vector<workflow::WorkflowRow> rows;
};
void draw_form_inputs(ui::UiState& ui, paint::Painter& painter, const PageEnvironment& env, SheetListInputs inputs);

bool workflow_message_eq(const workflow::WorkflowMessage& a, const workflow::WorkflowMessage& b);

}  // namespace workflow_ui
