// Scenes of the report home pages and the trainer view, inside the main
// frame. Their report editor states are built the way the program builds
// them: panel replies applied through the workflow and messages handled by
// it, never by writing the state's fields.

#include <chrono>

#include "core/json.h"
#include "scene_state.h"
#include "scenes.h"
#include "settings/recent_actions.h"
#include "ui/main_frame.h"
#include "ui/records_view.h"
#include "workflow/message_handling.h"
#include "workflow/panel_responses.h"
#include "workflow_ui/page_environment.h"
#include "workflow_ui/records_home.h"
#include "workflow_ui/trainer_view.h"

namespace snapshot {

namespace {

using namespace std::chrono_literals;
using workflow::ActionType;
using workflow::WorkflowMessage;
namespace wm = workflow::workflow_message;
using workflow::WorkflowRequest;
using workflow::WorkflowState;

// The frame is drawn at this size, and the kScenes table below repeats 1020 and 690 as plain
// numbers for its entries. Change both together, or a scene's stated size and its painted frame
// part ways.
constexpr float kW = 1020;
constexpr float kH = 690;

// Stands in for the panel's answer about the personnel family. The member may file four kinds of
// action, and one destination regiment is on offer.
constexpr std::string_view kPersonnelAccess = R"({"options": {
  "actionTypes": [{"value": "PROMOTION", "label": "Promotion"}, {"value": "DEMOTION", "label": "Demotion"},
                  {"value": "REPRIMAND", "label": "Reprimand"}, {"value": "NCO_TRAINING", "label": "NCO training"}],
  "destinationRegiments": [{"id": 3, "name": "Bravo"}],
  "severities": [{"code": "MINOR", "label": "Minor"}]
}})";

// Serves as the answer to two requests: the cadet form options in editor() and the type options in
// cadet_training_in_progress(). The default trainer regiment 2 is the single one listed, so no
// choice is required. Three of the five checks are mandatory, and their keys are what ToggleCheck
// addresses with the prefix "check.".
constexpr std::string_view kCadetAccess = R"({"options": {
  "trainerRegiments": [{"id": 2, "name": "Cadet Bureau"}],
  "regiments": [{"id": 3, "name": "Bravo"}, {"id": 4, "name": "Delta"}],
  "trainerSelection": {"requiresChoice": false, "defaultRegimentId": 2},
  "checklistItems": [
    {"key": "uniform", "label": "Uniform and name tag", "mandatory": true},
    {"key": "chain", "label": "Chain of command explained", "mandatory": true},
    {"key": "radio", "label": "Radio etiquette"},
    {"key": "rules", "label": "Server rules read back", "mandatory": true},
    {"key": "salute", "label": "Salute and formation"}
  ]
}})";

// A text that does not parse turns into a null document instead of stopping the run, so a typo in
// a fixture shows up as a scene with missing content and not as an error.
core::Json reply(std::string_view text) {
    auto parsed = core::parse_json(text);
    return parsed ? std::move(parsed).value() : core::Json(nullptr);
}

// A signed-in editor on the start sheet; each flag loads one family's access.
WorkflowState editor(bool personnel_access, bool cadet_access) {
    // With both flags false no reply is applied and the state stays as constructed, which is what
    // the scene without access relies on.
    WorkflowState state;
    // The flag inside FormOptions names the family: false asks for the personnel options, true for
    // the cadet ones. The request has to match the reply it is applied with.
    if (personnel_access)
        workflow::apply_panel_response(state, WorkflowRequest::FormOptions{false}, reply(kPersonnelAccess));
    if (cadet_access) workflow::apply_panel_response(state, WorkflowRequest::FormOptions{true}, reply(kCadetAccess));
    return state;
}

// Drops the handler's outcome, so a request that the message yields is not answered here. A caller
// that needs the answer applies the reply itself, as cadet_training_in_progress() does after
// choosing the kind. The null pointer is the clip library, which these scenes do without.
void send(WorkflowState& state, WorkflowMessage message) {
    workflow::handle_workflow_message(state, std::move(message), nullptr);
}

// A cadet training being filled in: the kind chosen, its options answered,
// the cadet named and two of the five checks ticked.
WorkflowState cadet_training_in_progress() {
    WorkflowState state = editor(true, true);
    // The kind is chosen before its options are applied and before any field or check is touched,
    // because the later steps work on the report that this message opens.
    send(state, wm::ChooseActionType{ActionType::CadetTraining});
    workflow::apply_panel_response(state, WorkflowRequest::TypeOptions{ActionType::CadetTraining}, reply(kCadetAccess));
    // Typing goes to whichever field has the focus, so the focus comes first. It is cleared
    // afterwards to keep the name field from being painted as the one in use.
    send(state, wm::FocusField{"cadetName"});
    workflow::type_into_focused_field(state, "R. Vasquez");
    workflow::clear_field_focus(state);
    // With the uniform and radio checks ticked, the mandatory checks "chain" and "rules" stay
    // open, so the checklist is painted half done.
    send(state, wm::ToggleCheck{"check.uniform"});
    send(state, wm::ToggleCheck{"check.radio"});
    return state;
}

// Counts back from a fixed moment, 5 March 2026 14:07 UTC, so that pictures do not change with the
// clock. For example, 95 minutes ago is 12:32 the same day, and 1500 minutes ago is 13:07 the day
// before.
core::SystemTime fixture_time(int minutes_ago) {
    return core::SystemTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5}} + 14h + 7min -
           std::chrono::minutes(minutes_ago);
}

settings::Entry entry(std::uint64_t id, bool cadet, std::string title, std::string status, int minutes_ago) {
    settings::Entry e;
    e.account = "7";
    e.id = id;
    e.cadet = cadet;
    e.title = std::move(title);
    e.status = std::move(status);
    e.recorded = fixture_time(minutes_ago);
    return e;
}

// The account's recent actions, newest first, across every track.
std::vector<settings::Entry> fixture_entries() {
    // Nothing here sorts the list: the order holds because the minutes grow from 12 to 4400 down
    // the rows. Keep that when adding a row. Five rows are cadet trainings and three are personnel
    // actions, and none is an NCO training, which the empty NCO scene depends on.
    return {
        entry(4218, true, "Cadet training \u2014 R. Vasquez", "DRAFT", 12),
        entry(1207, false, "Promotion \u2014 T. Okafor", "PENDING_APPROVAL", 40),
        entry(4211, true, "Cadet training \u2014 M. Duval", "SUBMITTED", 95),
        entry(4203, true, "Cadet training \u2014 J. Lindqvist", "NEEDS_CHANGES", 180),
        entry(1188, false, "Reprimand \u2014 K. Ito", "EXECUTED", 260),
        entry(4190, true, "Cadet training \u2014 A. Osei", "PASSED", 1500),
        entry(4174, true, "Cadet training \u2014 P. Novak", "PASSED", 2900),
        entry(1150, false, "Demotion \u2014 S. Halloran", "REJECTED", 4400),
    };
}

ui::FrameView member_frame() { return signed_in_frame(); }

// Paints one home page inside the frame. The callback captures its surroundings by reference,
// which holds because draw_main_frame is called before this function returns. The records state is
// passed as mutable, since the page drawing takes it that way.
void paint_home(paint::Painter& painter, ui::Page page, const WorkflowState& state, ui::RecordsViewState& records,
                const std::vector<settings::Entry>& entries) {
    ui::UiState ui = settled_state(page);
    ui::FrameView view = member_frame();
    workflow_ui::PageEnvironment env;
    env.state = &state;
    env.clip_library_ready = env.ffmpeg_ready = env.game_present = true;
    view.page_painter = [&](ui::Page shown, ui::UiState& u, paint::Painter& p, float w, float h) {
        workflow_ui::draw_records_home(u, p, w, h, env, records, entries, shown);
    };
    ui::draw_main_frame(ui, painter, kW, kH, view);
}

// Draws the trainer view whatever page the frame hands to the callback, so the page in the settled
// state matters to the frame alone.
void paint_trainer(paint::Painter& painter, const workflow_ui::PageEnvironment& env, bool pinned) {
    ui::UiState ui = settled_state(ui::Page::TrainerWorkspace);
    ui::FrameView view = member_frame();
    // The trainer view lives in the in-game workspace's sidebar.
    view.workspace_mode = true;
    // Copied from the environment so that the frame and the trainer view inside it show the same
    // recording status.
    view.recording_status = env.recording_status;
    view.page_painter = [&](ui::Page, ui::UiState& u, paint::Painter& p, float w, float h) {
        workflow_ui::draw_trainer_view(u, p, w, h, env, pinned);
    };
    ui::draw_main_frame(ui, painter, kW, kH, view);
}

void paint_cadet_home(paint::Painter& painter) {
    const WorkflowState state = editor(true, true);
    ui::RecordsViewState records;
    paint_home(painter, ui::Page::CadetTraining, state, records, fixture_entries());
}

void paint_cadet_home_search(paint::Painter& painter) {
    const WorkflowState state = editor(true, true);
    ui::RecordsViewState records;
    // Of the fixture's titles just "Cadet training — M. Duval" contains these letters, ignoring
    // case, and its status is SUBMITTED. Search and filter therefore have to agree on that row for
    // the list to show anything.
    records.search = "duv";
    records.search_focused = true;
    records.filter = 2;
    paint_home(painter, ui::Page::CadetTraining, state, records, fixture_entries());
}

void paint_training_nco_empty(paint::Painter& painter) {
    const WorkflowState state = editor(true, true);
    ui::RecordsViewState records;
    // The full list is passed on purpose: the page is empty because no entry belongs to this
    // track, not because there are no entries at all.
    records.track = ActionType::NcoTraining;
    paint_home(painter, ui::Page::Training, state, records, fixture_entries());
}

void paint_personnel_access(paint::Painter& painter) {
    const WorkflowState state = editor(true, true);
    ui::RecordsViewState records;
    paint_home(painter, ui::Page::PersonnelActions, state, records, fixture_entries());
}

void paint_personnel_no_access(paint::Painter& painter) {
    // Neither family's options are loaded, and the entry list is empty too, so nothing on the page
    // comes from the account.
    const WorkflowState state = editor(false, false);
    ui::RecordsViewState records;
    paint_home(painter, ui::Page::PersonnelActions, state, records, {});
}

void paint_trainer_start(paint::Painter& painter) {
    // No kind is chosen in this state, so no report is open and the view offers its start buttons.
    const WorkflowState state = editor(true, true);
    workflow_ui::PageEnvironment env;
    env.state = &state;
    env.clip_library_ready = env.ffmpeg_ready = env.game_present = true;
    workflow::DraftEntry cadet;
    cadet.action_type = ActionType::CadetTraining;
    cadet.subject_text = "R. Vasquez";
    cadet.step_number = 2;
    cadet.evidence_count = 1;
    cadet.readiness_known = true;
    cadet.checks_left = 3;
    // Leaves the readiness fields at their defaults, unlike the cadet draft above with its three
    // checks left, so the two resume cards cover both cases.
    workflow::DraftEntry nco;
    nco.action_type = ActionType::NcoTraining;
    nco.subject_text = "L. Brandt";
    nco.step_number = 4;
    nco.evidence_count = 0;
    env.drafts = {cadet, nco};
    env.upload_resumable = true;
    paint_trainer(painter, env, false);
}

void paint_trainer_checks(paint::Painter& painter) {
    const WorkflowState state = cadet_training_in_progress();
    workflow_ui::PageEnvironment env;
    env.state = &state;
    env.clip_library_ready = env.ffmpeg_ready = env.game_present = true;
    env.recording_status = ui::RecordingStatusKind::Recording;
    // 187 seconds is 3:07 on a running clock, a value whose seconds need a leading zero.
    env.recording_seconds = 187;
    paint_trainer(painter, env, true);
}

const Scene kScenes[] = {
    {"home-cadet-training", "Cadet training home: entries, counts, search row", 1020, 690, paint_cadet_home},
    {"home-cadet-training-search", "Cadet training home: focused search \"duv\", filter Awaiting review", 1020, 690,
     paint_cadet_home_search},
    {"home-training-nco-empty", "Training home, NCO track, no records saved yet", 1020, 690, paint_training_nco_empty},
    {"home-personnel-access", "Personnel actions home with the member's access loaded", 1020, 690,
     paint_personnel_access},
    {"home-personnel-no-access", "Personnel actions home before the access was loaded", 1020, 690,
     paint_personnel_no_access},
    {"trainer-start", "Trainer view without an open report: start buttons and resume cards", 1020, 690,
     paint_trainer_start},
    {"trainer-checks", "Trainer view while recording, with an open cadet training and its checks", 1020, 690,
     paint_trainer_checks},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run of the program.
std::span<const Scene> home_scenes() { return kScenes; }

}  // namespace snapshot
