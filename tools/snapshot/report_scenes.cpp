// Scenes of the record wizard inside the main frame: the step form of a
// cadet training and of a promotion, and the sheet pages. Each state is
// reached the way the shell reaches it: messages through the workflow's
// own handler, and the panel's answers (small documents shaped like the
// development panel's) applied as the shell applies them.

#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "api/evidence_library.h"
#include "api/status_message.h"
#include "core/json.h"
#include "evidence/picker_commands.h"
#include "evidence/selection_rules.h"
#include "paint/theme.h"
#include "scene_state.h"
#include "scenes.h"
#include "signature_pad/signature_pad.h"
#include "ui/main_frame.h"
#include "ui/records_view.h"
#include "ui/widgets.h"
#include "workflow/message_handling.h"
#include "workflow/panel_responses.h"
#include "workflow_ui/evidence_picker.h"
#include "workflow_ui/page_environment.h"
#include "workflow_ui/record_wizard.h"
#include "workflow_ui/upload_status.h"

namespace snapshot {

namespace {

using namespace std::chrono_literals;
using workflow::ActionType;
using workflow::ReportOperation;
using workflow::WorkflowMessage;
using workflow::WorkflowRequest;
using workflow::WorkflowState;
namespace wm = workflow::workflow_message;

// The wizard scenes are painted at this size, and the signature dialog's geometry is computed from
// it too. The tables at the end of the file repeat the numbers.
constexpr float kW = 1020;
constexpr float kH = 690;

// The regiment ids 12 and 13 are the ones the people in kPersonnel belong to, so a member picked
// from the search fits the regiments offered here. Keep the ids in step when editing either text.
constexpr std::string_view kPersonnelOptions = R"json({"options": {
  "actionTypes": [{"value": "PROMOTION", "label": "Promotion"}, {"value": "DEMOTION", "label": "Demotion"},
                  {"value": "REPRIMAND", "label": "Reprimand"}, {"value": "NCO_TRAINING", "label": "NCO training"}],
  "sourceRegiments": [{"id": 12, "name": "7th Ostrel Rangers"}, {"id": 13, "name": "Ostrel Home Guard"}],
  "targetRegiments": [{"id": 12, "name": "7th Ostrel Rangers"}, {"id": 13, "name": "Ostrel Home Guard"}],
  "reprimandSeverities": [{"value": "MINOR", "label": "Minor"}, {"value": "MAJOR", "label": "Major"}],
  "personalStamps": [{"id": 71, "name": "Quell personal stamp"}],
  "reviewerMode": false
}})json";

// The raw string needs its "json" delimiter: the label "Experienced (refresher)" ends in a
// parenthesis followed by a quote, which would close a plain raw string early. The first
// experience option is NO, the value that the check "full_rundown_drills" is tied to, while
// "basics_confirmed" belongs to the refresher phase.
constexpr std::string_view kCadetOptions = R"json({"options": {
  "trainerRegiments": [{"id": 11, "name": "Vanguard Cadet Bureau"}],
  "trainerSelection": {"requiresChoice": false, "defaultRegimentId": 11},
  "regiments": [{"id": 11, "name": "Vanguard Cadet Bureau"}, {"id": 12, "name": "7th Ostrel Rangers"}],
  "experienceOptions": [{"value": "NO", "label": "New to SWRP"}, {"value": "YES", "label": "Experienced (refresher)"},
                        {"value": "UNKNOWN", "label": "Not sure"}],
  "checklist": [
    {"key": "uniform", "label": "Uniform and loadout checked", "mandatory": true},
    {"key": "full_rundown_drills", "label": "Full rundown of drills", "mandatory": true, "swrpExperience": "NO"},
    {"key": "basics_confirmed", "label": "Basics confirmed", "mandatory": true, "phase": "Refresher"},
    {"key": "radio", "label": "Radio etiquette", "mandatory": false},
    {"key": "rules_quiz", "label": "Rules quiz", "mandatory": true}],
  "personalStamps": [{"id": 71, "name": "Quell personal stamp"}],
  "reviewerMode": false
}})json";

// Holds a single person, so picking search result 0 in the cadet scripts always means Rook Almer.
constexpr std::string_view kCadets = R"json({"users": [
  {"id": 2001, "displayName": "Cadet Rook Almer", "steamId": "76561198000002001", "discordId": "410000000000002001",
   "regiments": [{"regimentId": 11, "regimentName": "Vanguard Cadet Bureau", "rank": {"name": "Cadet"}}]}]})json";

// Ada Wren has to stay first, because the scripts pick result 0 and the promotion context speaks
// of a Corporal. Both names contain "Ad", so the two results also look right for the shortened
// query of the promotion start scene. Each person is eligible in one regiment, which is why no
// choice is required.
constexpr std::string_view kPersonnel = R"json({"users": [
  {"id": 3001, "displayName": "Corporal Ada Wren", "steamId": "76561198000003001",
   "regiments": [{"regimentId": 12, "regimentName": "7th Ostrel Rangers", "rank": {"id": 32, "name": "Corporal"}}],
   "selection": {"eligibleRegimentIds": [12], "requiresChoice": false, "defaultRegimentId": 12}},
  {"id": 3004, "displayName": "Private Adam Krol", "steamId": "76561198000003004",
   "regiments": [{"regimentId": 13, "regimentName": "Ostrel Home Guard", "rank": {"id": 31, "name": "Private"}}],
   "selection": {"eligibleRegimentIds": [13], "requiresChoice": false, "defaultRegimentId": 13}}]})json";

// Bad text gives a null document and no error, so a slip in one of the fixtures above appears as a
// scene that stops short of its intended state.
core::Json parse(std::string_view text) {
    auto parsed = core::parse_json(text);
    return parsed ? std::move(parsed).value() : core::Json(nullptr);
}

// The route context the panel gives a promotion of Ada Wren.
core::Json promotion_context(const WorkflowRequest::Context& request) {
    // The ranks are fixed: a Corporal, with Sergeant suggested and three ranks to choose from. The
    // empty blockers and warnings leave the promotion free to go on.
    core::Json context = parse(R"json({"context": {
      "currentRank": "Corporal", "suggestedRankId": 33, "suggestedRankName": "Sergeant",
      "targetRoleOptions": [{"id": 33, "name": "Sergeant"}, {"id": 34, "name": "Lieutenant"},
                            {"id": 35, "name": "Captain"}],
      "blockers": [], "warnings": [], "promotionMode": "STANDARD"}})json");
    // The ids are echoed from the request, so the answer always names the member and regiments
    // that were asked about. For Ada Wren the member id is 3001.
    context["context"]["targetUser"] = {{"id", request.target_user_id}};
    context["context"]["sourceRegiment"] = {{"id", request.source_regiment_id}};
    context["context"]["targetRegiment"] = {{"id", request.target_regiment_id}};
    return context;
}

// What the shell does with the workflow: hands it messages and runs out the
// requests they yield against scripted panel answers.
struct ScriptedReport {
    // Changed by the workflow's own functions as the script runs. One script adds evidence to it
    // directly, as the picker would.
    WorkflowState state;
    // Not owned, and null until a script sets it. It is handed to the handler with each message,
    // so whatever it points to must outlive the report and any copy of it.
    const api::Library* library = nullptr;

    // Chooses the document by the kind of request, and for options and searches by the family as
    // well. The text searched for is ignored: "Ad" and "Ada" get the same two people. A kind that
    // is not listed gets a null document, so a script that starts to yield a new kind needs a
    // branch here.
    core::Json answer(const WorkflowRequest& request) const {
        if (const auto* options = request.get<WorkflowRequest::FormOptions>())
            return parse(options->training ? kCadetOptions : kPersonnelOptions);
        if (const auto* options = request.get<WorkflowRequest::TypeOptions>())
            return parse(options->action_type == ActionType::CadetTraining ? kCadetOptions : kPersonnelOptions);
        if (const auto* search = request.get<WorkflowRequest::Search>())
            return parse(search->action_type == ActionType::CadetTraining ? kCadets : kPersonnel);
        if (request.is<WorkflowRequest::ScopedSearch>()) return parse(kPersonnel);
        if (const auto* context = request.get<WorkflowRequest::Context>()) return promotion_context(*context);
        return core::Json(nullptr);
    }

    // Answers a request and then follows the chain: if the answer was applied and the workflow
    // names a next request, that one is run in the same way. An answer that is not applied ends
    // the chain, and so does a step without a follow-up. This is how picking a member goes on to
    // load the route context.
    void run(const WorkflowRequest& request) {
        const auto outcome = workflow::apply_panel_response(state, request, answer(request));
        if (!outcome.is<workflow::ResponseOutcome::Applied>()) return;
        if (auto next = workflow::next_request_after_response(state, request)) run(*next);
    }

    // The request the message yields is run, unless it changes a record:
    // the caller decides how the panel answers that.
    std::optional<WorkflowRequest> send(WorkflowMessage message) {
        // The outcome is kept in a local because the request read from it is still used by run(),
        // which changes the state meanwhile.
        auto outcome = workflow::handle_workflow_message(state, std::move(message), library);
        const auto* request = outcome.get<workflow::WorkflowOutcome::Request>();
        if (!request) return std::nullopt;
        // A mutation is returned unanswered, so a script that ignores the result leaves the record
        // change without any reply.
        if (request->request.is<WorkflowRequest::Mutation>()) return request->request;
        run(request->request);
        return std::nullopt;
    }

    // Text goes to the focused field, so the focus message comes first. The field keeps the focus
    // afterwards; a script that wants none sends ClearFocus itself.
    void type(std::string key, std::string_view text) {
        send(wm::FocusField{std::move(key)});
        workflow::type_into_focused_field(state, text);
    }
    // The index counts from 0 within the choices opened by the first message, so the two always go
    // together. A script that wants the list left open sends OpenChoices alone.
    void pick(std::string key, std::uint64_t index) {
        send(wm::OpenChoices{std::move(key)});
        send(wm::PickChoice{index});
    }
    // Both families' options are loaded before the kind is chosen, so a script may start any kind.
    // A request yielded by the choice itself is answered by send() in the same call.
    void start(ActionType type) {
        run(WorkflowRequest::FormOptions{false});
        run(WorkflowRequest::FormOptions{true});
        send(wm::ChooseActionType{type});
    }
};

// A flowing hand-written name, traced through the pad as a pen would.
std::string drawn_signature_url() {
    signature_pad::SignaturePad pad;
    // The same area the dialog would have in a window of this size, so the strokes fall where a
    // user could have drawn them.
    const paint::Rect area = signature_pad::signature_dialog_geometry(kW, kH).area;
    signature_pad::begin_signature_stroke(pad, area, area.x + 60, area.y + 120);
    // Five turns in 240 points. The pen moves right by 9.5 a radian but swings back and forth by
    // 14, so it runs backwards for a part of each turn and forms loops. Over all five turns it
    // travels about 298 to the right and, through the term -2 * a, climbs about 63.
    for (int i = 1; i <= 240; ++i) {
        const float a = static_cast<float>(i) / 240 * 6.2831853f * 5;
        signature_pad::add_signature_point(pad, area, area.x + 60 + 9.5f * a - 14 * std::sin(a),
                                           area.y + 110 + 18 * std::cos(a) - 2 * a);
    }
    // Starts a second stroke, so the pen is lifted and no line joins it to the loops. It
    // underlines them from x 50 to 410 and bows upwards by 14 at the middle, where t is 0.5.
    signature_pad::begin_signature_stroke(pad, area, area.x + 50, area.y + 160);
    for (int i = 1; i <= 60; ++i) {
        const float t = static_cast<float>(i) / 60;
        signature_pad::add_signature_point(pad, area, area.x + 50 + 360 * t,
                                           area.y + 160 - 14 * std::sin(t * 3.1415927f));
    }
    auto url = signature_pad::render_signature_png(pad);
    return url ? std::move(url).value() : std::string();
}

// Leaves the report on its first step with the cadet and a regiment chosen. The search has to be
// sent before the pick, since the result index refers to the list that the search brought in.
ScriptedReport cadet_with_member() {
    ScriptedReport report;
    report.start(ActionType::CadetTraining);
    report.type("query", "Rook");
    report.send(wm::SearchMembers{});
    report.send(wm::PickSearchResult{0});
    report.pick("cadetRegimentId", 0);
    return report;
}

// Continues from the first step to the checklist. Steps count from 0, so step 1 is the second one.
ScriptedReport cadet_on_checklist() {
    ScriptedReport report = cadet_with_member();
    report.send(wm::GoToStep{1});
    // Picks the experience before ticking: index 0 is NO, and the check "full_rundown_drills"
    // below is listed for that value. The mandatory "rules_quiz" is left open here and ticked
    // later by the review script.
    report.pick("swrpExperience", 0);
    for (const char* check : {"check.uniform", "check.full_rundown_drills"}) report.send(wm::ToggleCheck{check});
    report.type("summary", "First session: drills and radio walkthrough, went well.");
    // Without this the summary, typed last, would keep the focus and be painted as the field in
    // use.
    report.send(wm::ClearFocus{});
    return report;
}

// A promotion whose member is chosen, with the route context loaded.
ScriptedReport promotion_with_member() {
    ScriptedReport report;
    report.start(ActionType::Promotion);
    // The search goes to kPersonnel because the kind is not a cadet training, and result 0 is Ada
    // Wren. Picking her sets off the requests whose answers load the context.
    report.type("query", "Ada");
    report.send(wm::SearchMembers{});
    report.send(wm::PickSearchResult{0});
    return report;
}

// Kept in a static because the page environment stores a pointer to the list, and the library of
// the review script is built from it.
const std::vector<api::Clip>& panel_clips() {
    static const std::vector<api::Clip> clips = {
        {"clip-0305", "cadet-drill-0305.mp4", 48'000'000, core::SystemTime{}, false},
        {"clip-0306", "radio-walkthrough.mp4", 21'500'000, core::SystemTime{}, false},
    };
    return clips;
}

// One recording of 61.234 seconds made at 14:02 on 5 March 2026. It is kept for the whole run, so
// that the environment and the review script refer to the same clip.
const std::vector<media::LocalClip>& local_clips() {
    static const std::vector<media::LocalClip> clips = [] {
        media::LocalClip clip;
        clip.id = *core::Uuid::parse("0b5e3f0c-6a4e-4d8b-9a51-2d7e4f1c0a11");
        clip.created = core::SystemTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5}} + 14h + 2min;
        clip.duration_ms = 61'234;
        clip.size = 14'500'000;
        return std::vector<media::LocalClip>{clip};
    }();
    return clips;
}

ScriptedReport cadet_under_review() {
    // Static because the returned report keeps a pointer to it, and built_once() then holds that
    // report until the program ends. A plain local would leave the pointer dangling. The limit is
    // 2 GiB.
    static const api::Library library{panel_clips(), 2ull << 30};
    ScriptedReport report = cadet_on_checklist();
    report.library = &library;
    // Ticks the last mandatory check that applies to a new cadet. "basics_confirmed" stays open,
    // as it belongs to the refresher phase.
    report.send(wm::ToggleCheck{"check.rules_quiz"});
    report.send(wm::GoToStep{2});
    // Chooses the first panel clip. The sheet is then closed by its own message before the stamp
    // is picked.
    report.pick("companionClipIds", 0);
    report.send(wm::CloseSheet{});
    report.pick("selectedStampId", 0);
    workflow::use_drawn_signature(report.state, drawn_signature_url());
    // The evidence picker (not the workflow) adds local recordings.
    report.state.local_evidence.push_back({local_clips()[0].id, evidence::Trim{4'000, 52'500}});
    // Comes last, so that the review finds the checks, clip, stamp, signature and local recording
    // in place. The recording is trimmed from 4 to 52.5 seconds, which keeps 48.5 of its 61.234.
    // No confirmation follows, so the report stops at the review and no record change is yielded.
    report.send(wm::ReviewOperation{ReportOperation::Submit});
    return report;
}

// Opens the choices and picks none, which leaves the sheet on screen with the three ranks that
// promotion_context() offers.
ScriptedReport promotion_rank_choices() {
    ScriptedReport report = promotion_with_member();
    report.send(wm::GoToStep{2});
    report.send(wm::OpenChoices{"requestedRankId"});
    return report;
}

// A draft whose answer never came: the panel may or may not hold it.
ScriptedReport reprimand_unclear() {
    ScriptedReport report;
    report.start(ActionType::Reprimand);
    report.type("query", "Ada");
    report.send(wm::SearchMembers{});
    report.send(wm::PickSearchResult{0});
    report.pick("severity", 0);
    report.type("title", "Late to formation");
    report.type("reason", "Third time this month.");
    // Review comes before confirmation: the confirming message acts on the operation under review,
    // and it is the one that yields the mutation.
    report.send(wm::ReviewOperation{ReportOperation::Draft});
    // send() hands the mutation back instead of answering it, which lets the script play a lost
    // connection. The error is applied together with that same mutation, so the workflow can tell
    // which request went unanswered. If no mutation came back, the report would stay in its
    // review.
    if (auto mutation = report.send(wm::ConfirmOperation{})) {
        api::ApiError lost;
        lost.message = "Could not reach the Ostrel panel (network error: Timeout was reached).";
        workflow::clear_record_permissions(report.state, *mutation, lost);
    }
    return report;
}

// Types a record number and stops there. No message asks for the record, so the sheet is painted
// with its input filled and nothing loaded.
ScriptedReport open_training_record() {
    ScriptedReport report;
    report.start(ActionType::NcoTraining);
    report.send(wm::ShowOpenRecord{false});
    report.type("recordNumber", "602");
    return report;
}

// A report's state built once and kept, as the window keeps it between
// frames: the scenes are painted again and again (the repaint bench, the
// test of kept resources), and scripting a report is not painting.
template <ScriptedReport (*Build)()>
const ScriptedReport& built_once() {
    // Each Build function makes its own instance of the template and with it its own static, so
    // reports never mix. The script runs at the first call, and the reference stays valid until
    // the program ends. It is const because later paintings must find the state unchanged.
    static const ScriptedReport report = Build();
    return report;
}

// Returns how far the wizard's form scrolls.
float paint_wizard(paint::Painter& painter, ui::Page page, const ScriptedReport& report,
                   ui::RecordsViewState records = {}, const workflow_ui::UploadStatusView* upload = nullptr) {
    // Fresh for each painting, unlike the report, so nothing the drawing stores in it carries over
    // to the next frame.
    ui::UiState ui = settled_state(page);
    ui::FrameView view = signed_in_frame();
    workflow_ui::PageEnvironment env;
    // The environment points at the report and the static clip lists without owning them. All of
    // them outlive the drawing call below.
    env.state = &report.state;
    env.local_clips = local_clips();
    env.library = &panel_clips();
    env.clip_library_ready = env.ffmpeg_ready = env.game_present = true;
    // Captures the records parameter by reference. It is this function's own copy, so a scroll
    // limit written by the drawing stays out of the caller's object and is passed on through the
    // return value.
    view.page_painter = [&](ui::Page, ui::UiState& u, paint::Painter& p, float w, float h) {
        workflow_ui::draw_record_wizard(u, p, paint::theme::content_width(w), h, env, records, report.state);
    };
    ui::draw_main_frame(ui, painter, kW, kH, view);
    if (upload != nullptr) {
        // The upload status covers the frame just drawn. The regions registered by the controls
        // underneath are dropped first, so that what remains belongs to the status alone.
        ui.hit_regions.clear();
        workflow_ui::draw_evidence_upload_status(ui, painter, kW, kH, *upload);
    }
    // Read after the drawing, because the limit depends on the height of the form that was laid
    // out.
    return records.max_scroll;
}

// The panel refused a promotion with a long "error" (422): the status line
// cuts it, and "Show all" has opened it whole on its card above the banner.
// The status holds the first 240 characters of the panel's text and "…",
// as every panel refusal that long does.
void paint_promotion_refused(paint::Painter& painter) {
    const std::string refusal =
        "This promotion cannot be submitted: the member has not held the current rank for 14 days, the training on "
        "file is not signed off, and your rank does not allow it. Ask a senior officer, or add the missing approval "
        "from the command staff on the member's panel page, then submit the promotion again. Until then the draft "
        "stays on this PC, and nothing is sent yet.";
    api::PanelResponse answer;
    answer.status = 422;
    answer.is_json = true;
    // The text is pasted into the JSON without escaping, so it must not contain quotes or
    // backslashes.
    answer.body = R"({"error":")" + refusal + R"("})";
    // Goes through the real status check, with 201 as the one accepted code, so the message in the
    // picture is shortened by the same code that handles a live refusal.
    const auto refused = api::check_status(answer, {201});
    const ScriptedReport& report = built_once<promotion_with_member>();
    ui::UiState ui = settled_state(ui::Page::PersonnelActions);
    ui::FrameView view = signed_in_frame();
    view.status = refused.ok() ? std::string() : refused.error().message;
    view.status_is_error = true;
    // The key is made from the status exactly as shown, so the line above has to come first. The
    // matching key is what marks this notice as opened; one made from the full refusal would
    // belong to a different text.
    ui.notice_detail = ui::notice_text_key(view.status);
    workflow_ui::PageEnvironment env;
    env.state = &report.state;
    env.clip_library_ready = env.ffmpeg_ready = env.game_present = true;
    ui::RecordsViewState records;
    view.page_painter = [&](ui::Page, ui::UiState& u, paint::Painter& p, float w, float h) {
        workflow_ui::draw_record_wizard(u, p, paint::theme::content_width(w), h, env, records, report.state);
    };
    ui::draw_main_frame(ui, painter, kW, kH, view);
}

void paint_cadet_intake(paint::Painter& painter) {
    paint_wizard(painter, ui::Page::CadetTraining, built_once<cadet_with_member>());
}

void paint_cadet_checklist(paint::Painter& painter) {
    paint_wizard(painter, ui::Page::CadetTraining, built_once<cadet_on_checklist>());
}

// Takes the offset from the caller and returns the form's limit, so a caller can learn from one
// painting how far the next may scroll.
float paint_checklist_scrolled(paint::Painter& painter, float offset) {
    ui::RecordsViewState records;
    records.scroll = offset;
    return paint_wizard(painter, ui::Page::CadetTraining, built_once<cadet_on_checklist>(), records);
}

// Scripts its report anew at each painting, unlike its neighbours, and keeps it just for the call.
// The member is searched for but not picked, so the results stay in view; the query "Ad" fits both
// people returned.
void paint_promotion_start(paint::Painter& painter) {
    ScriptedReport report;
    report.start(ActionType::Promotion);
    report.type("query", "Ad");
    report.send(wm::SearchMembers{});
    paint_wizard(painter, ui::Page::PersonnelActions, report);
}

// Read to the end: the evidence rows show and the confirm button is enabled.
void paint_operation(paint::Painter& painter) {
    ui::RecordsViewState records;
    // Far beyond the end of any form here, so the sheet shows its end without the scene having to
    // know the height.
    records.scroll = 1e6f;
    paint_wizard(painter, ui::Page::CadetTraining, built_once<cadet_under_review>(), records);
}

void paint_choices(paint::Painter& painter) {
    paint_wizard(painter, ui::Page::PersonnelActions, built_once<promotion_rank_choices>());
}

void paint_retry(paint::Painter& painter) {
    paint_wizard(painter, ui::Page::PersonnelActions, built_once<reprimand_unclear>());
}

void paint_open_record(paint::Painter& painter) {
    ui::RecordsViewState records;
    // Tells the sheet which page it was opened from, matching the page that is painted.
    records.origin_page = ui::Page::Training;
    paint_wizard(painter, ui::Page::Training, built_once<open_training_record>(), records);
}

// Covers three stages at once: a finished clip at 100, one under way at 64 and one at 0. Both
// flags start as false, and the failure scenes raise them on their own copy.
workflow_ui::UploadStatusView upload_rows() {
    return {{{"Clip · 5 March 14:02", "Ready to attach", 100},
             {"Clip · 5 March 14:10 (trimmed)", "Uploading", 64},
             {"Clip · 6 March 09:30", "Waiting", 0}},
            "Preparing the report’s evidence.",
            false,
            false};
}

void paint_upload_saving(paint::Painter& painter) {
    const auto view = upload_rows();
    paint_wizard(painter, ui::Page::CadetTraining, built_once<cadet_on_checklist>(), {}, &view);
}

void paint_upload_attention(paint::Painter& painter) {
    auto view = upload_rows();
    // Replaces the middle row alone. The finished and waiting clips around it stay, so the picture
    // shows a failure in the midst of a batch, stopped at 37 percent.
    view.rows[1] = {"Clip · 5 March 14:10 (trimmed)", "Upload failed", 37};
    view.message = "Could not reach the Ostrel panel (network error: Connection refused).";
    view.needs_attention = true;
    paint_wizard(painter, ui::Page::CadetTraining, built_once<cadet_on_checklist>(), {}, &view);
}

void paint_upload_server_info(paint::Painter& painter) {
    auto view = upload_rows();
    view.rows[1] = {"Clip · 5 March 14:10 (trimmed)", "Upload failed", 0};
    view.message = "Accept Server Info on the Ostrel panel and sign in again.";
    view.needs_attention = true;
    // Set in addition to needs_attention. This flag is what sets the scene apart from the ordinary
    // failure above, along with its message and a progress of 0.
    view.server_info = true;
    paint_wizard(painter, ui::Page::CadetTraining, built_once<cadet_on_checklist>(), {}, &view);
}

// The evidence picker over a cadet training's form, as the shell opens it.
std::vector<media::LocalClip> picker_library(std::size_t count) {
    std::vector<media::LocalClip> clips;
    for (std::size_t i = 0; i < count; ++i) {
        media::LocalClip clip;
        // One digit completes the last group of the id, so count may be at most 10. For index 10
        // the group would have 13 digits, the parse would fail and its unchecked result would be
        // dereferenced.
        clip.id = *core::Uuid::parse("7c1d2e3f-4a5b-4c6d-8e7f-00000000000" + std::to_string(i));
        // Each clip is 37 minutes and 11 seconds older than the one before: 21:00:00, then
        // 20:22:49, and so on. The first is therefore the newest.
        clip.created = core::SystemTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 6}} + 21h -
                       std::chrono::minutes(37 * i) - std::chrono::seconds(11 * i);
        // The third clip gets no duration, so the picker is also shown a recording whose length is
        // unknown. The others last 18.4, 28.1, 47.5 and 57.2 seconds.
        if (i != 2) clip.duration_ms = 18'400 + 9'700 * i;
        clip.size = 6'200'000 + 1'900'000 * i;
        clips.push_back(clip);
    }
    if (!clips.empty()) {
        // The markers lie within the clip's 18.4 seconds, and the moments repeat the same times
        // with labels. The last label is empty to cover a moment without a name. The trim scene
        // seeks to these points, so change them together.
        clips[0].markers_ms = {4'200, 9'800, 15'100};
        clips[0].moments = {{4'200, "Formation called"}, {9'800, "Salute check"}, {15'100, ""}};
    }
    return clips;
}

// Needs at least one clip, because the answer below reads the first one's duration. The empty
// scene therefore builds its picker directly.
evidence::EvidencePicker opened_picker(const std::vector<media::LocalClip>& clips) {
    std::vector<evidence::PickerClip> library;
    for (const auto& clip : clips) library.push_back({clip.id, clip.duration_ms});
    evidence::EvidencePicker picker = evidence::new_evidence_picker({}, library);
    // The probe answered with the frame at the playhead.
    if (auto request = evidence::take_probe_request(picker)) {
        evidence::apply_clip_probe_result(picker, request->id,
                                          evidence::ProbeAnswer{sample_png(), clips.front().duration_ms.value_or(0)});
    }
    return picker;
}

// Draws two layers in one frame: the wizard with the kept checklist report, and over it the
// picker. The same clip list feeds both, so they cannot disagree about which recordings exist.
void paint_picker(paint::Painter& painter, const evidence::EvidencePicker& picker,
                  const std::vector<media::LocalClip>& clips) {
    ui::UiState ui = settled_state(ui::Page::CadetTraining);
    ui::FrameView view = signed_in_frame();
    const ScriptedReport& report = built_once<cadet_on_checklist>();
    workflow_ui::PageEnvironment env;
    env.state = &report.state;
    env.local_clips = clips;
    env.library = &panel_clips();
    env.clip_library_ready = env.ffmpeg_ready = env.game_present = true;
    ui::RecordsViewState records;
    view.page_painter = [&](ui::Page, ui::UiState& u, paint::Painter& p, float w, float h) {
        workflow_ui::draw_record_wizard(u, p, paint::theme::content_width(w), h, env, records, report.state);
    };
    view.evidence_picker_open = true;
    view.draw_evidence_picker = [&](ui::UiState& u, paint::Painter& p, float w, float h) {
        workflow_ui::EvidencePickerView picker_view;
        picker_view.picker = &picker;
        picker_view.clips = &clips;
        // Equals the limit passed to toggle_clip_selection() in the scenes below. Change them
        // together, or the picker would show one limit and apply another.
        picker_view.limit = 5;
        picker_view.plain_form = true;
        workflow_ui::draw_evidence_picker(u, p, w, h, picker_view);
    };
    ui::draw_main_frame(ui, painter, kW, kH, view);
}

void paint_picker_empty(paint::Painter& painter) {
    static const std::vector<media::LocalClip> none;
    paint_picker(painter, evidence::new_evidence_picker({}, {}), none);
}

void paint_picker_clips(paint::Painter& painter) {
    static const std::vector<media::LocalClip> clips = picker_library(5);
    // Made anew for each painting, while the clips are kept, so the selections below always start
    // from nothing.
    evidence::EvidencePicker picker = opened_picker(clips);
    evidence::toggle_clip_selection(picker, clips[0].id, 5);
    evidence::toggle_clip_selection(picker, clips[3].id, 5);
    paint_picker(painter, picker, clips);
}

void paint_picker_trim(paint::Painter& painter) {
    static const std::vector<media::LocalClip> clips = picker_library(3);
    evidence::EvidencePicker picker = opened_picker(clips);
    // A trim point is set at the playhead, so each one is preceded by a seek. In at 4.2 and Out at
    // 15.1 seconds leave 10.9 seconds, and both fall on marked moments of the clip.
    evidence::seek_picker(picker, 4'200);
    evidence::set_trim_point(picker, evidence::TrimPoint::In);
    evidence::seek_picker(picker, 15'100);
    evidence::set_trim_point(picker, evidence::TrimPoint::Out);
    evidence::toggle_clip_selection(picker, clips[0].id, 5);
    // Moves the playhead after the one probe was answered. Nothing answers for the new position,
    // so the picker stays in its loading state.
    evidence::seek_picker(picker, 9'800);
    // The frame at the new point is still loading: the old one is dimmed.
    paint_picker(painter, picker, clips);
}

void paint_picker_error(paint::Painter& painter) {
    static const std::vector<media::LocalClip> clips = picker_library(3);
    evidence::EvidencePicker picker = opened_picker(clips);
    // Just 50 milliseconds before the end of the 18,400 millisecond clip, so In is set with next
    // to nothing left behind it. The refusal that follows is what the scene shows.
    evidence::seek_picker(picker, 18'350);
    evidence::set_trim_point(picker, evidence::TrimPoint::In);
    paint_picker(painter, picker, clips);
}

// Scenes are asked for by the name in the first column, so renaming one changes the command line.
// The sizes repeat kW and kH, which the painters use.
const Scene kScenes[] = {
    {"evidence-picker-empty", "Evidence picker: no recordings on this PC yet", 1020, 690, paint_picker_empty},
    {"evidence-picker-clips", "Evidence picker: five recordings over two pages, two chosen, the newest open", 1020, 690,
     paint_picker_clips},
    {"evidence-picker-trim", "Evidence picker: a trim set between two moments, a new frame loading", 1020, 690,
     paint_picker_trim},
    {"evidence-picker-error", "Evidence picker: a refused Set In with its message in the footer", 1020, 690,
     paint_picker_error},
    {"evidence-upload-saving", "Evidence upload status: saving, one clip ready, one uploading, one waiting", 1020, 690,
     paint_upload_saving},
    {"evidence-upload-attention", "Evidence upload status: a failed upload with Back to review and Retry upload", 1020,
     690, paint_upload_attention},
    {"evidence-upload-server-info", "Evidence upload status: a failure that kept a panel page (Open Server Info)", 1020,
     690, paint_upload_server_info},
    {"report-cadet-intake", "Record wizard: a cadet training on its first step with the cadet chosen", 1020, 690,
     paint_cadet_intake},
    {"report-cadet-checklist", "Record wizard: the cadet training's checklist step, two checks ticked", 1020, 690,
     paint_cadet_checklist},
    {"report-promotion-start", "Record wizard: a new promotion's first step with the kind switcher and search results",
     1020, 690, paint_promotion_start},
    {"report-promotion-refused",
     "Record wizard: the panel refused a promotion in 360 characters; \"Show all\" shows the status whole on its "
     "card (a panel's message keeps its first 240 characters)",
     1020, 690, paint_promotion_refused},
    {"report-operation",
     "Record sheet: a cadet training reviewed to the end of its list, evidence included, before signing", 1020, 690,
     paint_operation},
    {"report-choices", "Record sheet: the resulting ranks offered for the chosen member", 1020, 690, paint_choices},
    {"report-retry", "Record sheet: a draft whose answer never came, waiting for an unchanged retry", 1020, 690,
     paint_retry},
    {"report-open-record", "Record sheet: opening an NCO or CO training record by its number", 1020, 690,
     paint_open_record},
};

// A table of its own because its painter has another shape: it takes a scroll offset and returns
// the scroll limit.
constexpr ScrollingScene kScrollingScenes[] = {
    {"report-cadet-checklist-scrolling", "Record wizard: the cadet training's checklist step, its form scrolling", 1020,
     690, paint_checklist_scrolled},
};

}  // namespace

// Both spans refer to arrays with static storage, so callers may keep them as long as the program
// runs.
std::span<const Scene> report_scenes() { return kScenes; }
std::span<const ScrollingScene> scrolling_scenes() { return kScrollingScenes; }

}  // namespace snapshot
