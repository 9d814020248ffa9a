/*
 * Checks the records home pages by drawing them off screen and then asking what can be clicked.
 * The status, title and search rules are plain functions and are tested with tables of input and
 * expected result. The page tests go through Canvas: a test sets the view fields, draws once, and
 * compares the recorded hit regions by target or by position. Drawing also writes scroll limits
 * and the list viewport back into the view, so those are read after the draw. Only the search box
 * test looks at pixels, because placeholder, caret and text colour leave no trace in the hit
 * regions.
 */
#include "workflow_ui/records_home.h"

#include <gtest/gtest.h>

#include "workflow_ui/page_test_support.h"

#include <optional>

#include "paint/primitives.h"
#include "workflow/panel_fixtures.h"

namespace {

namespace wm = workflow::workflow_message;

using workflow_ui::page_testing::workflow_target;

using workflow::ActionType;
using workflow::WorkflowMessage;
using workflow::WorkflowSheet;
using workflow::WorkflowState;

// Page width for the whole suite. Positions measured from the right edge, such as kR - 249, depend
// on it, and so does the strip that search_text scans.
constexpr float kWidth = 1020;
using namespace workflow_ui::home_layout;
constexpr float kLeft = paint::theme::kContentLeft;
constexpr float kR = kLeft + paint::theme::content_width(kWidth);  // the content column's right edge

// Builds an entry with just the fields the home page rules look at here. The status defaults to
// DRAFT, so cases about titles or numbers need not mention it.
settings::Entry entry(std::uint64_t id, bool cadet, std::string title, std::string status = "DRAFT") {
    settings::Entry e;
    e.id = id;
    e.cadet = cadet;
    e.title = std::move(title);
    e.status = std::move(status);
    return e;
}

// The target carries the cadet flag as well as the number, so a row drawn with the right number
// but the wrong flag does not match.
ui::UiTarget open_target(const settings::Entry& e) { return workflow_target(wm::OpenRecordNumber{e.cadet, e.id}); }
ui::UiTarget view_target(ui::RecordsViewCommand command) {
    return ui::action_target(ui::app_action::RecordsView{command});
}
ui::UiTarget choose_target(ActionType type) { return workflow_target(wm::ChooseActionType{type}); }
// What a start button carries when it offers to reload the access data instead of starting a
// record.
const ui::UiTarget refresh_target = ui::action_target(ui::app_action::ReloadTrainingAccess{});

// One off-screen page with the state that outlives a draw. The view is both input and output:
// tests set search, filter, track or scroll before drawing and read the clamped scroll and the
// viewport afterwards.
struct Canvas {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    ui::UiState ui;
    ui::RecordsViewState view;
    std::optional<paint::Surface> surface;

    // Makes a new surface for each draw, runs the callback on it and keeps the surface for pixel
    // checks. It returns void because the ASSERT macros need that; a failed one leaves this
    // function, not the calling test.
    template <class Draw>
    void paint(float height, Draw draw) {
        auto made = paint::create_surface(static_cast<int>(kWidth), static_cast<int>(height));
        ASSERT_TRUE(made.ok());
        surface.emplace(std::move(made).value());
        auto painter = paint::begin_painting(*surface, resources, 1);
        ASSERT_TRUE(painter.ok());
        // Empties the list first so that the lookups below see the regions of this draw alone.
        ui.hit_regions.clear();
        draw(*painter);
        // Painting is ended before control returns, since the caller may read pixels from the
        // surface next.
        painter->end();
    }
    // Draws the full page for one state. A null state stands for nobody signed in. The height sets
    // both the surface and the page layout, which is how a test gets a short window.
    void home(const WorkflowState* state, bool busy, const std::vector<settings::Entry>& entries, ui::Page page,
              float height = 690) {
        workflow_ui::PageEnvironment env;
        env.state = state;
        env.busy = busy;
        paint(height, [&](paint::Painter& p) {
            workflow_ui::draw_records_home(ui, p, kWidth, height, env, view, entries, page);
        });
    }
    // Returns the first region with an equal target, or null. The pointer leads into
    // ui.hit_regions, so it is good only until the next paint clears that list.
    const ui::HitRegion* find(const ui::UiTarget& target) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == target) return &r;
        return nullptr;
    }
    bool has(const ui::UiTarget& target) const { return find(target) != nullptr; }
    // Looks a region up by its exact top left corner. This serves buttons whose target is the
    // thing under test, or whose target also appears elsewhere on the page. A region off by a
    // fraction of a pixel counts as absent.
    const ui::HitRegion* at(float x, float y) const {
        for (const auto& r : ui.hit_regions)
            if (r.x == x && r.y == y) return &r;
        return nullptr;
    }
    // Counts regions that send a workflow message. View commands, the access reload and the guide
    // and profile links are other kinds of action and are left out, which is what the busy test
    // relies on.
    std::size_t count_workflow() const {
        std::size_t n = 0;
        for (const auto& r : ui.hit_regions)
            if (const auto* a = r.target.get<ui::target::Action>();
                a && std::holds_alternative<ui::app_action::Workflow>(a->action))
                ++n;
        return n;
    }
};

// The plainest signed-in state. Its sheet is left at the default, with which the home page is
// drawn rather than the wizard.
WorkflowState signed_in() { return WorkflowState(ActionType::Promotion); }

// The words are compared whole, except that PENDING_ is a beginning. For example "  pending_board
// " is trimmed and upper-cased to PENDING_BOARD and gives 2, while PENDING without the underscore
// gives 0, and so does DRAFTS, which is longer than the word it resembles.
TEST(RecordStatusClass, FirstMatchingRuleAfterTrimAndAsciiUpperCase) {
    const struct {
        const char* status;
        // The class number is also what the status filter selects by: filter 2 shows the entries
        // of class 2. Class 0 means that no rule matched, while filter 0 lets every status
        // through, so a REJECTED entry shows up only with no filter set.
        int cls;
    } cases[] = {
        {"DRAFT", 1},
        {" saved ", 1},
        {"dRaFt", 1},
        {"\u00a0draft\u3000", 1},  // Unicode blanks are trimmed too
        {"PASSED", 4},
        {"Approved", 4},
        {"executed", 4},
        {"COMPLETED", 4},
        {"SUBMITTED", 2},
        {"under_review", 2},
        {"NEEDS_CHANGES", 3},
        {"changes_requested", 3},
        {"AMENDMENT_REQUIRED", 3},
        {"  pending_board  ", 2},
        {"PENDING_", 2},
        {"PENDING", 0},
        {"UNDER REVIEW", 0},
        {"REJECTED", 0},
        {"", 0},
        {"DRAFTS", 0},
        {"pend\u00cdng_x", 0},  // only ASCII letters change case
    };
    for (const auto& c : cases) EXPECT_EQ(workflow_ui::record_status_class(c.status), c.cls) << c.status;
}

// A set cadet flag settles the type whatever the title says. Otherwise the title must begin with
// the track's words in any letter case. It is not trimmed, so a leading blank prevents the match,
// and no word end is required, so "nco trainingday" still counts. A title about cadet training
// without the flag has no training type.
TEST(EntryTrainingType, CadetFlagThenTitleBeginning) {
    const struct {
        bool cadet;
        const char* title;
        std::optional<ActionType> type;
    } cases[] = {
        {true, "Promotion — T. Okafor", ActionType::CadetTraining},
        {true, "NCO training — L. Brandt", ActionType::CadetTraining},
        {false, "NCO training — L. Brandt", ActionType::NcoTraining},
        {false, "nCo TRAINING", ActionType::NcoTraining},
        {false, "nco trainingday", ActionType::NcoTraining},
        {false, "CO Training – Bravo", ActionType::CoTraining},
        {false, "co training", ActionType::CoTraining},
        {false, " NCO training", std::nullopt},
        {false, "Training NCO", std::nullopt},
        {false, "nco train", std::nullopt},
        {false, "Cadet training — M. Duval", std::nullopt},
        {false, "Promotion — T. Okafor", std::nullopt},
        {false, "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workflow_ui::entry_training_type(entry(1, c.cadet, c.title)), c.type) << c.title;
}

// The query is matched inside the title first, number sign included, so "#12" finds "Report #12
// notes" under number 5. Then its leading number signs are dropped and the rest is sought in the
// decimal number: 12 is found in 112 and 1203 but not in 21. A query of number signs alone leaves
// nothing to seek and matches any number. The queries here are already in lower case; the page
// does that step itself.
TEST(FilterRecentRecords, StatusFilterThenTitleThenNumber) {
    const struct {
        std::uint8_t filter;
        const char* query;
        const char* title;
        std::uint64_t id;
        const char* status;
        bool shown;
    } cases[] = {
        {0, "", "Anything", 1, "REJECTED", true},
        {2, "", "Anything", 1, " pending_board ", true},
        {4, "", "Anything", 1, "Approved", true},
        {1, "", "Anything", 1, "REJECTED", false},
        {4, "", "Anything", 1, "REJECTED", false},
        {3, "lab", "Lab report", 1, "APPROVED", false},  // the filter decides before the query
        {0, "#12", "Other", 12, "DRAFT", true},
        {0, "#12", "Other", 112, "DRAFT", true},
        {0, "#12", "Other", 1203, "DRAFT", true},
        {0, "#12", "Other", 21, "DRAFT", false},
        {0, "#12", "Report #12 notes", 5, "DRAFT", true},
        {0, "##", "Other", 7, "DRAFT", true},
        {0, "#", "Other", 7, "DRAFT", true},
        {0, "ab", "Lab report", 1, "DRAFT", true},
        {0, "ab", "ABC", 1, "DRAFT", true},
        {0, "ab", "Other", 1, "DRAFT", false},
        {0, "12#", "Other", 12, "DRAFT", false},  // only leading number signs go
        {0, "\u00e4rm", "Training \u00c4rmel", 3, "DRAFT", true},
        {0, "30", "Other", 3, "DRAFT", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workflow_ui::filter_recent_records(c.filter, c.query, entry(c.id, false, c.title, c.status)), c.shown)
            << int(c.filter) << " '" << c.query << "' " << c.title << " #" << c.id;
    }
}

// Entries without a training type fall to the personnel page, so each of the five turns up in
// exactly one case. Entry 1 has an NCO title but belongs to the cadet page because of its flag.
TEST(RecordsHome, EachEntryIsListedOnItsTrackPageOnly) {
    const std::vector<settings::Entry> entries = {
        entry(1, true, "NCO training — cadet flag wins"),
        entry(2, false, "nco Training — L. Brandt"),
        entry(3, false, "CO TRAINING — A. Reyes"),
        entry(4, false, "Promotion — T. Okafor"),
        entry(5, false, "Reprimand — K. Ito"),
    };
    const WorkflowState state = signed_in();
    const struct {
        ui::Page page;
        ActionType track;
        std::vector<std::uint64_t> listed;
    } cases[] = {
        {ui::Page::CadetTraining, ActionType::NcoTraining, {1}},
        {ui::Page::Training, ActionType::NcoTraining, {2}},
        {ui::Page::Training, ActionType::CoTraining, {3}},
        {ui::Page::PersonnelActions, ActionType::NcoTraining, {4, 5}},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        // The track matters to the Training page, which lists one track at a time. The cadet and
        // personnel cases list their entries although the track is set to NCO.
        canvas.view.track = c.track;
        canvas.home(&state, false, entries, c.page);
        std::vector<std::uint64_t> listed;
        for (const auto& e : entries)
            if (canvas.has(open_target(e))) listed.push_back(e.id);
        EXPECT_EQ(listed, c.listed) << static_cast<int>(c.page) << " " << static_cast<int>(c.track);
    }
}

// Covers the step from the raw search text to the filter function. "  AB" followed by a wide blank
// becomes "ab" and finds both "Lab report" and "ABC drill"; adding filter 4 leaves only the
// approved one, number 412.
TEST(RecordsHome, SearchIsTrimmedAndLowerCasedAndFilterApplies) {
    const std::vector<settings::Entry> entries = {
        entry(31, true, "Lab report", "DRAFT"),
        entry(412, true, "ABC drill", "APPROVED"),
        entry(5, true, "Uniform check", "SUBMITTED"),
    };
    const WorkflowState state = signed_in();
    const struct {
        const char* search;
        std::uint8_t filter;
        std::vector<std::uint64_t> listed;
    } cases[] = {
        {"", 0, {31, 412, 5}}, {"  AB\u3000", 0, {31, 412}},
        {"#41", 0, {412}},     {"#", 0, {31, 412, 5}},
        {"ab", 4, {412}},      {"", 2, {5}},
        {"zzz", 0, {}},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        canvas.view.search = c.search;
        canvas.view.filter = c.filter;
        canvas.home(&state, false, entries, ui::Page::CadetTraining);
        std::vector<std::uint64_t> listed;
        for (const auto& e : entries)
            if (canvas.has(open_target(e))) listed.push_back(e.id);
        EXPECT_EQ(listed, c.listed) << c.search << " " << int(c.filter);
    }
}

// Cadet access is read from slot 1 of the options cache and the other tracks from slot 0. Slot 0
// allows NCO training alone, so the CO track offers the reload even though cadet access is present
// in that case.
TEST(RecordsHome, TrainingStartButtonFollowsAccess) {
    WorkflowState state = signed_in();
    state.options_cache[0] = fixtures::json(R"({"actionTypes": ["NCO_TRAINING"]})");
    const struct {
        ui::Page page;
        ActionType track;
        bool cadet_access;
        ui::UiTarget expected;
    } cases[] = {
        {ui::Page::CadetTraining, ActionType::NcoTraining, false, refresh_target},
        {ui::Page::CadetTraining, ActionType::NcoTraining, true, choose_target(ActionType::CadetTraining)},
        {ui::Page::Training, ActionType::NcoTraining, false, choose_target(ActionType::NcoTraining)},
        {ui::Page::Training, ActionType::CoTraining, true, refresh_target},
    };
    for (const auto& c : cases) {
        // A new state for each case keeps the cadet options of one case from reaching the next.
        WorkflowState s = signed_in();
        s.options_cache = state.options_cache;
        if (c.cadet_access) s.options_cache[1] = fixtures::json(fixtures::cadet_options);
        Canvas canvas;
        canvas.view.track = c.track;
        canvas.home(&s, false, {}, c.page);
        // Found by position because the target is what varies: the start action and the reload
        // share one place and one width.
        const ui::HitRegion* button = canvas.at(kLeft, kButtonRowTop);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->target, c.expected);
        EXPECT_EQ(button->width, 149);
        const bool cadet_page = c.page == ui::Page::CadetTraining;
        // Opening by number is offered with or without access, and its message carries the flag of
        // the page it was drawn on.
        EXPECT_TRUE(canvas.has(workflow_target(wm::ShowOpenRecord{cadet_page})));
    }
}

// An unloaded slot turns all three row buttons into a reload. Once the slot is filled, a row whose
// type is not granted is disabled instead, unlike the training start button, which goes on
// offering the reload.
TEST(RecordsHome, PersonnelButtonsFollowTheAccessState) {
    // Each row's button stands 3 below its tile's top.
    const float button_ys[] = {kPersonnelRowTop + 3, kPersonnelRowTop + kPersonnelRowPitch + 3,
                               kPersonnelRowTop + 2 * kPersonnelRowPitch + 3};
    const ui::UiTarget none;
    const struct {
        const char* name;
        // Two kinds of empty are kept apart: no value means not loaded yet, while a stored JSON
        // null means that access was refused. The first offers a reload, the second disables the
        // rows.
        std::optional<core::Json> slot;
        bool busy;
        ui::UiTarget expected[3];  // none: the button is disabled
    } cases[] = {
        {"not loaded", std::nullopt, false, {refresh_target, refresh_target, refresh_target}},
        {"not loaded, busy", std::nullopt, true, {none, none, none}},
        {"refused", core::Json(nullptr), false, {none, none, none}},
        {"promotion only",
         fixtures::json(R"({"actionTypes": ["PROMOTION"]})"),
         false,
         {choose_target(ActionType::Promotion), none, none}},
        {"all three",
         fixtures::json(fixtures::personnel_options),
         false,
         {choose_target(ActionType::Promotion), choose_target(ActionType::Demotion),
          choose_target(ActionType::Reprimand)}},
    };
    for (const auto& c : cases) {
        WorkflowState state = signed_in();
        state.options_cache[0] = c.slot;
        Canvas canvas;
        canvas.home(&state, c.busy, {}, ui::Page::PersonnelActions);
        for (int i = 0; i < 3; ++i) {
            // A disabled button records no hit region, so finding nothing at its corner is the
            // proof that it is disabled.
            const ui::HitRegion* button = canvas.at(kR - kPersonnelButtonRight, button_ys[i]);
            if (c.expected[i].is_none()) {
                EXPECT_EQ(button, nullptr) << c.name << " " << i;
            } else {
                ASSERT_NE(button, nullptr) << c.name << " " << i;
                EXPECT_EQ(button->target, c.expected[i]) << c.name << " " << i;
            }
        }
        // The heading row's buttons follow `busy` alone.
        EXPECT_EQ(canvas.has(workflow_target(wm::ShowOpenRecord{false})), !c.busy) << c.name;
        // Looked up by position, since the rows carry the same reload target while access is not
        // loaded and a search by target could find one of those.
        const ui::HitRegion* refresh = canvas.at(kR - 106, kPersonnelHeadingTop);
        EXPECT_EQ(refresh != nullptr, !c.busy) << c.name;
    }
}

// While busy, whatever would send a workflow message loses its region, but searching, filtering
// and switching tracks still work, as do the two links.
TEST(RecordsHome, BusyKeepsOnlyTheViewControlsAndPanelLinks) {
    const std::vector<settings::Entry> entries = {entry(2, false, "NCO training — A"),
                                                  entry(3, false, "NCO training — B")};
    WorkflowState state = signed_in();
    // Grants NCO training so that the start button sends a workflow message. Without it the button
    // would be the reload, which count_workflow skips, and the idle count would be 3.
    state.options_cache[0] = fixtures::json(R"({"actionTypes": ["NCO_TRAINING"]})");
    for (bool busy : {false, true}) {
        Canvas canvas;
        canvas.home(&state, busy, entries, ui::Page::Training);
        EXPECT_EQ(canvas.count_workflow(), busy ? 0u : 4u) << busy;  // new, open by number, two rows
        EXPECT_TRUE(canvas.has(view_target(ui::records_view_command::StartSearch{})));
        EXPECT_TRUE(canvas.has(view_target(ui::records_view_command::CycleFilter{})));
        EXPECT_TRUE(canvas.has(view_target(ui::records_view_command::ClearSearch{})));
        EXPECT_TRUE(canvas.has(view_target(ui::records_view_command::SelectCategory{ActionType::NcoTraining})));
        EXPECT_TRUE(canvas.has(view_target(ui::records_view_command::SelectCategory{ActionType::CoTraining})));
        EXPECT_TRUE(canvas.has(ui::action_target(ui::app_action::OpenTrainingGuide{})));
        EXPECT_TRUE(canvas.has(ui::action_target(ui::app_action::OpenProfile{})));
    }
}

// Pins positions partly as plain numbers, so that a change to a layout constant shows up here. The
// list starts at 415, which is 42 below the search box at 373.
TEST(RecordsHome, TrackSegmentsAndSearchRowPlacement) {
    const WorkflowState state = signed_in();
    Canvas training;
    training.home(&state, false, {}, ui::Page::Training);
    const ui::HitRegion* nco =
        training.find(view_target(ui::records_view_command::SelectCategory{ActionType::NcoTraining}));
    const ui::HitRegion* co =
        training.find(view_target(ui::records_view_command::SelectCategory{ActionType::CoTraining}));
    ASSERT_TRUE(nco && co);
    EXPECT_EQ(nco->x, kR - 249);
    EXPECT_EQ(co->x, kR - 126);
    EXPECT_EQ(co->y, kTrackRowTop + kTrackSegmentInset);
    // Below the track switch: the search box at 264 + 109.
    const ui::HitRegion* box = training.find(view_target(ui::records_view_command::StartSearch{}));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->y, kCountsTopBelowTracks + kSearchOffset);
    EXPECT_EQ(box->width, paint::theme::content_width(kWidth) - kSearchWidthInset);
    // The empty list fills what is left of a 690 high page: no scroll.
    EXPECT_TRUE(training.view.viewport_set);
    EXPECT_EQ(training.view.viewport.y, 415);
    EXPECT_EQ(training.view.viewport.height, 690 - kListBottomInset - 415);

    Canvas cadet;
    cadet.home(&state, false, {}, ui::Page::CadetTraining);
    EXPECT_FALSE(cadet.has(view_target(ui::records_view_command::SelectCategory{ActionType::NcoTraining})));
    ASSERT_NE(cadet.find(view_target(ui::records_view_command::StartSearch{})), nullptr);
    // The cadet page has no track switch, so its search box stands 42 higher than the 373 of the
    // Training page.
    EXPECT_EQ(cadet.find(view_target(ui::records_view_command::StartSearch{}))->y, 331);
    // A short window keeps a 45 high list.
    Canvas small;
    // On a page 400 high only 69 pixels lie below the top of the search box, too few for the box,
    // the bottom inset and a useful list, so the minimum height takes over.
    small.home(&state, false, {}, ui::Page::CadetTraining, 400);
    EXPECT_EQ(small.view.viewport.height, kListMinHeight);
}

// What the search box's text area shows: how many pixel columns carry
// text, and the brightest red channel among them (ink 0xF0, muted 0xB8).
struct SearchText {
    int columns = 0;
    int brightest = 0;
};
// Scans the text strip of a search box whose top is y1, starting 31 in from the content edge and
// covering 20 pixel rows. A column counts once however many of its pixels are lit. The brightest
// value is kept because the soft edges of letters are darker than their true colour.
SearchText search_text(const paint::Surface& surface, float y1) {
    SearchText out;
    const int left = static_cast<int>(kLeft) + 31;
    const int right = left + static_cast<int>(paint::theme::content_width(kWidth) - 238);
    for (int x = left; x < right; ++x) {
        bool inked = false;
        for (int y = static_cast<int>(y1) + 6; y < static_cast<int>(y1) + 26; ++y) {
            // Red sits in bits 16 to 23 of the pixel. Values up to 0x40 are taken as background.
            const std::uint32_t px = surface.pixel(x, y);
            const int red = static_cast<int>((px >> 16) & 0xFF);
            if (red > 0x40) {
                inked = true;
                out.brightest = std::max(out.brightest, red);
            }
        }
        if (inked) ++out.columns;
    }
    return out;
}

// Widths are given as ranges, since the exact columns depend on how the glyphs are drawn. The
// ranges still separate the cases: a focused empty box may light at most 4 columns, which rules
// out the placeholder.
TEST(RecordsHome, SearchBoxPlaceholderCaretAndColour) {
    const WorkflowState state = signed_in();
    const struct {
        const char* search;
        bool focused;
        int min_columns, max_columns;
        bool ink;
    } cases[] = {
        {"", false, 100, 400, false},  // the placeholder, muted
        {"", true, 1, 4, false},       // only the caret, muted
        {"ab", true, 10, 40, true},
        {"ab", false, 8, 40, true},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        canvas.view.search = c.search;
        canvas.view.search_focused = c.focused;
        canvas.home(&state, false, {}, ui::Page::Training);
        // 373 is the top of the search box on the Training page, as the placement test pins it.
        const SearchText text = search_text(*canvas.surface, 373);
        EXPECT_GE(text.columns, c.min_columns) << c.search << c.focused;
        EXPECT_LE(text.columns, c.max_columns) << c.search << c.focused;
        // 0xD0 lies between the muted 0xB8 and the ink 0xF0, so only ink gets above it. The muted
        // limit of 0xBA leaves 2 steps for rounding.
        if (c.ink)
            EXPECT_GT(text.brightest, 0xD0) << c.search << c.focused;
        else
            EXPECT_LE(text.brightest, 0xBA) << c.search << c.focused;
    }
}

// Rows are 62 apart and 58 high. Ten of them take 620, so a list 300 high can scroll by 320. The
// draw clamps the offset into that range and writes it back to the view.
TEST(RecordsList, ScrollLimitsAndRowWidth) {
    std::vector<settings::Entry> owned;
    for (std::uint64_t i = 0; i < 10; ++i) owned.push_back(entry(100 + i, false, "Row"));
    // The list is drawn from pointers, so they are collected only after owned is complete; a later
    // push_back could move the entries and leave the pointers dangling.
    std::vector<const settings::Entry*> ten;
    for (const auto& e : owned) ten.push_back(&e);
    const paint::Rect rect{kLeft, 100, 500, 300};
    // Collects the row regions in the order they were recorded, which the checks below expect to
    // be list order. The pointers belong to the given canvas and last until it paints again.
    auto rows_of = [&](Canvas& canvas) {
        std::vector<const ui::HitRegion*> rows;
        for (const auto& r : canvas.ui.hit_regions)
            if (const auto* a = r.target.get<ui::target::Action>();
                a && std::holds_alternative<ui::app_action::Workflow>(a->action))
                rows.push_back(&r);
        return rows;
    };

    Canvas top;
    // A negative offset is raised to 0, and one past the end, as in the next canvas, is lowered to
    // the limit.
    top.view.scroll = -5;
    top.paint(690,
              [&](paint::Painter& p) { workflow_ui::draw_records_list(top.ui, p, rect, top.view, ten, true, "", ""); });
    EXPECT_EQ(top.view.max_scroll, 320);
    EXPECT_EQ(top.view.scroll, 0);
    EXPECT_TRUE(top.view.viewport_set);
    EXPECT_EQ(top.view.viewport.height, 300);
    auto rows = rows_of(top);
    ASSERT_EQ(rows.size(), 5u);  // tops 0, 62, 124, 186, 248 lie inside
    // The scroll bar takes 12 of the 500, and the rows give up that width only when there is
    // something to scroll.
    EXPECT_EQ(rows[0]->width, 488);
    EXPECT_EQ(rows[0]->target, open_target(owned[0]));
    EXPECT_EQ(rows[4]->y, 348);
    EXPECT_EQ(rows[4]->height, 52);  // cut at the list's bottom

    Canvas bottom;
    bottom.view.scroll = 1000;
    bottom.paint(690, [&](paint::Painter& p) {
        workflow_ui::draw_records_list(bottom.ui, p, rect, bottom.view, ten, true, "", "");
    });
    EXPECT_EQ(bottom.view.scroll, 320);
    rows = rows_of(bottom);
    ASSERT_EQ(rows.size(), 5u);
    // At offset 320 row 5 starts at 310 - 320 = -10, so its region is cut to begin at the list's
    // top and 58 - 10 = 48 remain. Row 4 would end at -14 and gets no region.
    EXPECT_EQ(rows[0]->target, open_target(owned[5]));
    EXPECT_EQ(rows[0]->y, 100);
    EXPECT_EQ(rows[0]->height, 48);
    EXPECT_EQ(rows[4]->target, open_target(owned[9]));

    // Three rows fit: no scroll bar, full width, and a stale offset drops to 0.
    std::vector<const settings::Entry*> three(ten.begin(), ten.begin() + 3);
    Canvas fits;
    fits.view.scroll = 40;
    fits.paint(690, [&](paint::Painter& p) {
        workflow_ui::draw_records_list(fits.ui, p, rect, fits.view, three, true, "", "");
    });
    EXPECT_EQ(fits.view.max_scroll, 0);
    EXPECT_EQ(fits.view.scroll, 0);
    rows = rows_of(fits);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->width, 500);

    Canvas disabled;
    // With the rows disabled no region is recorded, yet the scroll limit is still worked out, so
    // the list can be scrolled while it cannot be opened.
    disabled.paint(690, [&](paint::Painter& p) {
        workflow_ui::draw_records_list(disabled.ui, p, rect, disabled.view, ten, false, "", "");
    });
    EXPECT_TRUE(rows_of(disabled).empty());
    EXPECT_EQ(disabled.view.max_scroll, 320);

    Canvas empty;
    empty.view.scroll = 12;
    // With no rows the message is drawn instead. The offset is still reset and the viewport still
    // set, so nothing stale stays behind from a longer list.
    empty.paint(690, [&](paint::Painter& p) {
        workflow_ui::draw_records_list(empty.ui, p, rect, empty.view, {}, true, "No records yet", "Text");
    });
    EXPECT_TRUE(empty.ui.hit_regions.empty());
    EXPECT_EQ(empty.view.scroll, 0);
    EXPECT_TRUE(empty.view.viewport_set);
}

// The start sheet belongs to no wizard page. An open-by-number sheet goes by its own flag: true
// means the cadet page, false the page passed as second argument, whatever the action type. The
// other sheets tested follow the action type.
TEST(RecordsHome, WizardPageOfTheState) {
    auto with_sheet = [](ActionType type, WorkflowSheet sheet) {
        WorkflowState s(type);
        s.sheet = std::move(sheet);
        return s;
    };
    const struct {
        WorkflowState state;
        std::optional<ui::Page> page;
    } cases[] = {
        {with_sheet(ActionType::CadetTraining, WorkflowSheet::StartRecord{}), std::nullopt},
        {with_sheet(ActionType::CadetTraining, WorkflowSheet::Form{}), ui::Page::CadetTraining},
        {with_sheet(ActionType::NcoTraining, WorkflowSheet::Operation{}), ui::Page::Training},
        {with_sheet(ActionType::CoTraining, WorkflowSheet::Choices{"x"}), ui::Page::Training},
        {with_sheet(ActionType::Demotion, WorkflowSheet::RetryRequest{}), ui::Page::PersonnelActions},
        {with_sheet(ActionType::Promotion, WorkflowSheet::OpenRecord{true}), ui::Page::CadetTraining},
        {with_sheet(ActionType::CadetTraining, WorkflowSheet::OpenRecord{false}), ui::Page::Training},
    };
    for (const auto& c : cases) EXPECT_EQ(workflow_ui::wizard_page_of(c.state, ui::Page::Training), c.page);
}

// A wizard takes over one page and the others go on showing their home. The cadet form ignores the
// origin page, while the open sheet without the cadet flag appears on the page it came from.
TEST(RecordsHome, HandsThePageToTheWizardOnlyOnItsTrack) {
    WorkflowState cadet_form(ActionType::CadetTraining);
    cadet_form.sheet = WorkflowSheet::Form{};
    WorkflowState open_action(ActionType::Promotion);
    open_action.sheet = WorkflowSheet::OpenRecord{false};
    const WorkflowState start = signed_in();
    const struct {
        const WorkflowState* state;
        ui::Page origin;
        ui::Page page;
        bool home;
    } cases[] = {
        {&cadet_form, ui::Page::PersonnelActions, ui::Page::CadetTraining, false},
        {&cadet_form, ui::Page::PersonnelActions, ui::Page::Training, true},
        {&cadet_form, ui::Page::PersonnelActions, ui::Page::PersonnelActions, true},
        {&open_action, ui::Page::Training, ui::Page::Training, false},
        {&open_action, ui::Page::Training, ui::Page::PersonnelActions, true},
        {&start, ui::Page::Training, ui::Page::CadetTraining, true},
    };
    for (const auto& c : cases) {
        Canvas canvas;
        // Has to be set before the draw, because for the open sheet without the cadet flag it
        // alone decides which page shows the wizard.
        canvas.view.origin_page = c.origin;
        canvas.home(c.state, false, {}, c.page);
        // Only the home pages have a search box, or the personnel heading's "Open by number" there.
        const bool personnel = c.page == ui::Page::PersonnelActions;
        const bool home_drawn = personnel ? canvas.at(kR - 236, 385) != nullptr
                                          : canvas.has(view_target(ui::records_view_command::StartSearch{}));
        EXPECT_EQ(home_drawn, c.home) << static_cast<int>(c.page);
    }

    // Without a state the page records nothing to click and leaves the viewport unset. The entry
    // is passed in to show that a list alone does not bring up any rows.
    Canvas signed_out;
    signed_out.home(nullptr, false, {entry(1, true, "x")}, ui::Page::CadetTraining);
    EXPECT_TRUE(signed_out.ui.hit_regions.empty());
    EXPECT_FALSE(signed_out.view.viewport_set);
}

}  // namespace
