#pragma once
// The three overlay widgets as pictures: what the layer windows over the
// game show, and what the layout editor previews.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "paint/graphics_resources.h"
#include "paint/painter.h"
#include "paint/surface.h"
#include "settings/settings.h"

namespace config_ui {

using settings::OverlayWidget;

// The widget's size in logical pixels at 96 DPI.
struct WidgetSize {
    float width = 0;
    float height = 0;
    bool operator==(const WidgetSize&) const = default;
};
WidgetSize overlay_widget_base_size(OverlayWidget kind);
// The size the widget takes to show its text whole, as `measure` sets it:
// the base size, but the Main overlay grows wider for a title or status
// its base width cuts (the trainer's count and next check), up to
// `kMainOverlayWidest`, and taller where its status still needs more lines.
inline constexpr float kMainOverlayWidest = 340;
WidgetSize overlay_widget_size(paint::Painter& measure, OverlayWidget kind, std::string_view text);
// The same, measured by a painter of its own at `scale` (the layer's).
core::Result<WidgetSize> measure_overlay_widget(paint::GraphicsResources& resources, float scale, OverlayWidget kind,
                                                std::string_view text);

// The texts a widget shows for the text the application passes.
struct GuideLine {
    std::string label;   // empty when the line has no four-blank separator
    std::string keys;    // the keys, or the whole line
    bool whole = false;  // drawn as one text, without a key chip
    bool operator==(const GuideLine&) const = default;
};
struct OverlayWidgetTexts {
    std::string title;             // Main overlay and timer
    std::string value;             // Main overlay status, timer value
    std::vector<GuideLine> lines;  // Shortcut guide: at most four
    bool operator==(const OverlayWidgetTexts&) const = default;
};
OverlayWidgetTexts overlay_widget_texts(OverlayWidget kind, std::string_view text);

// Draws one widget into `rect`, stretched from its size (`base_width` ×
// `base_height` logical pixels: the base size, or what
// `overlay_widget_size` gives for the text). "Active" applies to the timer
// only.
void draw_overlay_widget(paint::Painter& painter, paint::Rect rect, float base_width, float base_height,
                         OverlayWidget kind, std::string_view text, bool active);

// The running timer's breathing ring around its dot, in the widget's base
// coordinates; level 0 draws nothing.
void draw_overlay_pulse_ring(paint::Painter& painter, std::uint8_t pulse);

// One layer's picture: the widget, and for the running timer the ring of
// the given pulse level (0 draws none).
struct OverlayDrawing {
    OverlayWidget kind = OverlayWidget::MainOverlay;
    std::string_view text;
    bool active = false;
    std::uint8_t pulse = 0;
    // The widget's size for its text; the base size when left empty.
    WidgetSize size{};
};
core::Result<paint::Surface> render_overlay_layer(paint::GraphicsResources& resources, std::int32_t width,
                                                  std::int32_t height, float scale, const OverlayDrawing& drawing);

}  // namespace config_ui
