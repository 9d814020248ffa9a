#include "signature_pad/signature_pad.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/base64.h"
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
// or the sentence itself without its full stop.
std::string cause_of(const core::Error& error) {
    std::string_view text = error.message;
    if (text.ends_with(").")) {
        const std::size_t open = text.rfind('(');
        if (open != std::string_view::npos) return std::string(text.substr(open + 1, text.size() - open - 3));
    }
    if (text.ends_with('.')) text.remove_suffix(1);
    return std::string(text);
}

core::Error drawing_failed(const core::Error& error) {
    return core::Error{"Could not draw or encode the signature (" + cause_of(error) + ")."};
}

struct ButtonLook {
    Color fill;
    Color label;
};

ButtonLook button_look(std::uint8_t button, bool has_points, bool hovered) {
    constexpr ButtonLook disabled{0xFF17253B, 0xFF8194AE};
    constexpr ButtonLook hovered_dark{0xFF314866, 0xFFF4F8FF};
    constexpr ButtonLook dark{0xFF1E3048, 0xFFE9F1FC};
    switch (button) {
        case kCancelButton:
            return hovered ? hovered_dark : dark;
        case kUseSignatureButton:
            if (!has_points) return disabled;
            return hovered ? ButtonLook{0xFFA2EBF9, 0xFF102134} : ButtonLook{0xFF6FD7EE, 0xFF102134};
        default:
            if (!has_points) return disabled;
            return hovered ? hovered_dark : dark;
    }
}

constexpr std::string_view kButtonLabels[] = {"Clear", "Cancel", "Use signature"};

}  // namespace

DialogGeometry signature_dialog_geometry(float width, float height) {
    const float bw = std::clamp(width - 48, 320.0f, 620.0f);
    const float bh = std::clamp(height - 48, 300.0f, 352.0f);
    const float bx = (width - bw) / 2;
    const float by = (height - bh) / 2;
    const float row = by + bh - 49;
    DialogGeometry g;
    g.box = {bx, by, bw, bh};
    g.area = {bx + 24, by + 88, bw - 48, bh - 153};
    g.buttons = {Rect{bx + 24, row, 70, 31}, Rect{bx + bw - 239, row, 81, 31}, Rect{bx + bw - 148, row, 124, 31}};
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

std::uint8_t signature_dialog_hit_test(const SignaturePad& pad, float width, float height, float x, float y) {
    const DialogGeometry g = signature_dialog_geometry(width, height);
    for (std::uint8_t button = 0; button < g.buttons.size(); ++button) {
        if (pad.point_count == 0 && button != kCancelButton) continue;
        if (inside(g.buttons[button], x, y)) return button;
    }
    return kNoButton;
}

void draw_signature_strokes(const SignaturePad& pad, paint::Painter& painter, Rect area, float radius) {
    auto saved = painter.save_state();
    if (!painter.clip_rounded_rect(area, radius)) return;
    const float baseline = area.y + 0.72f * area.height;
    // One logical pixel whatever the scale.
    painter.draw_line(area.x + 16, baseline, area.x + area.width - 16, baseline, 0xFFD3DDE8, painter.scale());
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
    painter.fill_rect({0, 0, width, height}, 0xBE070C18);
    paint::fill_rounded_gradient(painter, box, 14, 0xFF14243B, 0xFF0C1526);
    paint::stroke_rounded_rect(painter, box, 14, 0xB44D7295);
    paint::draw_text(painter, {box.x + 24, box.y + 17, box.width - 48, 33}, "Draw your signature", 24, 0xFFF4F7FC,
                     FontStyle::Bold, Align::Left, FontRole::Display);
    const Rect line{box.x + 24, box.y + 53, box.width - 48, 21};
    if (pad.message) {
        paint::draw_text(painter, line, *pad.message, 13, 0xFFFFAEB0, FontStyle::Regular, Align::Left, FontRole::Text);
    } else {
        paint::draw_text(painter, line, "Use your mouse or pen to sign.", 13, 0xFFBECCE0, FontStyle::Regular,
                         Align::Left, FontRole::Text);
    }
    paint::fill_rounded_rect(painter, g.area, 8, 0xFFF8FAFC);
    draw_signature_strokes(pad, painter, g.area, 8);

    const bool has_points = pad.point_count > 0;
    for (std::uint8_t button = 0; button < g.buttons.size(); ++button) {
        const Rect& r = g.buttons[button];
        const bool hovered = pointer && inside(r, pointer->x, pointer->y);
        const ButtonLook look = button_look(button, has_points, hovered);
        paint::fill_rounded_rect(painter, r, 7, look.fill);
        paint::draw_text(painter, r, kButtonLabels[button], 13, look.label, FontStyle::Regular, Align::Centre,
                         FontRole::Semibold);
    }
}

core::Result<std::string> signature_data_url(std::span<const std::uint8_t> png) {
    if (png.empty() || png.size() > kMaxSignaturePngBytes)
        return core::Error{"The signature image exceeds the panel size limit."};
    return "data:image/png;base64," + core::base64_encode(png);
}

core::Result<std::string> render_signature_png(const SignaturePad& pad) {
    if (pad.point_count == 0) return core::Error{"Draw your signature before confirming."};

    auto surface = paint::create_surface(kImageWidth, kImageHeight);
    if (!surface.ok()) return core::Error{"Could not prepare the signature image (" + cause_of(surface.error()) + ")."};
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
