// The overlay layers' rules on a recording host: placement, fitting, alpha,
// the pulse, what hides a layer and when a layer is painted again. The
// pictures come from the real painter.

#include <gtest/gtest.h>

#include "paint/paint_test_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <tuple>
#include <vector>

#include "config_ui/overlay_layers.h"
#include "paint/graphics_resources.h"

namespace config_ui {
namespace {

using platform::ScreenRect;
using platform::WindowHandle;

using paint_test::shared_resources;

// Stands in for the X display: records what each layer window was asked.
struct HostLog {
    // The area is 800 x 600 at (100, 50), and most expected positions in the fixture's tests are
    // worked out from it. Resetting it to nullopt stands for a game that is minimised or gone.
    std::optional<ScreenRect> game_rect = ScreenRect{100, 50, 900, 650};
    std::uint32_t dpi = 96;
    bool compositing = true;
    bool fail_show = false;
    // Counts the lookups, so a test can prove that a turn at opacity 0 ends before asking where
    // the game is.
    int rect_queries = 0;
    struct Shown {
        std::int32_t x, y, width, height;
        std::uint8_t alpha;
        std::vector<std::uint8_t> bytes;
    };
    // Reading a window's entry with operator[] adds an empty one, so a window that was not shown
    // yet simply counts 0.
    std::map<WindowHandle, std::vector<Shown>> shows;
    std::map<WindowHandle, int> hides;
    std::vector<WindowHandle> destroyed;
    // The first handle given out. Three layers created in a row get 0x500, 0x501 and 0x502, which
    // the constants kMain, kTimer and kGuide rely on.
    WindowHandle next = 0x500;
};

class RecordingHost : public OverlayLayerHost {
  public:
    // Keeps only a reference, so the log must outlive the host. A test that wants a clean log
    // assigns to the same object instead of making another.
    explicit RecordingHost(HostLog& log) : m_log(log) {}
    core::Result<WindowHandle> create_layer() override { return m_log.next++; }
    void destroy_layer(WindowHandle window) override { m_log.destroyed.push_back(window); }
    std::optional<ScreenRect> game_client_rect(WindowHandle) override {
        ++m_log.rect_queries;
        return m_log.game_rect;
    }
    bool compositing() override { return m_log.compositing; }
    std::uint32_t layer_dpi(WindowHandle) override { return m_log.dpi; }
    core::Result<void> show_layer(WindowHandle window, const paint::Surface& picture, std::int32_t x, std::int32_t y,
                                  std::uint8_t alpha) override {
        // A refused show returns before anything is recorded, so the counts in `shows` are those
        // of successful shows only.
        if (m_log.fail_show) return core::Error{"refused", 0};
        auto bytes = picture.bytes();
        // The pixels are copied because the surface is the caller's and is only lent for this
        // call; a test compares them after the turn has ended.
        m_log.shows[window].push_back({x, y, picture.width(), picture.height(), alpha, {bytes.begin(), bytes.end()}});
        return core::success();
    }
    void hide_layer(WindowHandle window) override { ++m_log.hides[window]; }

  private:
    HostLog& m_log;
};

constexpr WindowHandle kGame = 0x1234;
// These match the layers' creation order, which is also their index in windows.layers: 0 main, 1
// timer, 2 guide.
constexpr WindowHandle kMain = 0x500, kTimer = 0x501, kGuide = 0x502;

class OverlayLayersTest : public testing::Test {
  public:
    // The check is an EXPECT because GoogleTest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    OverlayLayersTest() {
        // The same `start` is the zero point for turn(), so turn(0) falls at pulse time 0.
        auto made = create_overlay_windows(std::make_unique<RecordingHost>(log), start);
        EXPECT_TRUE(made.ok());
        windows = std::move(made).value();
        items = default_items();
    }
    // One item for each layer, at the top-left corner, the bottom-right corner and centred at the
    // top. Only the timer is active, so it is the only one that could pulse.
    static std::vector<OverlayItem> default_items() {
        return {OverlayItem{"Ostrel", 0, 0, true, OverlayWidget::MainOverlay, false},
                OverlayItem{"REC  00:07", 1, 1, true, OverlayWidget::RecordingTimer, true},
                OverlayItem{"Record    Ctrl+Shift+F9", 0.5f, 0, true, OverlayWidget::ShortcutGuide, false}};
    }
    // Runs one update. `seconds` is counted from `start`, not from the previous turn, so
    // turn(0.001) after turn(0) is one millisecond later. Motion is reduced by default, which
    // keeps the pulse at 0 and lets a test move the time without causing a repaint.
    void turn(double seconds = 0, std::uint8_t opacity = 100, bool reduce_motion = true, bool present = true) {
        update_overlay_layers(
            windows, shared_resources(), present, kGame, items, reduce_motion, opacity,
            start + std::chrono::duration_cast<OverlayClock::duration>(std::chrono::duration<double>(seconds)));
    }
    std::size_t shows(WindowHandle w) { return log.shows[w].size(); }
    // A layer counts as showing while it remembers the text it last painted; hiding clears that
    // memory. at() throws if the layers have been dropped.
    bool shown(std::size_t layer) { return windows.layers.at(layer).last_text.has_value(); }

    // Declared before `windows`, so it is destroyed after it: the host made in the constructor
    // refers to this log.
    HostLog log;
    OverlayClock::time_point start = OverlayClock::time_point() + std::chrono::hours(1);
    OverlayWindows windows;
    std::vector<OverlayItem> items;
};

TEST(OverlayRules, AlphaFromOpacityPercent) {
    // The results are opacity * 255 / 100 rounded to nearest, with the percentage capped at 100: 1
    // gives 2.55, so 3; 50 gives 127.5, so 128; 99 gives 252.45, so 252.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 3}, {50, 128}, {99, 252}, {100, 255}, {101, 255}, {255, 255}};
    for (auto [opacity, alpha] : cases) {
        EXPECT_EQ(overlay_alpha(static_cast<std::uint8_t>(opacity)), alpha) << "opacity " << opacity;
    }
}

TEST(OverlayRules, SizesFollowTheDpiWithUnknownAndLowAsBase) {
    // Sizes scale by dpi / 96. At 144 the factor is 1.5, so 184 x 46 becomes 276 x 69. A reported
    // 0 or 72 counts as 96, so a layer does not get smaller than its base size.
    struct Case {
        OverlayWidget kind;
        std::uint32_t reported;
        DeviceSize size;
    } cases[] = {
        {OverlayWidget::MainOverlay, 96, {184, 46}},     {OverlayWidget::RecordingTimer, 96, {148, 42}},
        {OverlayWidget::ShortcutGuide, 96, {258, 108}},  {OverlayWidget::MainOverlay, 144, {276, 69}},
        {OverlayWidget::RecordingTimer, 144, {222, 63}}, {OverlayWidget::ShortcutGuide, 144, {387, 162}},
        {OverlayWidget::MainOverlay, 0, {184, 46}},      {OverlayWidget::MainOverlay, 72, {184, 46}},
        {OverlayWidget::MainOverlay, 120, {230, 58}},  // 57.5 rounds up
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlay_layer_size(c.kind, overlay_dpi(c.reported)), c.size)
            << "kind " << static_cast<int>(c.kind) << " at " << c.reported;
    }
    // A value just over the base is kept as it is, not rounded to a common step.
    EXPECT_EQ(overlay_dpi(97), 97u);
}

TEST(OverlayRules, AnchorsPlaceTheWidgetInsideTheClientArea) {
    const ScreenRect client{100, 50, 900, 650};  // 800 x 600
    const DeviceSize main{184, 46};
    // The anchor is a share of the free room, not of the client's size. The room here is 800 - 184
    // = 616 across and 600 - 46 = 554 down, so anchor 0.25, 0.5 gives offsets 154 and 277. A NaN
    // anchor counts as 0.
    struct Case {
        float ax, ay;
        ScreenPoint at;
    } cases[] = {
        {0, 0, {100, 50}},
        {1, 1, {900 - 184, 650 - 46}},  // bottom-right corner on the client's
        {0.5f, 0, {100 + 308, 50}},     // centred at the top
        {0.25f, 0.5f, {100 + 154, 50 + 277}},
        {0.001f, 0.999f, {100 + 1, 50 + 553}},  // 0.616 and 553.446 rounded
        {2, -1, {900 - 184, 50}},               // clamped to 0..1
        {NAN, 0.5f, {100, 50 + 277}},
    };
    for (const Case& c : cases) {
        auto at = place_overlay_widget(client, main, c.ax, c.ay);
        // Stops here when there is no placement, since the next check dereferences the optional.
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(*at, c.at) << c.ax << ", " << c.ay;
    }
    // A client area 180 wide: the timer (148) fits, the others do not.
    const ScreenRect narrow{0, 0, 180, 600};
    EXPECT_FALSE(place_overlay_widget(narrow, {184, 46}, 0, 0));
    EXPECT_FALSE(place_overlay_widget(narrow, {258, 108}, 0, 0));
    // The free room is 180 - 148 = 32, and anchor 1 uses the whole of it.
    EXPECT_EQ(place_overlay_widget(narrow, {148, 42}, 1, 0), (ScreenPoint{32, 0}));
    // Exactly as large as the client fits.
    EXPECT_EQ(place_overlay_widget({10, 10, 194, 56}, main, 1, 1), (ScreenPoint{10, 10}));
}

// The in-game workspace centred over the game: the layers keep clear of
// it, above it for an upper anchor and below for a lower one, and hide when
// no band beside it holds them.
TEST(OverlayRules, WidgetsKeepClearOfTheWorkspace) {
    const ScreenRect client{0, 0, 1920, 1080};
    const ScreenRect workspace{410, 172, 1510, 907};  // 1100 x 735
    const DeviceSize main{184, 46};
    // The plain placement is worked out first and moved only if it touches the workspace. Anchor y
    // 0.2 gives 0.2 * 1034, about 207, which is inside 172 to 907, so the widget goes up to 172 -
    // 46 = 126. Anchor y 0.8 gives 827, whose lower edge 873 is also inside, so it goes down to
    // 907. With the client's top at 150 the upper band is only 22 high, too little for 46, so the
    // lower band is taken. With 18 on each side no band is enough.
    struct Case {
        const char* what;
        ScreenRect client;
        float ax, ay;
        std::optional<ScreenPoint> at;
    } cases[] = {
        {"top-left corner, clear already", client, 0, 0, ScreenPoint{0, 0}},
        {"top-right corner, clear already", client, 1, 0, ScreenPoint{1920 - 184, 0}},
        {"centred at the top: moved up to the band above", client, 0.5f, 0.2f, ScreenPoint{868, 172 - 46}},
        {"centred low: moved down to the band below", client, 0.5f, 0.8f, ScreenPoint{868, 907}},
        {"a game as small as the workspace's margin: hidden", {392, 154, 1528, 925}, 1, 0, std::nullopt},
        {"no room above: below", {0, 150, 1920, 1080}, 0.5f, 0.3f, ScreenPoint{868, 907}},
    };
    for (const Case& c : cases) {
        // Compares optionals, so a hidden widget is the plain nullopt case and needs no branch of
        // its own.
        EXPECT_EQ(place_overlay_widget_clear_of(c.client, main, c.ax, c.ay, workspace), c.at) << c.what;
    }
}

TEST_F(OverlayLayersTest, TheMainOverlayLeavesTheWorkspacesCornerWhileItIsOpen) {
    // The game's client area (the host's) with the workspace over nearly all
    // of it: the status at the top-right corner would sit on the workspace's
    // own "Return to game" button.
    items[0].anchor_x = 1;
    items[0].anchor_y = 0;
    turn();
    ASSERT_TRUE(shown(0));
    // A copy, not a reference: the later turns append to the same vector and may move its
    // elements.
    const auto before = log.shows[kMain].back();
    // With the layer at (716, 50) this is {316, 50, 900, 350}. It starts at the client's top edge,
    // so there is no band above, while 300 pixels stay free below.
    windows.keep_clear = ScreenRect{before.x - 400, before.y, before.x + 184, before.y + 300};
    // Only keep_clear has changed since the last turn, so a new area to avoid must be enough to
    // move a layer whose text is the same.
    turn(1);
    ASSERT_TRUE(shown(0)) << "there is room below the workspace";
    const auto after = log.shows[kMain].back();
    EXPECT_GE(after.y, before.y + 300) << "the status still covers the workspace";
    windows.keep_clear.reset();
    turn(2);
    EXPECT_EQ(log.shows[kMain].back().y, before.y) << "back in its corner once the workspace closed";
}

TEST(OverlayRules, PulseBreathesOnlyForTheRunningTimer) {
    // The levels follow 3 + 3 * sin(3t): 3 at t = 0, 6 at pi/6 where the sine is 1, and 0 at pi/2
    // where it is -1. The other cases use the peak time, so a pulse that was wrongly left on would
    // show as 6.
    const float quarter = std::numbers::pi_v<float> / 6;  // sin(3t) = 1
    struct Case {
        OverlayWidget kind;
        bool active, reduce;
        float t;
        int pulse;
    } cases[] = {
        {OverlayWidget::RecordingTimer, true, false, 0, 3},
        {OverlayWidget::RecordingTimer, true, false, quarter, 6},
        {OverlayWidget::RecordingTimer, true, false, 3 * quarter, 0},
        {OverlayWidget::RecordingTimer, true, true, quarter, 0},
        {OverlayWidget::RecordingTimer, false, false, quarter, 0},
        {OverlayWidget::MainOverlay, true, false, quarter, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlay_pulse(c.kind, c.active, c.reduce, c.t), c.pulse) << "t " << c.t;
    }
}

TEST_F(OverlayLayersTest, ShowsEachEnabledWidgetAtItsPlacement) {
    turn();
    // These stop the test before the [0] lookups below, which would be out of range on an empty
    // vector.
    ASSERT_EQ(shows(kMain), 1u);
    ASSERT_EQ(shows(kTimer), 1u);
    ASSERT_EQ(shows(kGuide), 1u);
    const auto& main = log.shows[kMain][0];
    EXPECT_EQ(std::tie(main.x, main.y, main.width, main.height, main.alpha),
              std::make_tuple(100, 50, 184, 46, std::uint8_t{255}));
    const auto& timer = log.shows[kTimer][0];
    EXPECT_EQ(std::tie(timer.x, timer.y), std::make_tuple(900 - 148, 650 - 42));
    const auto& guide = log.shows[kGuide][0];
    // The free width is 800 - 258 = 542, and anchor 0.5 takes half of it, 271.
    EXPECT_EQ(std::tie(guide.x, guide.y, guide.width), std::make_tuple(100 + 271, 50, 258));
}

TEST_F(OverlayLayersTest, At144DpiTheLayersAreScaled) {
    log.dpi = 144;
    turn();
    ASSERT_EQ(shows(kMain), 1u);
    EXPECT_EQ(std::tie(log.shows[kMain][0].width, log.shows[kMain][0].height), std::make_tuple(276, 69));
    // The timer is 148 * 1.5 = 222 wide at this scale. Its right edge stays on the client's, so
    // the position must be worked out from the scaled size.
    EXPECT_EQ(log.shows[kTimer][0].x, 900 - 222);
}

// The trainer's count and next check do not fit the Main overlay's base
// width: its layer grows to what the painter measures for them at the
// layer's scale, is placed by that size, and shrinks back with the text.
TEST_F(OverlayLayersTest, TheTrainersWidgetGrowsForItsTexts) {
    const std::string trainer = "TRAINER \u00B7 2/5 CHECKS\nConfirm the cadet's callsign";
    // The three rounds share one log, so the checks read the latest show with back() rather than
    // the first.
    for (const std::uint32_t dpi : {96u, 144u, 192u}) {
        SCOPED_TRACE(dpi);
        log.dpi = dpi;
        items[0] = OverlayItem{trainer, 1, 1, true, OverlayWidget::MainOverlay, false};
        turn();
        auto measured = measure_overlay_widget(shared_resources(), static_cast<float>(dpi) / 96,
                                               OverlayWidget::MainOverlay, trainer);
        ASSERT_TRUE(measured.ok());
        // Makes sure the text really is too wide for the base size; otherwise the growth checks
        // below would prove nothing.
        EXPECT_GT(measured->width, overlay_widget_base_size(OverlayWidget::MainOverlay).width);
        const DeviceSize size = overlay_layer_size(*measured, dpi);
        ASSERT_FALSE(log.shows[kMain].empty());
        const auto& grown = log.shows[kMain].back();
        EXPECT_EQ(std::tie(grown.width, grown.height), std::tie(size.width, size.height));
        // With anchor 1, 1 the widget grows to the left and upwards while its lower right corner
        // stays on the client's.
        EXPECT_EQ(std::tie(grown.x, grown.y), std::make_tuple(900 - size.width, 650 - size.height));
        items[0] = OverlayItem{"Ostrel", 1, 1, true, OverlayWidget::MainOverlay, false};
        turn();
        EXPECT_EQ(log.shows[kMain].back().width, overlay_layer_size(OverlayWidget::MainOverlay, dpi).width);
    }
}

TEST_F(OverlayLayersTest, RepaintsOnlyWhatChanged) {
    // Paints the three layers once. From here the counts for main, timer and guide run 1/1/1, then
    // 1/2/1 after the text change, 2/3/2 after the opacity, 3/4/3 after the move, 4/5/4 after the
    // DPI, 4/6/4 after the timer stops and 5/7/5 after the compositor goes.
    turn();
    turn(5);
    EXPECT_EQ(shows(kMain) + shows(kTimer) + shows(kGuide), 3u) << "an unchanged turn painted";

    std::string changed = "REC  00:08";
    items[1].text = changed;
    turn();
    EXPECT_EQ(shows(kTimer), 2u);
    EXPECT_EQ(shows(kMain), 1u);

    // Opacity is part of the picture: every shown layer is put again.
    turn(0, 50);
    EXPECT_EQ(shows(kMain), 2u);
    EXPECT_EQ(log.shows[kMain].back().alpha, 128);

    // The game moved: every layer follows on this turn.
    log.game_rect = ScreenRect{300, 250, 1100, 850};
    // Opacity stays at 50 in the remaining turns, so each turn differs from the one before in a
    // single thing.
    turn(0, 50);
    EXPECT_EQ(shows(kMain), 3u);
    EXPECT_EQ(shows(kGuide), 3u);
    EXPECT_EQ(std::tie(log.shows[kMain].back().x, log.shows[kMain].back().y), std::make_tuple(300, 250));

    log.dpi = 120;
    turn(0, 50);
    EXPECT_EQ(shows(kGuide), 4u);

    // The pulse is already 0 under reduced motion, so the active flag must count as a change by
    // itself.
    items[1].active = false;
    turn(0, 50);
    EXPECT_EQ(shows(kTimer), 6u);
    EXPECT_EQ(shows(kGuide), 4u);

    // The compositor went away (or came): every picture is made anew.
    log.compositing = false;
    turn(0, 50);
    EXPECT_EQ(shows(kMain) + shows(kTimer) + shows(kGuide), 5u + 7u + 5u);
    // Every change above replaced a picture in place; no layer was hidden in between.
    EXPECT_TRUE(log.hides.empty());
}

TEST_F(OverlayLayersTest, WhatHidesTheLayers) {
    struct Case {
        const char* what;
        std::function<void(OverlayLayersTest&)> change;
        // In the order main, timer, guide.
        std::array<bool, 3> shown_after;
    } cases[] = {
        {"opacity 0", [](OverlayLayersTest& t) { t.turn(0, 0); }, {false, false, false}},
        {"no game", [](OverlayLayersTest& t) { t.turn(0, 100, true, false); }, {false, false, false}},
        {"game minimised or gone",
         [](OverlayLayersTest& t) {
             t.log.game_rect.reset();
             t.turn();
         },
         {false, false, false}},
        {"client 180 wide",
         [](OverlayLayersTest& t) {
             // Only the timer, 148 wide, fits into 180; the other two need 184 and 258.
             t.log.game_rect = ScreenRect{0, 0, 180, 600};
             t.turn();
         },
         {false, true, false}},
        {"guide disabled",
         [](OverlayLayersTest& t) {
             t.items[2].enabled = false;
             t.turn();
         },
         {true, true, false}},
        {"main item missing",
         [](OverlayLayersTest& t) {
             // The timer's item now comes first in the list and must still reach the timer's
             // layer: items are matched by their widget kind, not by their position.
             t.items.erase(t.items.begin());
             t.turn();
         },
         {false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostLog fresh;
        // Assigned into the existing object because the host holds a reference to it.
        log = fresh;
        items = default_items();
        // Makes each layer count as not showing, so the next turn paints all three whatever the
        // previous case left behind.
        for (auto& layer : windows.layers) layer.last_text.reset();
        // The layers must be showing before the change, as only a layer that shows is asked to
        // hide.
        turn();
        c.change(*this);
        const WindowHandle handles[] = {kMain, kTimer, kGuide};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(shown(i), c.shown_after[i]) << "layer " << i;
            EXPECT_EQ(log.hides[handles[i]], c.shown_after[i] ? 0 : 1) << "layer " << i;
        }
        // The shell skips its turns on this answer: a layer left showing
        // would stay over the desktop once the game is gone.
        const bool none_shown = std::ranges::none_of(c.shown_after, [](bool shown) { return shown; });
        EXPECT_EQ(overlay_layers_hidden(windows), none_shown);
        // A hidden layer is not hidden again on the next turns.
        c.change(*this);
        // An upper bound, not an exact count: repeating "main item missing" erases the next item
        // too, so the timer is hidden for the first time here.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_LE(log.hides[handles[i]], 1);
    }
    // Opacity 0 does not even look for the game.
    log = HostLog{};
    turn(0, 0);
    EXPECT_EQ(log.rect_queries, 0);
}

TEST_F(OverlayLayersTest, HiddenLayerIsPaintedAgainWhenItReturns) {
    turn();
    turn(0, 0);
    // Text, place and opacity are the same as in the first turn. The layer is painted only because
    // hiding it cleared what it remembered.
    turn();
    EXPECT_EQ(shows(kMain), 2u);
    EXPECT_TRUE(shown(0));
}

TEST_F(OverlayLayersTest, AFailedShowStoresNothingAndIsRetried) {
    log.fail_show = true;
    turn();
    EXPECT_FALSE(shown(0));
    log.fail_show = false;
    // Nothing about the item has changed, so the retry depends on the failed turn having left
    // last_text empty.
    turn();
    EXPECT_EQ(shows(kMain), 1u);
    EXPECT_EQ(windows.layers[0].last_text, "Ostrel");
}

TEST_F(OverlayLayersTest, TheRunningTimerRepaintsOnlyWhenItsPulseLevelChanges) {
    const double quarter = std::numbers::pi / 6;
    turn(0, 100, false);      // level 3
    // 3 + 3 * sin(0.003) is about 3.009, which is still level 3. Comparing whole levels, not the
    // time, is what spares a repaint on each turn.
    turn(0.001, 100, false);  // still 3
    EXPECT_EQ(shows(kTimer), 1u);
    turn(quarter, 100, false);  // level 6
    EXPECT_EQ(shows(kTimer), 2u);
    EXPECT_EQ(windows.layers[1].pulse, 6);
    EXPECT_EQ(shows(kMain), 1u);
}

TEST_F(OverlayLayersTest, ReducedMotionNeverDrawsTheRing) {
    const double quarter = std::numbers::pi / 6;
    // Without reduced motion these times would give levels 3, 6, 3 and 0, and so more than one
    // painting.
    for (double t : {0.0, quarter, 2 * quarter, 3 * quarter}) turn(t, 100, true);
    ASSERT_EQ(shows(kTimer), 1u);
    EXPECT_EQ(windows.layers[1].pulse, 0);
    // Reference pictures at the timer's base size and scale 1, as the layer has at 96 DPI. They
    // differ only in the last value, the pulse level.
    auto plain =
        render_overlay_layer(shared_resources(), 148, 42, 1, {OverlayWidget::RecordingTimer, "REC  00:07", true, 0});
    auto ringed =
        render_overlay_layer(shared_resources(), 148, 42, 1, {OverlayWidget::RecordingTimer, "REC  00:07", true, 6});
    ASSERT_TRUE(plain.ok() && ringed.ok());
    auto plain_bytes = plain->bytes();
    auto ringed_bytes = ringed->bytes();
    const std::vector<std::uint8_t> shown_bytes = log.shows[kTimer][0].bytes;
    EXPECT_TRUE(std::equal(shown_bytes.begin(), shown_bytes.end(), plain_bytes.begin(), plain_bytes.end()));
    // Guards the check above: if the level had no effect on the picture, matching the plain one
    // would mean nothing.
    EXPECT_FALSE(std::equal(plain_bytes.begin(), plain_bytes.end(), ringed_bytes.begin(), ringed_bytes.end()))
        << "the ring did not draw at all";
}

TEST_F(OverlayLayersTest, DroppedLayersCountAsHidden) {
    turn();
    // The layers are dropped one at a time, and the answer may change only with the last.
    drop_overlay_layer(windows, 0);
    drop_overlay_layer(windows, 1);
    EXPECT_FALSE(overlay_layers_hidden(windows));  // the guide still shows
    drop_overlay_layer(windows, 2);
    EXPECT_TRUE(overlay_layers_hidden(windows));
}

TEST_F(OverlayLayersTest, DropDestroysEveryWindow) {
    turn();
    drop_overlay_windows(windows);
    // Each window is destroyed exactly once, in the order of creation.
    EXPECT_EQ(log.destroyed, (std::vector<WindowHandle>{kMain, kTimer, kGuide}));
    EXPECT_TRUE(windows.layers.empty());
    turn();  // after dropping, a turn does nothing
}

}  // namespace
}  // namespace config_ui
