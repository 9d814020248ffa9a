/*
 * Builds the training review scenes and offers them as one table for the snapshot tool. A scene's
 * painter builds a new workspace around the sample record, puts it into one state and passes it to
 * paint_review, which draws the review page inside the main frame. Most states are written
 * straight into the workspace's fields through test_setup::review_fields; the two reload scenes go
 * through the review's own dispatch and apply operations instead. Scenes share no workspace, so a
 * change made for one picture doesn't show in another. The ids, clip names and revision in the
 * sample record are repeated in the painters and have to be kept in step.
 */
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "review_tools/review_actions.h"
#include "review_tools/review_jobs.h"
#include "review_tools/review_workspace.h"
#include "review_tools_ui/review_screen.h"
#include "scene_state.h"
#include "scenes.h"
#include "testing/review_setup.h"
#include "ui/main_frame.h"

namespace snapshot {

namespace {

using review_tools::ReviewChangeType;
using review_tools::ReviewSection;
using review_tools::ReviewWorkspace;

// Used both by the painters and by the scene table, so the size a scene is listed with and the
// size it is drawn at come from the same constant.
constexpr int kW = 1020;
constexpr int kH = 690;
// A window whose content column is 636 wide: the stacked layout.
constexpr int kNarrowW = 900;

// Sample record behind every scene that shows a loaded review. It is returned by value, so a
// caller may alter its copy, as the long comment and reload scenes do. Other functions refer to
// its contents by literal: record 4812, revision 6, clip "drill-1", criterion "formation", comment
// 31 and trainer 3001.
review_tools::Snapshot cadet_review() {
    review_tools::Snapshot s;
    s.kind = "CADET_TRAINING";
    s.record_id = 4812;
    s.revision = 6;
    s.title = "Cadet training: Basic field drill";
    s.subject = "Cadet Rook Almer";
    s.permissions = {true, true, true, true, true, true, true, true, true, true, true, true, true, true};
    s.clips = {{"drill-1", "Field drill, first pass", 184'300}, {"radio-2", "Radio discipline", 96'000}};
    // Three different cases: a criterion with a value and numeric limits, one with limits but no
    // value yet, and one with neither note, clip link nor numbers. Keep all three when editing, or
    // the pictures stop covering the empty forms.
    s.criteria = {
        {"formation",
         "Holds formation under fire",
         "Kept spacing through both pushes.",
         {{"drill-1", 42'600}},
         7.5,
         0.0,
         10.0,
         0.5},
        {"callouts", "Clear callouts", "", {{"radio-2", 12'300}}, std::nullopt, 0.0, 5.0, 1.0},
        {"briefing", "Follows the briefing", "", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    // The first comment is tied to a criterion and to 61'400 in "drill-1", the same spot
    // watching() opens; the second has no criterion and points into the other clip. Their flags
    // differ, so both kinds of card appear.
    s.comments = {
        {31,
         "Sgt Mara Quell",
         "Good recovery after the second push; watch the left flank.",
         false,
         "formation",
         {"drill-1", 61'400}},
        {32, "Cpl Ada Wren", "Radio check was late.", true, std::nullopt, {"radio-2", 8'100}},
    };
    s.trainers = {{3001, "Corporal Ada Wren"}, {3002, "Private Bram Osk"}};
    s.tasks = {{11, "Rerun the flank drill with the cadet", "Corporal Ada Wren", false},
               {12, "Radio check", "Private Bram Osk", true}};
    s.lead_trainer = "Sergeant Mara Quell";
    // One amendment without an answer and one with, so the list shows both forms.
    s.amendments = {
        {21, "Captain Ilse Varro", "Add the second recording of the drill.", std::nullopt, false},
        {22, "Captain Ilse Varro", "Correct the training date.", std::string("Date corrected to 12 March."), true}};
    s.comparison_label = "Compared with the submission of 12 March";
    s.differences = {{"Training date", "11 March 2026", "12 March 2026"}, {"Notes", "", "Second pass recorded."}};
    s.history = {{"CT-4410", "Cadet training: Radio basics", "Approved", "2026-02-20", "Sgt Mara Quell",
                  "Passed with one retry on the radio check."},
                 {"CT-4105", "Cadet training: Orientation", "Approved", "2026-01-31", "Cpl Ada Wren",
                  "Completed without remarks."}};
    // The revisions rise 4, 5, 6 and end at the record's own revision; raise the last entry along
    // with s.revision to keep the log consistent.
    s.audit = {{"2026-03-12T18:04:00Z", "Sgt Mara Quell", "Clip added", 4, "Field drill, first pass"},
               {"2026-03-12T18:09:00Z", "Sgt Mara Quell", "Clip added", 5, "Radio discipline"},
               {"2026-03-13T09:30:00Z", "Captain Ilse Varro", "Clip renamed", 6, "Radio discipline"}};
    return s;
}

// Starting point for the loaded scenes: the record is present, but no clip, frame or criterion is
// chosen. The record number matches the snapshot's record_id. The workspace owns its snapshot
// through a unique_ptr.
ReviewWorkspace open_review() {
    ReviewWorkspace w = review_tools::new_review_workspace();
    test_setup::review_fields(w).action_type = workflow::ActionType::CadetTraining;
    test_setup::review_fields(w).record_number = 4812;
    test_setup::review_fields(w).snapshot = std::make_unique<review_tools::Snapshot>(cadet_review());
    return w;
}

// The first recording opened at 01:01.4 with its frame, the first criterion
// selected.
ReviewWorkspace watching() {
    ReviewWorkspace w = open_review();
    test_setup::review_fields(w).selected_clip = "drill-1";
    // 61'400 ms is 60'000 + 1'400, hence 01:01.4.
    test_setup::review_fields(w).position_ms = 61'400;
    test_setup::review_fields(w).frame = sample_png();
    test_setup::review_fields(w).selected_criterion = "formation";
    return w;
}

// The last step of each painter. Width is the whole window's; the page painter receives its own,
// smaller w and h from the frame. The workspace is taken by non-const reference because the screen
// draws from it directly, so it has to be fully set up before this call.
void paint_review(paint::Painter& painter, ReviewWorkspace& workspace, int width) {
    ui::UiState state = settled_state(ui::Page::CadetTraining);
    ui::FrameView view = signed_in_frame();
    // The lambda holds workspace by reference. That works because view is local and is used by
    // draw_main_frame before this function returns. The page argument is ignored: the state above
    // already selects the training page.
    view.page_painter = [&](ui::Page, ui::UiState& ui, paint::Painter& p, float w, float h) {
        review_tools_ui::draw_review_screen(ui, p, w, h, workspace);
    };
    ui::draw_main_frame(state, painter, static_cast<float>(width), kH, view);
}

// No snapshot is set here, only a request in flight; that pair is what makes the loading picture
// differ from the unavailable one, which has a message and no request.
void paint_loading(paint::Painter& painter) {
    ReviewWorkspace w = review_tools::new_review_workspace();
    test_setup::review_fields(w).action_type = workflow::ActionType::CadetTraining;
    test_setup::review_fields(w).request_in_flight = true;
    paint_review(painter, w, kW);
}

void paint_unavailable(paint::Painter& painter) {
    ReviewWorkspace w = review_tools::new_review_workspace();
    test_setup::review_fields(w).action_type = workflow::ActionType::CadetTraining;
    test_setup::review_fields(w).message = std::string(review_tools::review_unavailable_text);
    paint_review(painter, w, kW);
}

void paint_evidence(paint::Painter& painter) {
    ReviewWorkspace w = watching();
    paint_review(painter, w, kW);
}

void paint_evidence_narrow(paint::Painter& painter) {
    ReviewWorkspace w = watching();
    paint_review(painter, w, kNarrowW);
}

// A comment far taller than the section panel, scrolled into: the panel
// shows the lines of it that it holds whole, and pages by them.
void paint_evidence_long_comment(paint::Painter& painter) {
    ReviewWorkspace w = watching();
    std::string body;
    // Six paragraphs joined by five line breaks: the break goes in before each paragraph but the
    // first, so the text neither starts nor ends with an empty line.
    for (int paragraph = 1; paragraph <= 6; ++paragraph) {
        if (!body.empty()) body += "\n";
        body += "Push " + std::to_string(paragraph) +
                ": the squad held its spacing through the advance, then bunched at the treeline while the cadet "
                "called the contact late. The left flank opened twice; the cadet closed it once unprompted and once "
                "after the trainer's call. Radio discipline held until the last bound.";
    }
    // Placed ahead of the sample's comments so that the scroll offset below lands inside this one.
    // Id 30 is not used by the others.
    test_setup::review_fields(w).snapshot->comments.insert(
        test_setup::review_fields(w).snapshot->comments.begin(),
        {30, "Captain Ilse Varro", body, false, "formation", {"drill-1", 12'000}});
    test_setup::review_fields(w).scroll_offset = 600;
    paint_review(painter, w, kW);
}

// The section is left as a new workspace has it, which the scene table describes as Evidence. A
// different starting section would change this picture.
void paint_evidence_unopened(paint::Painter& painter) {
    ReviewWorkspace w = open_review();
    paint_review(painter, w, kW);
}

// Works on open_review(), so these sections are drawn with no clip opened. Only Team needs a
// selection; 3001 is the first trainer of the sample.
void paint_section(paint::Painter& painter, ReviewSection section) {
    ReviewWorkspace w = open_review();
    test_setup::review_fields(w).section = section;
    if (section == ReviewSection::Team) test_setup::review_fields(w).selected_trainer = 3001;
    paint_review(painter, w, kW);
}

// The scene table takes painters with a single argument, so each section gets a thin wrapper that
// fixes the second one.
void paint_team(paint::Painter& painter) { paint_section(painter, ReviewSection::Team); }
void paint_changes(paint::Painter& painter) { paint_section(painter, ReviewSection::Changes); }
void paint_history(paint::Painter& painter) { paint_section(painter, ReviewSection::TraineeHistory); }
void paint_log(paint::Painter& painter) { paint_section(painter, ReviewSection::EvidenceLog); }

// A comment longer than the box, with the caret at its end.
ReviewWorkspace long_comment() {
    ReviewWorkspace w = watching();
    review_tools::ReviewDraft draft;
    draft.change_type = ReviewChangeType::Comment;
    draft.clip_id = "drill-1";
    draft.criterion_id = "formation";
    draft.at_ms = 61'400;
    // Equal to the sample's revision, so the draft belongs to the report on display.
    draft.revision = 6;
    std::string text;
    // The sentence is 105 characters with its trailing space, so 22 copies give 2'310 characters
    // before the closing line is added.
    for (int i = 0; i < 22; ++i) {
        text +=
            "The cadet held the line on the second push, but the left flank opened when the squad moved "
            "to the ridge. ";
    }
    text += "\nAsk for a rerun with the flank called out before the move.";
    draft.text = text;
    test_setup::review_fields(w).draft = draft;
    test_setup::review_fields(w).draft_text_active = true;
    return w;
}

void paint_comment_editor(paint::Painter& painter) {
    ReviewWorkspace w = long_comment();
    paint_review(painter, w, kW);
}

// After typing, wheeled back to the start: the bar shows that more follows.
void paint_comment_editor_read(paint::Painter& painter) {
    ReviewWorkspace w = long_comment();
    test_setup::review_fields(w).draft_text_active = false;
    // Set after long_comment() has built the draft; with the text inactive as well, the view is
    // read from the top instead of at the caret.
    test_setup::review_fields(w).draft_scroll = 0;
    paint_review(painter, w, kW);
}

// Draft that links the frame at 61'400 to "formation". The text carries the score: 8.5 lies
// between the 0.0 and 10.0 given for that criterion and is a multiple of its 0.5.
review_tools::ReviewDraft link_draft() {
    review_tools::ReviewDraft draft;
    draft.change_type = ReviewChangeType::LinkCriterion;
    draft.clip_id = "drill-1";
    draft.criterion_id = "formation";
    draft.at_ms = 61'400;
    draft.revision = 6;
    draft.text = "8.5";
    return draft;
}

void paint_frame_link(paint::Painter& painter) {
    ReviewWorkspace w = watching();
    test_setup::review_fields(w).draft = link_draft();
    test_setup::review_fields(w).draft_text_active = true;
    paint_review(painter, w, kW);
}

void paint_frame_link_narrow(paint::Painter& painter) {
    ReviewWorkspace w = watching();
    test_setup::review_fields(w).draft = link_draft();
    // The draft has to be assigned first, since this reaches into it. Clearing the text shows the
    // stacked editor with no score entered, and the text is not made active here.
    test_setup::review_fields(w).draft->text.clear();
    paint_review(painter, w, kNarrowW);
}

void paint_pending(paint::Painter& painter) {
    ReviewWorkspace w = watching();
    review_tools::ReviewJob kept;
    // The id is new on each run, so the picture stays repeatable only as long as the screen
    // doesn't draw it.
    kept.kind = review_tools::MutateJob{"{}", core::Uuid::random_v4()};
    test_setup::review_fields(w).pending_change = std::move(kept);
    test_setup::review_fields(w).message = "The panel did not confirm the change. Inspect the record before retrying.";
    paint_review(painter, w, kW);
}

// A change confirmed just after another reviewer changed the report: the
// panel refuses it for its stale revision (409 stale_revision), and the
// reload the shell starts brings the report at its next revision, on which
// another reviewer's comment now stands. Through the review's own
// operations, as a member gets there.
void confirm_into_a_revision_conflict(ReviewWorkspace& w) {
    // Needs a workspace with a change already prepared. Confirming has to yield a job, because
    // std::get throws std::bad_variant_access when the dispatch result holds something else.
    const workflow::WorkflowState editor(workflow::ActionType::CadetTraining);
    auto job_of = [&](const review_tools::ReviewAction& action) {
        auto dispatched = review_tools::dispatch_review_action(w, action, editor);
        return std::get<review_tools::ReviewJob>(std::move(dispatched.value));
    };
    const review_tools::ReviewJob change = job_of(review_tools::review_action::ConfirmChange{});
    api::ApiError stale;
    stale.status = 409;
    stale.code = "stale_revision";
    stale.message = "The review has changed since it was loaded.";
    // The refusal is applied together with the very job that was dispatched. The reload request is
    // then taken and its result dropped, since the refresh is dispatched by hand in the next step.
    review_tools::apply_review_result(w, change, review_tools::ReviewJobOutcome{stale});
    (void)review_tools::take_review_reload_request(w);
    const review_tools::ReviewJob reload = job_of(review_tools::review_action::Refresh{});
    review_tools::Snapshot next = cadet_review();
    // One above the sample's 6, and the added comment takes 33, the next id after 31 and 32, so
    // the reloaded report is visibly a later one.
    next.revision = 7;
    next.comments.push_back({33,
                             "Captain Ilse Varro",
                             "The second pass holds the line better than the first.",
                             false,
                             std::nullopt,
                             {"drill-1", 95'000}});
    review_tools::apply_review_result(w, reload,
                                      review_tools::ReviewJobOutcome{std::make_unique<review_tools::Snapshot>(next)});
}

// Resolving a comment refused so: nothing was typed, so the reloaded report
// shows its comment cards (scrolled to them) under the status line.
void paint_reloaded(paint::Painter& painter) {
    ReviewWorkspace w = watching();
    (void)review_tools::dispatch_review_action(
        w, review_tools::review_action::PrepareChange(ReviewChangeType::ResolveComment, 31),
        workflow::WorkflowState(workflow::ActionType::CadetTraining));
    confirm_into_a_revision_conflict(w);
    // Set after the reload, so nothing the reload does to the scroll position can undo it.
    test_setup::review_fields(w).scroll_offset = 100'000;  // the last page
    paint_review(painter, w, kW);
}

// A typed comment refused so: it comes back in the editor as typed.
void paint_comment_reloaded(paint::Painter& painter) {
    ReviewWorkspace w = watching();
    (void)review_tools::dispatch_review_action(w,
                                               review_tools::review_action::PrepareChange(ReviewChangeType::Comment, 0),
                                               workflow::WorkflowState(workflow::ActionType::CadetTraining));
    // Typing needs the draft opened by PrepareChange just before. The draft is not written again
    // after the conflict, so the text in the picture is what the review itself brought back.
    review_tools::type_review_draft_text(
        w,
        "The cadet held the line on the second push, but the left flank opened when the squad moved to the "
        "ridge.\nAsk for a rerun with the flank called out before the move.");
    confirm_into_a_revision_conflict(w);
    paint_review(painter, w, kW);
}

// Each entry holds an id, a description, the window size and the painter. The size must match what
// the painter passes to paint_review: an entry with kNarrowW needs a painter that draws at
// kNarrowW.
const Scene kScenes[] = {
    {"review-loading", "Training review: access loading", kW, kH, paint_loading},
    {"review-unavailable", "Training review: access unavailable, with the workspace's message", kW, kH,
     paint_unavailable},
    {"review-evidence-unopened", "Training review: Evidence before a recording is opened", kW, kH,
     paint_evidence_unopened},
    {"review-evidence", "Training review: Evidence with a recording's frame and a selected criterion", kW, kH,
     paint_evidence},
    {"review-evidence-narrow", "Training review: Evidence in the stacked layout (content width 636)", kNarrowW, kH,
     paint_evidence_narrow},
    {"review-evidence-long-comment",
     "Training review: Evidence scrolled into a comment taller than the panel, shown by whole lines", kW, kH,
     paint_evidence_long_comment},
    {"review-team", "Training review: Team with a selected co-trainer", kW, kH, paint_team},
    {"review-changes", "Training review: Changes with amendments and submission changes", kW, kH, paint_changes},
    {"review-history", "Training review: Trainee history", kW, kH, paint_history},
    {"review-evidence-log", "Training review: Evidence log", kW, kH, paint_log},
    {"review-comment-editor", "Training review: a long comment being typed, at the caret", kW, kH,
     paint_comment_editor},
    {"review-comment-editor-read", "Training review: the long comment after typing, read from its start", kW, kH,
     paint_comment_editor_read},
    {"review-frame-link", "Training review: linking the frame with a score", kW, kH, paint_frame_link},
    {"review-frame-link-narrow", "Training review: the frame-link editor stacked", kNarrowW, kH,
     paint_frame_link_narrow},
    {"review-pending", "Training review: a change kept for \"Retry exact change\"", kW, kH, paint_pending},
    {"review-reloaded",
     "Training review: the report reloaded after a change refused for its stale revision, at its comments", kW, kH,
     paint_reloaded},
    {"review-comment-reloaded", "Training review: a typed comment back in the editor after that reload", kW, kH,
     paint_comment_reloaded},
};

}  // namespace

// The span covers the whole array and takes its length from it, so a new scene needs only a new
// entry. The array has static storage, so the span stays valid after the call.
std::span<const Scene> review_scenes() { return kScenes; }

}  // namespace snapshot
