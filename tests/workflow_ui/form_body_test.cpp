/*
 * Checks how the rows of the workflow form and of its sheets look, where they are placed and what
 * they can be clicked for. A row is data (title, text, optional message); form_row_look and the
 * height functions are tested on it directly, without painting. Whole rows, the form body and the
 * sheet list are painted off screen, then checked through the hit regions they record and a few
 * sampled pixels. Slots give positions relative to a card or a scrolled list, so the expected
 * rectangles combine the slot, the container's origin, the scroll and the clip. Being busy must
 * leave a painting without clickable regions.
 */
#include "workflow_ui/form_body.h"

#include <gtest/gtest.h>

#include "workflow_ui/page_test_support.h"

#include <cstdlib>
#include <string>

#include "core/text.h"
#include "paint/paint_test_support.h"
#include "workflow/panel_fixtures.h"
#include "workflow/record_permissions.h"

namespace workflow_ui {
namespace {

using workflow_ui::page_testing::workflow_target;

using workflow::ActionType;
using workflow::WorkflowMessage;
using workflow::WorkflowRow;
namespace wm = workflow::workflow_message;

// An empty action makes an informing row, which is drawn but cannot be clicked.
WorkflowRow row_with(std::string title, std::string text, std::optional<WorkflowMessage> action) {
    WorkflowRow row;
    row.title = std::move(title);
    row.text = std::move(text);
    row.action = std::move(action);
    return row;
}

// A reprimand on its last step, allowed to be authorized by the options.
workflow::WorkflowState signable_reprimand() {
    // Signing needs all of this together: options that list the type, the form sheet and the last
    // step. The signature test lowers only the step to show that drawing is then refused.
    workflow::WorkflowState state(ActionType::Reprimand);
    state.options_cache[0] = fixtures::json(R"({"actionTypes": ["REPRIMAND"]})");
    state.sheet = workflow::WorkflowSheet::Form{};
    state.step = 4;
    return state;
}

// Holds the result of one painting. Tests use a new Pass for each variant, so that regions and
// pixels of two variants never mix.
struct Pass {
    ui::UiState ui;
    // Painted once at 1 x 1 so that the member is a usable surface before run() replaces it.
    paint::Surface surface = paint_test::paint_pass(1, 1, 1, [](paint::Painter&) {});

    // Regions are cleared here, but the rest of the UI state is kept, so a test can set focus or
    // motion on ui before calling run().
    void run(const std::function<void(ui::UiState&, paint::Painter&)>& draw, int width = 1020, int height = 900) {
        ui.hit_regions.clear();
        surface = paint_test::paint_pass(width, height, 1, [&](paint::Painter& p) { draw(ui, p); });
    }
    // The pointer leads into ui.hit_regions and is valid only until that vector changes, for
    // example through another run().
    const ui::HitRegion* find(const ui::UiTarget& target) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == target) return &r;
        return nullptr;
    }
    // Leaves out targets that are not workflow actions, such as the evidence or signature pad
    // buttons.
    std::size_t count_workflow() const {
        std::size_t n = 0;
        for (const auto& r : ui.hit_regions)
            if (const auto* a = r.target.get<ui::target::Action>())
                n += std::holds_alternative<ui::app_action::Workflow>(a->action) ? 1 : 0;
        return n;
    }
};

// Stops at a null region, so the result of find() can be passed in directly and a missing region
// is reported instead of followed.
void expect_rect(const ui::HitRegion* r, paint::Rect rect) {
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->x, rect.x);
    EXPECT_FLOAT_EQ(r->y, rect.y);
    EXPECT_FLOAT_EQ(r->width, rect.width);
    EXPECT_FLOAT_EQ(r->height, rect.height);
}

// The search highlight finds its row by this equality.
TEST(WorkflowMessageEq, ComparesTheMessageAndItsPayload) {
    struct Case {
        WorkflowMessage a, b;
        bool equal;
    };
    // Pairs such as PickSearchResult{1} and PickChoice{1}, or ToggleCheck and OpenChoices with the
    // same key, have equal payloads but must differ by their kind. Messages with two fields are
    // varied in one field at a time.
    const Case cases[] = {
        {wm::ConfirmOperation{}, wm::ConfirmOperation{}, true},  // no payload to compare
        {wm::ConfirmOperation{}, wm::CloseSheet{}, false},
        {wm::GoToStep{2}, wm::GoToStep{2}, true},
        {wm::GoToStep{2}, wm::GoToStep{3}, false},
        {wm::PickSearchResult{1}, wm::PickChoice{1}, false},
        {wm::FocusField{"title"}, wm::FocusField{"title"}, true},
        {wm::FocusField{"title"}, wm::FocusField{"Title"}, false},
        {wm::ToggleCheck{"a"}, wm::OpenChoices{"a"}, false},
        {wm::ChooseActionType{ActionType::Promotion}, wm::ChooseActionType{ActionType::Demotion}, false},
        {wm::ShowOpenRecord{true}, wm::ShowOpenRecord{false}, false},
        {wm::OpenRecordNumber{true, 7}, wm::OpenRecordNumber{true, 7}, true},
        {wm::OpenRecordNumber{true, 7}, wm::OpenRecordNumber{false, 7}, false},
        {wm::OpenRecordNumber{true, 7}, wm::OpenRecordNumber{true, 8}, false},
        {wm::ReviewOperation{workflow::ReportOperation::Submit}, wm::ReviewOperation{workflow::ReportOperation::Draft},
         false},
    };
    // Each pair is compared both ways round, because equality has to be symmetric.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
        EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal) << "case " << i;
    }
}

// Both styles tick the same four exact words, with case taken into account. The step form also
// ticks texts that begin with "Confirmed", but not "Not confirmed", so searching for the word
// anywhere in the text would be wrong.
TEST(CheckTexts, StepFormAlsoTicksConfirmedSkips) {
    struct Case {
        std::string_view text;
        bool step_form, sheet;
    };
    const Case cases[] = {
        {"On", true, true},
        {"Checked", true, true},
        {"Verified", true, true},
        {"Completed", true, true},
        {"Confirmed · May be flagged for review", true, false},
        {"Confirmed", true, false},
        {"on", false, false},
        {"Yes", false, false},
        {"", false, false},
        {"Not confirmed", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_text_ticked(c.text, CheckTexts::StepForm), c.step_form) << c.text;
        EXPECT_EQ(check_text_ticked(c.text, CheckTexts::Sheet), c.sheet) << c.text;
    }
}

TEST(FormRowLook, TitlesValuesAndPlaceholders) {
    workflow::WorkflowState cadet(ActionType::CadetTraining);
    workflow::WorkflowState promotion(ActionType::Promotion);
    // The row itself is only titled "Search"; the look replaces that by the action type, giving
    // "Cadet search" for a cadet training and "Subject search" for a promotion.
    const auto query = row_with("Search", "", wm::FocusField{"query"});

    auto look = form_row_look(query, cadet, 400);
    EXPECT_EQ(look.kind, FormRowKind::TextInput);
    EXPECT_EQ(look.title, "Cadet search");
    EXPECT_EQ(look.value, "Name or SteamID");
    EXPECT_TRUE(look.value_is_placeholder);
    EXPECT_EQ(form_row_look(query, promotion, 400).title, "Subject search");

    struct Case {
        WorkflowRow row;
        FormRowKind kind;
        std::string value;
    };
    const Case cases[] = {
        {row_with("Reason", "", wm::FocusField{"reason"}), FormRowKind::TextInput, "Enter a value"},
        {row_with("Member search", "", wm::FocusField{"other"}), FormRowKind::TextInput,
         "Name or SteamID"},  // any title ending in "search"
        {row_with("Severity", "", wm::OpenChoices{"severity"}), FormRowKind::Dropdown, "Select…"},
        {row_with("Severity", "Minor", wm::OpenChoices{"severity"}), FormRowKind::Dropdown, "Minor"},
        {row_with("Uniform", "", wm::ToggleCheck{"check.uniform"}), FormRowKind::Check, "—"},
        {row_with("Note", "", std::nullopt), FormRowKind::Plain, "—"},
        {row_with("Step", "", wm::GoToStep{1}), FormRowKind::Plain, "—"},
        // Without a picked member the subject row is an ordinary row.
        {row_with("Subject", "Pick", wm::ChangeMember{}), FormRowKind::Plain, "Pick"},
    };
    for (const auto& c : cases) {
        const auto l = form_row_look(c.row, promotion, 400);
        EXPECT_EQ(l.kind, c.kind) << c.row.title;
        EXPECT_EQ(l.value, c.value) << c.row.title;
        EXPECT_FALSE(l.focused);
    }

    const auto confirmed =
        row_with("Skip evidence", "Confirmed · May be flagged for review", wm::ToggleCheck{"skipEvidence"});
    EXPECT_TRUE(form_row_look(confirmed, promotion, 400).ticked);
}

// A long text in a focused input is cut at its front, so that the end, where typing happens, stays
// visible with the caret behind it.
TEST(FormRowLook, FocusedInputShowsTheTailAndTheCaret) {
    workflow::WorkflowState state(ActionType::Promotion);
    state.focus = "reason";
    std::string text;
    for (int i = 0; i < 200; ++i) text += i < 60 ? "a" : "ü";  // the tail is all two-byte characters
    const auto row = row_with("Reason", text, wm::FocusField{"reason"});
    const auto look = form_row_look(row, state, 400);
    EXPECT_TRUE(look.focused);
    // Of the 200 characters the last 140 remain, and the caret makes 141. Those 140 are exactly
    // the two-byte ones, so a cut counted in bytes would give another length or split a character.
    EXPECT_EQ(core::count_chars(look.value), 141u);
    EXPECT_TRUE(look.value.starts_with("ü"));
    EXPECT_TRUE(look.value.ends_with("│"));

    // An empty focused input shows just the caret, in ink.
    const auto empty = form_row_look(row_with("Reason", "", wm::FocusField{"reason"}), state, 400);
    EXPECT_EQ(empty.value, "│");
    EXPECT_FALSE(empty.value_is_placeholder);

    // Focus belongs to the field with that key only.
    EXPECT_FALSE(form_row_look(row_with("Title", "", wm::FocusField{"title"}), state, 400).focused);
}

// One line takes 18, two take 40, and 140 characters, more than three lines at 46 each, take 54.
// An empty title still takes a full line, and a line feed starts a new one however short the text
// is.
TEST(FormRowLook, TitleHeightFromTheLineRule) {
    // w − 40 = 360: 46 characters fit one line, 47 need two.
    EXPECT_FLOAT_EQ(form_row_title_height(std::string(46, 'x'), 400), 18);
    EXPECT_FLOAT_EQ(form_row_title_height(std::string(47, 'x'), 400), 40);
    EXPECT_FLOAT_EQ(form_row_title_height(std::string(140, 'x'), 400), 54);
    EXPECT_FLOAT_EQ(form_row_title_height("", 400), 18);
    EXPECT_FLOAT_EQ(form_row_title_height("A\nB", 400), 40);
}

// The row's own message is compared with the one search_is_stale returns, so only the row whose
// index is highlighted matches. Once the query differs from the searched text there is no such
// message, and the highlight goes.
TEST(FormRow, HighlightFollowsTheStaleSearchResult) {
    workflow::WorkflowState state(ActionType::Promotion);
    state.fields["query"] = "jon";
    state.searched_query = "jon";
    state.search_results = {{"1", "A", nullptr}, {"2", "B", nullptr}};
    state.highlighted_result = 1;
    const auto second = row_with("B", "", wm::PickSearchResult{1});
    const auto first = row_with("A", "", wm::PickSearchResult{0});
    EXPECT_TRUE(form_row_look(second, state, 400).highlighted);
    EXPECT_FALSE(form_row_look(first, state, 400).highlighted);
    state.fields["query"] = "jo";  // typed on since the search
    EXPECT_FALSE(form_row_look(second, state, 400).highlighted);
}

// A row normally sends its own message. The evidence row is the exception: its OpenChoices message
// for companionClipIds is replaced by the action that opens the evidence picker.
TEST(FormRow, TargetsByRowKind) {
    workflow::WorkflowState state(ActionType::Promotion);
    const paint::Rect rect{100, 100, 400, 80};
    const paint::Rect clip{0, 0, 1020, 900};
    struct Case {
        WorkflowRow row;
        std::optional<ui::UiTarget> target;
    };
    // A default-constructed EvidenceAction holds the variant's first alternative, and that is the
    // command the evidence row must carry.
    const auto open = ui::action_target(ui::app_action::Evidence{ui::EvidenceAction{}});
    const Case cases[] = {
        {row_with("Evidence", "2 clips", wm::OpenChoices{"companionClipIds"}), open},
        {row_with("Severity", "", wm::OpenChoices{"severity"}), workflow_target(wm::OpenChoices{"severity"})},
        {row_with("Subject", "", wm::ChangeMember{}), workflow_target(wm::ChangeMember{})},
        {row_with("Uniform", "On", wm::ToggleCheck{"check.uniform"}),
         workflow_target(wm::ToggleCheck{"check.uniform"})},
        {row_with("Note", "text", std::nullopt), std::nullopt},
    };
    for (const auto& c : cases) {
        Pass pass;
        pass.run([&](ui::UiState& ui, paint::Painter& p) { draw_form_row(ui, p, rect, clip, c.row, state, true); });
        if (!c.target) {
            EXPECT_TRUE(pass.ui.hit_regions.empty()) << c.row.title;
            continue;
        }
        ASSERT_EQ(pass.ui.hit_regions.size(), 1u) << c.row.title;
        EXPECT_EQ(pass.ui.hit_regions[0].target, *c.target) << c.row.title;
        expect_rect(&pass.ui.hit_regions[0], rect);

        // The same row drawn with the last argument false stays visible but must record nothing.
        Pass disabled;
        disabled.run(
            [&](ui::UiState& ui, paint::Painter& p) { draw_form_row(ui, p, rect, clip, c.row, state, false); });
        EXPECT_TRUE(disabled.ui.hit_regions.empty()) << c.row.title;
    }

    // A row half under the clip's bottom edge is clickable only where shown.
    Pass clipped;
    const auto row = row_with("Severity", "", wm::OpenChoices{"severity"});
    clipped.run([&](ui::UiState& ui, paint::Painter& p) {
        draw_form_row(ui, p, rect, {0, 0, 1020, 130}, row, state, true);
    });
    ASSERT_EQ(clipped.ui.hit_regions.size(), 1u);
    // The row spans 100 to 180 and the clip ends at 130, which leaves 30 of its 80 pixels
    // clickable.
    expect_rect(&clipped.ui.hit_regions[0], {100, 100, 400, 30});
}

// The card replaces the ordinary row only once targetUserId is filled in; the same message without
// it gives a plain row, as the table of looks shows.
TEST(FormRow, PickedSubjectCard) {
    workflow::WorkflowState state(ActionType::Promotion);
    state.fields["targetUserId"] = "42";
    state.labels["targetUserId"] = "Jon Tarr";
    const auto row = row_with("Subject", "Jon Tarr", wm::ChangeMember{});
    EXPECT_EQ(form_row_kind(row, state), FormRowKind::Subject);
    Pass pass;
    pass.run([&](ui::UiState& ui, paint::Painter& p) {
        draw_form_row(ui, p, {50, 60, 500, 56}, {0, 0, 1020, 900}, row, state, true);
    });
    ASSERT_EQ(pass.ui.hit_regions.size(), 1u);
    EXPECT_EQ(pass.ui.hit_regions[0].target, workflow_target(wm::ChangeMember{}));
    expect_rect(&pass.ui.hit_regions[0], {50, 60, 500, 56});
    // Sampled 10 pixels from the left and 6 above the bottom edge, to read the card's ground and
    // not its text.
    EXPECT_EQ(pass.surface.pixel(60, 110), 0xFF233945u);  // the card's fill
}

TEST(FormRow, SignatureButtonsFollowAuthorization) {
    const auto row = row_with("Signature", "", wm::OpenChoices{"signatureData"});
    const paint::Rect rect{40, 50, 500, 170};
    const paint::Rect clip{0, 0, 1020, 900};
    const auto draw_signature = ui::action_target(ui::app_action::OpenSignaturePad{});
    const auto choose = workflow_target(wm::OpenChoices{"signatureData"});
    // b = min(0.35 × 500, 145) = 145; both buttons sit on the row's last 31 pixels.
    const paint::Rect draw_rect{40, 189, 145, 31};
    // The choice button starts 7 pixels after the first one: 40 + 145 + 7 = 192, and it takes the
    // rest of the row, 500 - 145 - 7 = 348. The top of both is 50 + 170 - 31 = 189.
    const paint::Rect choice_rect{192, 189, 348, 31};

    const auto state = signable_reprimand();
    // Checked first, so that a change in the permission rules fails here and not as a puzzling
    // missing button.
    ASSERT_TRUE(workflow::can_authorize(state));
    Pass pass;
    pass.run([&](ui::UiState& ui, paint::Painter& p) { draw_form_row(ui, p, rect, clip, row, state, true); });
    EXPECT_EQ(pass.ui.hit_regions.size(), 2u);
    expect_rect(pass.find(draw_signature), draw_rect);
    expect_rect(pass.find(choose), choice_rect);
    // The point lies 5 pixels inside the button's left edge, clear of its caption, so it gives the
    // pure fill colour that tells enabled from disabled.
    EXPECT_EQ(pass.surface.pixel(45, 205), 0xFF9BDEEBu);  // enabled draw button

    // Busy: no region at all and the grey draw button.
    Pass busy;
    busy.run([&](ui::UiState& ui, paint::Painter& p) { draw_form_row(ui, p, rect, clip, row, state, false); });
    EXPECT_TRUE(busy.ui.hit_regions.empty());
    EXPECT_EQ(busy.surface.pixel(45, 205), 0xFF677A83u);

    // Not on the last step: the saved signatures stay choosable, drawing does not.
    auto early = signable_reprimand();
    early.step = 3;
    Pass not_yet;
    not_yet.run([&](ui::UiState& ui, paint::Painter& p) { draw_form_row(ui, p, rect, clip, row, early, true); });
    EXPECT_EQ(not_yet.find(draw_signature), nullptr);
    EXPECT_NE(not_yet.find(choose), nullptr);
    EXPECT_EQ(not_yet.surface.pixel(45, 205), 0xFF677A83u);

    // Narrow rows: b = 0.35 × w.
    Pass narrow;
    narrow.run([&](ui::UiState& ui, paint::Painter& p) {
        draw_form_row(ui, p, {0, 0, 200, 120}, clip, row, state, true);
    });
    // 0.35 × 200 = 70 is below the cap of 145. The choice button then starts at 70 + 7 = 77 and is
    // 200 - 77 = 123 wide, and both tops are at 120 - 31 = 89.
    expect_rect(narrow.find(draw_signature), {0, 89, 70, 31});
    expect_rect(narrow.find(choose), {77, 89, 123, 31});
}

// The point (14, 60) is 4 pixels inside the left edge and shows the ground; (160, 60) is the
// centre of the box and shows what is drawn on it.
TEST(SignatureStatus, GroundShowsWhetherASignatureIsSet) {
    workflow::WorkflowState state(ActionType::Promotion);
    const paint::Rect rect{10, 10, 300, 100};
    auto paint_status = [&] {
        return paint_test::paint_pass(320, 120, 1, [&](paint::Painter& p) { draw_signature_status(p, rect, state); });
    };
    EXPECT_EQ(paint_status().pixel(14, 60), 0xFF0E1724u);
    state.signature_data = "data:image/jpeg;base64,AAAA";  // not a PNG: the light ground and a note
    EXPECT_EQ(paint_status().pixel(14, 60), 0xFFD2DBDFu);
    state.signature_data = std::string(fixtures::png_data_url);
    const auto drawn = paint_status();
    EXPECT_EQ(drawn.pixel(14, 60), 0xFFD2DBDFu);
    EXPECT_NE(drawn.pixel(160, 60), 0xFFD2DBDFu);  // the picture fills the middle
}

// The card is 900 high in a viewport of 500, so rows can run out of view without any scrolling.
// Row slots are measured from the card's corner, not from the window.
FormBodyInputs body_inputs(std::vector<WorkflowRow> rows, std::vector<FormRowSlot> slots) {
    FormBodyInputs in;
    in.viewport = {20, 100, 700, 500};
    in.card = {20, 100, 600, 900};
    in.card_title = "Subject";
    in.step_count = 5;
    in.rows = std::move(rows);
    in.slots = std::move(slots);
    in.side_panel = {640, 100, 260, 400};
    in.summary = "Promotion request";
    return in;
}

// The tabs share a strip 15 in from the card's left edge and 59 below its top, which here gives
// the corner (35, 159). The strip scrolls with the card and is cut by the viewport.
TEST(FormBody, KindSwitcherTabs) {
    const workflow::WorkflowState state(ActionType::Demotion);
    PageEnvironment env;
    env.state = &state;

    auto one = body_inputs({}, {});
    one.switcher = {ActionType::Demotion};
    one.switcher_height = 46;
    Pass single;
    single.run([&](ui::UiState& ui, paint::Painter& p) { draw_workflow_form_body(ui, p, env, state, one); });
    ASSERT_EQ(single.ui.hit_regions.size(), 1u);
    expect_rect(&single.ui.hit_regions[0], {35, 159, 566, 32});  // w − 34 wide
    EXPECT_EQ(single.ui.hit_regions[0].target, workflow_target(wm::ChooseActionType{ActionType::Demotion}));

    auto three = body_inputs({}, {});
    three.switcher = {ActionType::Promotion, ActionType::Demotion, ActionType::Reprimand};
    Pass tabs;
    tabs.run([&](ui::UiState& ui, paint::Painter& p) { draw_workflow_form_body(ui, p, env, state, three); });
    ASSERT_EQ(tabs.ui.hit_regions.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Three tabs of 186 with gaps of 4 fill the same 566 that a single tab takes: 3 × 186 + 2
        // × 4 = 566. The step from one tab to the next is therefore 190.
        expect_rect(&tabs.ui.hit_regions[i], {35 + 190.0f * static_cast<float>(i), 159, 186, 32});
        EXPECT_EQ(tabs.ui.hit_regions[i].target, workflow_target(wm::ChooseActionType{three.switcher[i]}));
    }
    // The second tab starts at 225, so x 240 lies in the demotion's tab, which matches the state's
    // type. The point at x 60 lies in the first tab.
    EXPECT_EQ(tabs.surface.pixel(240, 175), 0xFF315064u);  // the current kind's tab
    EXPECT_EQ(tabs.surface.pixel(60, 175), 0xFF252F3Cu);

    // Scrolled so that the card's top lies over 110 above the viewport.
    auto scrolled = three;
    // With the card's top at -11 the tabs would span 48 to 80, wholly above the viewport's top of
    // 100.
    scrolled.card.y = 100 - 111;
    Pass gone;
    gone.run([&](ui::UiState& ui, paint::Painter& p) { draw_workflow_form_body(ui, p, env, state, scrolled); });
    EXPECT_TRUE(gone.ui.hit_regions.empty());

    // Scrolled less: the tabs' hit regions are cut at the viewport's top.
    auto partly = three;
    partly.card.y = 100 - 70;  // tabs from 89 to 121
    Pass cut;
    cut.run([&](ui::UiState& ui, paint::Painter& p) { draw_workflow_form_body(ui, p, env, state, partly); });
    ASSERT_EQ(cut.ui.hit_regions.size(), 3u);
    // Of the tab from 89 to 121 only the part below 100 is left, 21 pixels high.
    expect_rect(&cut.ui.hit_regions[0], {35, 100, 186, 21});
}

// Rows and slots are paired by index. A row without a slot is not drawn, a row below the viewport
// records nothing, and one that is partly inside is clickable only in its visible part.
TEST(FormBody, RowsPlacedSkippedAndDisabledWhileBusy) {
    const workflow::WorkflowState state(ActionType::Promotion);
    PageEnvironment env;
    env.state = &state;
    std::vector<WorkflowRow> rows;
    std::vector<FormRowSlot> slots;
    for (int i = 0; i < 6; ++i) {
        rows.push_back(row_with("Field " + std::to_string(i), "", wm::FocusField{"f" + std::to_string(i)}));
        slots.push_back({15, 60 + 120.0f * static_cast<float>(i), 570, 70, i == 0});
    }
    rows.push_back(row_with("No slot", "", wm::FocusField{"extra"}));  // the shorter list decides

    auto in = body_inputs(rows, slots);
    in.switcher = {ActionType::Promotion};
    // The switcher's height pushes the rows down: row 0 starts at 100 + 46 + 60 = 206 and not at
    // 160.
    in.switcher_height = 46;
    Pass pass;
    pass.run([&](ui::UiState& ui, paint::Painter& p) { draw_workflow_form_body(ui, p, env, state, in); });
    // Viewport 100 to 600: rows at card top + 46 + 60 + 120 i, 70 high.
    // Rows 0 to 3 lie inside; row 4 starts at 686.
    const auto field = [](int i) { return workflow_target(wm::FocusField{"f" + std::to_string(i)}); };
    expect_rect(pass.find(field(0)), {35, 206, 570, 70});
    // Row 3 starts at 206 + 3 × 120 = 566 and the viewport ends at 600, so 34 of its 70 pixels
    // remain.
    expect_rect(pass.find(field(3)), {35, 566, 570, 34});  // cut by the viewport
    EXPECT_EQ(pass.find(field(4)), nullptr);
    EXPECT_EQ(pass.find(workflow_target(wm::FocusField{"extra"})), nullptr);
    EXPECT_EQ(pass.count_workflow(), 5u);  // one tab and four rows

    env.busy = true;
    Pass busy;
    busy.run([&](ui::UiState& ui, paint::Painter& p) { draw_workflow_form_body(ui, p, env, state, in); });
    // Being busy takes away the tab of the kind switcher as well as the rows.
    EXPECT_TRUE(busy.ui.hit_regions.empty());
}

// A width of 0 is enough for nothing to happen at all: the rows and the switcher record no region,
// and not even the card is painted.
TEST(FormBody, NothingWithoutAViewport) {
    const workflow::WorkflowState state(ActionType::Promotion);
    PageEnvironment env;
    auto in = body_inputs({row_with("A", "", wm::ChangeMember{})}, {{15, 60, 570, 70, false}});
    in.switcher = {ActionType::Promotion};
    in.viewport = {20, 100, 0, 500};
    Pass pass;
    pass.run([&](ui::UiState& ui, paint::Painter& p) { draw_workflow_form_body(ui, p, env, state, in); });
    EXPECT_TRUE(pass.ui.hit_regions.empty());
    EXPECT_TRUE(paint_test::all_transparent(pass.surface));
}

// The list is 480 wide inside a viewport of 500, so the right edge of a row is not the right edge
// of the viewport. Slot tops are measured from the start of the list, before the scroll is taken
// off.
SheetListInputs sheet_inputs(std::vector<WorkflowRow> rows, std::vector<SheetRowSlot> slots, float scroll) {
    SheetListInputs in;
    in.viewport = {100, 100, 500, 300};
    in.list_width = 480;
    in.scroll = scroll;
    in.rows = std::move(rows);
    in.slots = std::move(slots);
    return in;
}

TEST(FormInputs, RowsClippedToTheListAndOffWhileBusy) {
    PageEnvironment env;
    std::vector<WorkflowRow> rows;
    std::vector<SheetRowSlot> slots;
    for (std::size_t i = 0; i < 8; ++i) {
        rows.push_back(row_with("Row " + std::to_string(i), "", wm::PickChoice{i}));
        slots.push_back({60.0f * static_cast<float>(i), 50, 140, 480});
    }
    rows[1].action.reset();  // an informing row records nothing
    const auto pick = [](std::size_t i) { return workflow_target(wm::PickChoice{i}); };

    Pass pass;
    pass.run([&](ui::UiState& ui, paint::Painter& p) { draw_form_inputs(ui, p, env, sheet_inputs(rows, slots, 30)); });
    // Row tops 70 + 60 i: row 0 is cut at the top, row 5 at the bottom.
    expect_rect(pass.find(pick(0)), {100, 100, 480, 20});
    EXPECT_EQ(pass.find(workflow_target(wm::PickChoice{1})), nullptr);
    // Row 5 spans 370 to 420 and loses what lies below 400, so 30 pixels remain. Row 6 would start
    // at 430 and is out of view altogether.
    expect_rect(pass.find(pick(5)), {100, 370, 480, 30});
    EXPECT_EQ(pass.find(pick(6)), nullptr);
    // Rows 0, 2, 3, 4 and 5: row 1 has no action, and rows 6 and 7 are below the viewport.
    EXPECT_EQ(pass.ui.hit_regions.size(), 5u);

    env.busy = true;
    Pass busy;
    busy.run([&](ui::UiState& ui, paint::Painter& p) { draw_form_inputs(ui, p, env, sheet_inputs(rows, slots, 30)); });
    EXPECT_TRUE(busy.ui.hit_regions.empty());
}

// Rows are cut at the viewport, but the preview button is all or nothing: one pixel outside and it
// records no region. The row around it stays clickable in every case.
TEST(FormInputs, PreviewButtonOnlyWhenWhollyInView) {
    workflow::FieldChoice clip{"clip-7", "Drill.mp4", nullptr};
    PageEnvironment env;
    const auto preview = ui::action_target(ui::app_action::PreviewPanelClip{"clip-7"});
    const auto row = row_with("Drill.mp4", "", wm::ToggleCheck{"clip-7"});
    struct Case {
        float slot_y;
        bool enabled;
    };
    // Viewport 100 to 400: the button spans t + 5 to t + 39.
    const Case cases[] = {
        {0, true},     // t 100: the button starts 5 inside
        {-5, true},    // t 95: its top on the viewport's top
        {-6, false},   // 1 pixel above
        {261, true},   // t 361: its bottom exactly on the viewport's bottom
        {262, false},  // 1 pixel past
    };
    for (const auto& c : cases) {
        SheetRowSlot slot{c.slot_y, 44, 140, 300};
        // The slot keeps only a pointer, so the choice has to outlive the painting.
        slot.thumbnail = &clip;
        Pass pass;
        pass.run(
            [&](ui::UiState& ui, paint::Painter& p) { draw_form_inputs(ui, p, env, sheet_inputs({row}, {slot}, 0)); });
        const auto* region = pass.find(preview);
        EXPECT_EQ(region != nullptr, c.enabled) << c.slot_y;
        // The button ends at the right edge of the list, 100 + 480 - 83 = 497, and starts 5 below
        // the row's top. Its place follows the list's width and not the 300 given in the slot.
        if (region) expect_rect(region, {100 + 480 - 83, 100 + c.slot_y + 5, 83, 34});
        EXPECT_NE(pass.find(workflow_target(wm::ToggleCheck{"clip-7"})), nullptr) << c.slot_y;
    }
    // The value 150 lies well inside the viewport from 100 to 400, so here the flag alone is what
    // refuses the button.
    EXPECT_FALSE(preview_button_enabled({100, 100, 500, 300}, 150, true));
}

// Sheets use the stricter rule: a text starting with "Confirmed" leaves the square empty here,
// although the same text is ticked in the step form.
TEST(FormInputs, CheckSquareTicksOnlyTheExactWords) {
    PageEnvironment env;
    const SheetRowSlot slot{0, 50, 140, 400};
    // Paints a single check row with the given text and returns one pixel from inside its square,
    // which is found from the width of 400 given in the slot.
    auto square_fill = [&](std::string text) {
        const auto row = row_with("Skip evidence", std::move(text), wm::ToggleCheck{"skipEvidence"});
        Pass pass;
        pass.run(
            [&](ui::UiState& ui, paint::Painter& p) { draw_form_inputs(ui, p, env, sheet_inputs({row}, {slot}, 0)); });
        // The square's corner area, left of the tick glyph.
        return pass.surface.pixel(100 + 400 - 28 + 1, 100 + 17 + 4);
    };
    // Beside the outline the fill is blended a little; a tolerance of a few
    // steps still tells the green tick square from the dark empty one.
    const auto near = [](std::uint32_t pixel, std::uint32_t colour) {
        // Compares blue, green and red separately and leaves alpha out. A difference of up to 4 in
        // each still counts as the same colour.
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((colour >> shift) & 0xff)) > 4)
                return false;
        return true;
    };
    EXPECT_TRUE(near(square_fill("Completed"), 0xFF53DFABu));
    EXPECT_TRUE(near(square_fill("Confirmed · May be flagged for review"), 0xFF0D141Au));
    EXPECT_TRUE(near(square_fill("Yes"), 0xFF0D141Au));
}

// Here 480 - 48 = 432. Fifty characters need 425 and fit on one line, 51 need 433.5 and take two,
// and 150 need 1,275 and take three. For a width of 20 the subtraction would go negative, so 60 is
// used; 8 characters need 68 and wrap.
TEST(FormInputs, StackedTitleHeight) {
    // 8.5 px a character over max(width − 48, 60).
    EXPECT_FLOAT_EQ(sheet_title_height("Short", 480), 23);
    EXPECT_FLOAT_EQ(sheet_title_height(std::string(50, 'x'), 480), 23);   // 425 / 432
    EXPECT_FLOAT_EQ(sheet_title_height(std::string(51, 'x'), 480), 39);   // two lines
    EXPECT_FLOAT_EQ(sheet_title_height(std::string(150, 'x'), 480), 57);  // three lines
    EXPECT_FLOAT_EQ(sheet_title_height(std::string(8, 'x'), 20), 39);     // the width floor of 60
}

}  // namespace
}  // namespace workflow_ui

namespace workflow_ui {

// The focused "Cadet search" field: the keyboard focus outline rings the
// input box, a little apart from the box's own edge, and never runs through
// the label above it (whose first letter it used to touch).
TEST(FormRow, FocusOutlineRingsTheBoxClearOfItsLabel) {
    // The row is painted with and without the keyboard focus and the two pictures are compared.
    // The text focus is set in both, so the pixels that differ can only come from the outline.
    workflow::WorkflowState state(workflow::ActionType::CadetTraining);
    state.focus = "query";
    const auto row = row_with("Search", "Ada", wm::FocusField{"query"});
    const paint::Rect rect{100, 100, 400, 62};
    const paint::Rect clip{0, 0, 1020, 900};
    ASSERT_EQ(form_row_look(row, state, rect.width).title, "Cadet search");
    // The row starts at 100 and the short title takes one line of 18, so every pixel of the
    // outline has to lie below 118.
    const float label_bottom = rect.y + form_row_look(row, state, rect.width).title_height;
    auto render = [&](bool keyboard_focus) {
        Pass pass;
        pass.ui.reduce_motion = true;
        // The row has an action, so its target exists and can be dereferenced. The focus must name
        // that same target for the outline to appear on this row.
        if (keyboard_focus) pass.ui.focused = *form_row_target(row);
        pass.run([&](ui::UiState& ui, paint::Painter& p) { draw_form_row(ui, p, rect, clip, row, state, true); });
        return std::move(pass.surface);
    };
    const paint::Surface plain = render(false);
    const paint::Surface focused = render(true);
    int outline_pixels = 0;
    // The scan reaches 10 pixels or more beyond the row on every side, because an outline may be
    // drawn outside the rectangle it belongs to.
    for (int y = 90; y < 175; ++y)
        for (int x = 90; x < 510; ++x) {
            if (plain.pixel(x, y) == focused.pixel(x, y)) continue;
            ++outline_pixels;
            EXPECT_GT(static_cast<float>(y), label_bottom) << "the outline runs through the label at " << x << "," << y;
        }
    // Without this check the test would also pass if no outline were drawn, since the loop would
    // then find no differing pixel to judge.
    EXPECT_GT(outline_pixels, 0) << "no focus outline";
}

}  // namespace workflow_ui
