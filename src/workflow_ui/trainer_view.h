#pragma once
// The Trainer view page: the session's recording controls, and the checks
// of the open training record or the buttons and cards that start one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "paint/painter.h"
#include "paint/theme.h"
#include "ui/ui_state.h"
#include "workflow/view_model.h"
#include "workflow_ui/page_environment.h"

namespace workflow_ui {

// The Trainer view down the content column: the session card with the
// recording buttons, then either the buttons that start a training report
// (and the resume cards) or the open report's title and its check lines
// (or its route summary).
namespace trainer_layout {
inline constexpr float kSessionTop = 154;
inline constexpr float kSessionHeight = 84;
inline constexpr float kSessionRadius = 11;
inline constexpr float kSessionButtonTop = 176;
inline constexpr float kSessionButtonHeight = 32;
inline constexpr float kRecordButtonLeft = 344;
inline constexpr float kMarkButtonLeft = 457;
inline constexpr float kPinButtonRight = 139;  // from the column's right edge
inline constexpr float kStartButtonsTop = 303;
inline constexpr float kStartButtonHeight = 37;
inline constexpr float kStartButtonGap = 8;
inline constexpr float kResumeCardsTop = 360;
inline constexpr float kOpenReportRight = 123;  // from the column's right edge
inline constexpr float kChecksTop = 323;
inline constexpr float kCheckPitch = 41;
inline constexpr float kCheckHeight = 34;
// As many check lines show as the page height less this holds (at least one).
inline constexpr float kCheckCapacityInset = 388;
inline constexpr float kSummaryTop = 311;
inline constexpr float kSummaryPitch = 35;
}  // namespace trainer_layout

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
