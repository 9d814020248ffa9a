/*
 * Turns stored widget placements, kept as thousandths of the free space, into rectangles inside a
 * scaled preview, and turns pointer and arrow-key movement back into thousandths. Drawing and hit
 * testing both take a widget's place from layout_widget_rect, so a press finds what was drawn as
 * long as both use the same frame. A drag starts in hit_test_layout_widget, which copies the
 * placements, and goes on in drag_layout_widget, which changes that copy. The page function takes
 * the layout as const: its buttons carry the wanted change as an action instead of applying it.
 */
#include "config_ui/layout_editor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "config_ui/overlay_widget.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "paint/surface.h"
#include "ui/animation.h"
#include "ui/widgets.h"

namespace config_ui {

using paint::Align;
using paint::Color;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;
using settings::OverlayWidget;

namespace {

using namespace editor_layout;
using paint::theme::kInk;
constexpr Color kLayoutMuted = paint::theme::kInkMuted;
constexpr float kLayoutLeft = kPreviewLeft;
constexpr float kTop = kPreviewTop;

// The game's outline: a dark screen with a faint grid and corner brackets;
// the outline of a widget hidden at 0 %; the grip of a hovered widget.
constexpr Color kScreenTop = 0xff172631;
constexpr Color kScreenBottom = 0xff101720;
constexpr Color kScreenBorder = 0xff506472;
constexpr Color kGrid = 0x197d9fae;
constexpr Color kBracket = 0x9381a5a7;
constexpr Color kHiddenWidgetOutline = 0xff557278;
// Has no alpha byte: the page shifts one in from the hover or focus strength.
constexpr std::uint32_t kGripRgb = 0x97e6ea;
constexpr Color kOpacityStripFill = 0xdc151f25;
constexpr Color kOpacityStripBorder = 0xff34464d;

// Indexed by widget number, so the order has to match the OverlayWidget values that kind_of casts
// to.
constexpr std::string_view kWidgetNames[settings::kOverlayWidgetCount] = {"Main overlay", "Recording timer",
                                                                          "Shortcut guide"};
constexpr std::uint8_t kOpacityPresets[] = {0, 25, 50, 75, 100};

// A bare cast with no range check; callers that take an index from outside test it first.
OverlayWidget kind_of(std::size_t widget) { return static_cast<OverlayWidget>(widget); }

// A fraction of the free space as stored thousandths: nothing below 0,
// 1000 for anything beyond the far edge (NaN counts as 0).
std::uint16_t thousandths(float fraction) {
    if (!(fraction > 0)) return 0;
    if (fraction > 1) return 1000;
    return static_cast<std::uint16_t>(std::lround(fraction * 1000));
}

}  // namespace

// The height follows the width until the page gets too low. With a width of 800, a page 900 high
// gives min(480, 502) = 480, while one 700 high gives min(480, 302) = 302. The smallest width
// allows 192, so the floor of 140 always holds.
Rect layout_preview_frame(float w, float h) {
    const float c = std::max(paint::theme::content_width(w), kPreviewMinWidth);
    const float height = std::min(kPreviewHeightShare * c, std::max(h - kPreviewHeightInset, kPreviewMinHeight));
    return {kLayoutLeft, kTop, c, height};
}

// The free space is the frame less the widget, so 0 puts it flush with the left or top edge and
// 1000 flush with the right or bottom. In a frame 800 wide, a widget 200 wide at 500 starts 300
// from the left edge. Neither the index nor the enabled flag is checked here.
Rect layout_widget_rect(Rect frame, std::size_t widget, const settings::StoredPlacement& placement) {
    const WidgetSize size = overlay_widget_base_size(kind_of(widget));
    return {frame.x + (frame.width - size.width) * static_cast<float>(placement.x) / 1000,
            frame.y + (frame.height - size.height) * static_cast<float>(placement.y) / 1000, size.width, size.height};
}

std::optional<LayoutDrag> hit_test_layout_widget(const Placements& placements, Rect frame, float x, float y,
                                                 std::size_t widget) {
    if (widget >= placements.size() || !placements[widget].enabled) return std::nullopt;
    const Rect r = layout_widget_rect(frame, widget, placements[widget]);
    // Written as a negated "inside" test so that a NaN coordinate counts as a miss.
    if (!(x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)) return std::nullopt;
    // The grab offset is measured from the widget's corner, so the first drag step leaves the
    // widget where it is instead of jumping its corner to the pointer.
    return LayoutDrag{placements, widget, x - r.x, y - r.y};
}

void drag_layout_widget(LayoutDrag& drag, Rect frame, float x, float y) {
    if (drag.widget >= drag.placements.size()) return;
    const WidgetSize size = overlay_widget_base_size(kind_of(drag.widget));
    // At least 1, so a frame no larger than the widget neither divides by zero nor reverses the
    // direction of the drag.
    const float free_x = std::max(frame.width - size.width, 1.0f);
    const float free_y = std::max(frame.height - size.height, 1.0f);
    settings::StoredPlacement& p = drag.placements[drag.widget];
    // The inverse of layout_widget_rect: pointer less grab offset is the widget's new left edge,
    // and less the frame's edge it is the distance into the free space. With frame.x 100, a grab
    // at 30, 600 free and the pointer at 430, that is 300 / 600, stored as 500. A pointer beyond
    // the frame ends at 0 or 1000.
    p.x = thousandths((x - drag.grab_x - frame.x) / free_x);
    p.y = thousandths((y - drag.grab_y - frame.y) / free_y);
}

void nudge_layout_widget(Placements& placements, std::size_t widget, int step_x, int step_y, bool coarse) {
    if (widget >= placements.size() || !placements[widget].enabled) return;
    const float step = coarse ? 0.05f : 0.005f;
    settings::StoredPlacement& p = placements[widget];
    // A fine step is 5 thousandths and a coarse one 50. Steps that would cross an edge stop on it:
    // 998 plus a fine step is 1.003, stored as 1000, and 3 less a fine step is stored as 0.
    p.x = thousandths(static_cast<float>(p.x) / 1000 + step * static_cast<float>(std::clamp(step_x, -1, 1)));
    p.y = thousandths(static_cast<float>(p.y) / 1000 + step * static_cast<float>(std::clamp(step_y, -1, 1)));
}

std::string_view layout_preview_message(std::uint8_t opacity_percent, bool any_widget_drawn) {
    // Tested first, because the page counts an enabled widget as drawn even at 0 %, where its
    // picture is invisible.
    if (opacity_percent == 0) return "Overlay hidden at 0% opacity";
    if (!any_widget_drawn) return "No widgets visible in this preview";
    return {};
}

void render_overlay_preview(paint::Painter& painter, Rect rect, std::uint8_t opacity_percent, OverlayWidget kind,
                            std::string_view text, bool active) {
    if (opacity_percent == 0 || !(rect.width > 0) || !(rect.height > 0)) return;
    const WidgetSize base = overlay_widget_base_size(kind);
    // At full opacity there is nothing to fade, so the widget goes straight to the painter without
    // an off-screen picture.
    if (opacity_percent >= 100) {
        draw_overlay_widget(painter, rect, base.width, base.height, kind, text, active);
        return;
    }
    // The picture's box in whole device pixels, rounded outwards so that no partly covered edge
    // pixel is cut off. At scale 1.5, a widget from 10.5 to 30.5 covers 15.75 to 45.75, which
    // gives a box from 15 to 46.
    const float scale = painter.scale();
    const float left = std::floor(rect.x * scale);
    const float top = std::floor(rect.y * scale);
    const float right = std::ceil((rect.x + rect.width) * scale);
    const float bottom = std::ceil((rect.y + rect.height) * scale);
    // Drawn off-screen once and kept while it stays put: the frame lays it
    // with the opacity. A widget that cannot be drawn off-screen is left out
    // of this frame.
    const std::string key = fmt::format("overlay preview {} {} {} {} {} {} {} {}", static_cast<int>(kind), active,
                                        rect.x, rect.y, rect.width, rect.height, scale, text);
    // The key holds what the drawing depends on but not the opacity, which is applied when the
    // picture is laid; a change of opacity alone keeps the same key. Anything new that alters the
    // drawing must go into the key, or an outdated picture could be shown.
    auto saved = painter.save_state();
    (void)paint::draw_kept_translucent(painter, key, {left, top, right - left, bottom - top},
                                       static_cast<float>(opacity_percent) / 100, [&](paint::Painter& offscreen) {
                                           // Moves the box's corner to the picture's origin, in
                                           // logical units. The widget keeps its fraction of a
                                           // pixel: in the example above it starts at 0.5 logical,
                                           // 0.75 of a device pixel, just as it would on the page.
                                           offscreen.translate(-left / scale, -top / scale);
                                           draw_overlay_widget(offscreen, rect, base.width, base.height, kind, text,
                                                               active);
                                       });
}

void draw_overlay_layout_page(ui::UiState& ui, paint::Painter& painter, float w, float h,
                              const settings::OverlayLayout& layout, std::string_view shortcut_guide_text) {
    const Rect frame = layout_preview_frame(w, h);
    const float c = frame.width;
    const float ph = frame.height;

    ui::draw_page_heading(painter, c, "Overlay layout",
                          "Drag a widget, or focus it with Tab and move it with the arrow keys.");
    paint::draw_text(painter, {kLayoutLeft, kTitleRowTop, c - 181, 32}, "Game preview", 16, kInk, FontStyle::Regular,
                     Align::Left, FontRole::Semibold);
    // Every state other than Idle is drawn as recording.
    const bool idle = ui.preview_state == ui::LayoutPreview::Idle;
    ui::draw_button(ui, painter, {kLayoutLeft + c - 173, kSwitchTop, 72, 29}, "Idle",
                    ui::target::PreviewState{ui::LayoutPreview::Idle},
                    idle ? ui::ButtonStyle::Primary : ui::ButtonStyle::Ghost, true);
    ui::draw_button(ui, painter, {kLayoutLeft + c - 96, kSwitchTop, 96, 29}, "Recording",
                    ui::target::PreviewState{ui::LayoutPreview::Recording},
                    idle ? ui::ButtonStyle::Ghost : ui::ButtonStyle::Primary, true);

    // The outline of the game screen: eight columns by five rows and corner
    // brackets, so a placement reads as a place on the screen.
    paint::fill_kept_rounded_gradient(painter, frame, 9, kScreenTop, kScreenBottom);
    // Only the inner lines are drawn, seven for eight columns and four for five rows; the outer
    // edges belong to the border. Each line stops 1 short of the frame at both ends.
    for (int k = 1; k <= 7; ++k)
        painter.fill_rect({kLayoutLeft + static_cast<float>(k) * c / 8, kTop + 1, 1, ph - 2}, kGrid);
    for (int k = 1; k <= 4; ++k)
        painter.fill_rect({kLayoutLeft + 1, kTop + static_cast<float>(k) * ph / 5, c - 2, 1}, kGrid);
    const float x0 = kLayoutLeft + kBracketInset;
    const float y0 = kTop + kBracketInset;
    const float y1 = kTop + ph - kBracketInset;
    // The right-hand counterpart of x0. Each corner gets two strokes that start at the same inset
    // point and run towards the middle of the frame.
    const float t = kLayoutLeft + c - kBracketInset;
    painter.draw_line(x0, y0, x0 + kBracketLength, y0, kBracket);
    painter.draw_line(x0, y0, x0, y0 + kBracketLength, kBracket);
    painter.draw_line(x0, y1, x0 + kBracketLength, y1, kBracket);
    painter.draw_line(x0, y1, x0, y1 - kBracketLength, kBracket);
    painter.draw_line(t, y0, t - kBracketLength, y0, kBracket);
    painter.draw_line(t, y0, t, y0 + kBracketLength, kBracket);
    painter.draw_line(t, y1, t - kBracketLength, y1, kBracket);
    painter.draw_line(t, y1, t, y1 - kBracketLength, kBracket);
    paint::stroke_rounded_rect(painter, frame, 9, kScreenBorder);

    const bool recording = !idle;
    bool any_drawn = false;
    for (std::size_t i = 0; i < settings::kOverlayWidgetCount; ++i) {
        const settings::StoredPlacement& placement = layout.widgets[i];
        const OverlayWidget kind = kind_of(i);
        // A widget skipped here gets no clickable area either, so it can be neither hovered nor
        // focused in the preview. The timer appears only in the recording preview, even when it is
        // enabled.
        if (!placement.enabled || (kind == OverlayWidget::RecordingTimer && !recording)) continue;
        any_drawn = true;
        std::string_view text = shortcut_guide_text;
        if (kind == OverlayWidget::MainOverlay)
            text = recording ? "Recording" : "Ostrel";
        else if (kind == OverlayWidget::RecordingTimer)
            text = "REC  00:42";
        const Rect r = layout_widget_rect(frame, i, placement);
        render_overlay_preview(painter, r, layout.opacity_percent, kind, text, recording);
        // At 0 % nothing shows; the outline keeps the widget findable.
        if (layout.opacity_percent == 0) paint::stroke_rounded_rect(painter, r, 5, kHiddenWidgetOutline);
        const ui::UiTarget target = ui::target::LayoutWidget{static_cast<std::uint8_t>(i)};
        const ui::Feedback f = ui::feedback_of(ui, target);
        // Whichever is stronger, so keyboard focus shows the grip just as the pointer does.
        const float v = std::max(f.hover, f.focus);
        if (v > 0.01f) {
            // Full strength gives 215, not quite opaque. The clamp keeps the value within one byte
            // before it is shifted into the top eight bits.
            const auto alpha = static_cast<Color>(std::clamp(v * 215, 0.0f, 255.0f));
            for (int k = 0; k < 3; ++k)
                painter.fill_rect({r.x + r.width - 6, r.y + r.height / 2 - 4 + static_cast<float>(k) * 4, 2, 2},
                                  (alpha << 24) | kGripRgb);
        }
        ui::add_clickable_area(ui, painter, r, frame, target, true);
    }
    // Drawn after the widgets, so the sentence lies over the outlines that remain at 0 %.
    if (const std::string_view message = layout_preview_message(layout.opacity_percent, any_drawn); !message.empty())
        paint::draw_text(painter, frame, message, paint::theme::kTextLarge, kLayoutMuted, FontStyle::Regular,
                         Align::Centre, FontRole::Semibold);

    // Three buttons and the two gaps between them fill the preview's width exactly: at 320 each is
    // 304 / 3, about 101.3.
    const float b = (c - 2 * kButtonGap) / 3;
    for (std::size_t k = 0; k < settings::kOverlayWidgetCount; ++k) {
        const bool on = layout.widgets[k].enabled;
        const settings::SettingsChange toggle = settings::settings_change::ToggleOverlayWidget{k};
        ui::draw_button(ui, painter,
                        {kLayoutLeft + static_cast<float>(k) * (b + kButtonGap), kTop + ph + kWidgetSwitchGap, b,
                         kWidgetSwitchHeight},
                        fmt::format("{}  \u00b7  {}", kWidgetNames[k], on ? "On" : "Off"),
                        ui::action_target(ui::app_action::ChangeSetting{toggle}),
                        on ? ui::ButtonStyle::Secondary : ui::ButtonStyle::Ghost, true);
    }

    // kTop is not added, because the offset already counts from the top of the page. With a
    // preview 300 high, the switches end at 189 + 300 + 10 + 32 = 531, the strip runs from 540 to
    // 584 and the footer starts at 593. Changing kPreviewTop or the switch height therefore means
    // adjusting both offsets too.
    const float strip = ph + kOpacityOffset;
    const std::uint8_t opacity = layout.opacity_percent;
    paint::fill_rounded_rect(painter, {kLayoutLeft, strip, c, kOpacityHeight}, 7, kOpacityStripFill);
    paint::stroke_rounded_rect(painter, {kLayoutLeft, strip, c, kOpacityHeight}, 7, kOpacityStripBorder);
    paint::draw_text(painter, {kLayoutLeft + 12, strip, 64, kOpacityHeight}, "Opacity", paint::theme::kTextLabel, kInk,
                     FontStyle::Regular, Align::Left, FontRole::Semibold);
    paint::draw_text(painter, {kLayoutLeft + 76, strip, 44, kOpacityHeight}, fmt::format("{}%", opacity),
                     paint::theme::kTextBody, paint::theme::kAccent, FontStyle::Regular, Align::Left,
                     FontRole::Semibold);
    // The width of the stepper and preset group, which ends 7 before the strip's right edge. On a
    // strip 450 wide it is 313 and starts at 130, 10 past the end of the percentage.
    const float g = std::clamp(c - 137, 280.0f, 350.0f);
    const float n = kLayoutLeft + c - 7 - g;
    ui::draw_button(ui, painter, {n, strip + 7, 35, 30}, "\u2212",
                    ui::action_target(ui::app_action::StepOverlayOpacity{-1}), ui::ButtonStyle::Secondary, opacity > 0);
    // The 94 is what the presets can't use: two step buttons of 35, the gap of 4 after the minus
    // button and one of 4 after each of the five presets. A group of 350 leaves 51.2 for each
    // preset, and the last gap ends where the plus button starts.
    const float pw = (g - 94) / 5;
    for (std::size_t k = 0; k < std::size(kOpacityPresets); ++k) {
        const std::uint8_t preset = kOpacityPresets[k];
        const settings::SettingsChange set = settings::settings_change::OverlayOpacity{preset};
        // An opacity between two presets, such as 30, highlights none of them.
        ui::draw_button(ui, painter, {n + 39 + static_cast<float>(k) * (pw + 4), strip + 7, pw, 30},
                        fmt::format("{}%", preset), ui::action_target(ui::app_action::ChangeSetting{set}),
                        preset == opacity ? ui::ButtonStyle::Primary : ui::ButtonStyle::Ghost, true);
    }
    ui::draw_button(ui, painter, {n + g - 35, strip + 7, 35, 30}, "+",
                    ui::action_target(ui::app_action::StepOverlayOpacity{1}), ui::ButtonStyle::Secondary,
                    opacity < 100);

    ui::draw_button(ui, painter, {kLayoutLeft, ph + kFooterOffset, 132, 30}, "Back to settings",
                    ui::page_target(ui::Page::Settings), ui::ButtonStyle::Secondary, true);
    ui::draw_button(ui, painter, {kLayoutLeft + c - 112, ph + kFooterOffset, 112, 30}, "Reset layout",
                    ui::action_target(ui::app_action::ChangeSetting{settings::settings_change::ResetOverlayLayout{}}),
                    ui::ButtonStyle::Ghost, true);
}

}  // namespace config_ui
