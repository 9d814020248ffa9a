#pragma once
// How draw_text lays a text out, for the painter and its tests.

#include <cstdint>
#include <string>
#include <string_view>

#include "paint/primitives.h"

namespace paint::detail {

struct TextLayoutFacts {
    bool drawn = false;  // false when nothing would be drawn
    int pixel_size = 0;
    std::string family;
    int weight = 0;
    int line_count = 0;
    bool ellipsized = false;
    int left = 0, top = 0, width = 0, height = 0;  // device pixels
    // Characters no font at hand has a glyph for (drawn as boxes).
    int unknown_glyphs = 0;
    // The text is one symbol that is drawn, not set in a font.
    bool drawn_symbol = false;
};

TextLayoutFacts inspect_text_layout(Painter& painter, Rect rect, std::string_view text, float size, FontStyle style,
                                    Align align, FontRole family);

// The bounds of the pass's clip in device pixels (rounded outwards); the
// whole plane when nothing clips.
PixelBox device_clip_box(Painter& painter);

// The family, with the weight of its face, that a role and style draw with.
FontFamily resolve_font_family(const GraphicsResources& resources, FontRole role, FontStyle style);

// Where a text goes in device pixels and at which pixel size; false when
// nothing is drawn. (x0, y0) and (x1, y1) are the rectangle's corners under
// the painter's transform.
struct TextPlacement {
    int left, top, width, height, pixel_size;
    bool wrap;  // at least three sizes tall: whole lines wrap
};
bool place_text(Rect rect, float size, double x0, double y0, double x1, double y1, TextPlacement& out);

// Where a text sits in its rectangle: centred (draw_text), from the top or
// showing its last lines (draw_text_block), or wrapped onto every line it
// needs and moved up by whole lines to show from about `offset` logical
// pixels down (draw_scrolled_text_block, which reads where it went from
// `placed`). Each backend draws it. `Measure` lays it out as `Scrolled`
// does and only fills `placed` (scrolled_text_height).
enum class TextAnchor : std::uint8_t { Centre, Top, Bottom, Scrolled, Measure };
void show_anchored_text(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle style,
                        Align align, FontRole role, TextAnchor anchor, float offset = 0,
                        ScrolledText* placed = nullptr);

// Whether a text so anchored is set to fit its rectangle, where an ellipsis
// means a cut (the texts a pass that keeps its drawn texts notes).
constexpr bool sets_to_fit(TextAnchor anchor) { return anchor == TextAnchor::Centre || anchor == TextAnchor::Top; }
// Notes a text drawn at `p` for a pass that keeps its drawn texts: its box,
// what the pass's clip and surface leave of it, and whether it was cut.
void note_drawn_text(Painter& painter, std::string_view text, const TextPlacement& p, bool ellipsized);

// Lays a text out wrapped to the rectangle's width from its top and, when
// `band` is given, draws those of its lines that lie wholly inside the band
// and the rectangle (draw_text_lines_within); each backend does it.
TextLines show_text_lines(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle style,
                          FontRole role, const Rect* band);
// The lines of a text `text_height` device pixels tall in `lines` lines laid
// from the placement's top, in logical pixels; `device_top` and
// `device_per_logical` are the rectangle's top and scale under the
// painter's transform, before rounding.
TextLines text_lines_in_logical(const TextPlacement& p, Rect rect, double device_top, double device_per_logical,
                                double text_height, int lines);
// Of those lines, the ones wholly inside the device rows from `from` to
// `to` (not rounded: a row counts only when wholly inside) and the
// placement: which, and the rows they fill.
struct LineRows {
    int first = 0;
    int count = 0;
    int top = 0;
    int bottom = 0;
};
LineRows lines_within(const TextPlacement& p, double text_height, int lines, double from, double to);
// Notes the lines drawn of a text for a pass that keeps its drawn texts:
// their rows, what the clip leaves of them, and whether the text has lines
// its rectangle can never show.
void note_drawn_lines(Painter& painter, std::string_view text, const TextPlacement& p, const LineRows& rows, int lines,
                      bool lines_left_out);

// How far a text `text_height` tall in `lines` lines moves up so that its
// last whole lines show in a box `box_height` tall (0 when it fits).
int hidden_lines_shift(double text_height, int lines, int box_height);
// How far such a text moves up to show from about `offset` device pixels
// down: the nearest whole line, never further than hidden_lines_shift.
int scrolled_lines_shift(double text_height, int lines, int box_height, double offset);
// What a scrolled text took, from device pixels (text height, shift, box
// height) and the rectangle's height in logical pixels.
ScrolledText scrolled_text_in_logical(double text_height, int lines, int shift, int box_height, float rect_height);

// The auto-font choice: size, role and style that draw_text_auto_font passes
// on.
struct AutoFont {
    float size;
    FontRole role;
    FontStyle style;
};
AutoFont choose_auto_font(const GraphicsResources& resources, Rect rect, float size, FontStyle weight);

}  // namespace paint::detail
