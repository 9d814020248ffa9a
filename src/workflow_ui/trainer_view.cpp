/*
 * Draws a page that pairs the session's recording buttons with the checks of an open training
 * report. open_training_report decides the branch: without a report the page offers three start
 * buttons and the resume cards. With one, the report's view rows are filtered to tickable checks,
 * counted, ordered with open ones first and cut to what the page height holds; a report without
 * such checks shows its route summary instead. The workflow state is only read here, and the
 * buttons carry action targets for whatever should change.
 */
#include "workflow_ui/trainer_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fmt/format.h"
#include "media/probe.h"
#include "paint/primitives.h"
#include "ui/resume_cards.h"
#include "ui/widgets.h"
#include "workflow/readiness.h"
#include "workflow/record_permissions.h"
#include "workflow_ui/layout.h"
#include "workflow_ui/records_home.h"

namespace workflow_ui {

using paint::Align;
using paint::Color;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;
using workflow::ActionType;
using workflow::WorkflowMessage;
namespace wm = workflow::workflow_message;
using workflow::WorkflowSheet;

namespace {

using namespace trainer_layout;
constexpr float kLeft = theme::kContentLeft;

// The shell caps the seconds too; the timer never passes the clip limit.
constexpr std::uint64_t kTimerCap = media::kMaxClipMs / 1000;

// Gives the field key when the row's action is a ToggleCheck on a checklist item or a rubric
// verification, else null. The pointer refers to the string inside that action, so it must not
// outlive the row.
const std::string* check_key(const workflow::WorkflowRow& row) {
    const auto* toggle = workflow::row_action<wm::ToggleCheck>(row);
    if (!toggle) return nullptr;
    const std::string& key = toggle->field;
    if (key.starts_with("check.") || key.ends_with(".verified")) return &key;
    return nullptr;
}

}  // namespace

// The state pointer may be null, so it is tested before the action type is read. A training report
// on another sheet counts as no report, and the page then offers the start buttons.
const workflow::WorkflowState* open_training_report(const PageEnvironment& env) {
    const workflow::WorkflowState* state = env.state;
    if (!state || !workflow::is_training(state->action_type)) return nullptr;
    if (!state->sheet.is<WorkflowSheet::Form>() && !state->sheet.is<WorkflowSheet::Operation>()) return nullptr;
    return state;
}

bool check_row_done(const workflow::WorkflowRow& row) {
    if (row.text == "Checked" || row.text == "Verified" || row.text == "Completed") return true;
    // The step form writes a verified rubric section as "Yes"; listing it as
    // open would ask the trainer to tick what is already ticked.
    const std::string* key = check_key(row);
    // The key test keeps "Yes" from counting on a "check." row: that one stays open, while a
    // ".verified" row with the same text is done.
    return key && key->ends_with(".verified") && row.text == "Yes";
}

// Erasing keeps the order of the rows that stay. Each of them has a ToggleCheck action, which is
// what lets the page dereference row.action without testing it.
std::vector<workflow::WorkflowRow> collect_check_rows(std::vector<workflow::WorkflowRow> rows) {
    std::erase_if(rows, [](const workflow::WorkflowRow& row) { return check_key(row) == nullptr; });
    return rows;
}

// Caps before splitting, so 75 gives "01:15" and anything above the cap shows the cap itself.
std::string format_recording_timer(std::uint64_t seconds) {
    const std::uint64_t s = std::min(seconds, kTimerCap);
    return fmt::format("{:02}:{:02}", s / 60, s % 60);
}

// A height of 880 gives (880 - 388) / 41 = 12 lines. The comparison runs on the float before the
// cast, because a page shorter than the inset gives a negative value that must not be converted to
// size_t.
std::size_t trainer_check_capacity(float height) {
    const float lines = std::floor((height - kCheckCapacityInset) / kCheckPitch);
    return lines >= 1 ? static_cast<std::size_t>(lines) : 1;
}

// The partition has to be stable, or rows would lose their view order within the two groups.
std::vector<workflow::WorkflowRow> order_check_rows(std::vector<workflow::WorkflowRow> rows) {
    std::stable_partition(rows.begin(), rows.end(),
                          [](const workflow::WorkflowRow& row) { return !check_row_done(row); });
    return rows;
}

void draw_trainer_view(ui::UiState& ui, paint::Painter& painter, float width, float height, const PageEnvironment& env,
                       bool hud_pinned) {
    const float w = theme::content_width(width);
    const float r = kLeft + w;
    const workflow::WorkflowState* report = open_training_report(env);

    ui::draw_page_heading(painter, w, "Trainer view", "Keep the current session controls and checks within reach.");

    const Rect session{kLeft, kSessionTop, w, kSessionHeight};
    paint::draw_card(painter, session, kSessionRadius);
    paint::draw_text(painter, {kLeft + 14, kSessionTop + 5, 92, 61}, format_recording_timer(env.recording_seconds), 25,
                     theme::kInk, FontStyle::Bold, Align::Left, FontRole::Display);

    const bool recording = env.recording_status == ui::RecordingStatusKind::Recording;
    // In a status other than Idle and Recording the button is drawn but disabled, whatever the
    // other conditions say.
    const bool can_toggle = (env.recording_status == ui::RecordingStatusKind::Idle || recording) && env.game_present &&
                            env.clip_library_ready && env.ffmpeg_ready;
    ui::draw_button(ui, painter, {kRecordButtonLeft, kSessionButtonTop, 106, kSessionButtonHeight},
                    recording ? "Stop recording" : "Record", ui::action_target(ui::app_action::ToggleRecording{}),
                    ui::ButtonStyle::Primary, can_toggle);
    ui::draw_button(ui, painter, {kMarkButtonLeft, kSessionButtonTop, 106, kSessionButtonHeight}, "Mark moment",
                    ui::action_target(ui::app_action::MarkMoment{}), ui::ButtonStyle::Secondary, recording);
    // Stays enabled while the HUD is pinned even with no report open, so it can still be unpinned
    // after the report is gone.
    ui::draw_button(ui, painter, {r - kPinButtonRight, kSessionButtonTop, 124, kSessionButtonHeight},
                    hud_pinned ? "Unpin HUD" : "Pin trainer HUD", ui::action_target(ui::app_action::ToggleTrainerHud{}),
                    ui::ButtonStyle::Secondary, report != nullptr || hud_pinned);

    if (!report) {
        paint::draw_text(painter, {kLeft, 252, w, 42}, "Choose a training report", 21, theme::kInk, FontStyle::Regular,
                         Align::Left, FontRole::Semibold);
        // Two gaps separate three buttons: a column of 616 gives (616 - 16) / 3 = 200 each, at
        // offsets 0, 208 and 416.
        const float b = (w - 2 * kStartButtonGap) / 3;
        constexpr ActionType kinds[] = {ActionType::CadetTraining, ActionType::NcoTraining, ActionType::CoTraining};
        constexpr std::string_view labels[] = {"Cadet training", "NCO training", "CO training"};
        for (int i = 0; i < 3; ++i) {
            const bool enabled = env.state && workflow::creatable_action_types(*env.state, kinds[i]) && !env.busy;
            ui::draw_button(
                ui, painter,
                {kLeft + static_cast<float>(i) * (b + kStartButtonGap), kStartButtonsTop, b, kStartButtonHeight},
                labels[i], ui::action_target(ui::app_action::Workflow{wm::ChooseActionType{kinds[i]}}),
                ui::ButtonStyle::Secondary, enabled);
        }
        ui::draw_resume_cards(ui, painter, {kLeft, kResumeCardsTop, w, 66}, env.drafts, env.upload_resumable);
        return;
    }

    paint::draw_text(painter, {kLeft, 251, w - 130, 40}, workflow::action_type_display_name(report->action_type), 21,
                     theme::kInk, FontStyle::Regular, Align::Left, FontRole::Semibold);
    ui::draw_button(ui, painter, {r - kOpenReportRight, 255, kOpenReportRight, 31}, "Open report",
                    ui::page_target(page_of_action_type(report->action_type)), ui::ButtonStyle::Ghost, true);

    const std::vector<workflow::WorkflowRow> checks = collect_check_rows(workflow::build_workflow_view(*report));
    const std::size_t n = trainer_check_capacity(height);
    if (!checks.empty()) {
        // Counts over all checks, not just the lines that fit, so the total stays right on a short
        // page.
        const auto done = static_cast<std::size_t>(std::count_if(checks.begin(), checks.end(), check_row_done));
        paint::draw_text(painter, {kLeft, 290, w, 26}, fmt::format("{} / {} checks complete", done, checks.size()),
                         theme::kTextBody, theme::kAccent, FontStyle::Regular, Align::Left, FontRole::Text);
        // On the Operation sheet the checks are listed but cannot be ticked.
        const bool enabled = !env.busy && report->sheet.is<WorkflowSheet::Form>();
        // Open checks come first, so when the page is too short the done ones are cut before them.
        const std::vector<workflow::WorkflowRow> ordered = order_check_rows(checks);
        for (std::size_t i = 0; i < std::min(n, ordered.size()); ++i) {
            const workflow::WorkflowRow& row = ordered[i];
            const std::string label = fmt::format("{}   {}", check_row_done(row) ? "\u2713" : "\u25A1", row.title);
            ui::draw_button(ui, painter, {kLeft, kChecksTop + kCheckPitch * static_cast<float>(i), w, kCheckHeight},
                            label, ui::action_target(ui::app_action::Workflow{*row.action}), ui::ButtonStyle::Secondary,
                            enabled);
        }
        return;
    }
    // Reuses the capacity worked out for check lines; the summary starts higher and has a smaller
    // pitch, so the same number of lines takes less room.
    const std::vector<workflow::SummaryRow> pairs = workflow::build_route_summary(*report);
    for (std::size_t i = 0; i < std::min(n, pairs.size()); ++i) {
        paint::draw_text(painter, {kLeft, kSummaryTop + kSummaryPitch * static_cast<float>(i), w, 31},
                         fmt::format("{}  \u00b7  {}", pairs[i].label, pairs[i].value), theme::kTextLabel,
                         theme::kInkMuted, FontStyle::Regular, Align::Left, FontRole::Text);
    }
}

}  // namespace workflow_ui
