/*
 * Checks the sheets shown in place of the step form: their titles, the buttons and signature block
 * above the list, the editor of a focused field, and the layout and scrolling of the rows. Tests
 * of positions build a WorkflowState, paint it off screen and then read the recorded hit regions
 * and the view's viewport and scroll; the others call the text and layout functions directly. A
 * button counts as usable when its target has a hit region, so no click is simulated. Vertical
 * positions add up from kTop, since each block above the list pushes it down by its own height and
 * gap.
 */
#include "workflow_ui/record_sheet.h"

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "workflow_ui/page_test_support.h"

#include "core/shell_helpers.h"
#include "paint/primitives.h"
#include "workflow/panel_fixtures.h"
#include "workflow_ui/record_wizard.h"

namespace workflow_ui {
namespace {

namespace wm = workflow::workflow_message;

using workflow_ui::page_testing::on_sheet;
using workflow_ui::page_testing::shared_resources;

using namespace std::chrono_literals;
using fixtures::json;
using workflow::ActionType;
using workflow::ReportOperation;
using workflow::WorkflowMessage;
using workflow::WorkflowRow;
using workflow::WorkflowSheet;
using workflow::WorkflowState;

using sheet_layout::kLeft;
using sheet_layout::kTop;

constexpr float kW = 756;
constexpr float kH = 690;
// Right edge of the content. Buttons aligned to the right are expected at an offset from it, such
// as kR - 79 for one that is 79 wide.
constexpr float kR = kLeft + kW;

// Holds what outlives a single frame. The view keeps its scroll offset between paints, so a test
// can set an offset first and see what drawing makes of it; cases that must not influence each
// other each take a new Sheet.
struct Sheet {
    paint::GraphicsResources& resources = shared_resources();
    ui::UiState ui;
    ui::RecordsViewState view;
    PageEnvironment env;

    // With motion reduced, the positions that the tests compare exactly do not depend on when a
    // frame is drawn.
    Sheet() { ui.reduce_motion = true; }

    // Returns void because the ASSERT macros need it. A failed ASSERT here leaves only this
    // function, so the calling test goes on and finds no new regions.
    void paint(const WorkflowState& state) {
        auto surface = paint::create_surface(1020, static_cast<int>(kH));
        ASSERT_TRUE(surface.ok());
        auto painter = paint::begin_painting(*surface, resources, 1);
        ASSERT_TRUE(painter.ok());
        // Old regions have to go first: find returns the first match, so one left from an earlier
        // frame could pass for a button that is no longer offered.
        ui.hit_regions.clear();
        // The environment only borrows the state. If the caller passes a temporary, the pointer is
        // good for this call and must not be read afterwards.
        env.state = &state;
        draw_record_sheet_page(ui, *painter, kW, kH, env, view, state);
        painter->end();
    }

    // Gives null when nothing was recorded for the target, which the tests use to prove that a
    // button is absent or disabled. The pointer leads into ui.hit_regions and does not survive the
    // next paint.
    const ui::HitRegion* find(const ui::UiTarget& target) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == target) return &r;
        return nullptr;
    }
};

// The ASSERT stops before a null region is dereferenced. The comparisons are exact, so an expected
// rectangle must be written with values that a float represents the same way as the drawing code's
// result.
void expect_rect(const ui::HitRegion* region, paint::Rect rect, const char* name) {
    ASSERT_TRUE(region) << name;
    EXPECT_EQ(region->x, rect.x) << name;
    EXPECT_EQ(region->y, rect.y) << name;
    EXPECT_EQ(region->width, rect.width) << name;
    EXPECT_EQ(region->height, rect.height) << name;
}

// The title depends on the state and on the page the sheet was opened from, the subtitle on the
// state alone. That is why only the first call gets the origin.
TEST(RecordSheetTexts, TitlesAndSubtitles) {
    struct Case {
        std::function<WorkflowState()> make;
        ui::Page origin;
        std::string title;
        std::string subtitle;
    };
    const auto refresh = [] {
        WorkflowState s = on_sheet(ActionType::NcoTraining, WorkflowSheet::RefreshRecord{});
        s.record_number = 88;
        return s;
    };
    // Clips, signature and person have titles of their own, while a field such as severity falls
    // back to "Select an option". For OpenRecord the flag true asks for a cadet training; with
    // false the origin decides, not the state's kind: a Promotion state opened from Training still
    // asks for an NCO or CO record. A record without a number is shown as #0.
    const Case cases[] = {
        {[] { return on_sheet(ActionType::CadetTraining, WorkflowSheet::Choices{"companionClipIds"}); },
         ui::Page::CadetTraining, "Attach recordings", "Cadet training"},
        {[] { return on_sheet(ActionType::Promotion, WorkflowSheet::Choices{"signatureData"}); },
         ui::Page::PersonnelActions, "Choose signature", "Promotion"},
        {[] { return on_sheet(ActionType::Demotion, WorkflowSheet::Choices{"person"}); }, ui::Page::PersonnelActions,
         "Choose member", "Demotion"},
        {[] { return on_sheet(ActionType::Reprimand, WorkflowSheet::Choices{"severity"}); }, ui::Page::PersonnelActions,
         "Select an option", "Reprimand"},
        {refresh, ui::Page::Training, "NCO training #88", "Status and options returned by the panel."},
        {[] { return on_sheet(ActionType::Promotion, WorkflowSheet::RefreshRecord{}); }, ui::Page::Training,
         "Promotion #0", "Status and options returned by the panel."},
        {[] { return on_sheet(ActionType::CoTraining, WorkflowSheet::Operation{ReportOperation::Update}); },
         ui::Page::Training, "Review record", "CO training  \u00b7  Save training changes"},
        {[] { return on_sheet(ActionType::CadetTraining, WorkflowSheet::Operation{ReportOperation::Authorize}); },
         ui::Page::CadetTraining, "Review record", "Cadet training  \u00b7  Sign and submit"},
        {[] { return on_sheet(ActionType::Promotion, WorkflowSheet::RetryRequest{}); }, ui::Page::PersonnelActions,
         "Check request status", "Inspect the panel before retrying the unchanged request."},
        {[] { return on_sheet(ActionType::Promotion, WorkflowSheet::OpenRecord{true}); }, ui::Page::Training,
         "Open cadet training", "Enter the record number from the Ostrel panel."},
        {[] { return on_sheet(ActionType::Promotion, WorkflowSheet::OpenRecord{false}); }, ui::Page::Training,
         "Open an NCO or CO training record", "Enter the record number from the Ostrel panel."},
        {[] { return on_sheet(ActionType::NcoTraining, WorkflowSheet::OpenRecord{false}); }, ui::Page::PersonnelActions,
         "Open a personnel action", "Enter the record number from the Ostrel panel."},
        {[] { return on_sheet(ActionType::NcoTraining, WorkflowSheet::OpenRecord{false}); }, ui::Page::CadetTraining,
         "Open a personnel action", "Enter the record number from the Ostrel panel."},
    };
    for (const auto& c : cases) {
        const WorkflowState state = c.make();
        EXPECT_EQ(record_sheet_title(state, c.origin), c.title);
        EXPECT_EQ(record_sheet_subtitle(state), c.subtitle) << c.title;
    }
}

// The buttons above the list push it down by what they take.
TEST(RecordSheetButtons, PositionsAndTheListsTop) {
    // An owned copy, because the builders below assign it to the state's signature after the
    // fixture has been turned into a string once.
    const std::string signature(fixtures::png_data_url);
    // Each of these three targets belongs to one button above the list. The loop below looks for
    // all of them in every case, so a button on the wrong sheet is noticed as well.
    const auto review_evidence = ui::action_target(ui::app_action::Evidence{ui::EvidenceAction{}});
    const auto workspace = ui::action_target(ui::app_action::Review{review_tools::review_action::Open{}});
    const auto draw_signature = ui::action_target(ui::app_action::OpenSignaturePad{});

    using Make = std::function<WorkflowState()>;
    // A cadet training's SUBMIT, permitted (the account may create cadet
    // trainings) and signed, unless told otherwise.
    const auto cadet_operation = [&](ReportOperation op, bool permitted, bool signed_) -> Make {
        // The inner lambda captures by value, so it holds its own flags and its own copy of the
        // signature. With references it would point at the parameters op, permitted and signed_,
        // which are gone once cadet_operation returns.
        return [=] {
            WorkflowState s = on_sheet(ActionType::CadetTraining, WorkflowSheet::Operation{op});
            // Slot 1 of the cache takes the cadet options and slot 0 the personnel options. With
            // slot 1 left empty the account is not known to be permitted, and the evidence button
            // must be missing.
            if (permitted) s.options_cache[1] = json(fixtures::cadet_options);
            if (signed_) s.signature_data = signature;
            return s;
        };
    };
    const auto promotion_submit = [&](bool signed_) -> Make {
        return [=] {
            WorkflowState s = on_sheet(ActionType::Promotion, WorkflowSheet::Operation{ReportOperation::Submit});
            s.options_cache[0] = json(fixtures::personnel_options);
            if (signed_) s.signature_data = signature;
            return s;
        };
    };
    // An empty number stands for a record that was never saved; it gets no workspace button
    // although its kind would allow one.
    const auto record_view = [](ActionType type, std::optional<std::uint64_t> number) -> Make {
        return [=] {
            WorkflowState s = on_sheet(type, WorkflowSheet::RefreshRecord{});
            s.record_number = number;
            return s;
        };
    };
    // The builder keeps only a view of the options, so the text must still exist when the builder
    // runs. The fixtures and literals passed here do.
    const auto signature_choices = [](ActionType type, std::string_view options) -> Make {
        return [=] {
            WorkflowState s = on_sheet(type, WorkflowSheet::Choices{"signatureData"});
            s.options_cache[0] = json(options);
            return s;
        };
    };

    // Without a button the rectangle is not looked at, and none of the three targets may appear.
    // list_top is where the viewport must begin.
    struct Case {
        const char* name;
        Make make;
        std::optional<ui::UiTarget> button;
        paint::Rect rect;
        float list_top;
    };
    // The tops follow from kTop = 155. A button 31 high and the gap of 10 give 196, one 33 high
    // gives 198, and the signature block takes 69 more, so a signed submit without a button starts
    // at 224 and one with the button at 155 + 41 + 69 = 265.
    const Case cases[] = {
        {"cadet submit, signed",
         cadet_operation(ReportOperation::Submit, true, true),
         review_evidence,
         {kLeft, kTop, 153, 31},
         265},
        {"cadet submit, unsigned",
         cadet_operation(ReportOperation::Submit, true, false),
         review_evidence,
         {kLeft, kTop, 153, 31},
         196},
        {"cadet submit, not permitted", cadet_operation(ReportOperation::Submit, false, true), std::nullopt, {}, 224},
        {"cadet draft: no signature block",
         cadet_operation(ReportOperation::Draft, true, true),
         review_evidence,
         {kLeft, kTop, 153, 31},
         196},
        {"promotion submit, signed", promotion_submit(true), std::nullopt, {}, 224},
        {"promotion submit, unsigned", promotion_submit(false), std::nullopt, {}, kTop},
        {"cadet record", record_view(ActionType::CadetTraining, 4), workspace, {kLeft, kTop, 160, 33}, 198},
        {"NCO record", record_view(ActionType::NcoTraining, 4), workspace, {kLeft, kTop, 160, 33}, 198},
        {"unsaved cadet record", record_view(ActionType::CadetTraining, std::nullopt), std::nullopt, {}, kTop},
        {"promotion record", record_view(ActionType::Promotion, 4), std::nullopt, {}, kTop},
        {"signature choices",
         signature_choices(ActionType::Promotion, fixtures::personnel_options),
         draw_signature,
         {kLeft, kTop, 147, 33},
         198},
        {"signature choices, may not authorize",
         signature_choices(ActionType::NcoTraining, R"({"actionTypes": ["NCO_TRAINING"]})"),
         std::nullopt,
         {},
         kTop},
    };
    for (const auto& c : cases) {
        const WorkflowState state = c.make();
        Sheet sheet;
        sheet.paint(state);
        if (c.button) expect_rect(sheet.find(*c.button), c.rect, c.name);
        // Checks the targets that do not belong to this case, which is all three when the case has
        // no button.
        for (const auto& target : {review_evidence, workspace, draw_signature}) {
            if (!c.button || !(target == *c.button)) {
                EXPECT_FALSE(sheet.find(target)) << c.name;
            }
        }
        EXPECT_EQ(sheet.view.viewport.y, c.list_top) << c.name;
        // The bottom of the list stays put, so whatever is added above it is taken from its
        // height.
        EXPECT_EQ(sheet.view.viewport.height, kH - wizard_layout::kWideBodyBottomInset - c.list_top) << c.name;
        EXPECT_TRUE(sheet.view.viewport_set);

        // The same state painted while a request runs. The button must lose its hit region, which
        // is what makes it unclickable; a second Sheet keeps the first one's view out of the
        // result.
        Sheet busy;
        busy.env.busy = true;
        busy.paint(state);
        if (c.button) {
            EXPECT_FALSE(busy.find(*c.button)) << c.name;
        }
    }
}

TEST(RecordSheetEvidence, TimeFormat) {
    // Tenths are cut off, not rounded: 59'999 ms stays at 00:59.9 and does not become 01:00.0.
    // Minutes do not roll over into hours, so 3'600'000 ms is 60:00.0, and two digits are a
    // minimum that 100:00.0 exceeds.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "00:00.0"},      {61'234, "01:01.2"},    {5'000, "00:05.0"},      {65'500, "01:05.5"},
        {59'999, "00:59.9"}, {3'600'000, "60:00.0"}, {6'000'000, "100:00.0"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(format_evidence_time(ms), text) << ms;
}

// Panel clips come first and local recordings after them, each in the order the state lists them.
// Clips already on the record are dropped.
TEST(RecordSheetEvidence, RowsOfPanelClipsAndLocalRecordings) {
    // Dereferences the parse result unchecked, so it is fit only for well-formed literals.
    const auto id = [](const char* text) { return *core::Uuid::parse(text); };
    const core::SystemTime created = core::SystemTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5}} + 14h;
    std::vector<media::LocalClip> local(3);
    local[0].id = id("0f8fad5b-d9cb-469f-a165-70867728950e");
    local[0].created = created;
    local[0].duration_ms = 90'000;
    local[1].id = id("1f8fad5b-d9cb-469f-a165-70867728950e");
    local[1].created = created + 1h;
    local[1].duration_ms = 61'234;
    local[2].id = id("2f8fad5b-d9cb-469f-a165-70867728950e");
    // This recording gets no duration on purpose; its row must then say "Full recording" where the
    // second one shows 01:01.2.
    local[2].created = created + 2h;
    // The library knows c2 but not c3, so c3 has to be named by its id. The entry c9 is not
    // selected and must not produce a row.
    const std::vector<api::Clip> library = {{"c9", "Other", 1, {}, false}, {"c2", "Night drill", 1, {}, false}};

    WorkflowState state = on_sheet(ActionType::CadetTraining, WorkflowSheet::Operation{ReportOperation::Submit});
    state.record = json(R"({"training": {"companionClipIds": [{"id": "c1"}]}})");
    state.clip_ids = {"c1", "c2", "c3"};
    // The first recording is trimmed and shows its range instead of its length. The third id
    // matches no local clip, which must give a "Missing recording" row and not drop the entry.
    state.local_evidence = {{local[0].id, evidence::Trim{5'000, 65'500}},
                            {local[1].id, std::nullopt},
                            {id("3f8fad5b-d9cb-469f-a165-70867728950e"), std::nullopt},
                            {local[2].id, std::nullopt}};
    PageEnvironment env;
    env.local_clips = local;
    env.library = &library;

    const auto rows = operation_evidence_rows(state, env);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Night drill", "Links from the panel archive"},  // c1 is attached already
        {"Panel clip c3", "Links from the panel archive"},
        {core::format_local_time(local[0].created), "00:05.0\u201301:05.5 \u00b7 Uploads with this report"},
        {core::format_local_time(local[1].created), "01:01.2 \u00b7 Uploads with this report"},
        {"Missing recording", "Full recording \u00b7 Uploads with this report"},
        {core::format_local_time(local[2].created), "Full recording \u00b7 Uploads with this report"},
    };
    // The sizes must agree before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].title, expected[i].first) << i;
        EXPECT_EQ(rows[i].text, expected[i].second) << i;
        // These rows are for reading only: no action to click, no group heading, and step 0.
        EXPECT_FALSE(rows[i].action) << i;
        EXPECT_TRUE(rows[i].group.empty()) << i;
        EXPECT_EQ(rows[i].step, 0u) << i;
    }
    // The expected titles above come from the formatter itself and would follow any change to it,
    // so its fixed beginning is checked once here against a literal.
    EXPECT_EQ(rows[2].title.rfind("Clip \u00b7 ", 0), 0u);

    // Without the library every panel clip is named by its id.
    env.library = nullptr;
    // Index 0 is still c2, because c1 is left out on account of the record and not of the library.
    EXPECT_EQ(operation_evidence_rows(state, env)[0].title, "Panel clip c2");
}

TEST(RecordSheetEditor, LabelBoxAndCaret) {
    WorkflowState open = on_sheet(ActionType::Promotion, WorkflowSheet::OpenRecord{false});
    open.focus = "recordNumber";
    open.fields["recordNumber"] = "+42";
    Sheet done;
    done.paint(open);
    // The button stands beside the edit box, whose top lies 23 below kTop to leave room for the
    // label.
    expect_rect(done.find(ui::action_target(ui::app_action::Workflow{wm::ClearFocus{}})), {kR - 79, kTop + 23, 79, 32},
                "Done");
    // Label 23, box 61 and gap 10 push the list down by 94.
    EXPECT_EQ(done.view.viewport.y, kTop + 23 + 61 + 10);
    const auto editor = focused_field_editor(open, workflow::build_workflow_view(open));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->label, "Panel record number");
    // The text is shown as typed, with U+2502 added at its end as the caret.
    EXPECT_EQ(editor->text, "+42\u2502");
    EXPECT_EQ(editor->box_height, 61);

    WorkflowState search = on_sheet(ActionType::Promotion, WorkflowSheet::Choices{"person"});
    search.focus = "query";
    Sheet searching;
    searching.paint(search);
    expect_rect(searching.find(ui::action_target(ui::app_action::Workflow{wm::SearchMembers{}})),
                {kR - 79, kTop + 23, 79, 32}, "Search");
    // The search box is 32 high and not 61, so the list moves down by 65.
    EXPECT_EQ(searching.view.viewport.y, kTop + 23 + 32 + 10);
    const auto query = focused_field_editor(search, workflow::build_workflow_view(search));
    ASSERT_TRUE(query);
    EXPECT_EQ(query->label, "Edit value");  // no row of the sheet edits the query
    EXPECT_EQ(query->text, "\u2502");
    EXPECT_TRUE(query->search);

    // Only the last 260 characters, counted as characters, not bytes.
    std::string long_value = "x";
    // Each of these characters takes two bytes in UTF-8. The value has 301 characters, of which
    // the last 260 remain; a cut at 260 bytes would keep just 130 of them.
    for (int i = 0; i < 300; ++i) long_value += "\u00e9";
    open.fields["recordNumber"] = long_value;
    std::string tail;
    for (int i = 0; i < 260; ++i) tail += "\u00e9";
    EXPECT_EQ(focused_field_editor(open, {})->text, tail + "\u2502");
    // Exactly 260 characters are kept whole, and the caret does not count towards the limit.
    open.fields["recordNumber"] = std::string(260, 'a');
    EXPECT_EQ(focused_field_editor(open, {})->text, std::string(260, 'a') + "\u2502");

    open.focus.reset();
    EXPECT_FALSE(focused_field_editor(open, {}));
    Sheet unfocused;
    // The field still has its value, but without focus no editor is drawn and the list returns to
    // kTop.
    unfocused.paint(open);
    EXPECT_EQ(unfocused.view.viewport.y, kTop);
}

TEST(RecordSheetList, CompactAndStackedRows) {
    WorkflowState state = on_sheet(ActionType::Promotion, WorkflowSheet::RefreshRecord{});
    PageEnvironment env;
    const auto row = [](std::string title, std::string text, std::string group = {}) {
        return WorkflowRow{std::move(title), std::move(text), std::move(group), std::nullopt, 0};
    };
    // W = 744: label column 260, value column 442.
    struct Case {
        const char* name;
        WorkflowRow row;
        float height;
    };
    // A compact row is 46 high, a stacked one 19 for each line plus 18. "a\nb" under a one-line
    // title makes three lines, 75. The pairs 32/33 and 63/64 mark the longest title and text that
    // still fit their columns. A row without text stays compact however long its title is.
    const Case cases[] = {
        {"empty text, long title", row(std::string(80, 't'), ""), 46},
        {"short pair", row("Status", "Open"), 46},
        {"one line ending in a line feed", row("Status", "Open\n"), 46},
        {"two lines", row("Status", "a\nb"), 3 * 19 + 18},
        {"title too long for the label column", row(std::string(33, 't'), "Open"), 2 * 19 + 18},
        {"title just fits", row(std::string(32, 't'), "Open"), 46},
        {"text too long for the value column", row("Status", std::string(64, 'v')), 2 * 19 + 18},
        {"text just fits", row("Status", std::string(63, 'v')), 46},
        // 200 characters at 8.5 px over 696 px: 3 lines.
        {"long text", row("Status", std::string(200, 'v')), (1 + 3) * 19 + 18},
    };
    for (const auto& c : cases) {
        const auto layout = layout_sheet_rows({c.row}, state, env, 744);
        ASSERT_EQ(layout.slots.size(), 1u);
        EXPECT_EQ(layout.slots[0].height, c.height) << c.name;
        // Works because no stacked height in the table (56, 75 and 94) equals 46.
        EXPECT_EQ(layout.slots[0].stacked, c.height != 46) << c.name;
        // 0.42 of 744 would be 312, so the cap of 260 applies.
        EXPECT_EQ(layout.slots[0].label_width, 260) << c.name;
        EXPECT_EQ(layout.slots[0].width, 744) << c.name;
        EXPECT_EQ(layout.content, c.height + 6) << c.name;
    }

    // Headings come with each new non-empty group.
    const auto grouped = layout_sheet_rows(
        {row("a", "", "One"), row("b", "", "One"), row("c", ""), row("d", "", "One"), row("e", "", "Two")}, state, env,
        300);
    // Rows are 46 high with 6 between them, and a heading takes 29: the first row starts at 29,
    // the second at 81, and the last at 185 + 52 + 29 = 266.
    const float ys[] = {29, 81, 133, 185, 266};
    // The ungrouped row "c" does not end group One, so "d" gets no second heading.
    const bool headings[] = {true, false, false, false, true};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(grouped.slots[i].y, ys[i]) << i;
        EXPECT_EQ(grouped.slots[i].group_heading, headings[i]) << i;
    }
    // At this width 0.42 of it is 126, below the cap.
    EXPECT_EQ(grouped.slots[0].label_width, 0.42f * 300);
}

TEST(RecordSheetList, ClipChoicesCarryThumbnailsOnceTheLibraryIsReady) {
    WorkflowState state = on_sheet(ActionType::CadetTraining, WorkflowSheet::Choices{"companionClipIds"});
    // c1 is already on the record, so its row carries no message and must stay without a preview.
    state.record = json(R"({"training": {"companionClipIds": ["c1"]}})");
    state.choices = {{"c1", "Clip one", nullptr}, {"c2", "Clip two", nullptr}};
    const auto rows = workflow::build_workflow_view(state);
    ASSERT_EQ(rows.size(), 2u);
    PageEnvironment env;
    auto layout = layout_sheet_rows(rows, state, env, 744);
    EXPECT_EQ(layout.slots[1].thumbnail, nullptr);
    EXPECT_EQ(layout.slots[1].width, 744);

    env.clip_library_ready = true;
    layout = layout_sheet_rows(rows, state, env, 744);
    EXPECT_EQ(layout.slots[0].thumbnail, nullptr);  // attached: no message, no preview
    EXPECT_EQ(layout.slots[0].width, 744);
    // The slot points at the state's own choice and holds no copy, so the state must outlive the
    // layout.
    EXPECT_EQ(layout.slots[1].thumbnail, &state.choices[1]);
    // A preview takes 90 from the row's width. The label column stays at 260, since 0.42 of 654 is
    // still about 275.
    EXPECT_EQ(layout.slots[1].width, 654);
    EXPECT_EQ(layout.slots[1].label_width, std::min(0.42f * 654, 260.0f));

    // Other choice lists never show previews.
    WorkflowState severity = on_sheet(ActionType::Reprimand, WorkflowSheet::Choices{"severity"});
    severity.choices = {{"MINOR", "Minor", nullptr}};
    EXPECT_EQ(layout_sheet_rows(workflow::build_workflow_view(severity), severity, env, 744).slots[0].thumbnail,
              nullptr);
}

TEST(RecordSheetList, ScrollIsClampedAndTheEmptyListKeepsItsRoom) {
    WorkflowState state = on_sheet(ActionType::Promotion, WorkflowSheet::RetryRequest{});
    Sheet sheet;
    // Far past the end of a list with nothing to scroll. Painting must write the corrected offset
    // back into the view.
    sheet.view.scroll = 500;
    sheet.paint(state);
    EXPECT_EQ(sheet.view.max_scroll, 0);
    EXPECT_EQ(sheet.view.scroll, 0);

    // A list pushed to the body's bottom still reserves 42.
    WorkflowState signed_submit = on_sheet(ActionType::Promotion, WorkflowSheet::Operation{ReportOperation::Submit});
    signed_submit.signature_data = std::string(fixtures::png_data_url);
    // The focus opens the editor, which together with the signature block uses up the short page.
    signed_submit.focus = "title";
    Sheet small;
    // Paints by hand because Sheet::paint is tied to the height kH, and this case needs a page of
    // 300.
    auto surface = paint::create_surface(1020, 300);
    ASSERT_TRUE(surface.ok());
    auto painter = paint::begin_painting(*surface, small.resources, 1);
    ASSERT_TRUE(painter.ok());
    draw_record_sheet_page(small.ui, *painter, kW, 300, small.env, small.view, signed_submit);
    painter->end();
    // 155 + 69 + 94 = 318, which already lies below the page's 300. The height left over would be
    // negative, so the minimum of 42 has to take its place.
    EXPECT_EQ(small.view.viewport.y, kTop + 69 + 23 + 61 + 10);
    EXPECT_EQ(small.view.viewport.height, 42);
}

}  // namespace
}  // namespace workflow_ui
