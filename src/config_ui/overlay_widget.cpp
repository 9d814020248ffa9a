#include "config_ui/overlay_widget.h"

#include "paint/artwork.h"
#include "paint/primitives.h"
#include "paint/theme.h"

namespace config_ui {

using paint::Align;
using paint::Color;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;

namespace {

constexpr Color kActiveAccent = 0xffffb5aa;
constexpr Color kAccent = 0xffb1edf7;
constexpr Color kBright = paint::theme::kInkBright;
constexpr Color kGuideInk = paint::theme::kInk;
constexpr Color kGuideLabel = paint::theme::kInkMuted;
constexpr Color kKeyChip = 0x6634525b;
constexpr Color kPulseRing = 0x90e991a5;
// A widget's body: a soft shadow, a dark glass gradient (warmer while
// recording) and its outline; the emblem's disc and the timer dot's halo.
constexpr Color kShadow = 0x74050a10;
constexpr Color kBodyTop = 0xf8253541;
constexpr Color kActiveBodyTop = 0xf8302228;
constexpr Color kBodyBottom = 0xf7111822;
constexpr Color kBorder = 0xe47398ab;
constexpr Color kActiveBorder = 0xe9936261;
constexpr Color kEmblemDisc = 0xff12232a;
constexpr Color kDotHalo = 0x40597985;
constexpr Color kActiveDotHalo = 0x4dcd6357;
constexpr std::size_t kGuideLinesShown = 4;
constexpr std::string_view kKeySeparator = "    ";

std::string_view trim_white(std::string_view text) {
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && white(text.front())) text.remove_prefix(1);
    while (!text.empty() && white(text.back())) text.remove_suffix(1);
    return text;
}

void draw_single_line(paint::Painter& p, Rect rect, std::string_view text, float size, Color color, FontRole role) {
    paint::draw_text(p, rect, text, size, color, FontStyle::Regular, Align::Left, role);
}

}  // namespace

WidgetSize overlay_widget_base_size(OverlayWidget kind) {
    switch (kind) {
        case OverlayWidget::MainOverlay:
            return {184, 46};
        case OverlayWidget::RecordingTimer:
            return {148, 42};
        case OverlayWidget::ShortcutGuide:
            return {258, 108};
    }
    return {};
}

OverlayWidgetTexts overlay_widget_texts(OverlayWidget kind, std::string_view text) {
    OverlayWidgetTexts out;
    switch (kind) {
        case OverlayWidget::MainOverlay:
            if (auto feed = text.find('\n'); feed != std::string_view::npos) {
                out.title = text.substr(0, feed);
                out.value = text.substr(feed + 1);
            } else {
                out.title = "OSTREL COMPANION";
                out.value = text == "Ostrel" ? "Overlay ready" : text;
            }
            break;
        case OverlayWidget::RecordingTimer:
            if (text.size() >= 4 && text.substr(0, 4) == "REC ") {
                out.title = "RECORDING";
                out.value = trim_white(text.substr(4));
            } else {
                out.title = "RECORDER";
                out.value = text;
            }
            break;
        case OverlayWidget::ShortcutGuide: {
            std::string_view rest = text;
            while (!rest.empty() && out.lines.size() < kGuideLinesShown) {
                auto feed = rest.find('\n');
                std::string_view line = rest.substr(0, feed);
                rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
                if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
                GuideLine guide;
                if (auto split = line.find(kKeySeparator); split != std::string_view::npos) {
                    guide.label = line.substr(0, split);
                    guide.keys = line.substr(split + kKeySeparator.size());
                } else {
                    guide.keys = line;
                    guide.whole = true;
                }
                out.lines.push_back(std::move(guide));
            }
            break;
        }
    }
    return out;
}

void draw_overlay_widget(paint::Painter& p, Rect rect, float W, float H, OverlayWidget kind, std::string_view text,
                         bool active_flag) {
    if (!(W > 0) || !(H > 0)) return;
    auto saved = p.save_state();
    p.translate(rect.x, rect.y);
    p.scale_by(rect.width / W, rect.height / H);

    const bool active = kind == OverlayWidget::RecordingTimer && active_flag;
    const Color accent = active ? kActiveAccent : kAccent;
    const bool has_semibold = p.resources().semibold_family.has_value();
    // Regular-weight labels: the semibold face when there is one, else the
    // plain text face (not the bold stand-in that emphasis uses).
    const FontRole label_role = has_semibold ? FontRole::Semibold : FontRole::Text;

    paint::fill_rounded_rect(p, {2, 3, W - 4, H - 3}, 9, kShadow);
    const Rect body{1, 1, W - 2, H - 3};
    paint::fill_kept_rounded_gradient(p, body, 9, active ? kActiveBodyTop : kBodyTop, kBodyBottom);
    paint::stroke_rounded_rect(p, body, 9, active ? kActiveBorder : kBorder);

    const OverlayWidgetTexts texts = overlay_widget_texts(kind, text);
    switch (kind) {
        case OverlayWidget::MainOverlay:
            p.fill_ellipse({8, 7, 29, 29}, kEmblemDisc);
            paint::draw_artwork(p, paint::Artwork::Emblem, {8, 7, 29, 29});
            draw_single_line(p, {46, 4, W - 53, 18}, texts.title, paint::theme::kTextSmall, accent, FontRole::Semibold);
            draw_single_line(p, {46, 20, W - 53, 22}, texts.value, paint::theme::kTextLabel, kBright,
                             FontRole::Semibold);
            break;
        case OverlayWidget::RecordingTimer:
            p.fill_ellipse({10, 13, 16, 16}, active ? kActiveDotHalo : kDotHalo);
            p.fill_ellipse({14, 17, 8, 8}, accent);
            draw_single_line(p, {34, 2, W - 41, 16}, texts.title, paint::theme::kTextSmall, accent, FontRole::Semibold);
            draw_single_line(p, {34, 15, W - 41, 23}, texts.value, 17, kBright, FontRole::Semibold);
            break;
        case OverlayWidget::ShortcutGuide:
            paint::draw_text(p, {6, 3, 22, 19}, "\xEE\x9D\xA5" /* U+E765 keyboard */, 12, accent, FontStyle::Regular,
                             Align::Centre, FontRole::Icon);
            draw_single_line(p, {29, 3, W - 41, 18}, "SHORTCUTS", paint::theme::kTextSmall, accent, FontRole::Semibold);
            for (std::size_t i = 0; i < texts.lines.size(); ++i) {
                const GuideLine& line = texts.lines[i];
                const float y = 23.0f + 20.0f * static_cast<float>(i);
                if (line.whole) {
                    draw_single_line(p, {12, y, W - 24, 18}, line.keys, paint::theme::kTextSmall, kGuideInk,
                                     label_role);
                } else {
                    draw_single_line(p, {12, y, 55, 18}, line.label, paint::theme::kTextSmall, kGuideLabel, label_role);
                    paint::fill_rounded_rect(p, {76, y, W - 88, 17}, 4, kKeyChip);
                    draw_single_line(p, {81, y, W - 98, 17}, line.keys, paint::theme::kTextSmall, kGuideInk,
                                     FontRole::Semibold);
                }
            }
            break;
    }
}

void draw_overlay_pulse_ring(paint::Painter& painter, std::uint8_t pulse) {
    if (pulse == 0) return;
    // Centred on the timer's dot at (18, 21), with a one-device-pixel pen.
    const float diameter = static_cast<float>(pulse) + 9.0f;
    painter.stroke_ellipse({18 - diameter / 2, 21 - diameter / 2, diameter, diameter}, kPulseRing, 1);
}

core::Result<paint::Surface> render_overlay_layer(paint::GraphicsResources& resources, std::int32_t width,
                                                  std::int32_t height, float scale, const OverlayDrawing& drawing) {
    auto surface = paint::create_surface(width, height);
    if (!surface) return surface.take_error();
    {
        auto painter = paint::begin_painting(*surface, resources, scale);
        if (!painter) return painter.take_error();
        const WidgetSize base = overlay_widget_base_size(drawing.kind);
        draw_overlay_widget(*painter, {0, 0, base.width, base.height}, base.width, base.height, drawing.kind,
                            drawing.text, drawing.active);
        draw_overlay_pulse_ring(*painter, drawing.pulse);
        painter->end();
    }
    return std::move(surface).value();
}

}  // namespace config_ui
