#pragma once
// The Trainer view page: the session's recording controls, and the checks
// of the open training record or the buttons and cards that start one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "paint/painter.h"
#include "ui/ui_state.h"
#include "workflow/view_model.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

void draw_trainer_view(ui::UiState& ui, paint::Painter& painter, float width, float height, const PageEnvironment& env,
                       bool hud_pinned);
// Keeps the checklist items ("check.…") and rubric verifications
// ("….verified") that can be ticked, in view order.
std::vector<workflow::WorkflowRow> collect_check_rows(std::vector<workflow::WorkflowRow> rows);

// The training report the page shows: a training kind on the form or the
// operation sheet; null otherwise.
const workflow::WorkflowState* open_training_report(const PageEnvironment& env);
// "Checked", "Verified" or "Completed"; a rubric verification also when
// the step form reads "Yes".
bool check_row_done(const workflow::WorkflowRow& row);
// Open rows first, then done rows, each in view order.
std::vector<workflow::WorkflowRow> order_check_rows(std::vector<workflow::WorkflowRow> rows);
// "mm:ss", never past "10:00".
std::string format_recording_timer(std::uint64_t seconds);
// The check lines that fit a page of this height, at least one.
std::size_t trainer_check_capacity(float height);

}  // namespace workflow_ui
