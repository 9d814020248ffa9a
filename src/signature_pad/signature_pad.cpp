#include "signature_pad/signature_pad.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "core/png_data_url.h"
#include "core/system_words.h"
#include "paint/graphics_resources.h"
#include "paint/png.h"
#include "paint/polyline.h"
#include "paint/primitives.h"
#include "paint/surface.h"

namespace signature_pad {

namespace {

using paint::Color;
using paint::Rect;

// The picture handed to the panel: a 636 × 220 drawing area with a 2 px
// margin, so that a round cap on the edge is not cut off.
constexpr std::int32_t kImageWidth = 640;
constexpr std::int32_t kImageHeight = 224;
constexpr Rect kImageArea{2, 2, 636, 220};
constexpr float kImagePen = 3.0f;
constexpr float kDialogPen = 2.7f;
constexpr Color kInk = 0xFF15314D;

// The dialog: a shade over the window, a dark box with its title and hint
// (or message), the white drawing sheet with its baseline, and the buttons.
constexpr Color kShade = 0xBE070C18;
constexpr Color kBoxTop = 0xFF14243B;
constexpr Color kBoxBottom = 0xFF0C1526;
constexpr Color kBoxBorder = 0xB44D7295;
constexpr Color kTitle = 0xFFF4F7FC;
constexpr Color kHint = 0xFFBECCE0;
constexpr Color kMessage = 0xFFFFAEB0;
constexpr Color kSheet = 0xFFF8FAFC;
constexpr Color kBaseline = 0xFFD3DDE8;
// The box keeps 24 pixels of window around it, within 320 × 300 and
// 620 × 352; inside it, a 24-pixel padding, the drawing area from y 88 down
// to 153 above the box's foot, and the buttons' row 49 above it.
constexpr float kWindowMargin = 24;
constexpr float kBoxMinWidth = 320;
constexpr float kBoxMaxWidth = 620;
constexpr float kBoxMinHeight = 300;
constexpr float kBoxMaxHeight = 352;
constexpr float kBoxPadding = 24;
constexpr float kAreaTop = 88;
constexpr float kAreaHeightInset = 153;
constexpr float kButtonRowInset = 49;
constexpr float kButtonHeight = 31;
constexpr float kBoxRadius = 14;
constexpr float kSheetRadius = 8;
constexpr float kButtonRadius = 7;

float unit(float value) {
    // A NaN (a degenerate area) lands on the start edge like any other
    // value off the area.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

Point normalise(Rect area, float x, float y) {
    return {unit((x - area.x) / area.width), unit((y - area.y) / area.height)};
}

bool inside(Rect r, float x, float y) { return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height; }

std::vector<paint::PathPoint> placed(const Stroke& stroke, Rect area) {
    std::vector<paint::PathPoint> points;
    points.reserve(stroke.size());
    for (const Point& p : stroke) points.push_back({area.x + p.x * area.width, area.y + p.y * area.height});
    return points;
}

// The cause inside the parentheses that closes a painter's sentence
// ("Graphics error (cairo: out of memory)." gives "cairo: out of memory"),
// or the sentence itself without its full stop and without the system's
// name, which ours already gives ("Windows graphics error 7." gives
// "graphics error 7").
std::string cause_of(const core::Error& error) {
    std::string_view text = error.message;
    if (text.ends_with(").")) {
        const std::size_t open = text.rfind('(');
        if (open != std::string_view::npos) return std::string(text.substr(open + 1, text.size() - open - 3));
    }
    if (text.ends_with('.')) text.remove_suffix(1);
    const std::string_view system = core::kSystemWords.system_name;
    if (!system.empty() && text.starts_with(system) && text.substr(system.size()).starts_with(' '))
        text.remove_prefix(system.size() + 1);
    return std::string(text);
}

core::Error drawing_failed(const core::Error& error) {
    const core::SystemWords& words = core::kSystemWords;
    // The encoder's own stream failures arrive as finished sentences.
    if (!error.message.empty() &&
        (error.message == words.signature_not_prepared || error.message == words.signature_incomplete))
        return error;
    return core::Error{fmt::format(fmt::runtime(words.signature_not_drawn), cause_of(error))};
}

struct ButtonLook {
    Color fill;
    Color label;
};

ButtonLook button_look(DialogButton button, bool has_points, bool hovered) {
    constexpr ButtonLook disabled{0xFF17253B, 0xFF8194AE};
    constexpr ButtonLook hovered_dark{0xFF314866, 0xFFF4F8FF};
    constexpr ButtonLook dark{0xFF1E3048, 0xFFE9F1FC};
    constexpr ButtonLook hovered_light{0xFFA2EBF9, 0xFF102134};
    constexpr ButtonLook light{0xFF6FD7EE, 0xFF102134};
    switch (button) {
        case DialogButton::Cancel:
            return hovered ? hovered_dark : dark;
        case DialogButton::UseSignature:
            if (!has_points) return disabled;
            return hovered ? hovered_light : light;
        case DialogButton::Clear:
            if (!has_points) return disabled;
            return hovered ? hovered_dark : dark;
    }
    return disabled;
}

std::string_view button_label(DialogButton button) {
    switch (button) {
        case DialogButton::Clear:
            return "Clear";
        case DialogButton::Cancel:
            return "Cancel";
        case DialogButton::UseSignature:
            return "Use signature";
    }
    return {};
}

}  // namespace

DialogGeometry signature_dialog_geometry(float width, float height) {
    const float bw = std::clamp(width - 2 * kWindowMargin, kBoxMinWidth, kBoxMaxWidth);
    const float bh = std::clamp(height - 2 * kWindowMargin, kBoxMinHeight, kBoxMaxHeight);
    const float bx = (width - bw) / 2;
    const float by = (height - bh) / 2;
    const float row = by + bh - kButtonRowInset;
    DialogGeometry g;
    g.box = {bx, by, bw, bh};
    g.area = {bx + kBoxPadding, by + kAreaTop, bw - 2 * kBoxPadding, bh - kAreaHeightInset};
    g.buttons = {Rect{bx + kBoxPadding, row, 70, kButtonHeight}, Rect{bx + bw - 239, row, 81, kButtonHeight},
                 Rect{bx + bw - 148, row, 124, kButtonHeight}};
    return g;
}

bool inside_area(Rect area, float x, float y) { return inside(area, x, y); }

bool begin_signature_stroke(SignaturePad& pad, Rect area, float x, float y) {
    pad.drawing = false;
    if (pad.point_count >= kMaxPoints || !inside(area, x, y)) return false;
    pad.strokes.push_back(Stroke{normalise(area, x, y)});
    pad.message.reset();
    ++pad.point_count;
    pad.drawing = true;
    return true;
}

bool add_signature_point(SignaturePad& pad, Rect area, float x, float y) {
    if (pad.point_count >= kMaxPoints || !pad.drawing || !std::isfinite(x) || !std::isfinite(y)) return false;
    if (pad.strokes.empty()) return false;
    const Point point = normalise(area, x, y);
    Stroke& stroke = pad.strokes.back();
    if (!stroke.empty() && stroke.back() == point) return false;
    stroke.push_back(point);
    ++pad.point_count;
    return true;
}

void clear_signature(SignaturePad& pad) {
    pad.strokes.clear();
    pad.message.reset();
    pad.point_count = 0;
    pad.drawing = false;
}

std::optional<DialogButton> signature_dialog_hit_test(const SignaturePad& pad, float width, float height, float x,
                                                      float y) {
    const DialogGeometry g = signature_dialog_geometry(width, height);
    for (const DialogButton button : kDialogButtons) {
        if (pad.point_count == 0 && button != DialogButton::Cancel) continue;
        if (inside(g.button(button), x, y)) return button;
    }
    return std::nullopt;
}

void draw_signature_strokes(const SignaturePad& pad, paint::Painter& painter, Rect area, float radius) {
    auto saved = painter.save_state();
    if (!painter.clip_rounded_rect(area, radius)) return;
    const float baseline = area.y + 0.72f * area.height;
    // One logical pixel whatever the scale.
    painter.draw_line(area.x + 16, baseline, area.x + area.width - 16, baseline, kBaseline, painter.scale());
    // Round joins cover every point with a dot of the pen's width, and a
    // one-point stroke is such a dot alone.
    for (const Stroke& stroke : pad.strokes)
        (void)paint::draw_round_polyline(painter, placed(stroke, area), kDialogPen, kInk);
}

void draw_signature_dialog(const SignaturePad& pad, paint::Painter& painter, float width, float height,
                           std::optional<PointerPosition> pointer) {
    using paint::Align;
    using paint::FontRole;
    using paint::FontStyle;
    const DialogGeometry g = signature_dialog_geometry(width, height);
    const Rect& box = g.box;
    painter.fill_rect({0, 0, width, height}, kShade);
    paint::fill_kept_rounded_gradient(painter, box, kBoxRadius, kBoxTop, kBoxBottom);
    paint::stroke_rounded_rect(painter, box, kBoxRadius, kBoxBorder);
    paint::draw_text(painter, {box.x + kBoxPadding, box.y + 17, box.width - 2 * kBoxPadding, 33}, "Draw your signature",
                     24, kTitle, FontStyle::Bold, Align::Left, FontRole::Display);
    const Rect line{box.x + kBoxPadding, box.y + 53, box.width - 2 * kBoxPadding, 21};
    if (pad.message) {
        paint::draw_text(painter, line, *pad.message, 13, kMessage, FontStyle::Regular, Align::Left, FontRole::Text);
    } else {
        paint::draw_text(painter, line, "Use your mouse or pen to sign.", 13, kHint, FontStyle::Regular, Align::Left,
                         FontRole::Text);
    }
    paint::fill_rounded_rect(painter, g.area, kSheetRadius, kSheet);
    draw_signature_strokes(pad, painter, g.area, kSheetRadius);

    const bool has_points = pad.point_count > 0;
    for (const DialogButton button : kDialogButtons) {
        const Rect& r = g.button(button);
        const bool hovered = pointer && inside(r, pointer->x, pointer->y);
        const ButtonLook look = button_look(button, has_points, hovered);
        paint::fill_rounded_rect(painter, r, kButtonRadius, look.fill);
        paint::draw_text(painter, r, button_label(button), 13, look.label, FontStyle::Regular, Align::Centre,
                         FontRole::Semibold);
    }
}

core::Result<std::string> signature_data_url(std::span<const std::uint8_t> png) {
    std::optional<std::string> url = core::png_data_url(png);
    if (!url) return core::Error{"The signature image exceeds the panel size limit."};
    return std::move(*url);
}

core::Result<std::string> render_signature_png(const SignaturePad& pad) {
    if (pad.point_count == 0) return core::Error{"Draw your signature before confirming."};

    auto surface = paint::create_surface(kImageWidth, kImageHeight);
    if (!surface.ok())
        return core::Error{
            fmt::format(fmt::runtime(core::kSystemWords.signature_not_prepared), cause_of(surface.error()))};
    // A pass of its own: the picture needs no fonts or artwork, and shares
    // no cache with the window's frames.
    paint::GraphicsResources resources;
    {
        auto painter = paint::begin_painting(*surface, resources, 1.0f);
        if (!painter.ok()) return drawing_failed(painter.error());
        for (const Stroke& stroke : pad.strokes) {
            if (auto drawn = paint::draw_round_polyline(*painter, placed(stroke, kImageArea), kImagePen, kInk);
                !drawn.ok())
                return drawing_failed(drawn.error());
        }
        painter->end();
    }
    auto png = paint::encode_png(*surface);
    if (!png.ok()) return drawing_failed(png.error());
    return signature_data_url(*png);
}

}  // namespace signature_pad
