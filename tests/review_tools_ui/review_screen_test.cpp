// Paints the training review screen in fixture states and reads the hit
// regions (and a few pixels) it leaves: a disabled control records none,
// an enabled one carries its review command.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "paint/graphics_resources.h"
#include "paint/png.h"
#include "paint/primitives.h"
#include "paint/surface.h"
#include "review_screen_fixture.h"
#include "review_tools/review_fixtures.h"
#include "review_tools_ui/review_screen.h"
#include "review_tools_ui/review_sections.h"
#include "review_tools_ui/review_text.h"
#include "testing/review_setup.h"
#include "testing/wait.h"
#include "ui/ui_target.h"

namespace {

using namespace std::chrono_literals;
using review_tools::ReviewAction;
namespace ra = review_tools::review_action;
using review_screen_fixture::ReviewScreen;
using review_screen_fixture::small_png;
using review_tools::ReviewChangeType;
using review_tools::ReviewSection;
using review_tools_ui::measure_text_lines;

constexpr float kW = 1020;  // the window, in logical pixels
constexpr float kH = 690;

struct Screen : ReviewScreen {
    std::optional<paint::Surface> surface;

    void paint(float w = kW, float h = kH) {
        ui.hit_regions.clear();
        auto made = paint::create_surface(static_cast<int>(w), static_cast<int>(h));
        ASSERT_TRUE(made.ok());
        surface.emplace(std::move(made).value());
        auto painter = paint::begin_painting(*surface, resources, 1.0f);
        ASSERT_TRUE(painter.ok());
        review_tools_ui::draw_review_screen(ui, *painter, w, h, workspace);
        painter->end();
    }

    std::vector<ReviewAction> actions() const {
        std::vector<ReviewAction> out;
        for (const auto& r : ui.hit_regions) out.push_back(action_of(r));
        return out;
    }
    static ReviewAction action_of(const ui::HitRegion& r) {
        const auto* action = r.target.get<ui::target::Action>();
        EXPECT_NE(action, nullptr);
        const auto* review = action ? std::get_if<ui::app_action::Review>(&action->action) : nullptr;
        EXPECT_NE(review, nullptr);
        return review ? review->action : ReviewAction{};
    }
    const ui::HitRegion* region(const ReviewAction& wanted) const {
        for (const auto& r : ui.hit_regions) {
            if (action_of(r) == wanted) return &r;
        }
        return nullptr;
    }
    template <class Action>
    std::size_t count() const {
        const auto all = actions();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [](const ReviewAction& a) { return std::holds_alternative<Action>(a); }));
    }
};

TEST(MeasureTextLines, EstimatesHeightFromCharacterCounts) {
    struct Case {
        std::string text;
        float width;
        float height;
    };
    const std::string e_acute = "\xC3\xA9";
    std::string fifty_accented;
    for (int i = 0; i < 50; ++i) fifty_accented += e_acute;
    const std::vector<Case> cases{
        {"", 390, 23},
        {std::string(100, 'a'), 390, 43},          // two lines; 18 * 2 + 5 is raised to 43
        {std::string(50, 'a'), 390, 23},           // 390 / 390: exactly one line
        {std::string(51, 'a'), 390, 43},           // a character more wraps
        {fifty_accented, 390, 23},                 // characters, not bytes
        {"one\ntwo\nthree", 390, 59},              // three short lines
        {"one\n", 390, 23},                        // a last empty piece is dropped
        {"one\n\n", 390, 43},                      // an empty line in between counts
        {"abc", 0, 437},                           // no width counts as 1 pixel: 3 × 7.8 makes 24 lines
        {std::string(150, 'a') + "\nb", 390, 95},  // 151 characters on 4 lines, then 1
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(measure_text_lines(c.text, c.width), c.height) << c.text.size() << " at " << c.width;
    }
}

TEST(ReviewScreen, RequestInFlightWithoutSnapshotLeavesOnlyBack) {
    Screen s;
    test_setup::review_fields(s.workspace).request_in_flight = true;
    s.paint();
    EXPECT_EQ(s.actions(), std::vector<ReviewAction>{ra::Close{}});

    test_setup::review_fields(s.workspace).request_in_flight = false;
    s.paint();
    const ui::HitRegion* refresh = s.region(ra::Refresh{});
    ASSERT_NE(refresh, nullptr);
    EXPECT_FLOAT_EQ(refresh->y, 202);
}

TEST(ReviewScreen, PendingChangeDisablesEverythingButBackAndRetry) {
    struct Case {
        const char* name;
        bool request_in_flight;
        bool with_draft;
    };
    for (const Case& c :
         {Case{"sections", false, false}, Case{"change editor", false, true}, Case{"retry running", true, false}}) {
        Screen s;
        s.with_snapshot();
        test_setup::review_fields(s.workspace).frame = small_png();
        test_setup::review_fields(s.workspace).selected_clip = "drill-1";
        if (c.with_draft) {
            test_setup::review_fields(s.workspace).draft =
                review_fixtures::draft(ReviewChangeType::Comment, "Good pace");
            test_setup::review_fields(s.workspace).draft_text_active = true;
        }
        test_setup::review_fields(s.workspace).pending_change.emplace();
        test_setup::review_fields(s.workspace).request_in_flight = c.request_in_flight;
        s.paint();
        std::vector<ReviewAction> expected{ra::Close{}};
        if (!c.request_in_flight) expected.push_back(ra::RetryPending{});
        EXPECT_EQ(s.actions(), expected) << c.name;
        if (!c.request_in_flight) {
            const ui::HitRegion* retry = s.region(ra::RetryPending{});
            EXPECT_FLOAT_EQ(retry->x, 232 + (kW - 264) - 130) << c.name;
            // Centred on the status line, at the page's foot.
            EXPECT_FLOAT_EQ(retry->y, kH - 47 + 4) << c.name;
        }
    }
}

TEST(ReviewScreen, TabsFollowPermissionsAndContent) {
    Screen s;
    auto snapshot = review_fixtures::full_snapshot();
    snapshot.history.clear();  // viewHistory with nothing to show
    s.with_snapshot(std::move(snapshot));
    s.paint();
    std::vector<ReviewSection> tabs;
    for (const auto& a : s.actions()) {
        if (const auto* tab = std::get_if<ra::SelectSection>(&a)) tabs.push_back(tab->section);
    }
    EXPECT_EQ(tabs, (std::vector<ReviewSection>{ReviewSection::Evidence, ReviewSection::Team, ReviewSection::Changes,
                                                ReviewSection::EvidenceLog}));
    const float tab_width = (kW - 264 - 78) / 4;
    const ui::HitRegion* log = s.region(ra::SelectSection{ReviewSection::EvidenceLog});
    EXPECT_FLOAT_EQ(log->x, 232 + 3 * tab_width);
    EXPECT_FLOAT_EQ(log->width, tab_width - 3);

    test_setup::review_fields(s.workspace).snapshot->permissions = {};
    s.paint();
    EXPECT_EQ(s.actions(), (std::vector<ReviewAction>{ra::Close{}, ra::Refresh{}}));
}

TEST(ReviewScreen, EvidenceStacksBelowContentWidth650) {
    for (const float content : {649.0f, 650.0f}) {
        Screen s;
        s.with_snapshot();
        s.paint(content + 264, kH);
        const ui::HitRegion* criterion = s.region(ra::SelectCriterion{"drill"});
        const ui::HitRegion* open = s.region(ra::OpenClip{"drill-1"});
        ASSERT_NE(criterion, nullptr);
        ASSERT_NE(open, nullptr);
        if (content < 650) {
            // Recording panel 159 high above the section panel, both full width;
            // the player's text column beside its frame well.
            EXPECT_FLOAT_EQ(criterion->x, 232);
            EXPECT_FLOAT_EQ(criterion->width, content);
            EXPECT_GE(criterion->y, 187 + 159 + 9);
            EXPECT_FLOAT_EQ(open->x, 232 + std::min(0.41f * content, 250.0f) + 12);
        } else {
            const float wr = std::min(0.47f * content, 535.0f);
            EXPECT_FLOAT_EQ(criterion->x, 232 + wr + 12);
            EXPECT_FLOAT_EQ(criterion->width, content - wr - 12);
            EXPECT_GE(criterion->y, 187);
            EXPECT_LT(criterion->y, 187 + 159 + 9);
            EXPECT_FLOAT_EQ(open->x, 232);
            EXPECT_FLOAT_EQ(open->width, wr);
        }
    }
}

TEST(ReviewScreen, TimelineLightsSegmentsUpToThePosition) {
    struct Case {
        std::uint64_t position;
        int lit;  // segments lit from the first
    };
    for (const Case& c : {Case{0, 1}, Case{999, 1}, Case{1000, 2}, Case{5000, 6}, Case{9999, 10}}) {
        Screen s;
        auto snapshot = review_fixtures::full_snapshot();
        snapshot.clips = {{"drill-1", "Drill", 10'000}};
        s.with_snapshot(std::move(snapshot));
        test_setup::review_fields(s.workspace).selected_clip = "drill-1";
        test_setup::review_fields(s.workspace).position_ms = c.position;
        s.paint();
        for (int i = 0; i < 10; ++i) {
            const ui::HitRegion* segment = s.region(ra::SeekMoment{"drill-1", static_cast<std::uint64_t>(i) * 1000});
            ASSERT_NE(segment, nullptr) << i;
            const auto px = s.surface->pixel(static_cast<int>(segment->x + segment->width / 2),
                                             static_cast<int>(segment->y + segment->height / 2));
            EXPECT_EQ(px, i < c.lit ? 0xFFABE3F5u : 0xFF405360u) << "segment " << i << " at " << c.position;
        }
    }
}

TEST(ReviewScreen, RecordingControlsFollowClipsAndFrame) {
    Screen s;
    s.with_snapshot();
    test_setup::review_fields(s.workspace).selected_clip = "drill-1";
    s.paint();
    // No frame yet: only "Open recording" of the selected clip.
    EXPECT_NE(s.region(ra::OpenClip{"drill-1"}), nullptr);
    EXPECT_EQ(s.count<ra::Step>(), 0u);

    test_setup::review_fields(s.workspace).frame = small_png();
    s.paint();
    const ui::HitRegion* next = s.region(ra::OpenClip{"radio-2"});
    ASSERT_NE(next, nullptr);
    const float with_next = s.region(ra::Step{-1000})->y;
    EXPECT_FLOAT_EQ(with_next, next->y + 33);
    EXPECT_NE(s.region(ra::TogglePlayback{}), nullptr);
    EXPECT_NE(s.region(ra::Step{1000}), nullptr);

    // The last clip wraps to the first.
    test_setup::review_fields(s.workspace).selected_clip = "radio-2";
    s.paint();
    EXPECT_NE(s.region(ra::OpenClip{"drill-1"}), nullptr);

    // One clip: no "Next recording", the row moves up.
    test_setup::review_fields(s.workspace).selected_clip = "drill-1";
    s.workspace.view().snapshot->clips.resize(1);
    s.paint();
    EXPECT_EQ(s.count<ra::OpenClip>(), 0u);
    EXPECT_FLOAT_EQ(s.region(ra::Step{-1000})->y, with_next - 33);
}

TEST(ReviewScreen, PageButtonsOnlyWhenContentIsTaller) {
    // The Team section's content height, read from the side panel itself.
    Screen probe;
    probe.with_snapshot();
    test_setup::review_fields(probe.workspace).section = ReviewSection::Team;
    float content = -1;
    {
        auto surface = paint::create_surface(10, 10);
        auto painter = paint::begin_painting(*surface, probe.resources, 1.0f);
        review_tools_ui::draw_review_side_panel(probe.ui, *painter, {232, 187, kW - 264, 2000}, 6, probe.workspace,
                                                true, *probe.workspace.view().snapshot, content);
        painter->end();
    }
    ASSERT_GT(content, 140);
    // The page less the panel: the tabs above, the page buttons' row and the
    // status line below.
    const float around = kH - review_tools_ui::review_layout::sections_height(kH);
    EXPECT_FLOAT_EQ(around, 187 + 28 + 4 + 47);

    Screen s;
    s.with_snapshot();
    test_setup::review_fields(s.workspace).section = ReviewSection::Team;
    test_setup::review_fields(s.workspace).scroll_offset = 50;
    s.paint(kW, content + around);  // the panel exactly as high as its content
    EXPECT_EQ(s.count<ra::Scroll>(), 0u);
    EXPECT_FLOAT_EQ(s.workspace.view().scroll_max, 0);
    EXPECT_FLOAT_EQ(s.workspace.view().scroll_offset, 0);

    // 40 short: the last page starts at the first element whose top is 40
    // or more down, the first trainer's card at 61 (under the heading, 32,
    // and "Lead trainer", 23 + 6), from where the rest shows whole.
    s.paint(kW, content + around - 40);
    const float h = content - 40;
    EXPECT_FLOAT_EQ(s.workspace.view().scroll_max, 61);
    EXPECT_EQ(s.count<ra::Scroll>(), 1u) << "at the top, only \"Page down\"";
    const ui::HitRegion* down = s.region(ra::Scroll{61});
    ASSERT_NE(down, nullptr);
    EXPECT_FLOAT_EQ(down->y, 187 + h + 2);

    test_setup::review_fields(s.workspace).scroll_offset = 61;
    s.paint(kW, content + around - 40);
    EXPECT_NE(s.region(ra::Scroll{-61}), nullptr);
    EXPECT_EQ(s.count<ra::Scroll>(), 1u) << "at the end, only \"Page up\"";
}

TEST(ReviewScreen, ScrollStepsTruncateAndSaturate) {
    EXPECT_EQ(review_tools_ui::scroll_step_pixels(-12.9f), -12);
    EXPECT_EQ(review_tools_ui::scroll_step_pixels(1e12f), 2147483647);
    EXPECT_EQ(review_tools_ui::scroll_step_pixels(-1e12f), -2147483647 - 1);
    EXPECT_EQ(review_tools_ui::scroll_step_pixels(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(ReviewScreen, ChangeEditorConfirmNeedsVisibleText) {
    struct Case {
        ReviewChangeType type;
        std::string text;
        bool confirm;
        bool text_box;
    };
    const std::vector<Case> cases{
        {ReviewChangeType::Comment, " \n \n", false, true},
        {ReviewChangeType::Comment, "\xE2\x80\x83", false, true},  // an em space is white space too
        {ReviewChangeType::Comment, " ok ", true, true},
        {ReviewChangeType::RequestAmendment, "", false, true},
        {ReviewChangeType::ResolveComment, "", true, false},
        {ReviewChangeType::CompleteTask, "", true, false},
    };
    for (const Case& c : cases) {
        Screen s;
        s.with_snapshot();
        test_setup::review_fields(s.workspace).draft = review_fixtures::draft(c.type, c.text, 7);
        s.paint();
        EXPECT_EQ(s.region(ra::ConfirmChange{}) != nullptr, c.confirm) << c.text;
        EXPECT_EQ(s.region(ra::EditDraftText{}) != nullptr, c.text_box) << c.text;
        const ui::HitRegion* cancel = s.region(ra::CancelChange{});
        ASSERT_NE(cancel, nullptr);
        const float hb = std::max(kH - 434, 76.0f);
        EXPECT_FLOAT_EQ(cancel->y, c.text_box ? 285 + hb + 12 : 255);
    }
}

TEST(ReviewScreen, FrameLinkEditorScoreBlockNeedsAUsableRange) {
    struct Case {
        const char* criterion;
        std::optional<double> step;
        bool score_box;
    };
    for (const Case& c : {Case{"drill", 0.5, true}, Case{"drill", 0.0, false}, Case{"drill", std::nullopt, false},
                          Case{"radio", std::nullopt, false}}) {
        for (const float width : {kW, 900.0f}) {
            Screen s;
            auto snapshot = review_fixtures::full_snapshot();
            snapshot.criteria[0].score_step = c.step;
            s.with_snapshot(std::move(snapshot));
            test_setup::review_fields(s.workspace).frame = small_png();
            auto draft = review_fixtures::draft(ReviewChangeType::LinkCriterion);
            draft.criterion_id = c.criterion;
            test_setup::review_fields(s.workspace).draft = draft;
            s.paint(width, kH);
            EXPECT_EQ(s.region(ra::EditDraftText{}) != nullptr, c.score_box) << c.criterion;
            const ui::HitRegion* confirm = s.region(ra::ConfirmChange{});
            const ui::HitRegion* cancel = s.region(ra::CancelChange{});
            ASSERT_NE(confirm, nullptr);
            ASSERT_NE(cancel, nullptr);
            if (review_tools_ui::review_layout::narrow(width)) {
                // Side by side under the frame.
                EXPECT_FLOAT_EQ(confirm->y, cancel->y);
                EXPECT_LT(confirm->x, cancel->x);
            } else {
                EXPECT_FLOAT_EQ(cancel->y, confirm->y + 41);
            }
        }
    }
}

TEST(ReviewSections, EvidenceCardsAndChangeButtons) {
    Screen s;
    auto snapshot = review_fixtures::full_snapshot();
    snapshot.criteria[0].moments = {{"drill-1", 4200}, {"gone", 100}};
    snapshot.comments.push_back({9, "Sgt Quell", "Elsewhere", false, std::nullopt, {"gone", 3000}});
    s.with_snapshot(std::move(snapshot));
    s.paint(kW, 2000);
    // The listed moment and two listed comments seek; the unlisted ones do not.
    EXPECT_NE(s.region(ra::SeekMoment{"drill-1", 4200}), nullptr);
    EXPECT_EQ(s.region(ra::SeekMoment{"gone", 100}), nullptr);
    EXPECT_EQ(s.region(ra::SeekMoment{"gone", 3000}), nullptr);
    EXPECT_NE(s.region(ra::SeekMoment{"drill-1", 1000}), nullptr);
    // Open comments 7 and 9 can be resolved, the resolved 8 cannot.
    EXPECT_NE(s.region(ra::PrepareChange(ReviewChangeType::ResolveComment, 7)), nullptr);
    EXPECT_NE(s.region(ra::PrepareChange(ReviewChangeType::ResolveComment, 9)), nullptr);
    EXPECT_EQ(s.region(ra::PrepareChange(ReviewChangeType::ResolveComment, 8)), nullptr);
    // Without a frame there is nothing to comment on or link.
    test_setup::review_fields(s.workspace).selected_criterion = "drill";
    s.paint(kW, 2000);
    EXPECT_EQ(s.region(ra::PrepareChange(ReviewChangeType::Comment, 0)), nullptr);
    EXPECT_EQ(s.region(ra::PrepareChange(ReviewChangeType::LinkCriterion, 0)), nullptr);
    test_setup::review_fields(s.workspace).frame = small_png();
    s.paint(kW, 2000);
    EXPECT_NE(s.region(ra::PrepareChange(ReviewChangeType::Comment, 0)), nullptr);
    EXPECT_NE(s.region(ra::PrepareChange(ReviewChangeType::LinkCriterion, 0)), nullptr);
}

TEST(ReviewSections, TeamButtonsNeedASelectedTrainer) {
    Screen s;
    s.with_snapshot();
    test_setup::review_fields(s.workspace).section = ReviewSection::Team;
    s.paint(kW, 2000);
    EXPECT_EQ(s.region(ra::PrepareChange(ReviewChangeType::AssignTask, 0)), nullptr);
    EXPECT_NE(s.region(ra::PrepareChange(ReviewChangeType::CompleteTask, 11)), nullptr);
    EXPECT_EQ(s.region(ra::PrepareChange(ReviewChangeType::CompleteTask, 12)), nullptr);  // complete
    test_setup::review_fields(s.workspace).selected_trainer = 3002;
    s.paint(kW, 2000);
    EXPECT_NE(s.region(ra::PrepareChange(ReviewChangeType::AssignTask, 0)), nullptr);
    EXPECT_NE(s.region(ra::PrepareChange(ReviewChangeType::Handoff, 0)), nullptr);
}

// The panel band: what lies outside records nothing but still moves the
// cursor; what straddles an edge records its region clipped to the panel.
TEST(ReviewSections, OnlyElementsInsideTheBandRecordRegions) {
    Screen s;
    s.with_snapshot();
    test_setup::review_fields(s.workspace).section = ReviewSection::Team;
    const paint::Rect panel{300, 200, 400, 120};
    struct Run {
        float content = -1;
        std::vector<ui::HitRegion> regions;
    };
    auto run = [&](float scroll) {
        test_setup::review_fields(s.workspace).scroll_offset = scroll;
        s.ui.hit_regions.clear();
        auto surface = paint::create_surface(800, 600);
        auto painter = paint::begin_painting(*surface, s.resources, 1.0f);
        Run r;
        review_tools_ui::draw_review_side_panel(s.ui, *painter, panel, 6, s.workspace, true,
                                                *s.workspace.view().snapshot, r.content);
        painter->end();
        r.regions = s.ui.hit_regions;
        return r;
    };
    const Run top = run(0);
    EXPECT_GT(top.content, panel.height);
    // A scroll left far past the end shows the last page: from the first
    // element whose top is at least the content less the panel (390 - 120),
    // "Mark complete" at 288, with the last card under it.
    const Run far = run(5000);
    EXPECT_FLOAT_EQ(far.content, top.content);
    ASSERT_EQ(far.regions.size(), 1u);
    EXPECT_EQ(Screen::action_of(far.regions[0]), ReviewAction{ra::PrepareChange(ReviewChangeType::CompleteTask, 11)});
    EXPECT_FLOAT_EQ(far.regions[0].y, panel.y);
    ASSERT_FALSE(top.regions.empty());
    for (const auto& r : top.regions) {
        EXPECT_GE(r.y, panel.y);
        EXPECT_LE(r.y + r.height, panel.y + panel.height + 0.001f);
    }
    // Heading (32) then "Lead trainer" (23 + 6): the first card starts at 61
    // and ends at 120, the panel's foot: whole, it is shown.
    auto region_of = [](const Run& r, const ReviewAction& action) -> const ui::HitRegion* {
        for (const auto& region : r.regions) {
            if (Screen::action_of(region) == action) return &region;
        }
        return nullptr;
    };
    ASSERT_NE(region_of(top, ra::SelectTrainer{3001}), nullptr);
    EXPECT_EQ(region_of(top, ra::SelectTrainer{3002}), nullptr) << "the second card starts below the panel";
    // Scrolled by 70 the first card straddles the top edge: it neither shows
    // nor takes clicks, and the second (126 to 185) now fits whole, at its
    // full height.
    const Run straddle = run(70);
    EXPECT_EQ(region_of(straddle, ra::SelectTrainer{3001}), nullptr);
    const ui::HitRegion* second = region_of(straddle, ra::SelectTrainer{3002});
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->y, panel.y + 126 - 70);
    EXPECT_FLOAT_EQ(second->height, 23 + 23 + 13);

    // Disabled panels paint the same cards without regions.
    s.ui.hit_regions.clear();
    auto surface = paint::create_surface(800, 600);
    auto painter = paint::begin_painting(*surface, s.resources, 1.0f);
    float content = -1;
    test_setup::review_fields(s.workspace).scroll_offset = 0;
    review_tools_ui::draw_review_side_panel(s.ui, *painter, panel, 6, s.workspace, false, *s.workspace.view().snapshot,
                                            content);
    painter->end();
    EXPECT_TRUE(s.ui.hit_regions.empty());
    EXPECT_FLOAT_EQ(content, top.content);
}

// Rows of a rectangle of the surface that hold text of this colour: a probe
// for where a text was laid.
std::vector<int> rows_with_colour(const paint::Surface& surface, int x0, int y0, int x1, int y1, std::uint32_t colour) {
    std::vector<int> rows;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if ((surface.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

// The comment box takes the room the page leaves: a comment of eleven lines
// is read whole in the usual window, before typing and after it, where a
// box of fixed height showed eight.
TEST(ReviewScreen, CommentBoxGrowsIntoTheFreeSpace) {
    constexpr std::uint32_t kBrightText = 0xFFF0F5FC;
    const int left = 242, top = 290, right = static_cast<int>(kW - 264 + 232 - 10);
    std::string lines;
    for (int i = 1; i <= 11; ++i) lines += "Line " + std::to_string(i) + (i < 11 ? "\n" : "");
    for (const bool typing : {false, true}) {
        Screen s;
        s.with_snapshot();
        test_setup::review_fields(s.workspace).draft = review_fixtures::draft(ReviewChangeType::Comment, lines);
        test_setup::review_fields(s.workspace).draft_text_active = typing;
        s.paint();
        const ui::HitRegion* box = s.region(ra::EditDraftText{});
        ASSERT_NE(box, nullptr);
        EXPECT_FLOAT_EQ(box->height, kH - 434) << "typing " << typing;
        // Eleven lines of text: their rows reach well below where eight end,
        // and the first line is still in view.
        const auto rows =
            rows_with_colour(*s.surface, left, top, right, static_cast<int>(box->y + box->height), kBrightText);
        ASSERT_FALSE(rows.empty());
        EXPECT_LT(rows.front(), top + 12) << "typing " << typing << ": the first line scrolled away";
        EXPECT_GT(rows.back(), 285 + 165) << "typing " << typing << ": the text stops where the old box did";
    }
}

// The comment box lays its text from the top and, while typing, keeps the
// lines at the caret in view however many lines the text has.
TEST(ReviewScreen, CommentBoxShowsItsTextFromTheTopAndTheLinesAtTheCaret) {
    const float hb = std::max(kH - 434, 76.0f);
    const int left = 242, top = 290, right = static_cast<int>(kW - 264 + 232 - 10), bottom = 290 + int(hb) - 10;
    constexpr std::uint32_t kBrightText = 0xFFF0F5FC;

    Screen s;
    s.with_snapshot();
    test_setup::review_fields(s.workspace).draft = review_fixtures::draft(ReviewChangeType::Comment, "Short note");
    s.paint();
    const auto one_line = rows_with_colour(*s.surface, left, top, right, bottom, kBrightText);
    ASSERT_FALSE(one_line.empty());
    EXPECT_LT(one_line.back(), top + 24) << "one line sits at the top of the box, not in its middle";

    std::string lines;
    for (int i = 1; i <= 14; ++i) lines += "Line " + std::to_string(i) + "\n";
    auto box_pixels = [&](const std::string& text) {
        test_setup::review_fields(s.workspace).draft = review_fixtures::draft(ReviewChangeType::Comment, text);
        test_setup::review_fields(s.workspace).draft_text_active = true;
        s.paint();
        std::vector<std::uint32_t> out;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) out.push_back(s.surface->pixel(x, y));
        return out;
    };
    const auto ending_a = box_pixels(lines + "the fifteenth line");
    const auto ending_b = box_pixels(lines + "THE LAST LINE, CHANGED");
    EXPECT_NE(ending_a, ending_b) << "the line being typed (the fifteenth) shows";
    const auto rows = rows_with_colour(*s.surface, left, top, right, bottom, kBrightText);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.back(), bottom - 30) << "the caret's line is the last one shown";
    EXPECT_EQ(box_pixels("Line 1\n" + lines.substr(7) + "the fifteenth line"), ending_a)
        << "lines scrolled out of view do not matter";
}

// A comment longer than its box is read whole with the wheel, typing or
// not. Outside typing a bar at the box's right edge shows that more follows
// and which part is in view; while typing, the caret's lines stay in view
// until the wheel moves the text, and the next key brings them back.
TEST(ReviewScreen, ALongCommentScrollsWithTheWheelAndShowsThatMoreFollows) {
    constexpr std::uint32_t kThumb = 0xFFABE3F5;
    const int left = 242, top = 290, right = static_cast<int>(kW - 264 + 232 - 10);
    const int bottom = 290 + static_cast<int>(kH - 434) - 10;
    // The bar's column, in the box's right inset beside the text.
    const int bar_x0 = right + 1, bar_x1 = right + 9;
    std::string base;
    for (int i = 1; i <= 29; ++i) base += "Line " + std::to_string(i) + " of the note\n";
    const std::string text = base + "The last line";
    const std::string first_changed = "FIRST LINE CHANGED\n" + text.substr(text.find('\n') + 1);
    const std::string last_changed = base + "THE LAST LINE, CHANGED";

    Screen s;
    s.with_snapshot();
    auto box_pixels = [&](const std::string& shown) {
        test_setup::review_fields(s.workspace).draft = review_fixtures::draft(ReviewChangeType::Comment, shown);
        s.paint();
        std::vector<std::uint32_t> out;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) out.push_back(s.surface->pixel(x, y));
        return out;
    };
    auto thumb_rows = [&] { return rows_with_colour(*s.surface, bar_x0, top - 5, bar_x1, bottom + 5, kThumb); };
    auto wheel = [&](float pixels, int notches) {
        for (int i = 0; i < notches; ++i) (void)review_tools::scroll_review(s.workspace, pixels);
    };

    // Outside typing: the start, the thumb at the top of its track.
    const auto start = box_pixels(text);
    EXPECT_TRUE(box_pixels(first_changed) != start) << "the first line is not shown";
    EXPECT_TRUE(box_pixels(last_changed) == start) << "the last line shows before scrolling";
    (void)box_pixels(text);
    auto thumb = thumb_rows();
    ASSERT_FALSE(thumb.empty()) << "nothing shows that more of the text follows";
    EXPECT_LT(thumb.front(), top + 10);
    EXPECT_LT(thumb.back(), bottom - 60) << "the thumb fills its track";
    // The wheel reaches the end: the last line in view, the first gone, the
    // thumb at the bottom.
    wheel(34, 40);
    const auto end = box_pixels(text);
    EXPECT_TRUE(end != start) << "the wheel did not move the text";
    EXPECT_TRUE(box_pixels(last_changed) != end) << "the last line is out of reach";
    EXPECT_TRUE(box_pixels(first_changed) == end);
    (void)box_pixels(text);
    thumb = thumb_rows();
    ASSERT_FALSE(thumb.empty());
    EXPECT_GT(thumb.back(), bottom - 10);
    EXPECT_GT(thumb.front(), top + 60);
    // A comment that fits shows no bar.
    (void)box_pixels("Short note");
    EXPECT_TRUE(thumb_rows().empty());

    // Typing: the caret's line shows; a few notches up take it out of view;
    // the next key brings it back.
    Screen t;
    t.with_snapshot();
    test_setup::review_fields(t.workspace).draft_text_active = true;
    auto typed_pixels = [&](const std::string& shown) {
        test_setup::review_fields(t.workspace).draft = review_fixtures::draft(ReviewChangeType::Comment, shown);
        t.paint();
        std::vector<std::uint32_t> out;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) out.push_back(t.surface->pixel(x, y));
        return out;
    };
    const auto at_caret = typed_pixels(text);
    EXPECT_TRUE(typed_pixels(last_changed) != at_caret) << "the caret's line is not shown";
    (void)typed_pixels(text);
    for (int i = 0; i < 5; ++i) (void)review_tools::scroll_review(t.workspace, -34);
    const auto scrolled = typed_pixels(text);
    EXPECT_TRUE(scrolled != at_caret) << "the wheel did not move the text while typing";
    EXPECT_TRUE(typed_pixels(last_changed) == scrolled) << "the caret's line is still in view";
    test_setup::review_fields(t.workspace).draft = review_fixtures::draft(ReviewChangeType::Comment, text);
    review_tools::type_review_draft_text(t.workspace, "!");
    t.paint();
    const auto typed = typed_pixels(text + "!");
    EXPECT_TRUE(typed != scrolled);
    EXPECT_TRUE(typed_pixels(last_changed + "!") != typed) << "typing did not bring the caret's line back";
}

// A history or evidence-log card whose last line is empty shows its body
// exactly as a card with that body alone: nothing drawn over the title,
// nothing cut off.
TEST(ReviewSections, AnEmptyLastLineLeavesTheCardBodyWhole) {
    const paint::Rect panel{300, 100, 400, 300};
    struct Case {
        ReviewSection section;
        const char* heading;
        std::string before_card;  // a text block after the heading, or none
        std::string title;
        std::string body;
    };
    const std::string join = "   \u00b7   ";
    const Case cases[] = {
        {ReviewSection::TraineeHistory, "Trainee history", "Cadet Rook Almer", "CT-1" + join + "Cadet training",
         "2026-01-02" + join + "Approved" + join + "Sgt Quell"},
        {ReviewSection::EvidenceLog, "Evidence revision history", "", "Revision 2" + join + "Clip added",
         "2026-02-01T10:00:00Z" + join + "Sgt Quell"},
    };
    for (const Case& c : cases) {
        Screen s;
        auto snapshot = review_fixtures::full_snapshot();
        snapshot.history[0].summary = "";
        snapshot.audit[0].clip_name = "";
        s.with_snapshot(std::move(snapshot));
        test_setup::review_fields(s.workspace).section = c.section;
        auto section = paint::create_surface(800, 500);
        {
            auto painter = paint::begin_painting(*section, s.resources, 1.0f);
            float content = 0;
            review_tools_ui::draw_review_side_panel(s.ui, *painter, panel, 6, s.workspace, true,
                                                    *s.workspace.view().snapshot, content);
            painter->end();
        }
        auto expected = paint::create_surface(800, 500);
        {
            auto painter = paint::begin_painting(*expected, s.resources, 1.0f);
            {
                auto saved = painter->save_state();
                ASSERT_TRUE(painter->clip_rounded_rect(panel, 6));
                review_tools_ui::ReviewPanelLayout layout{s.ui,         *painter, panel.x, panel.y, panel.width,
                                                          panel.height, 0,        0,       true};
                review_tools_ui::draw_review_heading(layout, c.heading);
                if (!c.before_card.empty()) review_tools_ui::draw_review_text_block(layout, c.before_card);
                review_tools_ui::draw_review_card(layout, c.title, c.body, std::nullopt, false);
            }
            painter->end();
        }
        EXPECT_TRUE(std::ranges::equal(section->bytes(), expected->bytes())) << c.heading;
    }
}

// The section panel of an installed snapshot, painted into its own surface.
struct PanelPaint {
    std::vector<std::uint8_t> pixels;
    std::vector<ui::HitRegion> regions;
    float content = 0;
};

PanelPaint paint_side_panel(Screen& s, paint::Rect panel) {
    PanelPaint out;
    s.ui.hit_regions.clear();
    auto surface = paint::create_surface(800, 500);
    auto painter = paint::begin_painting(*surface, s.resources, 1.0f);
    review_tools_ui::draw_review_side_panel(s.ui, *painter, panel, 6, s.workspace, true, *s.workspace.view().snapshot,
                                            out.content);
    painter->end();
    out.pixels.assign(surface->bytes().begin(), surface->bytes().end());
    out.regions = s.ui.hit_regions;
    return out;
}

bool same_regions(const std::vector<ui::HitRegion>& a, const std::vector<ui::HitRegion>& b) {
    return std::ranges::equal(a, b, [](const ui::HitRegion& x, const ui::HitRegion& y) {
        return x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height &&
               Screen::action_of(x) == Screen::action_of(y);
    });
}

// A section is laid out once for its snapshot and width and then only
// painted: selecting, opening a frame and scrolling show the selected card
// and the change buttons exactly where drawing the body element by element
// puts them, without laying it out again.
TEST(ReviewSections, SelectionsAndScrollReuseTheLayoutAndMatchTheBodyDrawnInOrder) {
    using review_tools_ui::draw_change_button;
    using review_tools_ui::draw_review_card;
    using review_tools_ui::draw_review_heading;
    using review_tools_ui::draw_review_text_block;
    const std::string join = "   \u00b7   ";
    const paint::Rect panel{300, 100, 400, 300};
    Screen s;
    auto snapshot = review_fixtures::full_snapshot();
    snapshot.criteria[0].moments = {{"drill-1", 4200}};
    s.install(std::move(snapshot));

    struct Case {
        ReviewSection section;
        std::optional<std::string> criterion;
        std::optional<std::uint64_t> trainer;
        bool frame;
    };
    const Case cases[] = {
        {ReviewSection::Evidence, std::nullopt, std::nullopt, false},
        {ReviewSection::Evidence, std::nullopt, std::nullopt, true},  // "Comment on this frame" only
        {ReviewSection::Evidence, "drill", std::nullopt, true},       // a scorable criterion: both buttons
        {ReviewSection::Evidence, "radio", std::nullopt, true},       // no score range: "Link current frame"
        {ReviewSection::Evidence, "tenths", std::nullopt, false},     // selected, but no frame to link
        {ReviewSection::Team, std::nullopt, std::nullopt, false},
        {ReviewSection::Team, std::nullopt, 3002, false},        // "Assign task", "Hand off report"
        {ReviewSection::Evidence, "drill", std::nullopt, true},  // back again: nothing laid out
    };
    const std::uint64_t made_before = review_tools_ui::review_section_layouts_made(s.resources);
    for (const Case& c : cases) {
        auto& fields = test_setup::review_fields(s.workspace);
        fields.section = c.section;
        fields.selected_criterion = c.criterion;
        fields.selected_trainer = c.trainer;
        fields.frame.reset();
        if (c.frame) fields.frame = small_png();
        // Scrolls within every case's range (the panel shows a scroll past the
        // end at the end).
        for (const float scroll : {0.0f, 90.0f, 120.0f}) {
            fields.scroll_offset = scroll;
            const PanelPaint cached = paint_side_panel(s, panel);

            PanelPaint drawn;
            s.ui.hit_regions.clear();
            auto surface = paint::create_surface(800, 500);
            {
                auto painter = paint::begin_painting(*surface, s.resources, 1.0f);
                auto saved = painter->save_state();
                ASSERT_TRUE(painter->clip_rounded_rect(panel, 6));
                review_tools_ui::ReviewPanelLayout l{s.ui,         *painter, panel.x, panel.y, panel.width,
                                                     panel.height, 0,        scroll,  true};
                if (c.section == ReviewSection::Evidence) {
                    draw_review_heading(l, "Rubric criteria");
                    draw_review_card(l, "Drill", "Select criterion", ra::SelectCriterion{"drill"},
                                     c.criterion == "drill");
                    draw_review_card(l, "00:04.2" + join + "Drill", "Go to linked evidence",
                                     ra::SeekMoment{"drill-1", 4200}, false);
                    draw_review_card(l, "Radio", "Select criterion", ra::SelectCriterion{"radio"},
                                     c.criterion == "radio");
                    draw_review_card(l, "Tenths", "Select criterion", ra::SelectCriterion{"tenths"},
                                     c.criterion == "tenths");
                    if (c.criterion && c.frame) {
                        draw_change_button(
                            l, c.criterion == "radio" ? "Link current frame" : "Score or link current frame",
                            ReviewChangeType::LinkCriterion, 0);
                    }
                    draw_review_heading(l, "Reviewer comments");
                    if (c.frame) draw_change_button(l, "Comment on this frame", ReviewChangeType::Comment, 0);
                    draw_review_card(l, "00:01.0" + join + "Sgt Quell" + join + "Open", "Good",
                                     ra::SeekMoment{"drill-1", 1000}, false);
                    draw_change_button(l, "Resolve comment", ReviewChangeType::ResolveComment, 7);
                    draw_review_card(l, "00:02.0" + join + "Sgt Quell" + join + "Resolved", "Done",
                                     ra::SeekMoment{"drill-1", 2000}, false);
                } else {
                    draw_review_heading(l, "Co-trainers");
                    draw_review_text_block(l, "Lead trainer" + join + "Sergeant Mara Quell");
                    draw_review_card(l, "Corporal Ada Wren", "Select trainer", ra::SelectTrainer{3001},
                                     c.trainer == 3001u);
                    draw_review_card(l, "Private Bram Osk", "Select trainer", ra::SelectTrainer{3002},
                                     c.trainer == 3002u);
                    if (c.trainer) {
                        draw_change_button(l, "Assign task", ReviewChangeType::AssignTask, 0);
                        draw_change_button(l, "Hand off report", ReviewChangeType::Handoff, 0);
                    }
                    draw_review_heading(l, "Assigned tasks");
                    draw_review_card(l, "Rerun the drill", "Corporal Ada Wren" + join + "Open", std::nullopt, false);
                    draw_change_button(l, "Mark complete", ReviewChangeType::CompleteTask, 11);
                    draw_review_card(l, "Radio check", "Private Bram Osk" + join + "Complete", std::nullopt, false);
                }
                drawn.content = l.cursor;
            }
            drawn.pixels.assign(surface->bytes().begin(), surface->bytes().end());
            drawn.regions = s.ui.hit_regions;

            const std::string what = std::string(review_tools::review_section_label(c.section)) + " " +
                                     c.criterion.value_or("-") + " " + std::to_string(c.trainer.value_or(0)) +
                                     (c.frame ? " frame" : "") + " at " + std::to_string(int(scroll));
            EXPECT_FLOAT_EQ(cached.content, drawn.content) << what;
            EXPECT_TRUE(cached.pixels == drawn.pixels) << what;
            EXPECT_TRUE(same_regions(cached.regions, drawn.regions)) << what;
        }
    }
    EXPECT_EQ(review_tools_ui::review_section_layouts_made(s.resources) - made_before, 2u)
        << "Evidence and Team, each laid out once";
}

// A switch back to a section, or back to a width it was painted at, lays
// out nothing; another width or another installed snapshot does.
TEST(ReviewSections, SectionsAreLaidOutOncePerSnapshotAndWidth) {
    Screen s;
    s.install();
    struct Step {
        const char* what;
        ReviewSection section;
        float width;
        bool new_snapshot;
        std::uint64_t laid_out;
    };
    const Step steps[] = {
        {"Evidence", ReviewSection::Evidence, kW, false, 1},
        {"Evidence again", ReviewSection::Evidence, kW, false, 0},
        {"Team", ReviewSection::Team, kW, false, 1},
        {"Changes", ReviewSection::Changes, kW, false, 1},
        {"back to Evidence", ReviewSection::Evidence, kW, false, 0},
        {"back to Team", ReviewSection::Team, kW, false, 0},
        {"a narrower window", ReviewSection::Team, 900, false, 1},
        {"the first width again", ReviewSection::Team, kW, false, 0},
        {"Evidence stacked below the recording", ReviewSection::Evidence, 900, false, 1},
        {"another snapshot", ReviewSection::Evidence, 900, true, 1},
        {"Team of that snapshot", ReviewSection::Team, 900, true, 1},
    };
    for (const Step& step : steps) {
        if (step.new_snapshot) s.install();
        test_setup::review_fields(s.workspace).section = step.section;
        const std::uint64_t before = review_tools_ui::review_section_layouts_made(s.resources);
        s.paint(step.width, kH);
        s.paint(step.width, kH);
        EXPECT_EQ(review_tools_ui::review_section_layouts_made(s.resources) - before, step.laid_out) << step.what;
        const ReviewAction shown = step.section == ReviewSection::Evidence ? ReviewAction{ra::SelectCriterion{"drill"}}
                                   : step.section == ReviewSection::Team
                                       ? ReviewAction{ra::SelectTrainer{3001}}
                                       : ReviewAction{ra::PrepareChange(ReviewChangeType::RequestAmendment, 0)};
        EXPECT_NE(s.region(shown), nullptr) << step.what << ": the section shows";
    }
}

// A long section is laid out on a thread of its own: the first paints show
// its progress and "Preparing review…" instead of holding the UI thread,
// then the section shows and stays laid out.
TEST(ReviewSections, ALongSectionShowsProgressWhileItIsLaidOutAside) {
    constexpr std::uint32_t kStatusColour = 0xFFABE3F5;
    constexpr std::uint32_t kTrack = 0xFF405360;
    const int status_top = static_cast<int>(review_tools_ui::review_layout::status_top(kH));
    auto status_rows = [&](const Screen& s) {
        return rows_with_colour(*s.surface, 232, status_top, 232 + 300, status_top + 40, kStatusColour);
    };
    // The Evidence panel beside the recording panel, and its progress bar
    // across the top.
    const float f = kW - 264;
    const int panel_x = static_cast<int>(232 + std::min(0.47f * f, 535.0f) + 12);
    const int bar_y = 187 + 12 + 3;

    // Many short cards, and a few hundred long comments.
    auto many_moments = review_fixtures::full_snapshot();
    for (auto& criterion : many_moments.criteria) {
        for (std::uint64_t m = 0; m < 3000; ++m) criterion.moments.push_back({"drill-1", m * 100});
    }
    auto long_comments = review_fixtures::full_snapshot();
    for (std::uint64_t i = 0; i < 200; ++i) {
        long_comments.comments.push_back(
            {100 + i, "Sgt Quell", std::string(2000, 'a'), true, std::nullopt, {"drill-1", i}});
    }
    for (auto* large : {&many_moments, &long_comments}) {
        SCOPED_TRACE(large == &many_moments ? "many moments" : "long comments");
        Screen s;
        s.install(*large);
        // Where the member was in the last document, kept while this one is
        // prepared.
        test_setup::review_fields(s.workspace).scroll_offset = 400;
        const std::uint64_t made_before = review_tools_ui::review_section_layouts_made(s.resources);
        s.paint();
        EXPECT_FLOAT_EQ(s.workspace.view().scroll_offset, 400);
        EXPECT_EQ(s.count<ra::SelectCriterion>(), 0u) << "no card before the layout is ready";
        EXPECT_TRUE(review_tools_ui::review_sections_waited(s.resources));
        EXPECT_FALSE(status_rows(s).empty()) << "\"Preparing review\u2026\" shows in the status line";
        const std::uint32_t bar = s.surface->pixel(panel_x + 14, bar_y) | 0xFF000000u;
        EXPECT_TRUE(bar == kTrack || bar == kStatusColour) << std::hex << bar;
        EXPECT_NE(s.region(ra::Close{}), nullptr) << "the page stays usable";

        const auto deadline = std::chrono::steady_clock::now() + 300s;
        while (!review_tools_ui::review_layout_ready(s.resources)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(5ms);
        }
        s.paint();
        EXPECT_FLOAT_EQ(s.workspace.view().scroll_offset, 400);
        test_setup::review_fields(s.workspace).scroll_offset = 0;
        s.paint();
        EXPECT_NE(s.region(ra::SelectCriterion{"drill"}), nullptr);
        EXPECT_FALSE(review_tools_ui::review_sections_waited(s.resources));
        EXPECT_TRUE(status_rows(s).empty()) << "the status line is clear once the section shows";
        EXPECT_FALSE(review_tools_ui::review_layout_aside(s.resources));

        test_setup::review_fields(s.workspace).section = ReviewSection::Team;
        s.paint();
        test_setup::review_fields(s.workspace).section = ReviewSection::Evidence;
        s.paint();
        EXPECT_NE(s.region(ra::SelectCriterion{"drill"}), nullptr);
        EXPECT_EQ(review_tools_ui::review_section_layouts_made(s.resources) - made_before, 2u)
            << "Evidence once, Team once";
    }
}

// A long section opened at its top shows its first screen at once, while
// the rest is laid out aside: the cards the whole layout puts there, in the
// same places, with "Preparing review…" in the status line and no page
// buttons until the section is whole.
TEST(ReviewSections, ALongSectionOpenedAtItsTopShowsItsFirstScreenAtOnce) {
    constexpr std::uint32_t kStatusColour = 0xFFABE3F5;
    const int status_top = static_cast<int>(review_tools_ui::review_layout::status_top(kH));
    auto status_rows = [&](const Screen& s) {
        return rows_with_colour(*s.surface, 232, status_top, 232 + 300, status_top + 40, kStatusColour);
    };
    // Where the section panel paints, above the status line.
    auto panel_pixels = [](const Screen& s) {
        std::vector<std::uint32_t> pixels;
        for (int y = 187; y < static_cast<int>(kH) - 100; ++y) {
            for (int x = 232; x < static_cast<int>(kW) - 32; ++x) pixels.push_back(s.surface->pixel(x, y));
        }
        return pixels;
    };
    auto cards = [](const Screen& s) {
        std::vector<std::tuple<ReviewAction, float, float, float, float>> out;
        for (const auto& r : s.ui.hit_regions) {
            const ReviewAction a = Screen::action_of(r);
            if (std::holds_alternative<ra::SelectCriterion>(a) || std::holds_alternative<ra::SeekMoment>(a)) {
                out.emplace_back(a, r.x, r.y, r.width, r.height);
            }
        }
        return out;
    };

    auto many_moments = review_fixtures::full_snapshot();
    for (std::uint64_t m = 0; m < 20000; ++m) many_moments.criteria[0].moments.push_back({"drill-1", m * 100});
    auto long_comments = review_fixtures::full_snapshot();
    for (std::uint64_t i = 0; i < 200; ++i) {
        long_comments.comments.push_back(
            {100 + i, "Sgt Quell", std::string(2000, 'a'), true, std::nullopt, {"drill-1", i}});
    }
    for (auto* large : {&many_moments, &long_comments}) {
        SCOPED_TRACE(large == &many_moments ? "many moments" : "long comments");
        Screen s;
        s.install(*large);
        const std::uint64_t made_before = review_tools_ui::review_section_layouts_made(s.resources);
        s.paint();
        EXPECT_TRUE(review_tools_ui::review_layout_aside(s.resources) ||
                    review_tools_ui::review_layout_ready(s.resources))
            << "the rest is laid out aside";
        EXPECT_NE(s.region(ra::SelectCriterion{"drill"}), nullptr) << "the first card shows at once";
        EXPECT_TRUE(review_tools_ui::review_sections_waited(s.resources));
        EXPECT_FALSE(status_rows(s).empty()) << "\"Preparing review\u2026\" shows in the status line";
        EXPECT_EQ(s.count<ra::Scroll>(), 0u) << "no page buttons before the section is whole";
        const auto first_cards = cards(s);
        const auto first_pixels = panel_pixels(s);
        s.paint();  // the first screen again, or the whole section if it is ready meanwhile
        EXPECT_TRUE(cards(s) == first_cards);

        const auto deadline = std::chrono::steady_clock::now() + 300s;
        while (review_tools_ui::review_layout_aside(s.resources)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(5ms);
        }
        s.paint();
        EXPECT_FALSE(review_tools_ui::review_sections_waited(s.resources));
        EXPECT_TRUE(status_rows(s).empty());
        EXPECT_GT(s.count<ra::Scroll>(), 0u) << "page buttons once the section is whole";
        EXPECT_TRUE(cards(s) == first_cards) << "the whole section puts the same cards in the same places";
        EXPECT_TRUE(panel_pixels(s) == first_pixels) << "and paints them alike";
        EXPECT_EQ(review_tools_ui::review_section_layouts_made(s.resources) - made_before, 1u);
    }
}

// A snapshot replaced while the last one is still laid out aside: the
// new one shows at once, and nothing of the old one is kept waiting.
TEST(ReviewSections, ASnapshotReplacedWhileLaidOutAsideShowsAtOnce) {
    Screen s;
    auto large = review_fixtures::full_snapshot();
    for (std::uint64_t m = 0; m < 20000; ++m) large.criteria[0].moments.push_back({"drill-1", m});
    s.install(std::move(large));
    s.paint();
    EXPECT_TRUE(review_tools_ui::review_sections_waited(s.resources)) << "only the first screen of the large one";
    EXPECT_EQ(s.count<ra::SelectCriterion>(), 1u);
    s.install();
    s.paint();
    EXPECT_EQ(s.count<ra::SelectCriterion>(), 3u);
    EXPECT_FALSE(review_tools_ui::review_sections_waited(s.resources));
    EXPECT_FALSE(review_tools_ui::review_layout_aside(s.resources));
    EXPECT_FALSE(review_tools_ui::review_layout_ready(s.resources));
}

// Layouts laid out aside that wait at their start until the test lets them
// go, whether or not they were told to stop: a layout busy with one element
// sees its stop only after it.
class HeldLayouts {
  public:
    HeldLayouts() {
        // Shared with the layouts, which may reach their start after the test.
        review_tools_ui::hold_review_layouts_aside([state = m_state](std::stop_token stop) {
            std::unique_lock lock(state->mutex);
            state->started.push_back(stop);
            state->changed.wait(lock, [&] { return state->let_go; });
        });
    }
    ~HeldLayouts() {
        let_go();
        review_tools_ui::hold_review_layouts_aside({});
    }
    HeldLayouts(const HeldLayouts&) = delete;
    HeldLayouts& operator=(const HeldLayouts&) = delete;

    std::size_t started() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->started.size();
    }
    // Whether the layout started `index`-th was told to stop.
    bool told_to_stop(std::size_t index) const {
        std::lock_guard lock(m_state->mutex);
        return index < m_state->started.size() && m_state->started[index].stop_requested();
    }
    void let_go() {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->let_go = true;
        }
        m_state->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::stop_token> started;
        bool let_go = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

review_tools::Snapshot long_evidence(std::uint64_t revision) {
    auto large = review_fixtures::full_snapshot();
    large.revision = revision;
    for (std::uint64_t m = 0; m < 20000; ++m) large.criteria[0].moments.push_back({"drill-1", m});
    return large;
}

// Runs `step` on a thread of its own standing for the UI thread, while the
// layouts aside are held: whether it returned (one held in a join would
// never return, and is seen as not returning in time). The layouts are let
// go of afterwards.
bool returns_while_held(HeldLayouts& held, const std::function<void()>& step) {
    std::atomic<bool> returned{false};
    std::thread ui_thread([&] {
        step();
        returned = true;
    });
    const bool in_time = testing_support::wait_until([&] { return returned.load(); }, "the UI thread's step");
    held.let_go();
    ui_thread.join();
    return in_time;
}

// A newer document arriving while a long section is still laid out aside
// (a reload while the member waits): the UI thread paints it at once and
// never waits for the layout it replaces, which is told to stop, ends on
// its own and lets go of the older document.
TEST(ReviewSections, ANewerDocumentNeverWaitsForTheLayoutItReplaces) {
    Screen s;
    // After the screen: let go of first, so that the screen's end never
    // waits for a held layout.
    HeldLayouts held;
    s.install(long_evidence(4));
    s.paint();
    ASSERT_TRUE(testing_support::wait_until([&] { return held.started() == 1; }, "the layout aside"));
    const std::weak_ptr<const review_tools::Snapshot> older = s.workspace.view().snapshot;

    s.install(long_evidence(5));
    EXPECT_TRUE(returns_while_held(held, [&] { s.paint(); })) << "the UI thread waited for the replaced layout";
    EXPECT_TRUE(held.told_to_stop(0)) << "the replaced layout is told to stop";
    EXPECT_EQ(s.count<ra::SelectCriterion>(), 1u) << "the newer document's first screen shows";

    EXPECT_TRUE(testing_support::wait_until([&] { return older.expired(); }, "the older document let go of",
                                            testing_support::kEndLimit));
    const std::uint64_t made_before = review_tools_ui::review_section_layouts_made(s.resources);
    ASSERT_TRUE(testing_support::wait_until([&] { return review_tools_ui::review_layout_ready(s.resources); },
                                            "the newer document laid out"));
    s.paint();
    EXPECT_FALSE(review_tools_ui::review_sections_waited(s.resources));
    EXPECT_EQ(review_tools_ui::review_section_layouts_made(s.resources) - made_before, 1u)
        << "only the newer document's layout is taken";
}

// What the painter laid out of a review goes once the review no longer
// holds the document it was made for (closed, its document dropped or
// replaced), a layout still made aside included, without waiting for it;
// while the review holds its document, everything stays and is used again.
TEST(ReviewSections, LayoutsOfADocumentNoLongerHeldAreLetGo) {
    struct Case {
        const char* what;
        std::function<void(Screen&)> change;
        bool let_go;
    };
    const Case cases[] = {
        {"the review open on its document", [](Screen&) {}, false},
        {"the review closed", [](Screen& s) { review_tools::close_review(s.workspace); }, true},
        {"its document dropped", [](Screen& s) { test_setup::review_fields(s.workspace).snapshot.reset(); }, true},
        {"a newer document installed, not yet painted", [](Screen& s) { s.install(long_evidence(5)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s;
        HeldLayouts held;
        s.install(long_evidence(4));
        test_setup::review_fields(s.workspace).section = ReviewSection::Team;
        s.paint();
        test_setup::review_fields(s.workspace).section = ReviewSection::Evidence;
        s.paint();  // its first screen, the rest held aside
        ASSERT_TRUE(testing_support::wait_until([&] { return held.started() == 1; }, "the layout aside"));
        const std::weak_ptr<const review_tools::Snapshot> document = s.workspace.view().snapshot;

        bool let_go = false;
        EXPECT_TRUE(returns_while_held(held, [&] {
            c.change(s);
            let_go = review_tools_ui::let_go_of_unheld_review_layouts(s.resources, s.workspace);
        })) << "the UI thread waited for the layout aside";
        EXPECT_EQ(let_go, c.let_go);
        EXPECT_EQ(held.told_to_stop(0), c.let_go);
        if (c.let_go) {
            EXPECT_TRUE(testing_support::wait_until([] { return review_tools_ui::review_section_layouts_alive() == 0; },
                                                    "every layout of the review freed", testing_support::kEndLimit));
            EXPECT_TRUE(testing_support::wait_until([&] { return document.expired(); }, "the document freed",
                                                    testing_support::kEndLimit));
            EXPECT_FALSE(review_tools_ui::review_layout_aside(s.resources) ||
                         review_tools_ui::review_layout_ready(s.resources));
            continue;
        }
        EXPECT_GT(review_tools_ui::review_section_layouts_alive(), 0u);
        EXPECT_FALSE(review_tools_ui::let_go_of_unheld_review_layouts(s.resources, s.workspace)) << "asked again";
        ASSERT_TRUE(testing_support::wait_until([&] { return review_tools_ui::review_layout_ready(s.resources); },
                                                "the section laid out"));
        const std::uint64_t made_before = review_tools_ui::review_section_layouts_made(s.resources);
        test_setup::review_fields(s.workspace).section = ReviewSection::Team;
        s.paint();
        EXPECT_EQ(review_tools_ui::review_section_layouts_made(s.resources) - made_before, 1u)
            << "the Evidence layout taken over, Team's kept";
    }
}

// The layouts' owner, the graphics resources, ends their threads when it
// goes, at once and never at the process's exit: a layout still made aside
// is stopped and joined, and what was handed over to be freed (a replaced
// document's layouts, a stopped layout) is freed before the reaper is
// joined. Nothing laid out is left behind, and no document stays held.
TEST(ReviewSections, TheirOwnerEndsTheLayoutThreadsAndFreesEverything) {
    auto s = std::make_unique<Screen>();
    HeldLayouts held;
    s->install(long_evidence(4));
    s->paint();
    ASSERT_TRUE(testing_support::wait_until([&] { return held.started() == 1; }, "the first layout aside"));
    const std::weak_ptr<const review_tools::Snapshot> older = s->workspace.view().snapshot;
    test_setup::review_fields(s->workspace).section = ReviewSection::Team;
    s->paint();  // kept; freed by the reaper once the document is replaced
    test_setup::review_fields(s->workspace).section = ReviewSection::Evidence;
    s->install(long_evidence(5));
    s->paint();  // the first layout told to stop and handed over, a second one aside
    ASSERT_TRUE(testing_support::wait_until([&] { return held.started() == 2; }, "the second layout aside"));
    const std::weak_ptr<const review_tools::Snapshot> newer = s->workspace.view().snapshot;
    EXPECT_TRUE(held.told_to_stop(0));
    EXPECT_FALSE(held.told_to_stop(1));
    test_setup::review_fields(s->workspace).snapshot.reset();
    held.let_go();

    testing_support::ends_within([&] { s.reset(); },
                                 "the review layouts' reaper and layout threads, ended with their owner");
    EXPECT_EQ(review_tools_ui::review_section_layouts_alive(), 0u) << "every layout freed at the owner's end";
    EXPECT_TRUE(older.expired()) << "the replaced document let go of";
    EXPECT_TRUE(newer.expired()) << "the document laid out aside let go of";
}

TEST(ReviewText, TimeTextAndTargets) {
    EXPECT_EQ(review_tools_ui::review_time_text(75'300), "01:15.3");
    EXPECT_EQ(review_tools_ui::review_time_text(0), "00:00.0");
    EXPECT_EQ(review_tools_ui::review_time_text(6'000'000), "100:00.0");
    // A target compares only its action's payload, so an id the change
    // ignores cannot split one control's hover and press between two targets.
    const auto target = [](ReviewAction action) { return review_tools_ui::review_target(action); };
    EXPECT_TRUE(target(ra::PrepareChange(ReviewChangeType::AssignTask, 7)) ==
                target(ra::PrepareChange(ReviewChangeType::AssignTask, 0)));
    EXPECT_FALSE(target(ra::PrepareChange(ReviewChangeType::CompleteTask, 7)) ==
                 target(ra::PrepareChange(ReviewChangeType::CompleteTask, 0)));
    EXPECT_TRUE(target(ra::Step{-1000}) == target(ra::Step{-1000}));
    EXPECT_FALSE(target(ra::Step{-1000}) == target(ra::Step{1000}));
    EXPECT_FALSE(target(ra::Step{40}) == target(ra::Scroll{40}));
}

}  // namespace
