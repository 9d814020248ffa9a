/*
 * Checks the record wizard's frame and step form: footer buttons and hint, step strip, the slide
 * and fade between steps, form rows, side panel and Tab order. Wizard paints a state into a
 * surface in memory; the tests then read hit regions for position, target and whether a button is
 * enabled, pixels for style and fade, and the view for scroll and animation. The view lives on
 * between paints, so tests that scroll or change the step paint the same Wizard repeatedly and
 * depend on the order of those paints. Layout, text and animation functions are also called
 * directly, with expected values worked out by hand.
 */
#include "workflow_ui/record_wizard.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "workflow_ui/page_test_support.h"

#include "paint/primitives.h"
#include "ui/interaction.h"
#include "workflow/panel_fixtures.h"
#include "workflow/panel_responses.h"
#include "workflow/readiness.h"
#include "workflow/view_fixtures.h"
#include "workflow_ui/readiness_panel.h"

namespace workflow_ui {
namespace {

namespace wm = workflow::workflow_message;

using workflow_ui::page_testing::on_sheet;
using workflow_ui::page_testing::shared_resources;
using workflow_ui::page_testing::workflow_target;

using namespace std::chrono_literals;
using fixtures::json;
using workflow::ActionType;
using workflow::ReportOperation;
using workflow::WorkflowMessage;
using workflow::WorkflowRow;
using workflow::WorkflowSheet;
using workflow::WorkflowState;

using namespace wizard_layout;

constexpr float kW = 756;  // the content width of the 1020 wide window
constexpr float kH = 690;
constexpr float kLeft = paint::theme::kContentLeft;
// Right edge of the content, from which the footer's right-hand buttons are measured.
constexpr float kR = kLeft + kW;

// These two build targets to compare with recorded ones. Targets are compared by value, so the
// message's operation or step number must match too.
ui::UiTarget review(ReportOperation op) { return workflow_target(wm::ReviewOperation{op}); }
ui::UiTarget go_to(unsigned step) { return workflow_target(wm::GoToStep{step}); }

// Fields, labels and options stay empty, so each test adds just what its result depends on. The
// step is not checked against the kind's number of steps, which lets a test go past the end.
WorkflowState form(ActionType type, unsigned step = 0) {
    WorkflowState state(type);
    state.sheet = WorkflowSheet::Form{};
    state.step = step;
    return state;
}

// A cadet training whose first step lists the cadet's card and name before
// the two regiment choices.
WorkflowState cadet_linked(unsigned step) {
    WorkflowState s = form(ActionType::CadetTraining, step);
    s.options = json(fixtures::cadet_options);
    // Fields hold the raw values, such as the id "31", while labels hold the text to show for the
    // same key. Both are needed for a choice to read as a name.
    s.fields = {{"swrpExperience", "YES"},
                {"cadetUserId", "31"},
                {"cadetName", "Rook"},
                {"check.uniform", "1"},
                {"trainerRegimentId", "2"}};
    s.labels = {{"cadetUserId", "Rook Arden"}, {"trainerRegimentId", "Cadet Bureau"}, {"swrpExperience", "YES"}};
    return s;
}

// Keeps the surface after painting so that pixels can be read, and keeps the view so that scroll
// offset and step animation carry over to the next paint.
struct Wizard {
    paint::GraphicsResources& resources = shared_resources();
    std::optional<paint::Surface> surface;
    ui::UiState ui;
    ui::RecordsViewState view;
    PageEnvironment env;

    Wizard() {
        // The clock stands still at one arbitrary moment, so repeated paints do not differ by the
        // time that passed between them.
        const ui::Instant fixed = ui::Instant{} + 1000s;
        ui.clock = [fixed] { return fixed; };
        ui.reduce_motion = true;
    }

    void paint(const WorkflowState& state, float w = kW, float h = kH) {
        // The page is w wide without the inset of the window around its content, so the surface is
        // made wider by that inset; kW would otherwise not leave room for the right edge.
        auto created = paint::create_surface(static_cast<int>(w) + static_cast<int>(paint::theme::kContentInset),
                                             static_cast<int>(h));
        ASSERT_TRUE(created.ok());
        // The surface moves into its member before painting starts. The painter draws on it there,
        // and light_at and the fade test read it after this function has returned.
        surface.emplace(std::move(created).value());
        auto painter = paint::begin_painting(*surface, resources, 1);
        ASSERT_TRUE(painter.ok());
        // Without this, regions of the previous frame would stay in the list and a button that has
        // become disabled would still be found.
        ui.hit_regions.clear();
        env.state = &state;
        draw_record_wizard(ui, *painter, w, h, env, view, state);
        // Painting is ended before the function returns, so a test reads pixels of a finished
        // frame.
        painter->end();
    }

    const ui::HitRegion* find(const ui::UiTarget& target) const {
        // The first match wins and null means that the target is not clickable. The pointer is
        // valid until the next paint.
        for (const auto& r : ui.hit_regions)
            if (r.target == target) return &r;
        return nullptr;
    }

    // The footer's buttons, left to right.
    std::vector<ui::HitRegion> footer(float h = kH) const {
        std::vector<ui::HitRegion> found;
        // The footer row is recognised by its exact top. A button that is drawn but disabled
        // records no region and so does not appear, which is why h must be the height used for
        // painting.
        for (const auto& r : ui.hit_regions)
            if (r.y == h - kFooterInset) found.push_back(r);
        // Sorting by x makes the result independent of the order of recording; the Tab order test
        // compares the two.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        return found;
    }

    // A light face is the Primary style; Secondary is dark slate.
    bool light_at(float x, float y) const {
        // The lower three bytes are the colour channels and the top byte, the alpha, is left out.
        // A sum above 384 means an average above 128.
        const std::uint32_t p = surface->pixel(static_cast<int>(x), static_cast<int>(y));
        return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 3 * 128;
    }
};

// One expected button of the footer. All of them share a top and a height, so only x, width and
// target vary.
struct FooterButton {
    float x;
    float width;
    ui::UiTarget target;
};

// Workflow states own their drafts and cannot be copied: tables hold
// builders.
using Make = std::function<WorkflowState()>;

Make make_form(ActionType type, unsigned step = 0) {
    return [=] { return form(type, step); };
}
// The sheet is copied into the builder, so it may be passed as a temporary and the builder may run
// more than once.
Make make_sheet(ActionType type, WorkflowSheet sheet) {
    return [=] { return on_sheet(type, sheet); };
}

TEST(RecordWizardFooter, ButtonsPerSheetStateAndKind) {
    // The step stays at 0, yet a record loaded to be authorized offers neither "next" nor a draft,
    // just the one button that leads to signing.
    const Make cadet_authorize = [] {
        WorkflowState s = form(ActionType::CadetTraining);
        s.record_operation = ReportOperation::Authorize;
        s.record_number = 5;
        return s;
    };
    const Make refresh = [] {
        WorkflowState s = on_sheet(ActionType::Promotion, WorkflowSheet::RefreshRecord{});
        s.record_number = 9;
        return s;
    };

    // The left button has two meanings: from the form, the choices and the operation it closes the
    // sheet, while from a record or the number entry it leads to the start. The retry sheet has
    // none.
    const ui::UiTarget back = workflow_target(wm::CloseSheet{});
    const ui::UiTarget to_start = workflow_target(wm::ShowStart{});
    const ui::UiTarget open_in_panel = ui::action_target(ui::app_action::OpenRecordOnPanel{});
    struct Case {
        const char* name;
        Make make;
        std::vector<FooterButton> buttons;
    };
    // The main button is 120 wide and ends at kR. "Save draft" starts at kR - 253 and is 121 wide,
    // so it ends at kR - 132, leaving a gap of 12. On the last step of an NCO training it stands
    // alone and moves to kR - 127. The last step is 4 for the kinds with five steps and 2 for a
    // cadet training; there the main button turns from "next" into the review before submitting.
    const Case cases[] = {
        {"promotion, first step",
         make_form(ActionType::Promotion, 0),
         {{kLeft, kBackButtonWidth, back}, {kR - 253, 121, review(ReportOperation::Draft)}, {kR - 120, 120, go_to(1)}}},
        {"promotion, last step",
         make_form(ActionType::Promotion, 4),
         {{kLeft, kBackButtonWidth, back},
          {kR - 253, 121, review(ReportOperation::Draft)},
          {kR - 120, 120, review(ReportOperation::Submit)}}},
        {"NCO training, last step",
         make_form(ActionType::NcoTraining, 4),
         {{kLeft, kBackButtonWidth, back}, {kR - 127, 121, review(ReportOperation::Draft)}}},
        {"CO training, step 3",
         make_form(ActionType::CoTraining, 3),
         {{kLeft, kBackButtonWidth, back}, {kR - 253, 121, review(ReportOperation::Draft)}, {kR - 120, 120, go_to(4)}}},
        {"cadet training, step 1",
         make_form(ActionType::CadetTraining, 1),
         {{kLeft, kBackButtonWidth, back}, {kR - 253, 121, review(ReportOperation::Draft)}, {kR - 120, 120, go_to(2)}}},
        {"cadet training, last step",
         make_form(ActionType::CadetTraining, 2),
         {{kLeft, kBackButtonWidth, back},
          {kR - 253, 121, review(ReportOperation::Draft)},
          {kR - 120, 120, review(ReportOperation::Submit)}}},
        {"cadet training loaded to authorize",
         cadet_authorize,
         {{kLeft, kBackButtonWidth, back}, {kR - 165, 165, review(ReportOperation::Authorize)}}},
        {"record view", refresh, {{kLeft, kBackButtonWidth, to_start}, {kR - 122, 122, open_in_panel}}},
        {"retry", make_sheet(ActionType::Reprimand, WorkflowSheet::RetryRequest{}), {{kR - 122, 122, open_in_panel}}},
        {"record number entry",
         make_sheet(ActionType::Promotion, WorkflowSheet::OpenRecord{true}),
         {{kLeft, kBackButtonWidth, to_start}}},
        {"choices",
         make_sheet(ActionType::Reprimand, WorkflowSheet::Choices{"severity"}),
         {{kLeft, kBackButtonWidth, back}}},
        {"operation",
         make_sheet(ActionType::Demotion, WorkflowSheet::Operation{ReportOperation::Draft}),
         {{kLeft, kBackButtonWidth, back}, {kR - 200, 200, workflow_target(wm::ConfirmOperation{})}}},
    };
    for (const auto& c : cases) {
        Wizard wizard;
        // The state is a temporary that lives until the call ends. After that, only the recorded
        // regions are read.
        wizard.paint(c.make());
        const auto found = wizard.footer();
        // The loop indexes both lists, so the sizes must agree. A button that is disabled by
        // mistake shows up here as a missing one.
        ASSERT_EQ(found.size(), c.buttons.size()) << c.name;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].x, c.buttons[i].x) << c.name << " #" << i;
            EXPECT_EQ(found[i].width, c.buttons[i].width) << c.name << " #" << i;
            EXPECT_EQ(found[i].height, kFooterButtonHeight) << c.name << " #" << i;
            EXPECT_TRUE(found[i].target == c.buttons[i].target) << c.name << " #" << i;
        }
    }
}

TEST(RecordWizardFooter, SaveDraftIsPrimaryOnlyWhereItStandsAlone) {
    Wizard promotion;
    promotion.paint(form(ActionType::Promotion, 4));
    // Each sample lies 3 px inside the button's left edge, here kR - 253 + 3, and 16 px below its
    // top.
    EXPECT_FALSE(promotion.light_at(kR - 250, kH - kFooterInset + 16));   // "Save draft", Secondary
    EXPECT_TRUE(promotion.light_at(kR - 117, kH - kFooterInset + 16));    // "Review and sign", Primary
    EXPECT_FALSE(promotion.light_at(kLeft + 3, kH - kFooterInset + 16));  // "Back"

    Wizard nco;
    nco.paint(form(ActionType::NcoTraining, 4));
    // Nothing can be submitted from this step, so the draft button is the only one on the right
    // and takes the Primary style.
    EXPECT_TRUE(nco.light_at(kR - 124, kH - kFooterInset + 16));
}

TEST(RecordWizardFooter, BusyDisablesEverythingButOpenInPanelAndPaging) {
    // One state for each kind of control that could still react: kind tabs, strip and fields, an
    // opened optional section, record buttons, choice rows, and the retry, operation and number
    // sheets.
    const Make states[] = {
        [] {  // with the kind switcher
            WorkflowState s = form(ActionType::Promotion, 0);
            // Without these options no kind is known to be creatable, and the switcher that this
            // state is meant to show would not be drawn.
            s.options_cache[0] = json(fixtures::personnel_options);
            return s;
        },
        [] {
            WorkflowState s = form(ActionType::Promotion, 2);
            s.expanded_sections = {"optional"};
            return s;
        },
        [] {
            WorkflowState s = on_sheet(ActionType::CadetTraining, WorkflowSheet::RefreshRecord{});
            s.record_number = 4;
            return s;
        },
        [] {
            WorkflowState s = on_sheet(ActionType::Reprimand, WorkflowSheet::Choices{"severity"});
            s.choices = {{"MINOR", "Minor", nullptr}, {"MAJOR", "Major", nullptr}};
            return s;
        },
        make_sheet(ActionType::Promotion, WorkflowSheet::RetryRequest{}),
        make_sheet(ActionType::Promotion, WorkflowSheet::Operation{ReportOperation::Draft}),
        make_sheet(ActionType::Promotion, WorkflowSheet::OpenRecord{false}),
    };
    for (const auto& make : states) {
        const WorkflowState state = make();
        Wizard wizard;
        wizard.env.busy = true;
        wizard.paint(state, kW, 420);  // short, so that lists scroll
        bool open_in_panel = false;
        for (const auto& r : wizard.ui.hit_regions) {
            // Gives null for a target that is not an action; the ASSERT keeps the next lines from
            // reading through it.
            const auto* action = r.target.get<ui::target::Action>();
            ASSERT_TRUE(action) << state.sheet.value.index();
            const bool paging = std::holds_alternative<ui::app_action::RecordsView>(action->action);
            const bool panel = std::holds_alternative<ui::app_action::OpenRecordOnPanel>(action->action);
            EXPECT_TRUE(paging || panel) << state.sheet.value.index();
            // Collected over all regions, so that the button's presence can be compared with the
            // sheet's kind after the loop.
            open_in_panel |= panel;
        }
        const bool shows_panel_button =
            state.sheet.is<WorkflowSheet::RefreshRecord>() || state.sheet.is<WorkflowSheet::RetryRequest>();
        // Checks both directions: the button must survive on the record view and the retry sheet,
        // and must not turn up on the others.
        EXPECT_EQ(open_in_panel, shows_panel_button) << state.sheet.value.index();
        // A running request takes precedence over the scroll, focus and progress hints that the
        // next test goes through.
        EXPECT_EQ(wizard_hint(wizard.env, wizard.view, state), "Contacting panel\u2026");
    }
}

TEST(RecordWizardFooter, HintByState) {
    PageEnvironment env;
    ui::RecordsViewState view;
    WorkflowState operation = on_sheet(ActionType::Promotion, WorkflowSheet::Operation{ReportOperation::Draft});
    // The order in which the hint decides is tried step by step on the same view: first unread
    // rows, then a focused field, then the progress of the record.
    view.max_scroll = 100;
    view.scroll = 98.5f;
    EXPECT_EQ(wizard_hint(env, view, operation), "Scroll to review all fields");
    // 98.5 of 100 leaves 1.5 unread and still asks for scrolling. 99 leaves 1, which counts as the
    // end, so the focus hint can appear.
    view.scroll = 99;
    operation.focus = "title";
    EXPECT_EQ(wizard_hint(env, view, operation), "Ctrl + V to paste \u00b7 Enter to finish");
    WorkflowState plain_form = form(ActionType::CadetTraining);
    EXPECT_EQ(wizard_hint(env, view, plain_form), workflow::record_progress_line(plain_form));
    // Keeps the comparison above from passing because both lines are empty.
    EXPECT_FALSE(wizard_hint(env, view, plain_form).empty());
    // The record-number entry belongs to no record yet: no record's progress
    // line (such as a personnel action's "Resolve ranks, …") stands under it.
    for (const auto type : {ActionType::Promotion, ActionType::CadetTraining, ActionType::NcoTraining}) {
        WorkflowState by_number = on_sheet(type, WorkflowSheet::OpenRecord{type == ActionType::CadetTraining});
        EXPECT_EQ(wizard_hint(env, view, by_number), "") << workflow::wire_name(type);
        // Focus still brings the editing hint, since that concerns the field and not a record.
        by_number.focus = "recordNumber";
        EXPECT_EQ(wizard_hint(env, view, by_number), "Ctrl + V to paste \u00b7 Enter to finish");
    }
}

// A record shown without its form (just saved, or reloaded) has no fields
// loaded from it: its footer tells no progress, which would contradict the
// record (no "0/3 checks · Experience undecided" under a record holding
// every check and the path "NO"). Loaded for a change, the footer tells the
// record's own checks and path.
TEST(RecordWizardFooter, ARecordsFooterNeverContradictsTheRecord) {
    // Two checks apply to each cadet; the drills apply only on the path "NO". All three are
    // mandatory, and the record below has taken that path, so its full count is 3.
    const core::Json options = json(R"({
      "trainerRegiments": [{"id": 11, "name": "Cadet Bureau"}],
      "checklist": [{"key": "uniform", "label": "Uniform", "mandatory": true},
                    {"key": "full_rundown_drills", "label": "Drills", "mandatory": true, "swrpExperience": "NO"},
                    {"key": "rules_quiz", "label": "Rules quiz", "mandatory": true}]})");
    // The reloaded record carries the path and every check, unlike the short answer to the save,
    // which has just the id and the status.
    const core::Json record = json(R"({"training": {
      "id": 501, "status": "SUBMITTED", "cadetName": "Cadet Rook", "trainerRegimentId": 11, "swrpExperience": "NO",
      "checklist": {"uniform": "1", "full_rundown_drills": "1", "rules_quiz": "1"},
      "permissions": {"canEdit": true, "canUpdate": true}}})");
    PageEnvironment env;
    ui::RecordsViewState view;
    using R = workflow::WorkflowRequest;

    // The form starts with no fields, as it does for the footer line that would read "0/3 checks"
    // if it were shown under the saved record.
    WorkflowState state = form(ActionType::CadetTraining);
    state.options = options;
    state.options_cache[1] = options;
    const R mutation = R::Mutation{"/cadet-trainings", "{}", core::Uuid::random_v4(), ReportOperation::Submit,
                                   ActionType::CadetTraining};
    state.last_request = mutation;
    // The outcome is asserted first, because the empty hint afterwards only means something if the
    // state has really moved on from the form to the saved record.
    ASSERT_TRUE(workflow::apply_panel_response(state, mutation, json(R"({"ok": true, "training": {"id": 501,
        "status": "SUBMITTED"}})"))
                    .is<workflow::ResponseOutcome::Saved>());
    EXPECT_EQ(wizard_hint(env, view, state), "") << "just saved";
    // Reloading brings the record but does not load it into the form's fields, so the hint must
    // remain empty.
    ASSERT_EQ(workflow::apply_panel_response(state, R::Record{501, true}, record),
              workflow::ResponseOutcome::applied());
    EXPECT_EQ(wizard_hint(env, view, state), "") << "reloaded";

    // Opening for a change fetches the record and the options in one answer, under the keys
    // "record" and "options". From then on the fields come from the record.
    const R change = R::RecordWithOptions{501, ActionType::CadetTraining, ReportOperation::Update};
    ASSERT_EQ(workflow::apply_panel_response(state, change, core::Json{{"record", record}, {"options", options}}),
              workflow::ResponseOutcome::applied());
    ASSERT_EQ(state.record_operation, ReportOperation::Update);
    // uniform, full_rundown_drills and rules_quiz are all "1", giving 3/3, and the path "NO" reads
    // as "Full walkthrough".
    EXPECT_EQ(wizard_hint(env, view, state), "3/3 checks \u00b7 Full walkthrough");
}

// The Operation sheet's list must be read to its end before it can be sent.
TEST(RecordWizardFooter, ConfirmWaitsForTheListsEnd) {
    WorkflowState state = on_sheet(ActionType::Promotion, WorkflowSheet::Operation{ReportOperation::Draft});
    // The filled fields and the five clips exist to make the list longer than the short page below
    // has room for.
    state.fields = {{"targetUserId", "17"}, {"title", "Field promotion"}, {"reason", "Held the line"},
                    {"summary", "Short"},   {"supportNotes", "Notes"},    {"effectiveDate", "2026-03-01"}};
    state.clip_ids = {"a", "b", "c", "d", "e"};
    const ui::UiTarget confirm = workflow_target(wm::ConfirmOperation{});
    constexpr float h = 450;

    Wizard wizard;
    // The first paint is needed to learn max_scroll, which drawing works out and stores in the
    // view.
    wizard.paint(state, kW, h);
    const float max = wizard.view.max_scroll;
    // Makes sure that there is a real distance to scroll, so that max - 1.5 below is a position
    // inside the list and the button's absence at the top has a cause.
    ASSERT_GT(max, 10);
    EXPECT_FALSE(wizard.find(confirm));
    // The end counts as reached from 1 px before it, the same tolerance as in the hint. At max -
    // 1.5 the button is still disabled.
    for (const auto& [offset, enabled] : {std::pair{max - 1.5f, false}, {max - 1, true}, {max, true}}) {
        // Set before painting, because the draw call reads the offset to decide whether the button
        // is enabled.
        wizard.view.scroll = offset;
        wizard.paint(state, kW, h);
        EXPECT_EQ(wizard.find(confirm) != nullptr, enabled) << offset;
    }
    // An offset past the end is brought back to it.
    wizard.view.scroll = max + 50;
    wizard.paint(state, kW, h);
    // Drawing corrects the offset in the view itself, so the next frame starts from a valid
    // position.
    EXPECT_EQ(wizard.view.scroll, max);

    // A list that fits has nothing to scroll: enabled at once.
    Wizard fits;
    fits.paint(on_sheet(ActionType::Promotion, WorkflowSheet::Operation{ReportOperation::Draft}));
    EXPECT_EQ(fits.view.max_scroll, 0);
    EXPECT_TRUE(fits.find(confirm));
}

TEST(RecordWizardStrip, OneClickableSegmentPerStep) {
    struct Case {
        const char* name;
        Make make;
        std::vector<std::string_view> labels;
        std::string_view card_title;
    };
    // A form whose record was loaded for the given operation, which may replace the steps of its
    // kind.
    const auto loaded = [](ActionType type, unsigned step, ReportOperation op) -> Make {
        return [=] {
            WorkflowState s = form(type, step);
            s.record_operation = op;
            return s;
        };
    };
    const std::vector<std::string_view> five = {"Subject", "Route", "Record", "Evidence", "Review"};
    const std::vector<std::string_view> three = {"Intake", "Processing", "Seal"};
    // The card's title follows both kind and step: step 3 reads "Readiness assessment" for
    // trainings and "Supporting evidence" for a reprimand. A record to authorize has a single
    // segment whatever its kind and step, while one loaded for an update keeps all five. A step
    // past the end, 7 of 3, keeps the strip and takes the closing title.
    const Case cases[] = {
        {"promotion", make_form(ActionType::Promotion, 0), five, "Select a member"},
        {"demotion, route", make_form(ActionType::Demotion, 1), five, "Regiment route"},
        {"demotion, record", make_form(ActionType::Demotion, 2), five, "Demotion record"},
        {"NCO, evidence", make_form(ActionType::NcoTraining, 3), five, "Readiness assessment"},
        {"reprimand, evidence", make_form(ActionType::Reprimand, 3), five, "Supporting evidence"},
        {"reprimand, review", make_form(ActionType::Reprimand, 4), five, "Review and authorize"},
        {"CO update, evidence", loaded(ActionType::CoTraining, 3, ReportOperation::Update), five,
         "Readiness assessment"},
        {"cadet", make_form(ActionType::CadetTraining, 0), three, "Cadet intake"},
        {"cadet, processing", make_form(ActionType::CadetTraining, 1), three, "Induction checklist"},
        {"cadet, seal", make_form(ActionType::CadetTraining, 2), three, "Seal the training record"},
        {"cadet past the end", make_form(ActionType::CadetTraining, 7), three, "Review and authorize"},
        {"cadet to authorize",
         loaded(ActionType::CadetTraining, 0, ReportOperation::Authorize),
         {"Seal and submit"},
         "Review and authorize"},
        {"promotion to authorize",
         loaded(ActionType::Promotion, 3, ReportOperation::Authorize),
         {"Seal and submit"},
         "Review and authorize"},
    };
    for (const auto& c : cases) {
        const WorkflowState state = c.make();
        EXPECT_EQ(wizard_step_labels(state), c.labels) << c.name;
        EXPECT_EQ(wizard_card_title(state), c.card_title) << c.name;
        Wizard wizard;
        wizard.paint(state);
        // Five segments are 151.2 wide and three are 252. The fraction is why x and width are
        // compared with EXPECT_FLOAT_EQ and the others exactly.
        const float seg = kW / static_cast<float>(c.labels.size());
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            // The segment for the current step is expected too, so the strip has a target for each
            // label.
            const ui::HitRegion* cell = wizard.find(go_to(i));
            ASSERT_TRUE(cell) << c.name << " step " << i;
            EXPECT_FLOAT_EQ(cell->x, kLeft + static_cast<float>(i) * seg + kStripCellInset) << c.name;
            EXPECT_EQ(cell->y, kStripTop + kStripCellInset);
            EXPECT_FLOAT_EQ(cell->width, seg - 2 * kStripCellInset);
            EXPECT_EQ(cell->height, kStripHeight - 2 * kStripCellInset);
        }
        // Steps ahead are offered too (the reducer decides); none past the last.
        EXPECT_FALSE(wizard.find(go_to(c.labels.size()))) << c.name;
    }
}

TEST(RecordWizardStrip, HeaderTextsByKind) {
    // The header's title and record_title are separate texts: a cadet training is "Cadet Training"
    // in the one and "Cadet intake" in the other. NCO and CO trainings share one subtitle.
    EXPECT_EQ(wizard_header_texts(ActionType::Promotion).subtitle,
              "Review the member\u2019s current rank and proposed advancement.");
    EXPECT_EQ(wizard_header_texts(ActionType::CadetTraining).title, "Cadet Training");
    EXPECT_EQ(wizard_header_texts(ActionType::CoTraining).title, "CO Training");
    EXPECT_EQ(wizard_header_texts(ActionType::CoTraining).subtitle,
              wizard_header_texts(ActionType::NcoTraining).subtitle);
    EXPECT_EQ(record_title(ActionType::Reprimand), "Formal reprimand");
    EXPECT_EQ(record_title(ActionType::CadetTraining), "Cadet intake");
}

// Drives the step animation without painting. The animation is kept between calls, so the calls of
// one test form a history and must be read in order.
class StepAnimationTest : public ::testing::Test {
  protected:
    const ui::Instant t0 = ui::Instant{} + 500s;
    ui::StepAnimation animation;

    // Stands for one frame at t0 + since. It updates the stored animation and returns the
    // highlight's position along with the progress of the fade.
    StepStripFrame at(unsigned step, ui::Duration since, ActionType type = ActionType::Promotion, bool reduce = false) {
        return advance_step_animation(animation, step, type, t0 + since, reduce);
    }
};

TEST_F(StepAnimationTest, FirstRecordAndKindSwitchDoNotSlide) {
    auto f = at(2, 0ms);
    EXPECT_EQ(f.position, 2);
    EXPECT_EQ(f.progress, 1);
    // With nothing to slide from, the start is set back by one full transition, so the animation
    // counts as finished in its very first frame.
    EXPECT_EQ(animation.start, t0 - ui::kStepTransition);
    EXPECT_EQ(animation.target_step, 2u);
    // Step and kind change together. The new kind has its own steps, so sliding from the old
    // position would make no sense and the highlight jumps.
    f = at(0, 10ms, ActionType::Reprimand);
    EXPECT_EQ(f.position, 0);
    EXPECT_EQ(f.progress, 1);
    EXPECT_EQ(animation.action_type, ActionType::Reprimand);
}

TEST_F(StepAnimationTest, SlidesWithCubicEaseOutAndContinuesMidSlide) {
    // Settles on step 0 first, since a first frame never slides.
    at(0, 0ms);
    // The frame that first sees the new step only records the start, so it still shows the old
    // position.
    auto f = at(2, 1000ms);
    EXPECT_EQ(f.position, 0);
    EXPECT_EQ(f.progress, 0);
    // 105 ms is half of the 210 ms transition. Progress runs evenly with time, but the position is
    // eased: 1 - 0.5³ = 0.875 of the way from 0 to 2, which is 1.75.
    f = at(2, 1105ms);
    EXPECT_NEAR(f.progress, 0.5, 1e-4);
    EXPECT_NEAR(f.position, 2 - 2 * 0.125, 1e-4);
    // Back to step 1 halfway: the highlight goes on from 1.75, not from 2.
    f = at(1, 1105ms);
    EXPECT_NEAR(animation.from, 1.75, 1e-4);
    EXPECT_NEAR(f.position, 1.75, 1e-4);
    EXPECT_EQ(f.progress, 0);
    // Again half the time, now over the 0.75 from 1.75 to 1: an eighth of it remains, giving
    // 1.09375.
    f = at(1, 1210ms);
    EXPECT_NEAR(f.position, 1 + 0.75 * 0.125, 1e-4);
    // Exactly 210 ms after the change of direction. The end must be hit exactly, without a
    // rounding rest.
    f = at(1, 1315ms);
    EXPECT_EQ(f.position, 1);
    EXPECT_EQ(f.progress, 1);
    f = at(1, 5000ms);
    EXPECT_EQ(f.position, 1);
}

TEST_F(StepAnimationTest, ReduceMotionJumpsAndForgets) {
    at(0, 0ms);
    at(3, 1000ms);
    // 50 ms into the slide to step 3, motion is reduced: the highlight jumps to its target and the
    // start is cleared.
    auto f = at(3, 1050ms, ActionType::Promotion, true);
    EXPECT_EQ(f.position, 3);
    EXPECT_EQ(f.progress, 1);
    EXPECT_FALSE(animation.start);
    // Motion back on: the next frame records a finished animation.
    f = at(4, 1100ms);
    // With no start recorded, this frame is treated like the first one and does not slide from 3
    // to 4.
    EXPECT_EQ(f.position, 4);
    EXPECT_EQ(f.progress, 1);
}

// The step form records the animation and fades the new step in over the
// viewport; the sheet pages leave the record alone.
TEST(RecordWizardPaint, StepChangeFadesTheViewport) {
    Wizard wizard;
    // Undoes the fixture's default, under which no fade would be drawn.
    wizard.ui.reduce_motion = false;
    const ui::Instant t0 = ui::Instant{} + 100s;
    // Inside the viewport, in the gap between the card and the side panel.
    const float px = kLeft + wizard_geometry(kW, kH).card_width + 5, py = 400;

    wizard.ui.frame_now = t0;
    wizard.paint(form(ActionType::Promotion, 0));
    // The first form is not a change of step, so the pixel stays fully transparent.
    EXPECT_EQ(wizard.surface->pixel(static_cast<int>(px), static_cast<int>(py)) >> 24, 0u);
    wizard.paint(form(ActionType::Promotion, 1));
    EXPECT_EQ(wizard.view.step_animation.target_step, 1u);
    EXPECT_EQ(wizard.view.step_animation.start, t0);
    // In the frame that records the change the veil is at its strongest, an alpha of 58 out of
    // 255. It has to be gone after 210 ms.
    EXPECT_EQ(wizard.surface->pixel(static_cast<int>(px), static_cast<int>(py)) >> 24, 58u);
    wizard.ui.frame_now = t0 + 210ms;
    wizard.paint(form(ActionType::Promotion, 1));
    EXPECT_EQ(wizard.surface->pixel(static_cast<int>(px), static_cast<int>(py)) >> 24, 0u);

    const ui::StepAnimation before = wizard.view.step_animation;
    WorkflowState sheet = on_sheet(ActionType::Promotion, WorkflowSheet::Choices{"severity"});
    // Step 3 differs from the recorded step 1, so a sheet page that touched the animation would be
    // noticed below.
    sheet.step = 3;
    wizard.paint(sheet);
    EXPECT_EQ(wizard.view.step_animation.start, before.start);
    EXPECT_EQ(wizard.view.step_animation.target_step, before.target_step);
}

TEST(RecordWizardRows, CadetFirstStepPutsTheRegimentsFirst) {
    const auto titles = [](const std::vector<WorkflowRow>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.title);
        return out;
    };
    // Only the two regiment choices move to the front; the rows behind them keep their order.
    EXPECT_EQ(titles(wizard_step_rows(cadet_linked(0))),
              (std::vector<std::string>{"Trainer regiment", "Cadet regiment", "Selected member", "Cadet name",
                                        "Steam ID", "Discord ID"}));
    // Other steps keep the view's order.
    WorkflowState second = cadet_linked(1);
    EXPECT_EQ(wizard_step_rows(second), keep_rows_of_step(workflow::build_workflow_view(second), second));
    // Without this the loop after it would also pass for an empty list.
    ASSERT_FALSE(wizard_step_rows(second).empty());
    for (const auto& row : wizard_step_rows(second)) EXPECT_EQ(row.step, 1u);
}

TEST(RecordWizardRows, KeepRowsOfStepOnlyOnTheForm) {
    std::vector<WorkflowRow> rows = {
        {"a", "", "", std::nullopt, 0}, {"b", "", "", std::nullopt, 1}, {"c", "", "", std::nullopt, 1}};
    WorkflowState state = form(ActionType::Promotion, 1);
    EXPECT_EQ(keep_rows_of_step(rows, state).size(), 2u);
    // Rows of other sheets are not divided into steps, so filtering by the state's step would hide
    // some of them; all three must come through.
    state.sheet = WorkflowSheet::Choices{"severity"};
    EXPECT_EQ(keep_rows_of_step(rows, state).size(), 3u);
}

enum class Input { Text, Choice, Check };

// Builds a row as the form would show it. The message decides which control it becomes, and its
// key is what the width rules look at.
WorkflowRow field(std::string title, std::string key, std::string text = {}, std::string group = "Details",
                  Input input = Input::Text) {
    // A text field unless the input says otherwise; the two lines below replace the message for a
    // dropdown or a check.
    WorkflowMessage action = wm::FocusField{key};
    if (input == Input::Choice) action = wm::OpenChoices{key};
    if (input == Input::Check) action = wm::ToggleCheck{key};
    return {std::move(title), std::move(text), std::move(group), std::move(action), 0};
}

TEST(RecordWizardRows, FitsHalfWidth) {
    struct Case {
        const char* name;
        WorkflowRow row;
        bool fits;
    };
    // Notes, search, signature, clips and the skip reason need a whole line because of their key,
    // however short their text is. A row without an action, the member card and the route recheck
    // never pair either. What remains must fit its title and its value on one line each.
    const Case cases[] = {
        {"short text field", field("Title", "title"), true},
        {"dropdown", field("Severity", "severity", "", "", Input::Choice), true},
        {"check", field("Uniform", "check.uniform", "Completed", "", Input::Check), true},
        {"notes", field("Trainer notes", "notes"), false},
        {"search", field("Personnel search", "query"), false},
        {"signature", field("Your signature", "signatureData", "", "", Input::Choice), false},
        {"clips", field("Evidence clips", "companionClipIds", "", "", Input::Choice), false},
        {"skip reason", field("Reason for skipping", "evidenceSkippedReason"), false},
        {"no action", {"Status", "Open", "", std::nullopt, 0}, false},
        {"member card", {"Selected member", "Jon", "", wm::ChangeMember{}, 0}, false},
        {"route recheck", {"Recheck route", "", "", wm::RecheckRoute{}, 0}, false},
        // 30 characters need 231 px: more than one line in 230 − 34.
        {"long title", field(std::string(30, 'x'), "title"), false},
        {"long value", field("Title", "title", std::string(30, 'x')), false},
        {"value of two lines", field("Title", "title", "a\nb"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(fits_half_width(c.row, 230), c.fits) << c.name;
}

TEST(RecordWizardRows, SlotsPairHalfWidthNeighbours) {
    const std::vector<WorkflowRow> rows = {
        field("Title", "title"),
        field("Effective date", "effectiveDate"),
        field("Trainer notes", "notes"),
        field("Severity", "severity", "", "Details", Input::Choice),
        field("Source", "sourceRegimentId", "", "Regiment", Input::Choice),  // other group: alone
        field(std::string(120, 'x'), "title", "", "Regiment"),               // three title lines
        field("Your signature", "signatureData", "", "Regiment", Input::Choice),
    };
    // A width of 500 leaves 470 inside margins of 15. Two halves of 230 with 10 between them fill
    // that.
    const FormRowLayout layout = layout_form_rows(rows, 500);
    struct Slot {
        float x, y, width, height;
        bool heading;
    };
    // The first row starts at 60, or at 85 with a heading. Each next line follows after the height
    // and a gap of 9: 85 + 59 + 9 = 153, then 153 + 75 + 9 = 237. The Regiment group starts at 237
    // + 59 + 9 + 25 = 330. Two title lines more than usual add 36 to 59, giving 95.
    const Slot expected[] = {
        {15, 85, 230, 59, true},    {255, 85, 230, 59, false},  // paired under the heading
        {15, 153, 470, 75, false},                              // notes: whole line, 75 high
        {15, 237, 470, 59, false},                              // no partner in its group
        {15, 330, 470, 59, true},                               // new group heading: 25 more
        {15, 398, 470, 95, false},                              // 59 + 54 − 18
        {15, 502, 470, 137, false},
    };
    ASSERT_EQ(layout.slots.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& s = layout.slots[i];
        EXPECT_EQ(s.x, expected[i].x) << i;
        EXPECT_EQ(s.y, expected[i].y) << i;
        EXPECT_EQ(s.width, expected[i].width) << i;
        EXPECT_EQ(s.height, expected[i].height) << i;
        EXPECT_EQ(s.group_heading, expected[i].heading) << i;
    }
    // The last slot's end, its gap of 9 and a bottom margin of 8. With no rows at all this comes
    // to 60 + 8 = 68.
    EXPECT_EQ(layout.extent, 502 + 137 + 9 + 8);

    // Below 380 nothing pairs; with no rows the card holds its margins.
    const FormRowLayout narrow = layout_form_rows({rows[0], rows[1]}, 379);
    ASSERT_EQ(narrow.slots.size(), 2u);
    EXPECT_EQ(narrow.slots[1].y, 85 + 59 + 9);
    // The full width, 379 less the two margins of 15, because the second field now has its own
    // line.
    EXPECT_EQ(narrow.slots[1].width, 349);
    EXPECT_EQ(layout_form_rows({}, 500).extent, 68);

    // The member card never opens a group.
    const WorkflowRow member{"Selected member", "Jon", "Change member", wm::ChangeMember{}, 0};
    const FormRowLayout card = layout_form_rows({member, field("Title", "title", "", "Change member")}, 500);
    // Although the card's group is "Change member", the heading has to wait for the first ordinary
    // row of that group.
    EXPECT_FALSE(card.slots[0].group_heading);
    EXPECT_EQ(card.slots[0].y, 60);
    EXPECT_TRUE(card.slots[1].group_heading);
}

TEST(RecordWizardRows, KindSwitcherOnlyForANewRecordsFirstStep) {
    EXPECT_TRUE(kind_switcher_types(form(ActionType::Promotion)).empty());  // nothing creatable known
    // Both caches are filled, so a kind that is missing from the switcher is left out by rule and
    // not for lack of options.
    const auto creating = [](ActionType type, unsigned step) {
        WorkflowState s = form(type, step);
        s.options_cache[0] = json(fixtures::personnel_options);
        s.options_cache[1] = json(fixtures::cadet_options);
        return s;
    };
    WorkflowState promotion = creating(ActionType::Promotion, 0);
    EXPECT_EQ(kind_switcher_types(promotion),
              (std::vector{ActionType::Promotion, ActionType::Demotion, ActionType::Reprimand}));
    EXPECT_TRUE(kind_switcher_types(creating(ActionType::Promotion, 1)).empty());
    WorkflowState loaded = creating(ActionType::Promotion, 0);
    // A loaded record already has its kind, so changing it is no longer offered.
    loaded.record_operation = ReportOperation::Update;
    EXPECT_TRUE(kind_switcher_types(loaded).empty());
    // A cadet training has no sibling kind to switch to, even though the personnel kinds could be
    // created.
    EXPECT_TRUE(kind_switcher_types(creating(ActionType::CadetTraining, 0)).empty());
    WorkflowState nco = form(ActionType::NcoTraining);
    // The switcher stays within the trainings: PROMOTION is permitted here but left out, and
    // NCO_TRAINING is missing because the options do not name it.
    nco.options_cache[0] = json(R"({"actionTypes": ["CO_TRAINING", "PROMOTION"]})");
    EXPECT_EQ(kind_switcher_types(nco), std::vector{ActionType::CoTraining});

    // Painted, each tab sends its kind.
    Wizard wizard;
    wizard.paint(promotion);
    for (ActionType type : {ActionType::Promotion, ActionType::Demotion, ActionType::Reprimand})
        EXPECT_TRUE(wizard.find(workflow_target(wm::ChooseActionType{type})));
    EXPECT_FALSE(wizard.find(workflow_target(wm::ChooseActionType{ActionType::CadetTraining})));

    // The switcher's 46 pixels go onto the card.
    EXPECT_EQ(layout_step_form(kW, kH, promotion, 0).card.height,
              layout_step_form(kW, kH, form(ActionType::Promotion), 0).card.height + form_card::kSwitcherHeight);
}

// The same state is laid out one pixel apart, 664 and 665, to fix the width at which the side
// panel moves from under the card to beside it.
TEST(RecordWizardLayout, NarrowAndWideMeetAt665) {
    const WorkflowState state = cadet_linked(0);
    const StepFormLayout narrow = layout_step_form(664, kH, state, 0);
    EXPECT_FALSE(narrow.geometry.wide);
    EXPECT_EQ(narrow.geometry.card_width, 653);
    EXPECT_EQ(narrow.side_panel.x, kLeft);
    // In the narrow layout the panel hangs on the card's bottom edge, so it moves along when the
    // card's rows change.
    EXPECT_EQ(narrow.side_panel.y, narrow.card.y + narrow.card.height + kStackGap);
    EXPECT_EQ(narrow.viewport.height, kH - kNarrowBodyBottomInset - kBodyTop);
    EXPECT_EQ(narrow.geometry.hint.y, kH - 127);  // above the buttons
    EXPECT_EQ(narrow.geometry.hint.width, 664);

    const StepFormLayout wide = layout_step_form(665, kH, state, 0);
    EXPECT_TRUE(wide.geometry.wide);
    // At the first wide width the panel has its minimum, and the card falls from 653 to 448 to
    // make room for it.
    EXPECT_EQ(wide.geometry.side_width, kSideMinWidth);
    EXPECT_EQ(wide.geometry.card_width, 448);
    EXPECT_EQ(wide.side_panel.x, kLeft + 448 + kSideGap);
    EXPECT_EQ(wide.side_panel.y, wide.card.y);
    EXPECT_EQ(wide.viewport.height, kH - kWideBodyBottomInset - kBodyTop);
    EXPECT_EQ(wide.geometry.hint.x, kLeft + kBackButtonWidth + 10);  // between "Back" and the right-hand buttons
    EXPECT_EQ(wide.geometry.hint.y, kH - kFooterInset);

    EXPECT_EQ(wizard_geometry(2000, kH).side_width, kSideMaxWidth);

    // Narrow stacks the panel under the card, so there is more to scroll.
    const StepFormLayout scrolled = layout_step_form(664, kH, state, 1e6);
    // The requested offset is cut to max_scroll, and the card is then drawn that far above the
    // body's top.
    EXPECT_EQ(scrolled.offset, scrolled.max_scroll);
    EXPECT_EQ(scrolled.card.y, kBodyTop - scrolled.max_scroll);
}

TEST(RecordWizardSidePanel, PairsByKind) {
    const auto labels = [](const std::vector<workflow::SummaryRow>& pairs) {
        std::vector<std::string> out;
        for (const auto& p : pairs) out.push_back(p.label);
        return out;
    };
    // Only "NO" and "YES" count as an answer; an unknown value such as "maybe" is treated like an
    // empty one.
    for (const auto& [value, text] : {std::pair{"NO", "New cadet \u00b7 full board rundown"},
                                      {"YES", "Experienced cadet \u00b7 basics refresher"},
                                      {"", "Ask about prior SWRP experience."},
                                      {"maybe", "Ask about prior SWRP experience."}}) {
        WorkflowState cadet = cadet_linked(0);
        cadet.fields["swrpExperience"] = value;
        const auto pairs = wizard_summary_rows(cadet);
        // pairs[0] is read next, so an empty list must stop the test here.
        ASSERT_FALSE(pairs.empty());
        EXPECT_EQ(pairs[0], (workflow::SummaryRow{"Experience branch", text}));
        for (const auto& label : labels(pairs)) {
            EXPECT_NE(label, "Cadet");
            EXPECT_NE(label, "Checks");
        }
    }

    // Labels are matched exactly: "Cadet " with its trailing space is another label and stays.
    std::vector<workflow::SummaryRow> mixed = {{"Cadet", "a"}, {"Route", "b"}, {"Checks", "c"}, {"Cadet ", "d"}};
    remove_cadet_summary_rows(mixed);
    EXPECT_EQ(labels(mixed), (std::vector<std::string>{"Route", "Cadet "}));

    WorkflowState promotion = form(ActionType::Promotion);
    promotion.fields = {{"targetUserId", "17"}, {"requestedRankId", "9"}};
    promotion.labels = {{"targetUserId", "Jon Tarr"}, {"requestedRankId", "Sergeant"}};
    promotion.route_context = json(R"({"currentRank": {"name": "Private"}})");
    auto expected = workflow::build_route_summary(promotion);
    // The sort must be stable, so that rows which the label order does not tell apart keep the
    // order of the route summary.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return workflow::review_label_order(a.label, b.label); });
    EXPECT_EQ(wizard_summary_rows(promotion), expected);
}

TEST(RecordWizardSidePanel, HeightCountsPairsAndGates) {
    WorkflowState promotion = form(ActionType::Promotion);
    const std::vector<workflow::SummaryRow> pairs = {{"Subject", ""}, {"Route", std::string(60, 'x')}};
    // 60 characters at 7.7 px in 195 − 42 = 153 px: 4 lines.
    const float rows = (40 + 21) + (18 * 4 + 4 + 21);
    // The gates panel is laid out 26 narrower than the side panel, 169 for 195, and the same width
    // must be used here to get the same line breaks.
    EXPECT_EQ(side_panel_height(promotion, pairs, {}, 195), 74 + rows + gates_panel_height({}, 169));
    WorkflowState cadet = form(ActionType::CadetTraining);
    // A cadet training has a taller fixed part, 138 against 74, before any pairs are counted.
    EXPECT_EQ(side_panel_height(cadet, {}, {"One gate"}, 195), 138 + gates_panel_height({"One gate"}, 169));
}

}  // namespace
}  // namespace workflow_ui

namespace workflow_ui {
namespace {

// Tab walks the regions in the order they were recorded: the step strip
// left to right, the form from top to bottom (left before right on a shared
// line), then the footer left to right.
TEST(RecordWizardFocus, TabOrderFollowsTheReadingOrder) {
    Wizard wizard;
    const WorkflowState state = cadet_linked(1);
    wizard.paint(state);
    const auto& regions = wizard.ui.hit_regions;
    ASSERT_GE(regions.size(), 6u);

    // Declared outside the loop because it is still needed afterwards: it then marks the first
    // region behind the strip.
    std::size_t i = 0;
    for (std::uint64_t step = 0; step < 3; ++step, ++i) {
        ASSERT_LT(i, regions.size());
        EXPECT_EQ(regions[i].target, go_to(step)) << "strip segment " << step;
    }
    const auto footer = wizard.footer();
    ASSERT_FALSE(footer.empty());
    // The footer is recorded last, so its button count gives the place where the form's regions
    // end.
    const std::size_t form_end = regions.size() - footer.size();
    // Starts at the form's second region, since each one is compared with its predecessor.
    for (std::size_t k = i + 1; k < form_end; ++k) {
        const auto& before = regions[k - 1];
        const auto& after = regions[k];
        // Tops less than half a pixel apart count as one line, within which the order must go to
        // the right.
        const bool later_line = after.y > before.y + 0.5f;
        const bool same_line_right = std::abs(after.y - before.y) <= 0.5f && after.x > before.x;
        // The scroll bar's paging areas come last in the form.
        if (after.x >= kLeft + kW - 12) continue;
        EXPECT_TRUE(later_line || same_line_right) << "region " << k << " comes before region " << k - 1;
    }
    for (std::size_t k = 0; k < footer.size(); ++k) {
        // footer is sorted by x, so equality shows that the recorded order runs from left to
        // right.
        EXPECT_EQ(regions[form_end + k].target, footer[k].target) << "footer button " << k;
    }

    // Tab from the last strip segment moves into the form; Shift+Tab back.
    wizard.ui.focused = go_to(2);
    ui::cycle_focus(wizard.ui, false);
    // Regions 0 to 2 are the strip, so 3 is the form's first control.
    EXPECT_EQ(wizard.ui.focused, regions[3].target);
    ui::cycle_focus(wizard.ui, true);
    EXPECT_EQ(wizard.ui.focused, go_to(2));
}

}  // namespace
}  // namespace workflow_ui
