#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/text.h"
#include "paint/icon_glyphs.h"
#include "paint/kept_drawings_cairo.h"
#include "paint/painter_cairo.h"
#include "paint/primitives.h"
#include "paint/text_layout.h"
#include "paint/text_layout_cache_cairo.h"

namespace paint {

namespace {

// Invalid bytes become U+FFFD as everywhere else in the program, and NUL
// characters are dropped (pango would end the text at the first one).
std::string valid_utf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = core::next_char(text, pos);
        if (c != 0) core::append_utf8(out, c);
    }
    return out;
}

using Placement = detail::TextPlacement;

// Steps shared by drawing and inspection: device-pixel rectangle and size.
bool place(cairo_t* cr, Rect rect, float size, Placement& out) {
    if (!(rect.width > 0) || !(rect.height > 0)) return false;
    const detail::DeviceRect d = detail::to_device(cr, rect);
    return detail::place_text(rect, size, d.x0, d.y0, d.x1, d.y1, out);
}

detail::TextLayoutKey layout_key(const Placement& p, const FontFamily& family, std::string text, Align align) {
    return detail::TextLayoutKey{std::move(text),        family.name,           family.weight, p.pixel_size, p.width,
                                 p.wrap ? p.height : -1, align == Align::Centre};
}

// Whether no two runs of the layout can touch the same pixel. A kept copy
// holds the runs drawn over one another and is laid over the frame at once,
// which gives the bytes of drawing them one after the other only where they
// do not meet; within a run cairo lays glyphs that meet through one mask.
// (An unknown character's box is drawn in several steps: never kept.)
bool runs_apart(PangoLayout* layout) {
    std::vector<PangoRectangle> runs;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        if (!pango_layout_iter_get_run_readonly(iter)) continue;
        PangoRectangle ink;
        pango_layout_iter_get_run_extents(iter, &ink, nullptr);
        // Every pixel the run's glyphs touch.
        pango_extents_to_pixels(&ink, nullptr);
        for (const PangoRectangle& other : runs) {
            if (ink.x < other.x + other.width && other.x < ink.x + ink.width && ink.y < other.y + other.height &&
                other.y < ink.y + ink.height) {
                pango_layout_iter_free(iter);
                return false;
            }
        }
        runs.push_back(ink);
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return true;
}

// The layout of `key`, shaped once and kept across frames.
PangoLayout* kept_layout(GraphicsResources& resources, const detail::TextLayoutKey& key) {
    if (!resources.text_layouts) resources.text_layouts = std::make_shared<detail::TextLayoutCache>();
    return resources.text_layouts->layout(key);
}

// The thin window-button drawings, centred in the rectangle and as wide as
// most of the glyph size.
void draw_window_button_icon(cairo_t* cr, const Placement& p, DrawnIcon icon) {
    const int side = std::max(3, static_cast<int>(std::lround(p.pixel_size * 0.9)));
    // Whole-pixel insets, so that the half-pixel step puts the one-pixel
    // strokes on pixel centres.
    const int inset_x = (p.width - side) / 2;
    const int inset_y = (p.height - side) / 2;
    const double x0 = p.left + inset_x + 0.5;
    const double y0 = p.top + inset_y + 0.5;
    const double x1 = x0 + side - 1;
    const double y1 = y0 + side - 1;
    cairo_new_path(cr);
    switch (icon) {
        case DrawnIcon::Minimize: {
            const double y = std::floor((y0 + y1) / 2) + 0.5;
            cairo_move_to(cr, x0 - 0.5, y);
            cairo_line_to(cr, x1 + 0.5, y);
            break;
        }
        case DrawnIcon::Maximize:
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            break;
        case DrawnIcon::Restore: {
            const double offset = std::max(2.0, std::round(side * 0.2));
            cairo_rectangle(cr, x0, y0 + offset, x1 - x0 - offset, y1 - y0 - offset);
            cairo_move_to(cr, x0 + offset, y0 + offset);
            cairo_line_to(cr, x0 + offset, y0);
            cairo_line_to(cr, x1, y0);
            cairo_line_to(cr, x1, y1 - offset);
            cairo_line_to(cr, x1 - offset, y1 - offset);
            break;
        }
        case DrawnIcon::Close:
            cairo_move_to(cr, x0 - 0.5, y0 - 0.5);
            cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
            cairo_move_to(cr, x1 + 0.5, y0 - 0.5);
            cairo_line_to(cr, x0 - 0.5, y1 + 0.5);
            break;
        case DrawnIcon::CircledDot: {
            // Inter has no U+2299: a ring and a dot of the label's size.
            const double cx = (x0 + x1) / 2;
            const double cy = (y0 + y1) / 2;
            const double r = (x1 - x0) / 2;
            cairo_arc(cr, cx, cy, r, 0, 2 * 3.14159265358979323846);
            cairo_set_line_width(cr, std::max(1.0, std::round(side / 10.0)));
            cairo_stroke(cr);
            cairo_new_path(cr);
            cairo_arc(cr, cx, cy, std::max(1.0, r * 0.38), 0, 2 * 3.14159265358979323846);
            cairo_fill(cr);
            return;
        }
        case DrawnIcon::None:
            return;
    }
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

}  // namespace

namespace detail {

PixelBox device_clip_box(Painter& painter) {
    cairo_t* cr = detail::native(painter);
    if (!cr) return {};
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_restore(cr);
    auto whole = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    return {whole(std::floor(x0)), whole(std::floor(y0)), whole(std::ceil(x1)), whole(std::ceil(y1))};
}

TextLayoutFacts inspect_text_layout(Painter& painter, Rect rect, std::string_view text, float size, FontStyle style,
                                    Align align, FontRole role) {
    TextLayoutFacts facts;
    cairo_t* cr = detail::native(painter);
    if (!cr || text.empty()) return facts;
    Placement p{};
    if (!place(cr, rect, size, p)) return facts;
    if (drawn_icon_for(text) != DrawnIcon::None) {
        facts.drawn = true;
        facts.drawn_symbol = true;
        facts.pixel_size = p.pixel_size;
        return facts;
    }
    const FontFamily family = detail::resolve_font_family(painter.resources(), role, style);
    const std::string content = role == FontRole::Icon ? icon_font_text(text) : valid_utf8(text);
    // The layout drawing would use: a text measured before it is drawn is
    // shaped once.
    PangoLayout* layout = kept_layout(painter.resources(), layout_key(p, family, content, align));
    if (!layout) return facts;
    facts.drawn = true;
    facts.pixel_size = p.pixel_size;
    facts.family = family.name;
    facts.weight = family.weight;
    facts.line_count = pango_layout_get_line_count(layout);
    facts.ellipsized = pango_layout_is_ellipsized(layout);
    facts.unknown_glyphs = pango_layout_get_unknown_glyphs_count(layout);
    facts.left = p.left;
    facts.top = p.top;
    facts.width = p.width;
    facts.height = p.height;
    return facts;
}

}  // namespace detail

namespace detail {

void show_anchored_text(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle style,
                        Align align, FontRole role, TextAnchor anchor, float offset, ScrolledText* placed) {
    cairo_t* cr = detail::native(painter);
    if (!cr || text.empty()) return;
    Placement p{};
    if (!place(cr, rect, size, p)) return;

    // Laid out and drawn in device pixels so that glyphs sit on whole
    // pixels at any scale.

    // A drawn symbol stands in whatever family the text asks for.
    const DrawnIcon drawn = drawn_icon_for(text);
    if (drawn != DrawnIcon::None) {
        if (painter.keeps_drawn_texts() && sets_to_fit(anchor)) note_drawn_text(painter, text, p, false);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, p.left, p.top, p.width, p.height);
        cairo_clip(cr);
        detail::set_color(cr, color);
        draw_window_button_icon(cr, p, drawn);
        cairo_restore(cr);
        return;
    }

    const std::string content = role == FontRole::Icon ? icon_font_text(text) : valid_utf8(text);
    if (content.empty()) return;
    // Shaped once and kept: the same text in the same place and font is
    // drawn from the layout of an earlier frame.
    GraphicsResources& resources = painter.resources();
    detail::TextLayoutKey key = layout_key(p, detail::resolve_font_family(resources, role, style), content, align);
    // The end of a long text stays in view: it wraps onto every line it
    // needs, and the rectangle shows the last whole lines.
    constexpr int kUnbounded = 1 << 20;
    const bool scrolled = anchor == TextAnchor::Scrolled || anchor == TextAnchor::Measure;
    if (anchor == TextAnchor::Bottom || scrolled) key.height = kUnbounded;
    PangoLayout* layout = kept_layout(resources, key);
    if (!layout) return;
    int text_width = 0;
    int text_height = 0;
    pango_layout_get_pixel_size(layout, &text_width, &text_height);
    if (painter.keeps_drawn_texts() && sets_to_fit(anchor))
        note_drawn_text(painter, text, p, pango_layout_is_ellipsized(layout));
    const int lines = pango_layout_get_line_count(layout);
    int y = p.top + static_cast<int>(std::lround((p.height - text_height) / 2.0));
    if (anchor != TextAnchor::Centre) y = p.top;
    if (anchor == TextAnchor::Bottom) y = p.top - hidden_lines_shift(text_height, lines, p.height);
    if (scrolled) {
        const int shift = scrolled_lines_shift(text_height, lines, p.height, offset * p.height / rect.height);
        y = p.top - shift;
        if (placed) *placed = scrolled_text_in_logical(text_height, lines, shift, p.height, rect.height);
        if (anchor == TextAnchor::Measure) return;
    }
    const auto show = [&](cairo_t* c, int x0, int y0) {
        detail::set_color(c, color);
        cairo_move_to(c, p.left - x0, y - y0);
        pango_cairo_show_layout(c, layout);
    };
    // Glyphs sit on whole device pixels from the rectangle's corner, so a
    // text is kept once for every place it is drawn at.
    std::string kept = "text";
    for (const int v :
         {key.pixel_size, key.width, key.height, key.weight, key.centred ? 1 : 0, p.width, p.height, y - p.top})
        add_to_key(kept, v);
    add_to_key(kept, color);
    add_to_key(kept, key.family.size());
    kept += key.family;
    kept += key.text;
    draw_kept_solid(painter, cr, std::move(kept), {p.left, p.top, p.left + p.width, p.top + p.height}, color,
                    FirstSighting::Direct, show,
                    [&] { return pango_layout_get_unknown_glyphs_count(layout) == 0 && runs_apart(layout); });
}

TextLines show_text_lines(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle style,
                          FontRole role, const Rect* band) {
    cairo_t* cr = detail::native(painter);
    if (!cr || text.empty()) return {};
    Placement p{};
    if (!place(cr, rect, size, p)) return {};
    p.wrap = true;
    const std::string content = role == FontRole::Icon ? icon_font_text(text) : valid_utf8(text);
    if (content.empty()) return {};
    GraphicsResources& resources = painter.resources();
    detail::TextLayoutKey key =
        layout_key(p, detail::resolve_font_family(resources, role, style), content, Align::Left);
    // Every line, however many the rectangle holds.
    constexpr int kUnbounded = 1 << 20;
    key.height = kUnbounded;
    PangoLayout* layout = kept_layout(resources, key);
    if (!layout) return {};
    int text_width = 0;
    int text_height = 0;
    pango_layout_get_pixel_size(layout, &text_width, &text_height);
    const int lines = pango_layout_get_line_count(layout);
    const DeviceRect d = detail::to_device(cr, rect);
    TextLines laid = text_lines_in_logical(p, rect, d.y0, (d.y1 - d.y0) / rect.height, text_height, lines);
    if (!band) return laid;
    const DeviceRect within = detail::to_device(cr, *band);
    const LineRows rows = lines_within(p, text_height, lines, within.y0, within.y1);
    laid.first_drawn = rows.first;
    laid.drawn = rows.count;
    if (rows.count == 0) return laid;
    if (painter.keeps_drawn_texts()) {
        const bool left_out = lines_within(p, text_height, lines, p.top, p.top + p.height).count < lines;
        note_drawn_lines(painter, text, p, rows, lines, left_out);
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, p.left, rows.top, p.width, rows.bottom - rows.top);
    cairo_clip(cr);
    detail::set_color(cr, color);
    cairo_move_to(cr, p.left, p.top);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    return laid;
}

}  // namespace detail

}  // namespace paint
