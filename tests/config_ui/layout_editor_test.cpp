// The overlay layout editor: its geometry operations, the regions its page
// records, and the preview widgets' fading.

#include <gtest/gtest.h>

#include <algorithm>

#include "config_ui/layout_editor.h"
#include "config_ui/overlay_widget.h"
#include "paint/primitives.h"

namespace {

using config_ui::Placements;
using config_ui::editor_layout::kPreviewLeft;
using config_ui::editor_layout::kPreviewTop;
namespace sc = settings::settings_change;

// The slots are fixed by index: 0 is the Main overlay, 1 the timer, 2 the guide. A placement's x
// and y are thousandths of the free space, and tests that need one widget pass {} for the rest.
Placements placements(settings::StoredPlacement a, settings::StoredPlacement b, settings::StoredPlacement c) {
    return {a, b, c};
}

// Builds the same target that the page records for a settings button, so LayoutPage::find can look
// the button up by equality.
ui::UiTarget layout_change(settings::SettingsChange change) {
    return ui::action_target(ui::app_action::ChangeSetting{change});
}

// The rows fit one rule. The width is the page width less 264 but at least 320. The height is the
// smaller of 0.6 × that width and the page height less 398, but at least 140. For 1020 × 690 this
// gives 756 wide and min(453.6, 292) = 292 high.
TEST(LayoutEditorGeometry, PreviewFrameFollowsThePageSize) {
    struct Case {
        float w, h, c, ph;
    };
    const Case cases[] = {
        {800, 600, 536, 202},                              // min(321.6, 202)
        {800, 300, 536, 140},                              // the height never drops below 140
        {500, 300, 320, 140},                              // nor the width below 320
        {1020, 690, 756, 292}, {1020, 1200, 756, 453.6f},  // at most 0.6 × the width
    };
    for (const Case& c : cases) {
        const paint::Rect f = config_ui::layout_preview_frame(c.w, c.h);
        EXPECT_FLOAT_EQ(f.x, kPreviewLeft);
        EXPECT_FLOAT_EQ(f.y, kPreviewTop);
        EXPECT_FLOAT_EQ(f.width, c.c) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(f.height, c.ph) << c.w << "x" << c.h;
    }
}

// A placement scales the space left over once the widget's own size is taken off the frame, not
// the frame itself, so 1000 touches the far edge without crossing it.
TEST(LayoutEditorGeometry, PlacementsMapOntoTheFreeSpace) {
    const paint::Rect frame{kPreviewLeft, kPreviewTop, 536, 202};
    // The Main overlay is 184 wide: x = 232 + (536 − 184) = 584, and its right edge is 584 + 184 =
    // 768, the frame's own right edge.
    const auto corner = config_ui::layout_widget_rect(frame, 0, {1000, 1000, true});
    EXPECT_FLOAT_EQ(corner.x + corner.width, frame.x + frame.width);
    EXPECT_FLOAT_EQ(corner.y + corner.height, frame.y + frame.height);
    // At 500 half of the free space lies on each side, so the centres agree whatever the widget's
    // width is.
    const auto top = config_ui::layout_widget_rect(frame, 1, {500, 0, true});
    EXPECT_FLOAT_EQ(top.x + top.width / 2, frame.x + frame.width / 2);
    EXPECT_FLOAT_EQ(top.y, frame.y);
    const auto guide = config_ui::layout_widget_rect(frame, 2, {0, 0, true});
    EXPECT_FLOAT_EQ(guide.width, 258);
    EXPECT_FLOAT_EQ(guide.height, 108);
}

// Each widget covers a half-open rectangle: a point on its left or top edge hits, a point on its
// right or bottom edge does not.
TEST(LayoutEditorGeometry, HitTestTakesLeftAndTopEdgesOnly) {
    const paint::Rect frame{kPreviewLeft, kPreviewTop, 536, 202};
    const auto p = placements({0, 0, true}, {0, 0, false}, {0, 0, true});
    // Main overlay at (232, 189, 184, 46).
    const auto drag = config_ui::hit_test_layout_widget(p, frame, kPreviewLeft, kPreviewTop, 0);
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->widget, 0u);
    // The drag carries the placements of all three widgets, so later moves need only the drag, the
    // frame and the pointer.
    EXPECT_EQ(drag->placements, p);
    EXPECT_FLOAT_EQ(drag->grab_x, 0);
    const auto inside = config_ui::hit_test_layout_widget(p, frame, kPreviewLeft + 183.5f, kPreviewTop + 45.5f, 0);
    ASSERT_TRUE(inside);
    EXPECT_FLOAT_EQ(inside->grab_x, 183.5f);
    EXPECT_FLOAT_EQ(inside->grab_y, 45.5f);
    // 232 + 184 = 416 is the first x outside. The y of 200 lies within 189 to 235, so only the
    // horizontal test can reject the point.
    EXPECT_FALSE(config_ui::hit_test_layout_widget(p, frame, kPreviewLeft + 184, 200, 0));
    EXPECT_FALSE(config_ui::hit_test_layout_widget(p, frame, 240, kPreviewTop + 46, 0));
    EXPECT_FALSE(config_ui::hit_test_layout_widget(p, frame, 231.9f, 200, 0));
    // A disabled widget cannot be grabbed, even where it would be.
    EXPECT_FALSE(config_ui::hit_test_layout_widget(p, frame, 240, 200, 1));
    // An index past the three placements gives no drag and must not be used to read one.
    EXPECT_FALSE(config_ui::hit_test_layout_widget(p, frame, 240, 200, 7));
}

// The new corner is the pointer less the grab offset, and its distance from the frame's corner is
// stored as thousandths of the free space, held within 0 to 1000.
TEST(LayoutEditorGeometry, DraggingKeepsTheGrabAndStaysInsideThePreview) {
    const paint::Rect frame{kPreviewLeft, kPreviewTop, 536, 202};
    // Free space of the Main overlay: 352 × 156.
    auto drag = config_ui::hit_test_layout_widget(placements({500, 500, true}, {}, {}), frame, kPreviewLeft + 176 + 10,
                                                  kPreviewTop + 78 + 5, 0);
    ASSERT_TRUE(drag);
    // The pointer has not moved since the grab, so the placement must come back as it was. Without
    // the grab offset of (10, 5) the widget would jump: 186 ÷ 352 gives 528, not 500.
    config_ui::drag_layout_widget(*drag, frame, kPreviewLeft + 176 + 10, kPreviewTop + 78 + 5);
    EXPECT_EQ(drag->placements[0], (settings::StoredPlacement{500, 500, true}));
    // Less the grab, the corner is 35.2 and 156 into the free space: 35.2 ÷ 352 = 100 thousandths,
    // and 156 ÷ 156 = 1000.
    config_ui::drag_layout_widget(*drag, frame, kPreviewLeft + 10 + 35.2f, kPreviewTop + 5 + 156);
    EXPECT_EQ(drag->placements[0], (settings::StoredPlacement{100, 1000, true}));

    struct Case {
        float x, y;
        std::uint16_t px, py;
    };
    // The rows run on one drag in turn, each from where the last one left the widget. The third
    // mixes both limits, which shows that the axes are held separately.
    for (const Case c : {Case{-500, -500, 0, 0}, Case{5000, 5000, 1000, 1000}, Case{5000, -1, 1000, 0}}) {
        config_ui::drag_layout_widget(*drag, frame, c.x, c.y);
        EXPECT_EQ(drag->placements[0].x, c.px);
        EXPECT_EQ(drag->placements[0].y, c.py);
    }
    // Only the dragged widget moves.
    EXPECT_EQ(drag->placements[1], settings::StoredPlacement{});

    // A widget as large as the preview has no free space: any move stores
    // an edge instead of dividing by nothing.
    const paint::Rect tight{kPreviewLeft, kPreviewTop, 184, 46};
    auto stuck = config_ui::hit_test_layout_widget(placements({0, 0, true}, {}, {}), tight, 240, 200, 0);
    ASSERT_TRUE(stuck);
    config_ui::drag_layout_widget(*stuck, tight, 240.5f, 200);
    // Half a unit of movement gives 500, as it does when a free space of zero counts as 1: 0.5 ÷ 1
    // × 1000. The y did not move and stays 0.
    EXPECT_EQ(stuck->placements[0].x, 500);
    EXPECT_EQ(stuck->placements[0].y, 0);
}

// A fine step is 5 thousandths and a coarse one 50, with the sign taken from dx and dy; a negative
// dy moves up. Results stop at the limits: 990 + 50 ends at 1000. 3 − 5 must end at 0, though the
// stored type is unsigned and would wrap.
TEST(LayoutEditorGeometry, NudgeSteps) {
    struct Case {
        std::uint16_t x, y;
        bool enabled;
        int dx, dy;
        bool coarse;
        std::uint16_t want_x, want_y;
    };
    const Case cases[] = {
        {990, 500, true, 1, 0, true, 1000, 500},  // Shift + Right near the edge
        {3, 500, true, -1, 0, false, 0, 500},     // Left from 3 stops at 0
        {500, 500, true, 1, 0, false, 505, 500},   {500, 500, true, 0, -1, true, 500, 450},
        {500, 1000, true, 0, 1, false, 500, 1000}, {500, 500, false, 1, 1, true, 500, 500},  // a disabled widget stays
    };
    for (const Case& c : cases) {
        auto p = placements({c.x, c.y, c.enabled}, {}, {});
        config_ui::nudge_layout_widget(p, 0, c.dx, c.dy, c.coarse);
        EXPECT_EQ(p[0].x, c.want_x) << c.x << "," << c.y;
        EXPECT_EQ(p[0].y, c.want_y) << c.x << "," << c.y;
        EXPECT_EQ(p[0].enabled, c.enabled);
    }
}

// Zero opacity is reported first, whether or not a widget is visible. The text is empty only when
// there is something to see.
TEST(LayoutEditorGeometry, PreviewMessage) {
    EXPECT_EQ(config_ui::layout_preview_message(0, true), "Overlay hidden at 0% opacity");
    EXPECT_EQ(config_ui::layout_preview_message(0, false), "Overlay hidden at 0% opacity");
    EXPECT_EQ(config_ui::layout_preview_message(40, false), "No widgets visible in this preview");
    EXPECT_EQ(config_ui::layout_preview_message(40, true), "");
}

// Paints the page and keeps both results, the hit regions in ui and the pixels in surface, so a
// test can find a button and then look at its colour. Call paint before find or widgets.
struct LayoutPage {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    ui::UiState ui;
    std::optional<paint::Surface> surface;

    // The default size gives the 756 × 292 preview that the tests' numbers rest on. A failed
    // ASSERT leaves only this function; the calling test goes on.
    void paint(const settings::OverlayLayout& layout, bool idle, float w = 1020, float h = 690) {
        auto made = paint::create_surface(static_cast<int>(w), static_cast<int>(h));
        ASSERT_TRUE(made.ok());
        surface.emplace(std::move(made).value());
        // At scale 1 a region's coordinates are also pixel coordinates, which the colour checks
        // rely on.
        auto painter = paint::begin_painting(*surface, resources, 1);
        ASSERT_TRUE(painter.ok());
        // Regions of an earlier paint must not be found again, as one test may paint several
        // times.
        ui.hit_regions.clear();
        ui.preview_state = idle ? ui::LayoutPreview::Idle : ui::LayoutPreview::Recording;
        config_ui::draw_overlay_layout_page(ui, *painter, w, h, layout, "Record    Ctrl + Shift + F9");
        painter->end();
    }
    // Gives the first region with an equal target, or null. The pointer refers into
    // ui.hit_regions, so it must not be used after the next paint, which clears them.
    const ui::HitRegion* find(const ui::UiTarget& t) const {
        for (const auto& r : ui.hit_regions)
            if (r.target == t) return &r;
        return nullptr;
    }
    int widgets() const {
        int n = 0;
        for (const auto& r : ui.hit_regions) n += r.target.is<ui::target::LayoutWidget>();
        return n;
    }
};

// Starts from the default layout and changes only opacity and switches, so the widgets keep their
// default places; the timer's expected position depends on that.
settings::OverlayLayout layout_with(std::uint8_t opacity, bool main, bool timer, bool guide) {
    settings::OverlayLayout layout = settings::default_overlay_layout();
    layout.opacity_percent = opacity;
    layout.widgets[0].enabled = main;
    layout.widgets[1].enabled = timer;
    layout.widgets[2].enabled = guide;
    return layout;
}

TEST(LayoutEditorPage, WidgetRegionsFollowPreviewAndSwitches) {
    LayoutPage p;
    p.paint(layout_with(100, true, true, true), true);
    EXPECT_EQ(p.widgets(), 2);  // the timer shows only in the Recording preview
    EXPECT_FALSE(p.find(ui::target::LayoutWidget{1}));
    p.paint(layout_with(100, true, true, true), false);
    EXPECT_EQ(p.widgets(), 3);
    // The default timer sits at (500, 20): centred near the top.
    const auto* timer = p.find(ui::target::LayoutWidget{1});
    ASSERT_NE(timer, nullptr);
    // (756 − 148) × 0.5 = 304 and (292 − 42) × 0.02 = 5, so the 148 × 42 timer starts at (536,
    // 194).
    EXPECT_FLOAT_EQ(timer->x, kPreviewLeft + (756 - 148) * 0.5f);
    EXPECT_FLOAT_EQ(timer->y, kPreviewTop + (292 - 42) * 0.02f);

    // Only the timer on, in the Idle preview: nothing to drag.
    p.paint(layout_with(100, false, true, false), true);
    EXPECT_EQ(p.widgets(), 0);

    // The switches name each widget's state; they sit under the preview.
    const float b = (756 - 16) / 3.0f;
    for (std::uint8_t k = 0; k < 3; ++k) {
        // The last paint had only the timer on, in the Idle preview, yet all three switches are
        // expected: a widget that is off or not shown must still have one to turn it on.
        const auto* s = p.find(layout_change(sc::ToggleOverlayWidget{k}));
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->x, kPreviewLeft + k * (b + config_ui::editor_layout::kButtonGap));
        EXPECT_FLOAT_EQ(s->y, kPreviewTop + 292 + config_ui::editor_layout::kWidgetSwitchGap);
        EXPECT_FLOAT_EQ(s->width, b);
    }
}

TEST(LayoutEditorPage, OpacityButtons) {
    struct Case {
        std::uint8_t opacity;
        bool minus, plus;
    };
    for (const Case c : {Case{0, false, true}, Case{25, true, true}, Case{100, true, false}}) {
        SCOPED_TRACE(int(c.opacity));
        LayoutPage p;
        p.paint(layout_with(c.opacity, true, false, false), true);
        // A step button that could not change the value records no region at all: no minus at 0,
        // no plus at 100.
        EXPECT_EQ(p.find(ui::action_target(ui::app_action::StepOverlayOpacity{-1})) != nullptr, c.minus);
        EXPECT_EQ(p.find(ui::action_target(ui::app_action::StepOverlayOpacity{1})) != nullptr, c.plus);
        // At 0 % the widgets still can be found and dragged.
        EXPECT_EQ(p.widgets(), 1);
        // c = 756: g = 350, n = 232 + 756 − 7 − 350; presets (350 − 94) ÷ 5 wide.
        const float n = kPreviewLeft + 756 - 7 - 350;
        // With w = 51.2 the five presets and four gaps of 4 take 272. Starting 39 in, they leave
        // 39 on the right of the 350 as well.
        const float w = (350 - 94) / 5.0f;
        // kOpacityOffset is added to the preview's height alone, without kPreviewTop, unlike the
        // switch gap above.
        const float y0 = 292 + config_ui::editor_layout::kOpacityOffset;
        const std::uint8_t presets[] = {0, 25, 50, 75, 100};
        for (int k = 0; k < 5; ++k) {
            const auto* r = p.find(layout_change(sc::OverlayOpacity{presets[k]}));
            ASSERT_NE(r, nullptr);
            EXPECT_FLOAT_EQ(r->x, n + 39 + static_cast<float>(k) * (w + 4));
            EXPECT_FLOAT_EQ(r->y, y0 + 7);
            // Only the preset equal to the opacity is the light one.
            const std::uint32_t px = p.surface->pixel(static_cast<int>(r->x + 3), static_cast<int>(r->y + 15));
            // The shift picks the pixel's second-lowest byte, and above 0x90 counts as light.
            EXPECT_EQ(((px >> 8) & 0xff) > 0x90, presets[k] == c.opacity) << int(presets[k]);
        }
    }
    LayoutPage narrow;
    // A 500 wide page falls to the minimum preview width of 320, and the height becomes min(0.6 ×
    // 320, 600 − 398) = 192. The content then runs to 232 + 320 = 552, past the page, and its
    // buttons must still be recorded.
    narrow.paint(layout_with(50, true, false, false), true, 500, 600);  // c = 320, g = 280
    const auto* minus = narrow.find(ui::action_target(ui::app_action::StepOverlayOpacity{-1}));
    ASSERT_NE(minus, nullptr);
    EXPECT_FLOAT_EQ(minus->x, kPreviewLeft + 320 - 7 - 280);
    const auto* reset = narrow.find(layout_change(sc::ResetOverlayLayout{}));
    ASSERT_NE(reset, nullptr);
    EXPECT_FLOAT_EQ(reset->x, kPreviewLeft + 320 - 112);
    EXPECT_FLOAT_EQ(reset->y, 192 + config_ui::editor_layout::kFooterOffset);
    ASSERT_NE(narrow.find(ui::page_target(ui::Page::Settings)), nullptr);
}

TEST(LayoutEditorPage, PreviewButtonsMarkTheChosenState) {
    LayoutPage p;
    p.paint(layout_with(100, true, true, true), true);
    const auto* idle = p.find(ui::target::PreviewState{ui::LayoutPreview::Idle});
    const auto* recording = p.find(ui::target::PreviewState{ui::LayoutPreview::Recording});
    ASSERT_TRUE(idle && recording);
    // Reads the surface of the latest paint, so the region passed in must come from that same
    // paint.
    auto light = [&](const ui::HitRegion* r) {
        return ((p.surface->pixel(static_cast<int>(r->x + 3), static_cast<int>(r->y + 14)) >> 8) & 0xff) > 0x90;
    };
    EXPECT_TRUE(light(idle));
    EXPECT_FALSE(light(recording));
}

// The alpha of the preview's pixels at a point inside the Main overlay's
// body, drawn at an opacity over a transparent surface.
std::uint32_t preview_alpha(paint::GraphicsResources& resources, std::uint8_t opacity, float scale) {
    auto surface = paint::create_surface(static_cast<int>(200 * scale), static_cast<int>(60 * scale));
    // 999 marks a failure, since a real alpha ends at 255.
    if (!surface) return 999;
    {
        // The painter lives only in this inner block, so it is ended and destroyed before the
        // pixel is read.
        auto painter = paint::begin_painting(*surface, resources, scale);
        if (!painter) return 999;
        config_ui::render_overlay_preview(*painter, {3.5f, 4.25f, 184, 46}, opacity,
                                          settings::OverlayWidget::MainOverlay, "Ostrel", false);
        painter->end();
    }
    // The point (100, 40) is in unscaled units and lies within the widget's 3.5 to 187.5 by 4.25
    // to 50.25. Alpha is the top byte of the pixel.
    return surface->pixel(static_cast<int>(100 * scale), static_cast<int>(40 * scale)) >> 24;
}

// Opacity must apply once to the finished widget. Were overlapping layers faded one by one, two
// opaque layers at 50 % would cover 1 − 0.5 × 0.5 = 75 %, about 191 of 255 instead of 128, far
// outside the tolerance of 3.
TEST(LayoutEditorPreview, FadesTheWholeWidget) {
    auto resources = std::move(paint::init_graphics_resources()).value();
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        const std::uint32_t full = preview_alpha(resources, 100, scale);
        EXPECT_GE(full, 0xf0u);
        EXPECT_EQ(preview_alpha(resources, 0, scale), 0u);
        const std::uint32_t half = preview_alpha(resources, 50, scale);
        EXPECT_NEAR(static_cast<double>(half), full * 0.5, 3.0);
        EXPECT_NEAR(static_cast<double>(preview_alpha(resources, 25, scale)), full * 0.25, 3.0);
    }
}

// A translucent widget that stays put is drawn off-screen once and kept:
// later frames lay the same picture (the same bytes as the first), a moved
// or changed widget is drawn again, and the kept pictures are bounded.
TEST(LayoutEditorPreview, KeepsTheOffScreenWidgetWhileItStays) {
    auto resources = std::move(paint::init_graphics_resources()).value();
    // Each call paints a new surface but shares resources, where the off-screen pictures are kept
    // between frames. The checks inside are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    const auto frame = [&](float x, std::string_view text) {
        auto surface = paint::create_surface(400, 80);
        EXPECT_TRUE(surface.ok());
        auto painter = paint::begin_painting(*surface, resources, 1.25f);
        EXPECT_TRUE(painter.ok());
        config_ui::render_overlay_preview(*painter, {x, 4.25f, 184, 46}, 60, settings::OverlayWidget::MainOverlay, text,
                                          false);
        painter->end();
        return std::move(surface).value();
    };
    const auto first = frame(3.5f, "Ostrel");
    const auto again = frame(3.5f, "Ostrel");
    EXPECT_TRUE(std::ranges::equal(first.bytes(), again.bytes()));
    // Two equal frames leave one kept picture, so the second frame added none.
    EXPECT_EQ(resources.offscreen_pictures.size(), 1u);
    const auto moved = frame(40.5f, "Ostrel");
    EXPECT_FALSE(std::ranges::equal(first.bytes(), moved.bytes()));
    (void)frame(3.5f, "Recording");
    // The first frame, the moved one and the one with another text each hold an entry: position
    // and text both tell pictures apart.
    EXPECT_EQ(resources.offscreen_pictures.size(), 3u);
    // The x values 0 to 39 all differ from 3.5 and 40.5, so 43 different pictures have been asked
    // for by the end. The check below can hold only while kOffscreenLimit is at most 43.
    for (int i = 0; i < 40; ++i) (void)frame(static_cast<float>(i), "Ostrel");
    EXPECT_EQ(resources.offscreen_pictures.size(), paint::kOffscreenLimit);
}

}  // namespace
