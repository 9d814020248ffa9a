#pragma once
// The widgets every page uses. An interactive widget draws and records its
// hit region in the same call, so a widget drawn later lies above it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paint/painter.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "ui/ui_state.h"

namespace ui {

// The interaction layer and its pages write the shared look as `theme::`.
namespace theme = paint::theme;

struct FrameView;

enum class ButtonStyle : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2, Record = 3, Danger = 4 };

void draw_button(UiState& ui, paint::Painter& painter, paint::Rect rect, std::string_view label, const UiTarget& target,
                 ButtonStyle style, bool enabled);
void add_clickable_area(UiState& ui, paint::Painter& painter, paint::Rect rect, paint::Rect visible,
                        const UiTarget& target, bool enabled);
// The same with the press, hover and focus feedback drawn on `feedback`
// instead: a labelled field answers over its label and box, but its
// outline goes around the box alone, clear of the label.
void add_clickable_area(UiState& ui, paint::Painter& painter, paint::Rect rect, paint::Rect visible,
                        const UiTarget& target, bool enabled, paint::Rect feedback);
void draw_notice_banner(UiState& ui, paint::Painter& painter, paint::Rect rect, const FrameView& view);
// Whether the notice banner shows a text this frame; a page that writes at
// its foot moves up then, so the banner never covers it.
bool notice_banner_shown(const FrameView& view);
// The key a status text's detail is opened under (never 0).
std::uint64_t notice_text_key(std::string_view text);
// The wheel over the open detail card scrolls its text by `amount` logical
// pixels (down when positive); false when the point is not over the card or
// its text did not move.
bool scroll_notice_detail(UiState& ui, float x, float y, float amount);
// The banner's "Show all" button, beside a text it cuts.
inline constexpr float kNoticeMoreWidth = 72;
void draw_action_card(UiState& ui, paint::Painter& painter, paint::Rect rect, std::string_view title,
                      std::string_view detail, std::string_view button_label, const AppAction& action, bool enabled);
// The window's backdrop over every pixel but the holes, which must be from
// `backdrop_holes`: they are left as they were.
void draw_backdrop(paint::Painter& painter, float width, float height, std::span<const paint::PixelBox> holes = {});
// Where this frame need not copy the kept backdrop: the opaque rectangles
// the last two frames copied straight over it (kept cards' insides), most
// likely covered again. None when the backdrop would be drawn.
std::vector<paint::PixelBox> backdrop_holes(paint::Painter& painter);
// Notes the opaque rectangles this frame laid, for the next frame's holes.
void note_backdrop_cover(paint::Painter& painter);
// What `draw_backdrop` draws when it has no copy: the gradient that makes
// every pixel opaque, then the two glows over it.
void draw_backdrop_gradient(paint::Painter& painter, float width, float height);
std::array<paint::Glow, 2> backdrop_glows(float width, float height);
// A page's title and subtitle over the content column, `width` wide.
void draw_page_heading(paint::Painter& painter, float width, std::string_view title, std::string_view subtitle,
                       const theme::PageHeading& heading = theme::kPageHeading);

// Helpers of the painters.
paint::Color with_alpha(std::uint32_t rgb, float alpha01);
std::string glyph(char32_t code_point);

}  // namespace ui
