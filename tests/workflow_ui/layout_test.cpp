/*
 * Pins the numbers that text and scroll layout must produce, and checks what the scrollbar and
 * bureau header actually paint. The pure calculations (line estimate, scroll delta, scrollbar
 * geometry, header look) are compared directly with worked values. The drawing functions run
 * through an offscreen paint pass at scale 1, so layout units and pixel coordinates coincide.
 * Scrollbar drawing leaves two results, pixels on the surface and hit regions in the UI state, and
 * the tests read both after each paint.
 */
#include "workflow_ui/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "paint/paint_test_support.h"
#include "workflow_ui/bureau_header.h"

namespace workflow_ui {
namespace {

// Each line between breaks costs its character count times k, divided by the width and rounded up,
// with a minimum of one; the text's total is the sum. With no usable width the divisor is 1, so
// "ab" gives 15.4 / 1 and thus 16 lines. 100 characters at 254 give 770 / 254 = 3.03, hence 4.
TEST(EstimatedLines, CaseTable) {
    struct Case {
        std::string text;
        float width;
        float k;
        std::size_t lines;
    };
    const std::string twenty(20, 'x');
    std::string twenty_wide;
    for (int i = 0; i < 20; ++i) twenty_wide += "é";  // 40 bytes, 20 characters
    const Case cases[] = {
        {"", 100, 7.7f, 0},
        {"a\r\nb\n", 7.7f, 7.7f, 2},  // the CR goes, the closing feed adds no line
        {"a\r\nb\n", 1000, 7.7f, 2},
        {twenty, 100, 7.7f, 2},                // 154 / 100
        {twenty_wide, 100, 7.7f, 2},           // characters, not bytes
        {std::string(12, 'x'), 100, 7.7f, 1},  // 92.4
        {std::string(13, 'x'), 100, 7.7f, 2},  // 100.1
        {"a\n\nb", 100, 7.7f, 3},              // an empty middle line still takes a line
        {"\n", 100, 7.7f, 1},
        {"a\rb", 1000, 7.7f, 1},  // a lone CR is an ordinary character
        {"ab", 0, 7.7f, 16},      // no width: one pixel stands for it
        {"ab", -50, 7.7f, 16},
        {std::string(100, 'x'), 254, 7.7f, 4},
        {"abc", 100, 0, 1},  // every line needs at least one
    };
    for (const auto& c : cases)
        EXPECT_EQ(estimated_lines(c.text, c.width, c.k), c.lines) << '"' << c.text << "\" at " << c.width;
}

// Truncation goes toward zero on both sides: -375.9 becomes -375, where rounding down would give
// -376. Casting NaN or an out-of-range float to an integer is undefined in C++, so those inputs
// need results of their own.
TEST(ScrollDelta, TruncatesAndSaturates) {
    EXPECT_EQ(scroll_delta(-375.9f), -375);
    EXPECT_EQ(scroll_delta(375.9f), 375);
    EXPECT_EQ(scroll_delta(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(scroll_delta(1e12f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(scroll_delta(-1e12f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(scroll_delta(std::numeric_limits<float>::infinity()), std::numeric_limits<std::int32_t>::max());
}

struct Scrollbar {
    ui::UiState ui;
    paint::Surface surface = paint_test::paint_pass(500, 500, 1, [](paint::Painter&) {});

    void paint(paint::Rect viewport, float offset, float max) {
        // Regions from an earlier paint must go first, because one fixture may paint twice and the
        // tests count what the latest paint left.
        ui.hit_regions.clear();
        surface = paint_test::paint_pass(500, 500, 1,
                                         [&](paint::Painter& p) { draw_scrollbar(ui, p, viewport, offset, max); });
    }
};

// Negative amounts page up and positive ones page down. The amount is part of the compared target,
// so a wrong step fails as well as a wrong direction.
ui::UiTarget page_by(std::int32_t amount) {
    return ui::action_target(ui::app_action::RecordsView{ui::records_view_command::Scroll{amount}});
}

// Callers assert the region count before indexing. The checks here are non-fatal, so one run
// reports every edge that is off.
void expect_region(const ui::HitRegion& r, const ui::UiTarget& target, paint::Rect rect) {
    EXPECT_EQ(r.target, target);
    EXPECT_FLOAT_EQ(r.x, rect.x);
    EXPECT_FLOAT_EQ(r.y, rect.y);
    EXPECT_FLOAT_EQ(r.width, rect.width);
    EXPECT_FLOAT_EQ(r.height, rect.height);
}

TEST(Scrollbar, NothingWithoutRoomToScroll) {
    Scrollbar s;
    s.paint({100, 50, 300, 400}, 0, 0);
    EXPECT_TRUE(s.ui.hit_regions.empty());
    EXPECT_TRUE(paint_test::all_transparent(s.surface));
    s.paint({100, 50, 300, 400}, 0, -5);
    EXPECT_TRUE(s.ui.hit_regions.empty());
}

// The thumb's travel is 400 - 200 = 200 for 400 of scrolling, so offset 200 moves it down 100, to
// y 150 through 350. That leaves 100 above and 100 below it. At either end one side has no room,
// and its region is absent rather than empty.
TEST(Scrollbar, PagingAreasBesideTheThumb) {
    // vh 400 and max 400: the thumb is 400² / 800 = 200 high, and the track
    // beside it runs from x = 392; the paging areas start 3 left of it.
    const paint::Rect viewport{100, 50, 300, 400};
    Scrollbar top;
    top.paint(viewport, 0, 400);
    ASSERT_EQ(top.ui.hit_regions.size(), 1u);
    expect_region(top.ui.hit_regions[0], page_by(376), {389, 250, 11, 200});
    EXPECT_EQ(top.surface.pixel(394, 100), 0xFF7692A6u);  // the thumb

    Scrollbar middle;
    middle.paint(viewport, 200, 400);
    ASSERT_EQ(middle.ui.hit_regions.size(), 2u);
    expect_region(middle.ui.hit_regions[0], page_by(-376), {389, 50, 11, 100});
    expect_region(middle.ui.hit_regions[1], page_by(376), {389, 350, 11, 100});

    Scrollbar bottom;
    bottom.paint(viewport, 400, 400);
    ASSERT_EQ(bottom.ui.hit_regions.size(), 1u);
    expect_region(bottom.ui.hit_regions[0], page_by(-376), {389, 50, 11, 200});

    // Within 2 pixels of an end there is no sliver of a paging area.
    Scrollbar near_top;
    // Offset 4 moves the thumb 4 / 400 * 200 = 2 pixels, too small a gap for a page-up region, so
    // the single region left pages down.
    near_top.paint(viewport, 4, 400);  // thumb top 52
    ASSERT_EQ(near_top.ui.hit_regions.size(), 1u);
    EXPECT_EQ(near_top.ui.hit_regions[0].target, page_by(376));
}

// By proportion the thumb would be 400² / 100400, about 1.6 high, so the minimum of 18 applies.
// Its travel must then be based on the enlarged height: at the last offset it starts at 382 and
// ends exactly at 400.
TEST(Scrollbar, LongListsKeepAGrabbableThumb) {
    const auto g = scrollbar_geometry({0, 0, 300, 400}, 0, 100000);
    ASSERT_TRUE(g.shown);
    EXPECT_FLOAT_EQ(g.thumb.height, 18);
    const auto end = scrollbar_geometry({0, 0, 300, 400}, 100000, 100000);
    EXPECT_FLOAT_EQ(end.thumb.y + end.thumb.height, 400);
    EXPECT_FALSE(end.page_down);
}

// The size step lies between 669 and 670, with 670 already on the large side. The action type
// affects only the cadet flag and the name, never the sizes.
TEST(BureauHeader, WidthAndKindDecideTheLook) {
    struct Case {
        float width;
        workflow::ActionType type;
        bool cadet;
        float badge, title, opacity;
        std::string_view name;
    };
    const Case cases[] = {
        {669, workflow::ActionType::CadetTraining, true, 65, 29, 0.09f, "Morvane Cadet Processing Bureau"},
        {670, workflow::ActionType::CadetTraining, true, 76, 33, 0.21f, "Morvane Cadet Processing Bureau"},
        {800, workflow::ActionType::NcoTraining, false, 76, 33, 0.21f, "Morvane Personnel Bureau"},
        {500, workflow::ActionType::CoTraining, false, 65, 29, 0.09f, "Morvane Personnel Bureau"},
        {700, workflow::ActionType::Reprimand, false, 76, 33, 0.21f, "Morvane Personnel Bureau"},
    };
    for (const auto& c : cases) {
        const auto look = bureau_header_look({0, 0, c.width, 120}, c.type);
        EXPECT_EQ(look.cadet, c.cadet) << c.width;
        EXPECT_FLOAT_EQ(look.badge_size, c.badge) << c.width;
        EXPECT_FLOAT_EQ(look.title_size, c.title) << c.width;
        EXPECT_FLOAT_EQ(look.watermark_opacity, c.opacity) << c.width;
        EXPECT_EQ(look.bureau_name, c.name);
    }
}

TEST(BureauHeader, OversizedWatermarkStaysInsideTheBanner) {
    // The watermark is 2.28 times the banner's height and sits over its top
    // right corner; only the clip keeps it off the page around it.
    for (const float width : {669.0f, 700.0f}) {
        const paint::Rect banner{20, 40, width, 110};
        const auto surface = paint_test::paint_pass(760, 220, 1, [&](paint::Painter& p) {
            draw_bureau_header(p, banner, workflow::ActionType::CadetTraining, "Cadet intake", "Subtitle");
        });
        const auto box = paint_test::ink_box(surface);
        // An empty box must stop the test here, since bounds checks on a blank surface would say
        // nothing about clipping.
        ASSERT_FALSE(box.empty());
        EXPECT_GE(box.left, 20);
        EXPECT_GE(box.top, 40);
        EXPECT_LE(box.right, 20 + static_cast<int>(width));
        EXPECT_LE(box.bottom, 150);
        // The banner's gradient fills it: its centre is opaque.
        EXPECT_EQ(paint_test::alpha(surface.pixel(20 + static_cast<int>(width) / 2, 95)), 255u);
    }
}

}  // namespace
}  // namespace workflow_ui
