#pragma once
// The record wizard of the report pages: header, step strip, the form card
// and side panel of the current step (or a sheet page), and the footer.

#include <vector>

#include "paint/painter.h"
#include "ui/records_view.h"
#include "ui/ui_state.h"
#include "workflow/view_model.h"
#include "workflow/workflow_state.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

// `w` is the content width (page width − 264), `height` the page height.
void draw_record_wizard(ui::UiState& ui, paint::Painter& painter, float w, float height, const PageEnvironment& env,
                        ui::RecordsViewState& view, const workflow::WorkflowState& state);

int form_field_sort_key(const workflow::WorkflowRow& row);
std::vector<workflow::WorkflowRow> keep_rows_of_step(std::vector<workflow::WorkflowRow> rows,
                                                     const workflow::WorkflowState& state);
void remove_cadet_summary_rows(std::vector<workflow::SummaryRow>& pairs);

}  // namespace workflow_ui
