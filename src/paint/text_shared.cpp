// The font choices of the text primitives, the same on every backend.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "paint/primitives.h"
#include "paint/text_layout.h"

namespace paint {

namespace detail {

namespace {

// Picks font faces, turns logical rectangles into whole device pixels and works out which lines of
// a text show. The drawing functions at the end hand over to show_anchored_text or
// show_text_lines, which each backend supplies and which call back into the arithmetic here,
// place_text first, since the line calculations need its box. Fitting questions are answered by
// trial: inspect_text_layout lays the text out at one size or width after another and reports
// whether it was cut. What was drawn is noted on the painter, where cut_texts reads it back.
constexpr int kBold = 700;
// Beyond these, coordinates and sizes are garbage, not a layout: they would
// overflow the integer pixels and the text libraries' fixed-point units.
constexpr double kMaxCoordinate = 1e6;
// Checked on the rounded size before it is cast to int, since casting an out-of-range double is
// undefined.
constexpr double kMaxPixelSize = 4096;

}  // namespace

// Bold only ever raises a weight to 700, so a family configured at 800 stays at 800. The exception
// is Semibold without its own face: there the text family's weight is replaced by 700 whatever the
// style.
FontFamily resolve_font_family(const GraphicsResources& res, FontRole role, FontStyle style) {
    const bool bold = style == FontStyle::Bold;
    FontFamily family;
    switch (role) {
        case FontRole::Semibold:
            if (res.semibold_family) {
                family = *res.semibold_family;
                if (bold) family.weight = std::max(family.weight, kBold);
                return family;
            }
            // Emphasis without the semibold face is the text face in bold.
            family = res.text_family;
            family.weight = kBold;
            return family;
        case FontRole::Display:
            family = res.display_family ? *res.display_family : res.text_family;
            break;
        case FontRole::Icon:
            family = res.icon_family;
            break;
        case FontRole::Text:
            family = res.text_family;
            break;
    }
    if (bold) family.weight = std::max(family.weight, kBold);
    return family;
}

// Returns false for an empty rectangle, an oversized font or a box that rounds to nothing. In that
// last case out has already been written, so callers must go by the result.
bool place_text(Rect rect, float size, double x0, double y0, double x1, double y1, TextPlacement& out) {
    // Written as negated comparisons so that NaN fails too; the same goes for the coordinate test
    // below.
    if (!(rect.width > 0) || !(rect.height > 0)) return false;
    const double device_height = y1 - y0;
    // Scales the font by the rectangle's device height over its logical height: size 12 in a
    // rectangle 20 high that covers 30 pixels gives 18.
    const double px = std::round(size * device_height / rect.height);
    if (!std::isfinite(px) || px > kMaxPixelSize) return false;
    for (double v : {x0, y0, x1, y1})
        if (!(std::abs(v) < kMaxCoordinate)) return false;
    out.pixel_size = std::max(1, static_cast<int>(px));
    out.left = static_cast<int>(std::lround(x0));
    out.top = static_cast<int>(std::lround(y0));
    // The edges are rounded and the width taken from them, so rectangles sharing an edge still
    // meet. From 10.4 to 20.6 becomes 10 to 21, a width of 11.
    out.width = static_cast<int>(std::lround(x1)) - out.left;
    out.height = static_cast<int>(std::lround(y1)) - out.top;
    // Compared in logical units, so whether a text wraps does not depend on the scale. The fitting
    // functions below rely on this threshold of three sizes.
    out.wrap = rect.height >= 3 * size;
    return out.width > 0 && out.height > 0;
}

int hidden_lines_shift(double text_height, int lines, int box_height) {
    if (text_height <= box_height) return 0;
    const double pitch = text_height / std::max(lines, 1);
    // Rounding up hides a partly visible line entirely. The small allowance stops floating-point
    // noise in an exact division from hiding one line more.
    const int hidden = static_cast<int>(std::ceil((text_height - box_height) / pitch - 1e-6));
    return static_cast<int>(std::lround(hidden * pitch));
}

// Snaps the offset, in device pixels, to the nearest whole line and stops at the end of the text.
// With a pitch of 20, an offset of 35 becomes 40; in the example above nothing goes past 60.
int scrolled_lines_shift(double text_height, int lines, int box_height, double offset) {
    const int furthest = hidden_lines_shift(text_height, lines, box_height);
    if (furthest == 0 || !(offset > 0)) return 0;
    const double pitch = text_height / std::max(lines, 1);
    // Limiting the offset to the text height first keeps a huge value within what the cast to int
    // can hold.
    const double wanted = std::round(std::min(offset, text_height) / pitch) * pitch;
    return std::min(furthest, static_cast<int>(std::lround(wanted)));
}

// Converts height, current shift and furthest shift back to logical units, so a caller can limit
// its own offset. A box of 30 pixels for 20 logical units divides by 1.5, turning a shift of 60
// into 40.
ScrolledText scrolled_text_in_logical(double text_height, int lines, int shift, int box_height, float rect_height) {
    if (!(rect_height > 0) || box_height <= 0) return {};
    const double per_logical = box_height / static_cast<double>(rect_height);
    return {static_cast<float>(text_height / per_logical), static_cast<float>(shift / per_logical),
            static_cast<float>(hidden_lines_shift(text_height, lines, box_height) / per_logical)};
}

namespace {

// What the pass's clip and the surface leave of a box.
PixelBox shown_of(Painter& painter, const PixelBox& box) {
    const PixelBox clip = device_clip_box(painter);
    const PixelBox shown{std::max({box.x0, clip.x0, 0}), std::max({box.y0, clip.y0, 0}),
                         std::min({box.x1, clip.x1, painter.surface().width()}),
                         std::min({box.y1, clip.y1, painter.surface().height()})};
    // Boxes that do not overlap would leave reversed edges; all such results become the same empty
    // box.
    return shown.empty() ? PixelBox{} : shown;
}

}  // namespace

void note_drawn_text(Painter& painter, std::string_view text, const TextPlacement& p, bool ellipsized) {
    const PixelBox box{p.left, p.top, p.left + p.width, p.top + p.height};
    painter.note_drawn_text({std::string(text), box, shown_of(painter, box), ellipsized});
}

TextLines text_lines_in_logical(const TextPlacement& p, Rect rect, double device_top, double device_per_logical,
                                double text_height, int lines) {
    TextLines out;
    if (lines <= 0 || !(device_per_logical > 0)) return out;
    out.count = lines;
    // Placement rounded the top to a whole pixel, so the lines start slightly off rect.y: a device
    // top of 10.4 placed at 10, at scale 2, gives -0.2.
    out.top = rect.y + static_cast<float>((p.top - device_top) / device_per_logical);
    out.pitch = static_cast<float>(text_height / lines / device_per_logical);
    return out;
}

LineRows lines_within(const TextPlacement& p, double text_height, int lines, double from, double to) {
    LineRows rows;
    if (lines <= 0) return rows;
    const double pitch = text_height / lines;
    const int first_row = std::max(p.top, static_cast<int>(std::ceil(from - 1e-6)));
    const int end_row = std::min(p.top + p.height, static_cast<int>(std::floor(to + 1e-6)));
    // Rounds from the unrounded pitch for each line, so errors do not add up down the text and one
    // line's end is the next one's start.
    auto row_of = [&](int line) { return p.top + static_cast<int>(std::lround(line * pitch)); };
    int first = 0;
    while (first < lines && row_of(first) < first_row) ++first;
    int end = first;
    while (end < lines && row_of(end + 1) <= end_row) ++end;
    if (end <= first) return rows;
    return {first, end - first, row_of(first), row_of(end)};
}

void note_drawn_lines(Painter& painter, std::string_view text, const TextPlacement& p, const LineRows& rows, int lines,
                      bool lines_left_out) {
    // The noted box covers only the rows drawn, not the full placement.
    const PixelBox box{p.left, rows.top, p.left + p.width, rows.bottom};
    DrawnText drawn{std::string(text), box, shown_of(painter, box), lines_left_out};
    drawn.first_line = rows.first;
    drawn.lines = rows.count;
    drawn.all_lines = lines;
    painter.note_drawn_text(std::move(drawn));
}

// Small text is raised to 12 where the rectangle has room: size 9 in a height of 14 becomes 12.
AutoFont choose_auto_font(const GraphicsResources& resources, Rect rect, float size, FontStyle weight) {
    const bool bold = weight == FontStyle::Bold;
    bool raised = false;
    if (size < 12 && rect.height >= 14) {
        size = std::min(rect.height - 2, 12.0f);
        raised = true;
    }
    if (size >= 22) return {size, FontRole::Display, weight};
    // The face is checked first because resolve_font_family would otherwise answer Semibold with
    // bold text. Regular is passed so that it does not lift the semibold weight to 700.
    if ((bold || raised) && resources.semibold_family) return {size, FontRole::Semibold, FontStyle::Regular};
    return {size, FontRole::Text, weight};
}

}  // namespace detail

std::vector<std::string> Painter::cut_texts() const {
    std::vector<std::string> cut;
    // Texts noted by note_drawn_lines with lines left out count as cut too.
    for (const DrawnText& text : m_drawn_texts)
        if (text.ellipsized) cut.push_back(text.text);
    return cut;
}

void draw_text(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle style,
               Align align, FontRole role) {
    detail::show_anchored_text(painter, rect, text, size, color, style, align, role, detail::TextAnchor::Centre);
}

void draw_text_block(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle style,
                     FontRole role, TextOverflow overflow) {
    detail::show_anchored_text(
        painter, rect, text, size, color, style, Align::Left, role,
        overflow == TextOverflow::KeepEnd ? detail::TextAnchor::Bottom : detail::TextAnchor::Top);
}

ScrolledText draw_scrolled_text_block(Painter& painter, Rect rect, std::string_view text, float size, Color color,
                                      FontStyle style, FontRole role, float offset) {
    ScrolledText placed;
    detail::show_anchored_text(painter, rect, text, size, color, style, Align::Left, role, detail::TextAnchor::Scrolled,
                               offset, &placed);
    return placed;
}

float scrolled_text_height(Painter& painter, Rect at, std::string_view text, float size, FontStyle style,
                           FontRole role) {
    // Tall, so that the height comes back in logical pixels to a small part
    // of a device pixel (and past three sizes, where every backend wraps).
    at.height = std::max({at.height, 3 * size, 4096.0f});
    ScrolledText placed;
    // Colour 0 is harmless, as measuring paints nothing.
    detail::show_anchored_text(painter, at, text, size, 0, style, Align::Left, role, detail::TextAnchor::Measure, 0,
                               &placed);
    return placed.height;
}

TextLines draw_text_lines_within(Painter& painter, Rect rect, std::string_view text, float size, Color color,
                                 FontStyle style, FontRole role, float band_top, float band_bottom) {
    const Rect band{rect.x, band_top, rect.width, band_bottom - band_top};
    // An empty or NaN band passes no band at all, which lays the lines out and reports them
    // without drawing.
    if (!(band.height > 0)) return detail::show_text_lines(painter, rect, text, size, color, style, role, nullptr);
    return detail::show_text_lines(painter, rect, text, size, color, style, role, &band);
}

TextLines text_lines_at(Painter& painter, Rect rect, std::string_view text, float size, FontStyle style,
                        FontRole role) {
    return detail::show_text_lines(painter, rect, text, size, 0, style, role, nullptr);
}

float fitting_text_size(Painter& painter, Rect rect, std::string_view text, float size, float smallest, FontStyle style,
                        FontRole role) {
    // Three sizes tall, a text wraps instead of being cut: no smaller.
    for (float tried = size; tried > smallest && rect.height < 3 * tried; tried -= 0.5f) {
        const detail::TextLayoutFacts facts =
            detail::inspect_text_layout(painter, rect, text, tried, style, Align::Left, role);
        // A text that is not drawn at all counts as fitting, so the first size tried is returned.
        if (!facts.drawn || !facts.ellipsized) return tried;
    }
    return smallest;
}

float uncut_text_width(Painter& painter, Rect at, std::string_view text, float size, FontStyle style, FontRole role) {
    constexpr float widest = 2048;
    // One line, however tall the control: wrapping would hide a cut.
    at.height = std::min(at.height, 2 * size);
    auto cut_at = [&](float width) {
        at.width = width;
        const detail::TextLayoutFacts facts =
            detail::inspect_text_layout(painter, at, text, size, style, Align::Left, role);
        return facts.drawn && facts.ellipsized;
    };
    // A text still cut at the widest trial reports that width, so 2048 can mean "at least this".
    if (text.empty() || cut_at(widest)) return text.empty() ? 0 : widest;
    float cut = 0;
    float whole = widest;
    // Halves the gap while whole stays a width known to show everything. A text needing 100.3 ends
    // with cut at 100 and whole at 101, and 101 is returned.
    while (whole - cut > 1) {
        const float mid = std::floor((cut + whole) / 2);
        (cut_at(mid) ? cut : whole) = mid;
    }
    return whole;
}

bool text_fits(Painter& painter, Rect rect, std::string_view text, float size, FontStyle style, FontRole role) {
    const detail::TextLayoutFacts facts =
        detail::inspect_text_layout(painter, rect, text, size, style, Align::Left, role);
    return !(facts.drawn && facts.ellipsized);
}

// Starts at the least height that wraps, 36 for size 12, and returns it for empty or short texts;
// the result is never below it. Otherwise it searches up to 4096 in whole units, as
// uncut_text_width does for widths.
float wrapped_text_height(Painter& painter, Rect at, std::string_view text, float size, FontStyle style,
                          FontRole role) {
    constexpr float tallest = 4096;
    auto cut_at = [&](float height) {
        at.height = height;
        const detail::TextLayoutFacts facts =
            detail::inspect_text_layout(painter, at, text, size, style, Align::Left, role);
        return facts.drawn && facts.ellipsized;
    };
    float whole = std::ceil(3 * size);
    if (text.empty() || !cut_at(whole)) return whole;
    if (cut_at(tallest)) return tallest;
    float cut = whole;
    whole = tallest;
    while (whole - cut > 1) {
        const float mid = std::floor((cut + whole) / 2);
        (cut_at(mid) ? cut : whole) = mid;
    }
    return whole;
}

void draw_text_auto_font(Painter& painter, Rect rect, std::string_view text, float size, Color color, FontStyle weight,
                         Align align) {
    const detail::AutoFont font = detail::choose_auto_font(painter.resources(), rect, size, weight);
    draw_text(painter, rect, text, font.size, color, font.style, align, font.role);
}

}  // namespace paint
