#pragma once
// The Overlay layout page: the three overlay widgets over a scaled outline
// of the game's client area, their switches, the opacity and the idle or
// recording preview. The page only draws and records regions; the window
// input drags and nudges with the geometry operations below, and the shell
// stores the result in the settings.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "paint/painter.h"
#include "paint/theme.h"
#include "settings/settings.h"
#include "ui/ui_state.h"

namespace config_ui {

using Placements = std::array<settings::StoredPlacement, settings::kOverlayWidgetCount>;

// The Overlay layout page under its heading: the preview's title row with
// the Idle and Recording switch, the game preview, the three widget
// switches 10 below it, the opacity strip and the footer's buttons, both
// at fixed distances from the preview's height.
namespace editor_layout {
inline constexpr float kPreviewLeft = paint::theme::kContentLeft;
inline constexpr float kPreviewTop = 189;
inline constexpr float kPreviewMinWidth = 320;
inline constexpr float kPreviewHeightShare = 0.6f;  // of its width, …
inline constexpr float kPreviewHeightInset = 398;   // … or the page height less this, …
inline constexpr float kPreviewMinHeight = 140;     // … but at least this
inline constexpr float kTitleRowTop = 149;
inline constexpr float kSwitchTop = 151;
inline constexpr float kWidgetSwitchGap = 10;
inline constexpr float kWidgetSwitchHeight = 32;
inline constexpr float kButtonGap = 8;
inline constexpr float kOpacityOffset = 240;  // the opacity strip's top, from the preview's height
inline constexpr float kOpacityHeight = 44;
inline constexpr float kFooterOffset = 293;  // the footer's top, from the preview's height
inline constexpr float kBracketInset = 12;   // the corner brackets, from the preview's edges
inline constexpr float kBracketLength = 8;
}  // namespace editor_layout

// The game preview of a page w × h logical pixels: at the preview's left
// and top, width max(w − 264, 320), height min(0.6 × width, max(h − 398,
// 140)).
paint::Rect layout_preview_frame(float page_width, float page_height);

// Where a widget sits in the preview: its base size, placed by thousandths
// of the free space, exactly as the layers place it over the game.
paint::Rect layout_widget_rect(paint::Rect frame, std::size_t widget, const settings::StoredPlacement& placement);

// A widget being dragged: the placements as they were at the press (the
// dragged one follows the pointer), and where in the widget it was grabbed.
struct LayoutDrag {
    Placements placements{};
    std::size_t widget = 0;
    float grab_x = 0;
    float grab_y = 0;
    bool operator==(const LayoutDrag&) const = default;
};

// A drag when the widget is enabled and the pointer is on it (left and top
// edges inside, right and bottom edges outside).
std::optional<LayoutDrag> hit_test_layout_widget(const Placements& placements, paint::Rect frame, float x, float y,
                                                 std::size_t widget);
// Moves the dragged widget under the pointer, kept inside the preview.
void drag_layout_widget(LayoutDrag& drag, paint::Rect frame, float x, float y);
// One arrow-key step (0.5 %, or 5 % when coarse) of an enabled widget;
// each step is −1, 0 or 1.
void nudge_layout_widget(Placements& placements, std::size_t widget, int step_x, int step_y, bool coarse);

// The sentence in the middle of the preview, or empty.
std::string_view layout_preview_message(std::uint8_t opacity_percent, bool any_widget_drawn);

// One widget at the overlay's opacity. Below 100 % the widget is drawn
// off-screen and faded as one picture, as the layered window fades it.
void render_overlay_preview(paint::Painter& painter, paint::Rect rect, std::uint8_t opacity_percent,
                            settings::OverlayWidget kind, std::string_view text, bool active);

void draw_overlay_layout_page(ui::UiState& ui, paint::Painter& painter, float page_width, float page_height,
                              const settings::OverlayLayout& layout, std::string_view shortcut_guide_text);

}  // namespace config_ui
