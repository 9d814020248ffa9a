/*
 * Turns the plain text passed for an overlay widget into the widget's size and its picture. Both
 * measuring and drawing split the text with overlay_widget_texts and use the same layout
 * constants, so the Main overlay's text is measured in the box it is later drawn in. A caller
 * measures first, then hands that size to render_overlay_layer, which falls back on the base size
 * when it is given none. Positions are in logical pixels at 96 DPI, and the painter's scale
 * carries them to device pixels. The functions here keep no state of their own between calls.
 */
#include "config_ui/overlay_widget.h"

#include <algorithm>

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
// The first run of four blanks splits a guide line, so a label may hold shorter runs of blanks.
// With five blanks, the fifth stays at the front of the keys.
constexpr std::string_view kKeySeparator = "    ";

// The result is a view into the caller's text, not a copy, so it lives no longer than that text.
// Text of nothing but white space comes back empty.
std::string_view trim_white(std::string_view text) {
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && white(text.front())) text.remove_prefix(1);
    while (!text.empty() && white(text.back())) text.remove_suffix(1);
    return text;
}

void draw_single_line(paint::Painter& p, Rect rect, std::string_view text, float size, Color color, FontRole role) {
    paint::draw_text(p, rect, text, size, color, FontStyle::Regular, Align::Left, role);
}

// The Main overlay's texts, right of the emblem: the title, and the status
// under it (on the lines below the title that it needs, in a taller widget).
constexpr float kMainTextLeft = 46;
// Measuring and drawing both take these margins off the widget's width: 184 - 46 - 7 leaves 131
// for text at the base width, and 340 leaves 287 at the widest.
constexpr float kMainTextRight = 7;
constexpr float kMainTitleTop = 4, kMainTitleHeight = 18;
constexpr float kMainStatusTop = 20, kMainStatusHeight = 22;
// Added under a wrapped status when the height is measured and taken off again when it is drawn;
// the two uses have to stay equal or the last line loses room.
constexpr float kMainBottomPad = 4;
// A status wraps onto four lines at most: an overlay over the game stays
// small.
constexpr float kMainOverlayTallest = 104;
// The guide's label column: 55 wide, wider for a label that needs it (the
// face is wider than the one the column was sized for: "Workspace"), and
// then the key chip.
constexpr float kGuideLabelLeft = 12;
constexpr float kGuideLabelWidth = 55;
constexpr float kGuideChipGap = 9;
constexpr float kGuideRightPad = 12;
constexpr float kGuideKeysInset = 5;
constexpr float kGuideLineTop = 23, kGuideLinePitch = 20;

// Rows start at 23, 43, 63 and 83. The fourth ends at 101 with its 18-pixel text box, inside the
// guide's height of 108, so another row would not fit without a taller base size.
float guide_line_top(std::size_t i) { return kGuideLineTop + kGuideLinePitch * static_cast<float>(i); }

// The least width from `base` that shows the text on one line whole, as
// this painter sets it in a box at (x, y).
float width_for(paint::Painter& p, float x, float y, float height, float base, std::string_view text, float size,
                FontRole role) {
    // Empty or fitting text keeps the base width, and the maximum below stops a measured width
    // from ever narrowing the box.
    if (text.empty() || paint::text_fits(p, {x, y, base, height}, text, size, FontStyle::Regular, role)) return base;
    return std::max(base, paint::uncut_text_width(p, {x, y, base, height}, text, size, FontStyle::Regular, role));
}

// Gives one column width for the whole guide, so that the key chips line up. Each label is
// measured against the width reached so far, which can therefore only grow from row to row, before
// the cap at the end.
float guide_label_width(paint::Painter& p, const std::vector<GuideLine>& lines, FontRole role, float widget_width) {
    float width = kGuideLabelWidth;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A whole line is drawn across the full width, so it must not widen the label column.
        if (lines[i].whole) continue;
        width =
            width_for(p, kGuideLabelLeft, guide_line_top(i), 18, width, lines[i].label, paint::theme::kTextSmall, role);
    }
    // The key chip keeps at least half the widget.
    return std::min(width, widget_width / 2 - kGuideLabelLeft);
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
    // Reached only for a value outside the enumeration. The zero size makes draw_overlay_widget
    // return before it divides by it.
    return {};
}

// Width is settled first and height second, because the number of lines a status wraps onto
// depends on the final width. Only the status can add height; a title too long for the widest
// widget stays in its one-line box.
WidgetSize overlay_widget_size(paint::Painter& p, OverlayWidget kind, std::string_view text) {
    const WidgetSize base = overlay_widget_base_size(kind);
    if (kind != OverlayWidget::MainOverlay) return base;
    const OverlayWidgetTexts texts = overlay_widget_texts(kind, text);
    const float base_text = base.width - kMainTextLeft - kMainTextRight;
    const float title = width_for(p, kMainTextLeft, kMainTitleTop, kMainTitleHeight, base_text, texts.title,
                                  paint::theme::kTextSmall, FontRole::Semibold);
    const float status = width_for(p, kMainTextLeft, kMainStatusTop, kMainStatusHeight, base_text, texts.value,
                                   paint::theme::kTextLabel, FontRole::Semibold);
    // A status needing 200 gives 46 + 200 + 7 = 253. One needing 300 would give 353, is held at
    // 340, and is then left 287 to wrap in.
    const float width =
        std::clamp(kMainTextLeft + std::max(title, status) + kMainTextRight, base.width, kMainOverlayWidest);
    const float text_width = width - kMainTextLeft - kMainTextRight;
    if (texts.value.empty() ||
        paint::text_fits(p, {kMainTextLeft, kMainStatusTop, text_width, kMainStatusHeight}, texts.value,
                         paint::theme::kTextLabel, FontStyle::Regular, FontRole::Semibold))
        return {width, base.height};
    // Still cut at the widest: the status wraps under the title.
    const float lines = paint::wrapped_text_height(p, {kMainTextLeft, kMainStatusTop, text_width, 0}, texts.value,
                                                   paint::theme::kTextLabel, FontStyle::Regular, FontRole::Semibold);
    // Wrapped text 36 tall gives 20 + 36 + 4 = 60. Text 100 tall would give 124 and is held at
    // 104, which leaves it a box of 80.
    return {width, std::clamp(kMainStatusTop + lines + kMainBottomPad, base.height, kMainOverlayTallest)};
}

core::Result<WidgetSize> measure_overlay_widget(paint::GraphicsResources& resources, float scale, OverlayWidget kind,
                                                std::string_view text) {
    // Kinds of fixed size return before a surface is made, so for them this cannot fail.
    if (kind != OverlayWidget::MainOverlay) return overlay_widget_base_size(kind);
    // The surface is there only because a painter needs one; nothing is drawn on it. The scale
    // passed on should be the layer's, since the text is measured as that painter sets it.
    auto surface = paint::create_surface(1, 1);
    if (!surface) return surface.take_error();
    auto painter = paint::begin_painting(*surface, resources, scale);
    if (!painter) return painter.take_error();
    return overlay_widget_size(*painter, kind, text);
}

// The parts are copied into strings of their own, so the result may outlive the text passed in.
OverlayWidgetTexts overlay_widget_texts(OverlayWidget kind, std::string_view text) {
    OverlayWidgetTexts out;
    switch (kind) {
        case OverlayWidget::MainOverlay:
            // Only the first line feed splits title from status; later ones stay in the status.
            // "Next check\n12:30" gives "Next check" over "12:30".
            if (auto feed = text.find('\n'); feed != std::string_view::npos) {
                out.title = text.substr(0, feed);
                out.value = text.substr(feed + 1);
            } else {
                out.title = "OSTREL COMPANION";
                out.value = text == "Ostrel" ? "Overlay ready" : text;
            }
            break;
        case OverlayWidget::RecordingTimer:
            // The title follows the text alone, while the colours follow the active flag, so the
            // caller has to keep the two in step. "REC 00:12" gives "RECORDING" and "00:12".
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
            // An empty line between two others still takes one of the four rows, but a line feed
            // at the very end adds none, since nothing is left after it.
            while (!rest.empty() && out.lines.size() < kGuideLinesShown) {
                auto feed = rest.find('\n');
                std::string_view line = rest.substr(0, feed);
                rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
                // A carriage return is dropped only where a line feed followed it; on an
                // unfinished last line it is kept as text.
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
    // W and H are divisors below. Written as a negated comparison, the test also turns away NaN,
    // which a plain "<= 0" would let through.
    if (!(W > 0) || !(H > 0)) return;
    auto saved = p.save_state();
    p.translate(rect.x, rect.y);
    // From here on everything is placed in the widget's own W by H coordinates, whatever size the
    // rectangle has. A 184-wide widget in a 92-wide preview is drawn at half width.
    p.scale_by(rect.width / W, rect.height / H);

    // The flag is ignored for the other kinds, so a caller may pass it for any widget without
    // changing their colours.
    const bool active = kind == OverlayWidget::RecordingTimer && active_flag;
    const Color accent = active ? kActiveAccent : kAccent;
    const bool has_semibold = p.resources().semibold_family.has_value();
    // Regular-weight labels: the semibold face when there is one, else the
    // plain text face (not the bold stand-in that emphasis uses).
    const FontRole label_role = has_semibold ? FontRole::Semibold : FontRole::Text;

    // The shadow goes down first and reaches y = H, while the body over it ends at H - 2, so a
    // strip of it shows below.
    paint::fill_rounded_rect(p, {2, 3, W - 4, H - 3}, 9, kShadow);
    const Rect body{1, 1, W - 2, H - 3};
    paint::fill_kept_rounded_gradient(p, body, 9, active ? kActiveBodyTop : kBodyTop, kBodyBottom);
    paint::stroke_rounded_rect(p, body, 9, active ? kActiveBorder : kBorder);

    const OverlayWidgetTexts texts = overlay_widget_texts(kind, text);
    switch (kind) {
        case OverlayWidget::MainOverlay:
            p.fill_ellipse({8, 7, 29, 29}, kEmblemDisc);
            paint::draw_artwork(p, paint::Artwork::Emblem, {8, 7, 29, 29});
            draw_single_line(p, {kMainTextLeft, kMainTitleTop, W - kMainTextLeft - kMainTextRight, kMainTitleHeight},
                             texts.title, paint::theme::kTextSmall, accent, FontRole::Semibold);
            // Taller than its base, the widget holds a status on several
            // lines (draw_text wraps in a box three sizes tall).
            draw_single_line(p,
                             {kMainTextLeft, kMainStatusTop, W - kMainTextLeft - kMainTextRight,
                              H > 46 ? H - kMainStatusTop - kMainBottomPad : kMainStatusHeight},
                             texts.value, paint::theme::kTextLabel, kBright, FontRole::Semibold);
            break;
        case OverlayWidget::RecordingTimer:
            p.fill_ellipse({10, 13, 16, 16}, active ? kActiveDotHalo : kDotHalo);
            p.fill_ellipse({14, 17, 8, 8}, accent);
            // Starting at 34 with a width of W - 41, both timer texts end 7 before the right edge.
            draw_single_line(p, {34, 2, W - 41, 16}, texts.title, paint::theme::kTextSmall, accent, FontRole::Semibold);
            draw_single_line(p, {34, 15, W - 41, 23}, texts.value, 17, kBright, FontRole::Semibold);
            break;
        case OverlayWidget::ShortcutGuide: {
            paint::draw_text(p, {6, 3, 22, 19}, "\xEE\x9D\xA5" /* U+E765 keyboard */, 12, accent, FontStyle::Regular,
                             Align::Centre, FontRole::Icon);
            draw_single_line(p, {29, 3, W - 41, 18}, "SHORTCUTS", paint::theme::kTextSmall, accent, FontRole::Semibold);
            const float label_width = guide_label_width(p, texts.lines, label_role, W);
            // With the least label width the chip starts at 12 + 55 + 9 = 76 and is 258 - 12 - 76
            // = 170 wide. A wider label column takes its extra width from the chip.
            const float chip_left = kGuideLabelLeft + label_width + kGuideChipGap;
            const float chip_width = W - kGuideRightPad - chip_left;
            for (std::size_t i = 0; i < texts.lines.size(); ++i) {
                const GuideLine& line = texts.lines[i];
                const float y = guide_line_top(i);
                if (line.whole) {
                    draw_single_line(p, {kGuideLabelLeft, y, W - 2 * kGuideLabelLeft, 18}, line.keys,
                                     paint::theme::kTextSmall, kGuideInk, label_role);
                } else {
                    draw_single_line(p, {kGuideLabelLeft, y, label_width, 18}, line.label, paint::theme::kTextSmall,
                                     kGuideLabel, label_role);
                    paint::fill_rounded_rect(p, {chip_left, y, chip_width, 17}, 4, kKeyChip);
                    draw_single_line(p, {chip_left + kGuideKeysInset, y, chip_width - 2 * kGuideKeysInset, 17},
                                     line.keys, paint::theme::kTextSmall, kGuideInk, FontRole::Semibold);
                }
            }
            break;
        }
    }
}

void draw_overlay_pulse_ring(paint::Painter& painter, std::uint8_t pulse) {
    if (pulse == 0) return;
    // Centred on the timer's dot at (18, 21), with a one-device-pixel pen.
    const float diameter = static_cast<float>(pulse) + 9.0f;
    // Levels 1 to 6 give diameters of 10 to 15: outside the 8-wide dot and within its 16-wide
    // halo.
    painter.stroke_ellipse({18 - diameter / 2, 21 - diameter / 2, diameter, diameter}, kPulseRing, 1);
}

core::Result<paint::Surface> render_overlay_layer(paint::GraphicsResources& resources, std::int32_t width,
                                                  std::int32_t height, float scale, const OverlayDrawing& drawing) {
    auto surface = paint::create_surface(width, height);
    if (!surface) return surface.take_error();
    {
        // The painter lives in this inner block so that it is ended and destroyed before the
        // surface it draws on is moved out to the caller.
        auto painter = paint::begin_painting(*surface, resources, scale);
        if (!painter) return painter.take_error();
        // Both sides must be positive for the given size to count; a half-filled one falls back on
        // the base size as a whole.
        const WidgetSize size =
            drawing.size.width > 0 && drawing.size.height > 0 ? drawing.size : overlay_widget_base_size(drawing.kind);
        draw_overlay_widget(*painter, {0, 0, size.width, size.height}, size.width, size.height, drawing.kind,
                            drawing.text, drawing.active);
        // Drawn after the widget so that the ring lies over the halo. The kind is not checked
        // here: the caller passes level 0 for anything but a running timer.
        draw_overlay_pulse_ring(*painter, drawing.pulse);
        painter->end();
    }
    return std::move(surface).value();
}

}  // namespace config_ui
