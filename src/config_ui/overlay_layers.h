// The config_ui module: the Settings, Recent actions and Overlay layout
// pages, and the overlay shown over the game. It places, fits and fades
// the widgets and paints them with paint, and reaches the windows only
// through platform::OverlayDisplay behind `OverlayLayerHost`, so its
// decisions can be tested with a stand-in host.

#pragma once
// The three overlay layer windows over the game's client area: where each
// widget goes, when it must be painted again, and when it hides.
//
// The application calls `update_overlay_layers` on every turn of its loop
// with what the widgets should show; a layer is painted and put on screen
// only when something it shows has changed, so an idle overlay costs a few
// comparisons.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config_ui/overlay_widget.h"
#include "core/result.h"
#include "paint/graphics_resources.h"
#include "paint/surface.h"
#include "platform/game_window.h"
#include "platform/overlay_window.h"

namespace config_ui {

using OverlayClock = std::chrono::steady_clock;

// One widget as the application passes it each turn.
struct OverlayItem {
    std::string_view text;
    float anchor_x = 0;  // 0..1: the placement's thousandths / 1000
    float anchor_y = 0;
    bool enabled = false;
    OverlayWidget kind = OverlayWidget::MainOverlay;
    bool active = false;
};

// What the layers need from the windowing system; the real one is the X
// overlay display, tests put a recorder in its place.
class OverlayLayerHost {
  public:
    virtual ~OverlayLayerHost() = default;
    virtual core::Result<platform::WindowHandle> create_layer() = 0;
    virtual void destroy_layer(platform::WindowHandle window) = 0;
    virtual std::optional<platform::ScreenRect> game_client_rect(platform::WindowHandle game) = 0;
    // Whether a compositing manager blends the layers now. A picture made
    // for one state looks wrong in the other (black where transparent, or
    // hard-edged and without opacity), so a change repaints every layer.
    virtual bool compositing() = 0;
    // 0 when the system does not say.
    virtual std::uint32_t layer_dpi(platform::WindowHandle window) = 0;
    virtual core::Result<void> show_layer(platform::WindowHandle window, const paint::Surface& picture, std::int32_t x,
                                          std::int32_t y, std::uint8_t alpha) = 0;
    virtual void hide_layer(platform::WindowHandle window) = 0;
};

// What was last put on screen for one widget.
struct OverlayLayer {
    OverlayWidget kind = OverlayWidget::MainOverlay;
    std::optional<std::string> last_text;  // none while hidden
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t dpi = 0;
    bool active = false;
    std::uint8_t pulse = 0;
    std::uint8_t alpha = 0;
    bool composited = false;
    platform::WindowHandle window = 0;  // 0 once dropped
    // The widget's size for the text and DPI it was last measured for: a
    // text is measured again only when it or the DPI changes.
    std::string sized_text;
    std::uint32_t sized_dpi = 0;
    WidgetSize size{};
};

struct OverlayWindows {
    std::vector<OverlayLayer> layers;    // kinds 0, 1, 2 in that order
    OverlayClock::time_point created{};  // the clock of the recording pulse
    std::unique_ptr<OverlayLayerHost> host;
    // A part of the screen the layers stay clear of: the in-game workspace
    // while it is open, whose own controls they would cover.
    std::optional<platform::ScreenRect> keep_clear;
};

// The three layers on the X display; an error when the display or the
// windows cannot be had (the application then runs without them).
core::Result<OverlayWindows> create_overlay_windows();
// The same over another host (tests).
core::Result<OverlayWindows> create_overlay_windows(std::unique_ptr<OverlayLayerHost> host,
                                                    OverlayClock::time_point created);

void update_overlay_layers(OverlayWindows& windows, paint::GraphicsResources& resources, bool game_present,
                           platform::WindowHandle game, std::span<const OverlayItem> items, bool reduce_motion,
                           std::uint8_t opacity_percent);
// With the turn's instant given (tests).
void update_overlay_layers(OverlayWindows& windows, paint::GraphicsResources& resources, bool game_present,
                           platform::WindowHandle game, std::span<const OverlayItem> items, bool reduce_motion,
                           std::uint8_t opacity_percent, OverlayClock::time_point now);

// Destroys every layer window and forgets the layers.
void drop_overlay_windows(OverlayWindows& windows);
void drop_overlay_layer(OverlayWindows& windows, std::size_t index);

// Whether no layer shows: an update without a game to follow then has
// nothing to do.
bool overlay_layers_hidden(const OverlayWindows& windows);

// The pieces of a turn, each a rule of its own.

// (min(opacity, 100) × 255 + 50) / 100: 0 → 0, 1 → 3, 50 → 128, 100 → 255.
std::uint8_t overlay_alpha(std::uint8_t opacity_percent);
// The running timer's ring: 0..6, breathing about every 2.1 s; 0 for
// every other widget, an idle timer, or with reduced motion.
std::uint8_t overlay_pulse(OverlayWidget kind, bool active, bool reduce_motion, float seconds_since_creation);
// The system's DPI with anything below 97 (0, unknown, included) as 96.
std::uint32_t overlay_dpi(std::uint32_t reported);
// The widget's size in device pixels at that DPI.
struct DeviceSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const DeviceSize&) const = default;
};
DeviceSize overlay_layer_size(OverlayWidget kind, std::uint32_t dpi);
// The same for a widget grown for its text (`overlay_widget_size`).
DeviceSize overlay_layer_size(WidgetSize size, std::uint32_t dpi);
// Where the widget's top-left corner goes in the client area for its
// anchors (clamped to 0..1); none when it does not fit.
struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
std::optional<ScreenPoint> place_overlay_widget(const platform::ScreenRect& client, DeviceSize size, float anchor_x,
                                                float anchor_y);
// The same, kept clear of `avoid`: a widget that would overlap it moves
// into the client area's band above it (an upper anchor) or below it (a
// lower one), the other band when its own has no room, keeping its x; none
// when neither band holds it.
std::optional<ScreenPoint> place_overlay_widget_clear_of(const platform::ScreenRect& client, DeviceSize size,
                                                         float anchor_x, float anchor_y,
                                                         const platform::ScreenRect& avoid);

}  // namespace config_ui
