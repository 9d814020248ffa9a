/*
 * Tests the trainer view in two ways: its helper functions are called directly with tables of
 * inputs, and the whole page is painted to an off-screen surface and judged by the hit regions
 * that painting leaves behind. A control counts as enabled when a region with its target exists,
 * and as disabled or absent when none does, so no clicks are simulated. Each painting test fills a
 * PageEnvironment, paints it through Canvas and looks up targets, positions or the order of the
 * check buttons. The environment holds a plain pointer to the workflow state, so the state has to
 * outlive the paint.
 */
#include "workflow_ui/trainer_view.h"

#include <gtest/gtest.h>

#include "workflow_ui/page_test_support.h"

#include "paint/primitives.h"
#include "workflow/panel_fixtures.h"
#include "workflow/view_model.h"

namespace {

namespace wm = workflow::workflow_message;

using workflow_ui::page_testing::workflow_target;

using workflow::ActionType;
using workflow::WorkflowMessage;
using workflow::WorkflowRow;
using workflow::WorkflowSheet;
using workflow::WorkflowState;

using namespace workflow_ui::trainer_layout;
// Surface width used by each paint. The expected x positions below derive from it, so they follow
// a change of this value.
constexpr float kWidth = 1020;
constexpr float kLeft = paint::theme::kContentLeft;
// Right edge of the content column. Right-aligned buttons are expected at this value minus their
// layout offset.
constexpr float kR = kLeft + paint::theme::content_width(kWidth);

// Targets are compared by value with those in the hit regions, so they must be built with the same
// action that the view registers.
const ui::UiTarget record_target = ui::action_target(ui::app_action::ToggleRecording{});
const ui::UiTarget mark_target = ui::action_target(ui::app_action::MarkMoment{});
const ui::UiTarget pin_target = ui::action_target(ui::app_action::ToggleTrainerHud{});

ui::UiTarget choose_target(ActionType type) { return workflow_target(wm::ChooseActionType{type}); }
ui::UiTarget toggle_target(std::string key) { return workflow_target(wm::ToggleCheck{std::move(key)}); }

// Owns the graphics resources and the UI state that a paint needs, and keeps the resulting hit
// regions for lookup. Most checks use a fresh Canvas for each environment, so regions from one
// case can't satisfy another.
struct Canvas {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    ui::UiState ui;

    // The default height of 690 leaves room for seven check lines. The ASSERT macros return from
    // this function only, so after a failed surface or painter the calling test carries on, with
    // whatever regions the canvas already held.
    void paint(const workflow_ui::PageEnvironment& env, bool pinned, float height = 690) {
        auto surface = paint::create_surface(static_cast<int>(kWidth), static_cast<int>(height));
        ASSERT_TRUE(surface.ok());
        auto painter = paint::begin_painting(*surface, resources, 1);
        ASSERT_TRUE(painter.ok());
        // Regions are cleared before drawing, so that lookups see the latest paint and not
        // leftovers from an earlier one.
        ui.hit_regions.clear();
        workflow_ui::draw_trainer_view(ui, *painter, kWidth, height, env, pinned);
        painter->end();
    }
    // Returns the first region whose target equals the given one, or null. The pointer refers into
    // ui.hit_regions, so the next paint makes it invalid.
    const ui::HitRegion* find(const ui::UiTarget& target) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == target) return &r;
        return nullptr;
    }
    bool has(const ui::UiTarget& target) const { return find(target) != nullptr; }
    // The check buttons, top to bottom.
    std::vector<const ui::HitRegion*> checks() const {
        // Keeps the order in which the view registered the regions. The pointers have the same
        // lifetime as the one from find.
        std::vector<const ui::HitRegion*> out;
        for (const auto& r : ui.hit_regions) {
            // A region may carry another kind of target, such as a page, so the code narrows in
            // steps: action, then workflow action, then ToggleCheck message. A null at either of
            // the first two steps skips the region.
            const auto* a = r.target.get<ui::target::Action>();
            const auto* w = a ? std::get_if<ui::app_action::Workflow>(&a->action) : nullptr;
            if (w && std::holds_alternative<wm::ToggleCheck>(w->message)) out.push_back(&r);
        }
        return out;
    }
};

// A cadet form with five checklist items, of which b and d are ticked.
WorkflowState cadet_checklist(WorkflowSheet sheet = WorkflowSheet::Form{}) {
    WorkflowState s(ActionType::CadetTraining);
    s.sheet = std::move(sheet);
    s.options = fixtures::json(R"({"checklistItems": [
        {"key": "a", "label": "Uniform"}, {"key": "b", "label": "Salute"}, {"key": "c", "label": "Radio"},
        {"key": "d", "label": "Rules"}, {"key": "e", "label": "Drills"}]})");
    // Items a and c have no field at all while e holds "0". Both forms must count as open, which
    // gives the open items a, c, e and the ticked items b, d.
    s.fields = {{"check.b", "1"}, {"check.d", "1"}, {"check.e", "0"}};
    return s;
}

// An NCO form whose one expanded rubric section is verified, with evidence skipped.
WorkflowState nco_rubric(bool verified) {
    // The evidence toggle is set in the fields as well, so that the tests can show it is left out
    // although it belongs to the same form.
    WorkflowState s(ActionType::NcoTraining);
    s.sheet = WorkflowSheet::Form{};
    s.fields = {{"targetUserId", "40"},
                {"rubric.drill.verified", verified ? "1" : "0"},
                {"evidenceSkippedConfirmation", "1"},
                {"evidenceSkippedReason", "No recorder"}};
    s.expanded_sections = {"rubric.drill"};
    s.route_context = fixtures::json(R"({"canSkipEvidence": true,
        "ncoTrainingRubric": [{"sectionId": "drill", "title": "Drill"}]})");
    return s;
}

// Minutes and seconds are padded to two digits, so 61 gives 01:01. From 600 on the text stays at
// 10:00, and UINT64_MAX checks that the limit holds for the largest input too.
TEST(TrainerView, TimerTextNeverPassesTenMinutes) {
    const struct {
        std::uint64_t seconds;
        const char* text;
    } cases[] = {{0, "00:00"},   {9, "00:09"},   {61, "01:01"},        {599, "09:59"},
                 {600, "10:00"}, {720, "10:00"}, {UINT64_MAX, "10:00"}};
    for (const auto& c : cases) EXPECT_EQ(workflow_ui::format_recording_timer(c.seconds), c.text) << c.seconds;
}

// The step from one line to two falls exactly between heights 469 and 470. Below that the result
// stays at 1, even at 200, where a plain division of the remaining space could reach zero or less.
TEST(TrainerView, CheckCapacityHasAtLeastOneLine) {
    const struct {
        float height;
        std::size_t lines;
    } cases[] = {{500, 2}, {690, 7}, {470, 2}, {469, 1}, {388, 1}, {200, 1}};
    for (const auto& c : cases) EXPECT_EQ(workflow_ui::trainer_check_capacity(c.height), c.lines) << c.height;
}

// A row is kept when its action is a ToggleCheck whose key starts with "check." or ends with
// ".verified". The dot is required, but the part beside it may be empty, so "check." and
// ".verified" pass while "a.verified.b" fails. The titles state the expected outcome.
TEST(TrainerView, CollectCheckRowsKeepsTickableChecksInOrder) {
    auto row = [](std::string title, std::optional<WorkflowMessage> action) {
        return workflow::make_notice(std::move(title), "", std::move(action));
    };
    auto toggle = [](const char* key) { return wm::ToggleCheck{key}; };
    const std::vector<WorkflowRow> rows = {
        row("keep 1", toggle("check.uniform")),
        row("drop: focus", wm::FocusField{"check.uniform"}),
        row("keep 2", toggle("rubric.drill.verified")),
        row("drop: skip evidence", toggle("evidenceSkippedConfirmation")),
        row("keep 3", toggle("check.")),
        row("drop: no dot", toggle("check")),
        row("keep 4", toggle(".verified")),
        row("drop: no dot", toggle("verified")),
        row("drop: inside", toggle("a.verified.b")),
        row("drop: notice", std::nullopt),
    };
    std::vector<std::string> kept;
    for (const auto& r : workflow_ui::collect_check_rows(rows)) kept.push_back(r.title);
    // Comparing the whole list checks the order as well as the selection.
    EXPECT_EQ(kept, (std::vector<std::string>{"keep 1", "keep 2", "keep 3", "keep 4"}));
}

// Which text means done depends on the key. A "check." row needs exactly Completed, Checked or
// Verified, so "Unchecked" and lower-case "completed" stay open. A ".verified" row uses Yes and
// No, and Yes on a "check." row does not count.
TEST(TrainerView, DoneRows) {
    auto toggle_row = [](const char* key, const char* text) {
        return workflow::make_notice("t", text, wm::ToggleCheck{key});
    };
    const struct {
        WorkflowRow row;
        bool done;
    } cases[] = {
        {toggle_row("check.a", "Completed"), true},     {toggle_row("check.a", "Checked"), true},
        {toggle_row("check.a", "Verified"), true},      {toggle_row("check.a", "Unchecked"), false},
        {toggle_row("check.a", "completed"), false},    {toggle_row("check.a", "Yes"), false},
        {toggle_row("rubric.x.verified", "Yes"), true}, {toggle_row("rubric.x.verified", "No"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workflow_ui::check_row_done(c.row), c.done)
            << std::get<wm::ToggleCheck>(*c.row.action).field << " " << c.row.text;

    // From the real step form: the verified section is the only check and it is done.
    const auto checks = workflow_ui::collect_check_rows(workflow::build_workflow_view(nco_rubric(true)));
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].action, WorkflowMessage(wm::ToggleCheck{"rubric.drill.verified"}));
    EXPECT_TRUE(workflow_ui::check_row_done(checks[0]));
    // An unverified section must still be listed, since it is the row the user has yet to tick;
    // only its done state differs.
    EXPECT_FALSE(workflow_ui::check_row_done(
        workflow_ui::collect_check_rows(workflow::build_workflow_view(nco_rubric(false)))[0]));
}

// The record button needs the game, the clip library and ffmpeg, and a status of Idle or
// Recording; the three transitional states disable it. Marking depends on the Recording status
// alone, so in the last case it stays enabled without ffmpeg while the record button does not.
TEST(TrainerView, RecordingControlsEnabling) {
    using S = ui::RecordingStatusKind;
    struct Case {
        const char* name;
        ui::RecordingStatusKind status;
        bool game, library, ffmpeg;
        bool record, mark;
    };
    const Case cases[] = {
        {"idle, ready", S::Idle, true, true, true, true, false},
        {"recording", S::Recording, true, true, true, true, true},
        {"starting", S::Starting, true, true, true, false, false},
        {"stopping", S::Stopping, true, true, true, false, false},
        {"saving", S::Saving, true, true, true, false, false},
        {"no game", S::Idle, false, true, true, false, false},
        {"no clips folder", S::Idle, true, false, true, false, false},
        {"no ffmpeg", S::Recording, true, true, false, false, true},
    };
    const WorkflowState state(ActionType::Promotion);
    for (const Case& c : cases) {
        workflow_ui::PageEnvironment env;
        env.state = &state;
        env.busy = true;  // the recorder does not wait for the panel
        env.recording_status = c.status;
        env.game_present = c.game;
        env.clip_library_ready = c.library;
        env.ffmpeg_ready = c.ffmpeg;
        Canvas canvas;
        canvas.paint(env, false);
        EXPECT_EQ(canvas.has(record_target), c.record) << c.name;
        EXPECT_EQ(canvas.has(mark_target), c.mark) << c.name;
    }
}

// The pin button is live when a training report is on its form or operation sheet, or when the pin
// is already set. The second condition keeps the toggle reachable after the report is gone, even
// with no state at all.
TEST(TrainerView, PinEnabledByAnOpenTrainingReportOrThePin) {
    WorkflowState promotion(ActionType::Promotion);
    promotion.sheet = WorkflowSheet::Form{};
    WorkflowState cadet_choices = cadet_checklist(WorkflowSheet::Choices{"trainerRegimentId"});
    const WorkflowState cadet_form = cadet_checklist();
    const WorkflowState cadet_operation = cadet_checklist(WorkflowSheet::Operation{});
    const struct {
        const char* name;
        const WorkflowState* state;
        bool pinned;
        bool pin_enabled;
        bool report_shown;
    } cases[] = {
        {"signed out", nullptr, false, false, false},
        {"signed out, pinned", nullptr, true, true, false},
        {"promotion form", &promotion, false, false, false},
        {"promotion form, pinned", &promotion, true, true, false},
        {"training on choices", &cadet_choices, false, false, false},
        {"training form", &cadet_form, false, true, true},
        {"training operation", &cadet_operation, false, true, true},
    };
    for (const auto& c : cases) {
        workflow_ui::PageEnvironment env;
        env.state = c.state;
        Canvas canvas;
        canvas.paint(env, c.pinned);
        const ui::HitRegion* pin = canvas.find(pin_target);
        EXPECT_EQ(pin != nullptr, c.pin_enabled) << c.name;
        if (pin) {
            EXPECT_EQ(pin->x, kR - kPinButtonRight) << c.name;
        }
        // The page target stands for the "Open report" button. It must agree with
        // open_training_report and, unlike the pin button, ignores the pinned flag.
        EXPECT_EQ(canvas.has(ui::page_target(ui::Page::CadetTraining)), c.report_shown) << c.name;
        EXPECT_EQ(workflow_ui::open_training_report(env) != nullptr, c.report_shown) << c.name;
    }
}

// Access is read from the options cached in the state: without them no start button is live, and
// busy disables those that access would allow.
TEST(TrainerView, StartButtonsFollowAccessAndBusy) {
    WorkflowState state(ActionType::Promotion);
    state.options_cache[0] = fixtures::json(R"({"actionTypes": ["NCO_TRAINING"]})");
    state.options_cache[1] = fixtures::json(fixtures::cadet_options);
    const WorkflowState no_access(ActionType::Promotion);
    const struct {
        const char* name;
        const WorkflowState* state;
        bool busy;
        bool cadet, nco, co;
    } cases[] = {
        {"signed out", nullptr, false, false, false, false},
        {"no access", &no_access, false, false, false, false},
        {"cadet and NCO access", &state, false, true, true, false},
        {"busy", &state, true, false, false, false},
    };
    for (const auto& c : cases) {
        workflow_ui::PageEnvironment env;
        env.state = c.state;
        env.busy = c.busy;
        Canvas canvas;
        canvas.paint(env, false);
        EXPECT_EQ(canvas.has(choose_target(ActionType::CadetTraining)), c.cadet) << c.name;
        EXPECT_EQ(canvas.has(choose_target(ActionType::NcoTraining)), c.nco) << c.name;
        EXPECT_EQ(canvas.has(choose_target(ActionType::CoTraining)), c.co) << c.name;
    }
    // Placement: three equal buttons across the column.
    workflow_ui::PageEnvironment env;
    env.state = &state;
    Canvas canvas;
    canvas.paint(env, false);
    const ui::HitRegion* nco = canvas.find(choose_target(ActionType::NcoTraining));
    ASSERT_NE(nco, nullptr);
    // The width left after two gaps is split in three. The NCO button is the middle one, so it
    // starts one button and one gap from the left edge.
    const float b = (paint::theme::content_width(kWidth) - 2 * kStartButtonGap) / 3;
    EXPECT_FLOAT_EQ(nco->x, kLeft + b + kStartButtonGap);
    EXPECT_FLOAT_EQ(nco->width, b);
    EXPECT_EQ(nco->y, kStartButtonsTop);
}

// The environment gets no state here, only a draft and a resumable upload. Both cards must appear
// from those alone, and busy must not disable them.
TEST(TrainerView, ResumeCardsFollowTheShellsListsEvenSignedOut) {
    workflow::DraftEntry draft;
    draft.action_type = ActionType::NcoTraining;
    workflow_ui::PageEnvironment env;
    env.drafts = {draft};
    env.upload_resumable = true;
    env.busy = true;
    Canvas canvas;
    canvas.paint(env, false);
    EXPECT_TRUE(canvas.has(ui::palette_target(ui::PaletteCommand::plain(ui::PaletteCommandKind::ResumeReportUpload))));
    EXPECT_TRUE(canvas.has(ui::palette_target(ui::PaletteCommand::resume_draft(ActionType::NcoTraining))));
}

TEST(TrainerView, OpenChecksFirstWithinTheCapacity) {
    const WorkflowState state = cadet_checklist();
    // Reduces the painted check buttons to their field keys, so that one comparison covers
    // selection, order and count.
    auto keys_of = [](const Canvas& canvas) {
        std::vector<std::string> keys;
        for (const auto* r : canvas.checks()) {
            const auto& w = std::get<ui::app_action::Workflow>(r->target.get<ui::target::Action>()->action);
            keys.push_back(std::get<wm::ToggleCheck>(w.message).field);
        }
        return keys;
    };
    workflow_ui::PageEnvironment env;
    env.state = &state;

    Canvas small;
    // At height 500 the capacity is two lines, so of the open items a, c, e only the first two are
    // shown and the ticked ones are left out.
    small.paint(env, false, 500);
    EXPECT_EQ(keys_of(small), (std::vector<std::string>{"check.a", "check.c"}));
    const auto rows = small.checks();
    EXPECT_EQ(rows[0]->y, kChecksTop);
    EXPECT_EQ(rows[1]->y, kChecksTop + kCheckPitch);
    EXPECT_EQ(rows[0]->width, paint::theme::content_width(kWidth));
    EXPECT_EQ(rows[0]->height, kCheckHeight);

    Canvas tall;
    tall.paint(env, false, 690);
    // At 690 seven lines fit and all five items show: the open ones first, then the ticked ones,
    // each group in its checklist order. A plain checklist order would give a, b, c, d, e.
    EXPECT_EQ(keys_of(tall), (std::vector<std::string>{"check.a", "check.c", "check.e", "check.b", "check.d"}));
    EXPECT_TRUE(tall.has(ui::page_target(ui::Page::CadetTraining)));

    env.busy = true;
    Canvas busy;
    busy.paint(env, false, 690);
    EXPECT_TRUE(busy.checks().empty());
    EXPECT_TRUE(busy.has(ui::page_target(ui::Page::CadetTraining)));  // "Open report" is always enabled

    // On the operation sheet the report stays, but nothing can be ticked.
    const WorkflowState operation = cadet_checklist(WorkflowSheet::Operation{});
    // Busy is reset so that the missing check buttons can be put down to the operation sheet
    // alone.
    env.busy = false;
    env.state = &operation;
    Canvas review;
    review.paint(env, false, 690);
    EXPECT_TRUE(review.checks().empty());
    EXPECT_TRUE(review.has(ui::page_target(ui::Page::CadetTraining)));
}

TEST(TrainerView, RubricVerificationIsTickableAndOpenReportGoesToTraining) {
    const WorkflowState state = nco_rubric(false);
    workflow_ui::PageEnvironment env;
    env.state = &state;
    Canvas canvas;
    canvas.paint(env, false);
    // The skip-evidence toggle of the same form is not listed.
    const auto rows = canvas.checks();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->target, toggle_target("rubric.drill.verified"));
    // An NCO report opens the Training page, whereas the cadet reports above open CadetTraining.
    const ui::HitRegion* open = canvas.find(ui::page_target(ui::Page::Training));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->x, kR - kOpenReportRight);
    // This state has no cached options, so no start button is live, as in the "no access" case of
    // the start button test.
    EXPECT_FALSE(canvas.has(choose_target(ActionType::CadetTraining)));
}

}  // namespace
