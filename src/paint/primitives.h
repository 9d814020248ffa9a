#pragma once
// The drawing operations every page, widget, overlay layer and dialog uses.
// Coordinates are logical pixels; a primitive that cannot draw stops quietly
// (only the PNG operations say whether they drew, so that a caller can draw
// a placeholder instead).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/time.h"
#include "paint/painter.h"

namespace paint {

enum class FontStyle : std::uint8_t { Regular = 0, Bold = 1 };

// Which of the resources' families a text uses. A missing semibold face
// falls back to the text family in bold, a missing display family to the
// text family.
enum class FontRole : std::uint8_t { Text, Semibold, Display, Icon };

enum class Align : std::uint8_t { Left, Centre };

// One line with an ellipsis when cut; when the rectangle is at least three
// sizes tall the text wraps onto as many whole lines as fit, the last one
// ending in an ellipsis when text is left over. Centred vertically, clipped
// to the rectangle, laid out in whole device pixels.
void draw_text(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle style,
               Align align, FontRole family);

// The largest size from `size` down to `smallest`, in half pixels, at which
// the text fits the rectangle's one line uncut (`smallest` when none does):
// for a heading whose place was sized for a narrower face.
float fitting_text_size(Painter& painter, Rect rect, std::string_view text, float size, float smallest, FontStyle style,
                        FontRole family);

// The narrowest whole width from which draw_text shows the text on one line
// uncut in a rectangle placed at `at` (its width is not read; its height is
// used up to two sizes): what a control must give its own label. Capped at
// 2048.
float uncut_text_width(Painter& painter, Rect at, std::string_view text, float size, FontStyle style, FontRole family);

// Whether draw_text shows the text in the rectangle uncut.
bool text_fits(Painter& painter, Rect rect, std::string_view text, float size, FontStyle style, FontRole family);

// The least height from which draw_text shows the text whole, wrapped to
// the rectangle's width (at least three sizes, where wrapping starts);
// capped at 4096.
float wrapped_text_height(Painter& painter, Rect at, std::string_view text, float size, FontStyle style,
                          FontRole family);

// A left-aligned text laid from the rectangle's top, wrapped as draw_text
// wraps it. Too long for the rectangle, it shows either its start (the
// last whole line ending in an ellipsis) or its end (the last whole lines
// that fit, as a text field shows where typing goes on).
enum class TextOverflow : std::uint8_t { KeepStart, KeepEnd };
void draw_text_block(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle style,
                     FontRole role, TextOverflow overflow);

// A left-aligned text wrapped to the rectangle's width onto every line it
// needs, moved up by whole lines to show from about `offset` logical pixels
// down (an offset past the end shows its last lines, as KeepEnd does) and
// clipped to the rectangle: a text box that scrolls. Says, in logical
// pixels, how tall the whole text is, how far it was moved up and the
// furthest it can move; all 0 when nothing was drawn.
struct ScrolledText {
    float height = 0;
    float shift = 0;
    float furthest = 0;
};
ScrolledText draw_scrolled_text_block(Painter& painter, Rect rect, std::string_view text, float size, Color color,
                                      FontStyle style, FontRole role, float offset);
// How tall draw_scrolled_text_block lays the whole text out in a rectangle
// as wide as `at` and placed there (its height is not read), in logical
// pixels; 0 when nothing would be drawn. A box two device pixels taller
// (and at least three sizes tall, where every backend wraps) shows it
// unscrolled wherever it lands.
float scrolled_text_height(Painter& painter, Rect at, std::string_view text, float size, FontStyle style,
                           FontRole role);

// A text taller than the view it is read in, read a view at a time by whole
// lines: wrapped to the rectangle's width and laid from its top, of which
// only the lines that lie wholly inside both the rectangle and the band
// from `band_top` to `band_bottom` (logical pixels) are drawn, and nothing
// of the others. Says where the lines lie, so that the view can be paged by
// them: from `top`, one every `pitch` logical pixels.
struct TextLines {
    int count = 0;
    float top = 0;
    float pitch = 0;
    // The lines drawn: `drawn` of them from `first_drawn`.
    int first_drawn = 0;
    int drawn = 0;
    float line_top(int line) const { return top + pitch * static_cast<float>(line); }
};
TextLines draw_text_lines_within(Painter& painter, Rect rect, std::string_view text, float size, Color color,
                                 FontStyle style, FontRole role, float band_top, float band_bottom);
// Where draw_text_lines_within lays the lines out, drawing nothing.
TextLines text_lines_at(Painter& painter, Rect rect, std::string_view text, float size, FontStyle style, FontRole role);

// Picks size and family by size and weight: small bold text in the
// semibold face, 22 px and more in the display family.
void draw_text_auto_font(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle weight,
                         Align align);

// A radius whose arc diameter min(2 × radius, width, height) is not
// positive draws nothing; a large radius gives a capsule.
void fill_rounded_rect(Painter& painter, Rect rect, float radius, Color color);
// A one-device-pixel outline through the centres of the outermost pixels.
void stroke_rounded_rect(Painter& painter, Rect rect, float radius, Color color);
// First colour at the top-left corner, second at the bottom-right.
void fill_rounded_gradient(Painter& painter, Rect rect, float radius, Color first, Color second);
// The same pixels, for a fill that mostly stays put (a card, a button at
// rest): once drawn twice alike, laid over from the resources' copy.
void fill_kept_rounded_gradient(Painter& painter, Rect rect, float radius, Color first, Color second);
// The ellipse of the bounds, from the colour at its centre to transparent at
// its edge.
void fill_glow(Painter& painter, Rect bounds, Color centre);
// A glow as `fill_glow` draws it, for lists of them.
struct Glow {
    Rect bounds;
    Color centre = 0;
};
// The same pixels, for a glow that stays put from frame to frame: drawn once
// per place and size, then laid over each frame from the resources' copy.
void fill_kept_glow(Painter& painter, Rect bounds, Color centre);
// Makes the copy `fill_kept_glow` lays for this glow under the painter's
// transform, without drawing anything: for a glow of a frame not yet
// painted, made on another thread (see `start_drawing_ahead`).
void keep_glow(Painter& painter, Rect bounds, Color centre);

// PNGs up to 4,096 pixels a side and 4,194,304 pixels in all, fitted into
// the rectangle (enlarged or reduced) and centred. `PngCaching::Keep` keeps
// the decoded image in the resources for the next call with the same bytes,
// until a frame does not draw it (`let_go_of_undrawn_pictures`): for a
// picture drawn every frame, such as a signature or a preview.
enum class PngCaching : std::uint8_t { None, Keep };
bool draw_png_fitted(Painter& painter, Rect rect, std::span<const std::uint8_t> png, PngCaching caching);
// Where `draw_png_fitted` puts the picture, from the PNG's header alone;
// none for data it would refuse.
std::optional<Rect> png_fitted_rect(Rect rect, std::span<const std::uint8_t> png);
// A PNG data URL as core/png_data_url.h has it: 650,000 characters at most,
// the prefix included.
bool draw_data_url_png(Painter& painter, Rect rect, std::string_view url);

// Draws a whole picture so that one of its pixels covers one device pixel:
// `device_rect` is where it goes in device pixels, `scale` the painter's.
// Opacity 1 and above draws it plainly, below 1 fades it (0 and less: not
// at all). False when the picture could not be drawn.
bool draw_image_with_opacity(Painter& painter, const Surface& picture, Rect device_rect, float scale, float opacity);

// Lays with `opacity` the picture `draw` paints onto a transparent surface
// the size of the device rectangle (whole pixels), through a painter at this
// painter's scale whose origin is that rectangle's corner. The picture is
// kept under `key`, which names everything it shows, and laid again while
// frames ask for it: a translucent drawing that stays is painted once. False
// when no surface could be made (nothing laid).
bool draw_kept_translucent(Painter& painter, std::string_view key, Rect device_rect, float opacity,
                           const std::function<void(Painter&)>& draw);

// The frame of the pages' panels.
void draw_card(Painter& painter, Rect rect, float radius);
// The small figure cards: caption, value and, from 151 wide, a note glyph.
void draw_stat_card(Painter& painter, Rect rect, std::string_view caption, std::string_view value,
                    std::string_view note_glyph, Color accent, float value_size);

// "05 Mar, 14:07  ·  12.5 MiB  ·  Attached" (local time).
std::string format_clip_details(core::SystemTime time, std::uint64_t bytes, bool attached);

}  // namespace paint
