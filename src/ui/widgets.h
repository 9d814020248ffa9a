#pragma once
// The widgets every page uses. An interactive widget draws and records its
// hit region in the same call, so a widget drawn later lies above it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "paint/painter.h"
#include "paint/theme.h"
#include "ui/ui_state.h"

namespace paint {
class DrawingAhead;
struct GraphicsResources;
}  // namespace paint

namespace ui {

// The interaction layer and its pages write the shared look as `theme::`.
namespace theme = paint::theme;

struct FrameView;

enum class ButtonStyle : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2, Record = 3, Danger = 4 };

void draw_button(UiState& ui, paint::Painter& painter, paint::Rect rect, std::string_view label, const UiTarget& target,
                 ButtonStyle style, bool enabled);
void add_clickable_area(UiState& ui, paint::Painter& painter, paint::Rect rect, paint::Rect visible,
                        const UiTarget& target, bool enabled);
void draw_notice_banner(UiState& ui, paint::Painter& painter, paint::Rect rect, const FrameView& view);
// Whether the notice banner shows a text this frame; a page that writes at
// its foot moves up then, so the banner never covers it.
bool notice_banner_shown(const FrameView& view);
void draw_action_card(UiState& ui, paint::Painter& painter, paint::Rect rect, std::string_view title,
                      std::string_view detail, std::string_view button_label, const AppAction& action, bool enabled);
void draw_backdrop(paint::Painter& painter, float width, float height);
// The backdrop of a frame of `width` × `height` device pixels at `scale`,
// drawn on a thread of its own (see `paint::start_drawing_ahead`); nothing
// where it cannot be.
std::unique_ptr<paint::DrawingAhead> start_drawing_backdrop(std::int32_t width, std::int32_t height, float scale);
// Waits for a backdrop drawn ahead and keeps it as the one `draw_backdrop`
// lays in frames of its size and scale.
void keep_backdrop_drawn_ahead(paint::GraphicsResources& resources, paint::DrawingAhead& backdrop);
// A page's title and subtitle over the content column, `width` wide.
void draw_page_heading(paint::Painter& painter, float width, std::string_view title, std::string_view subtitle,
                       const theme::PageHeading& heading = theme::kPageHeading);

// Helpers of the painters.
paint::Color with_alpha(std::uint32_t rgb, float alpha01);
std::string glyph(char32_t code_point);

}  // namespace ui
