/*
 * Draws the shared controls, the notice banner with its detail card, and the window's backdrop.
 * Controls work in immediate mode: each call reads the eased feedback of its target, paints with
 * it and records a hit region for later input, so a control that is not drawn cannot be clicked.
 * The detail card leaves its place and scroll range in UiState, where the wheel handler finds
 * them. The backdrop is painted once or twice for a size and then copied from the painter's
 * resources, leaving out boxes that opaque drawing covered in two frames running.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/text.h"
#include "paint/primitives.h"
#include "ui/animation.h"
#include "ui/frame_view.h"
#include "ui/interaction.h"

namespace ui {

using paint::Align;
using paint::Color;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;

// Whatever sits in the top byte of rgb is dropped and replaced by the alpha. An alpha of 0.5 gives
// 127.5, which rounds to 128, or 0x80.
Color with_alpha(std::uint32_t rgb, float alpha01) {
    const float a = std::clamp(alpha01, 0.0f, 1.0f);
    return (static_cast<Color>(std::lround(a * 255.0f)) << 24) | (rgb & 0xffffffu);
}

std::string glyph(char32_t code_point) {
    std::string s;
    core::append_utf8(s, code_point);
    return s;
}

namespace {

// At or beyond either end the colour comes back untouched, with its own alpha; in between the
// result is opaque. A channel going from 10 to 20 at 0.25 gives 12.5, which rounds to 13.
Color mix(Color c0, Color c1, float h) {
    if (h <= 0) return c0;
    if (h >= 1) return c1;
    auto channel = [&](int shift) {
        const float a = static_cast<float>((c0 >> shift) & 0xff);
        const float b = static_cast<float>((c1 >> shift) & 0xff);
        return static_cast<Color>(std::lround(a + (b - a) * h)) << shift;
    };
    return 0xff000000u | channel(16) | channel(8) | channel(0);
}

using ButtonColors = theme::ButtonColors;

struct Style {
    ButtonColors rest, hovered;
};

ButtonColors button_colors(ButtonStyle style, bool enabled, float hover) {
    if (!enabled) return theme::kDisabledButton;
    if (style == ButtonStyle::Ghost) {
        const float h = std::clamp(hover, 0.0f, 1.0f);
        const auto alpha = [](float a) { return static_cast<Color>(std::lround(a)) << 24; };
        // A ghost button fades in through alpha, not through a change of colour: at half hover the
        // fill's alpha is 128 and the border's 89. The colour constants are OR-ed in, so their top
        // byte must be clear or the fade is lost. At rest the alpha is 0, which draw_button takes
        // as having no body.
        return {alpha(255 * h) | theme::kGhostButtonStartRgb, alpha(255 * h) | theme::kGhostButtonEndRgb,
                alpha(177 * h) | theme::kGhostButtonBorderRgb, mix(theme::kInkMuted, theme::kInkBright, hover)};
    }
    Style s{};
    switch (style) {
        case ButtonStyle::Primary:
        case ButtonStyle::Record:
            s = {theme::kPrimaryButton, theme::kPrimaryButtonHovered};
            break;
        case ButtonStyle::Danger:
            s = {theme::kDangerButton, theme::kDangerButtonHovered};
            break;
        case ButtonStyle::Secondary:
        case ButtonStyle::Ghost:  // returned above
            s = {theme::kSecondaryButton, theme::kSecondaryButtonHovered};
            break;
    }
    return {mix(s.rest.start, s.hovered.start, hover), mix(s.rest.end, s.hovered.end, hover),
            mix(s.rest.border, s.hovered.border, hover), mix(s.rest.label, s.hovered.label, hover)};
}

}  // namespace

// A disabled button keeps the default feedback and records no hit region, so its target can be
// passed in as usual without becoming clickable.
void draw_button(UiState& ui, paint::Painter& painter, Rect rect, std::string_view label, const UiTarget& target,
                 ButtonStyle style, bool enabled) {
    Feedback f;
    if (enabled) f = feedback_of(ui, target);
    const ButtonColors colors = button_colors(style, enabled, f.hover);
    const float radius = rect.height >= 34 ? 8.0f : 6.0f;
    const float p = std::min(f.press, 1.0f);
    // A press shrinks the body by up to one pixel on each side, while the label below moves down
    // by the press value.
    const Rect body{rect.x + p, rect.y + p, rect.width - 2 * p, rect.height - 2 * p};
    // False for a ghost button at rest: fill, press shade and border are all skipped, and only the
    // label and any focus ring are drawn.
    if ((colors.start >> 24) != 0) {
        paint::fill_kept_rounded_gradient(painter, body, radius, colors.start, colors.end);
        if (f.press > 0.005f)
            paint::fill_rounded_rect(painter, body, radius,
                                     with_alpha(theme::kButtonPressRgb, std::min(f.press, 1.0f) * 56 / 255));
        paint::stroke_rounded_rect(painter, body, radius, colors.border);
    }
    // The ring surrounds the full rectangle rather than the shrinking body, so it holds still
    // during a press.
    if (f.focus > 0.005f)
        paint::stroke_rounded_rect(painter, {rect.x - 2, rect.y - 2, rect.width + 4, rect.height + 4}, radius + 2,
                                   with_alpha(theme::kFocusRgb, std::min(f.focus, 1.0f)));
    paint::draw_text(painter, {rect.x, rect.y + f.press, rect.width, rect.height}, label,
                     rect.height >= 38 ? theme::kTextLabel : theme::kTextSmall, colors.label, FontStyle::Regular,
                     Align::Centre, FontRole::Semibold);
    // The region is the full rectangle too; with the shrunken body, a pointer at the very edge
    // would fall off the button as it went down.
    if (enabled) add_hit_region(ui, target, rect.x, rect.y, rect.width, rect.height);
}

void add_clickable_area(UiState& ui, paint::Painter& painter, Rect rect, Rect visible, const UiTarget& target,
                        bool enabled) {
    add_clickable_area(ui, painter, rect, visible, target, enabled, rect);
}

// Paints its feedback over whatever is already there, so draw the content first. The hit region is
// cut to the visible rectangle, but the feedback is drawn whole: a row from 90 to 130 in a view
// that ends at 100 can be clicked from 90 to 100 only.
void add_clickable_area(UiState& ui, paint::Painter& painter, Rect rect, Rect visible, const UiTarget& target,
                        bool enabled, Rect feedback) {
    if (!enabled) return;
    const float x0 = std::max(rect.x, visible.x);
    const float y0 = std::max(rect.y, visible.y);
    const float x1 = std::min(rect.x + rect.width, visible.x + visible.width);
    const float y1 = std::min(rect.y + rect.height, visible.y + visible.height);
    // Rectangles that merely touch leave no area and count as hidden. Written as negations, the
    // tests also turn away an edge that is not a number.
    if (!(x1 > x0) || !(y1 > y0)) return;
    const Feedback f = feedback_of(ui, target);
    if (f.press > 0.005f)
        paint::fill_rounded_rect(painter, feedback, 6,
                                 with_alpha(theme::kPressRgb, std::min(f.press, 1.0f) * 43 / 255));
    // Hover and focus share one outline and the stronger wins: full hover with focus at 0.5 gives
    // 0.8, and full focus gives 1.
    const float outline = std::max(0.8f * f.hover, f.focus);
    if (outline > 0.005f)
        paint::stroke_rounded_rect(painter, feedback, 6, with_alpha(theme::kFocusRgb, std::min(outline, 1.0f)));
    add_hit_region(ui, target, x0, y0, x1 - x0, y1 - y0);
}

// Works on the card as the last frame drew it, and returns true only when the offset really
// changed. An amount that is not finite is refused, since a NaN would pass through the clamp and
// stay in the state.
bool scroll_notice_detail(UiState& ui, float x, float y, float amount) {
    if (!ui.notice_card || !ui.notice_card->rect.contains(x, y) || !std::isfinite(amount)) return false;
    const float moved = std::clamp(ui.notice_detail_scroll + amount, 0.0f, ui.notice_card->furthest);
    if (moved == ui.notice_detail_scroll) return false;
    ui.notice_detail_scroll = moved;
    return true;
}

bool notice_banner_shown(const FrameView& view) { return !view.status.empty() || view.sign_in_waiting; }

// Setting the lowest bit turns a hash of 6 into 7, so two hashes that differ only in that bit
// share a key.
std::uint64_t notice_text_key(std::string_view text) {
    // Never 0, which stands for no detail shown.
    return static_cast<std::uint64_t>(std::hash<std::string_view>{}(text)) | 1;
}

namespace {

// The whole of a status text the banner cuts, on a card above it that
// covers (and takes the clicks of) what lies under it; a click puts it away.
// The text is measured as it is drawn; a text taller than the room above
// the banner scrolls under the wheel, with a bar that tells how far.
void draw_notice_detail(UiState& ui, paint::Painter& painter, Rect banner, std::string_view text, bool error) {
    constexpr float pad = 12;
    constexpr float size = theme::kTextBody;
    const FontRole role = error ? FontRole::Semibold : FontRole::Text;
    const float width = banner.width - 2 * pad;
    // Measured with the same width, size and font as the drawing below; if these drift apart, the
    // card's height no longer matches its text.
    const float whole =
        paint::scrolled_text_height(painter, {banner.x + pad, 0, width, 0}, text, size, FontStyle::Regular, role);
    // Two device pixels spare, wherever the card lands; three sizes at
    // least, where every backend wraps.
    const float wanted = std::max(whole + 2 / std::max(painter.scale(), 0.01f), 3 * size);
    // The card ends 8 above the banner and grows upwards until 8 below the title bar. With the
    // banner at 500 and 100 wanted, top is 368 and the height 124, which is the text plus both
    // pads. Once the title bar limits it, the text box is shorter than the text and scrolls.
    const float top = std::max(theme::kTitleBarHeight + 8, banner.y - 8 - wanted - 2 * pad);
    const Rect card{banner.x, top, banner.width, banner.y - 8 - top};
    // A region that overlaps the card even partly goes as a whole, while one that only shares an
    // edge stays. This reaches only regions recorded so far, so whatever lies under the card must
    // be drawn before it.
    std::erase_if(ui.hit_regions, [&](const HitRegion& r) {
        return r.x < card.x + card.width && card.x < r.x + r.width && r.y < card.y + card.height &&
               card.y < r.y + r.height;
    });
    paint::fill_rounded_rect(painter, card, 10, error ? theme::kNoticeErrorFill : theme::kNoticeFill);
    paint::stroke_rounded_rect(painter, card, 10, error ? theme::kDanger : theme::kAccent);
    const Rect box{card.x + pad, card.y + pad, width, card.height - 2 * pad};
    const paint::ScrolledText shown =
        paint::draw_scrolled_text_block(painter, box, text, size, error ? theme::kDanger : theme::kInkMuted,
                                        FontStyle::Regular, role, ui.notice_detail_scroll);
    // A text that fits has no scroll range and no bar, which also keeps the divisions below from
    // dividing by zero.
    if (shown.furthest > 0 && shown.height > 0) {
        const Rect track{card.x + card.width - 7, box.y, 3, box.height};
        // The thumb's share of the track is the box's share of the text, but at least 12 high. A
        // box of 100 over a text of 400 gives 25; at half the scroll range the thumb starts 37.5
        // down the track.
        const float thumb = std::max(track.height * box.height / shown.height, 12.0f);
        paint::fill_rounded_rect(painter, track, 1.5f, with_alpha(theme::kInkMuted, 0.18f));
        paint::fill_rounded_rect(
            painter, {track.x, track.y + (track.height - thumb) * shown.shift / shown.furthest, track.width, thumb},
            1.5f, error ? theme::kDanger : theme::kAccent);
    }
    ui.notice_card = UiState::NoticeCard{{card.x, card.y, card.width, card.height}, shown.furthest, shown.shift};
    // Recorded after the erase above, which would otherwise remove the card's own region.
    add_hit_region(ui, target::NoticeDetail{0}, card.x, card.y, card.width, card.height);
}

}  // namespace

void draw_notice_banner(UiState& ui, paint::Painter& painter, Rect rect, const FrameView& view) {
    std::string text = view.status;
    if (text.empty() && view.sign_in_waiting) text = "Approve the connection in your browser.";
    if (!text.empty()) {
        const bool error = view.status_is_error;
        const FontRole role = error ? FontRole::Semibold : FontRole::Text;
        paint::fill_rounded_rect(painter, rect, 10, error ? theme::kNoticeErrorFill : theme::kNoticeFill);
        paint::draw_text(painter, {rect.x + 7, rect.y, 24, rect.height}, glyph(error ? 0xE7BA : 0xE946), 15,
                         error ? theme::kDanger : theme::kAccent, FontStyle::Regular, Align::Centre, FontRole::Icon);
        // The 45 is the 37 taken by the icon on the left and 8 spare on the right; a redirect
        // takes 137 more, its button of 132 and a gap of 5. A banner of 600 with a redirect leaves
        // 418.
        float width = std::max(rect.width - 45 - (view.redirect ? 137 : 0), 0.0f);
        // A text the line cuts can always be read whole: "Show all" opens it.
        const bool cut = !paint::text_fits(painter, {rect.x + 37, rect.y, width, rect.height}, text, theme::kTextBody,
                                           FontStyle::Regular, role);
        const std::uint64_t key = notice_text_key(text);
        // Asking for cut as well means the card is not drawn once a wider window shows the text
        // whole, even though its key is still stored.
        const bool detail = cut && ui.notice_detail == key;
        if (cut) {
            // The text gives up room for the button only after it was measured at full width, so a
            // text that just fits does not get a button it has no need of.
            width = std::max(width - kNoticeMoreWidth - 4, 0.0f);
            draw_button(ui, painter, {rect.x + 37 + width + 4, rect.y + 4, kNoticeMoreWidth, rect.height - 8},
                        detail ? "Hide" : "Show all", target::NoticeDetail{detail ? 0 : key}, ButtonStyle::Ghost, true);
        }
        const Rect text_rect{rect.x + 37, rect.y, width, rect.height};
        paint::draw_text(painter, text_rect, text, theme::kTextBody, error ? theme::kDanger : theme::kInkMuted,
                         FontStyle::Regular, Align::Left, role);
        if (detail) draw_notice_detail(ui, painter, rect, text, error);
    }
    // Stands outside the text's condition: the button is drawn even when there is no status to
    // show.
    if (view.redirect)
        draw_button(ui, painter, {rect.x + rect.width - 132, rect.y, 132, 33}, "Server Info  \u2197",
                    action_target(app_action::OpenRedirect{}), ButtonStyle::Secondary, true);
}

// The action decides the icon and colours, and the height decides the layout: below 72 the button
// sits to the right of the text, otherwise underneath it.
void draw_action_card(UiState& ui, paint::Painter& painter, Rect r, std::string_view title, std::string_view detail,
                      std::string_view button_label, const AppAction& action, bool enabled) {
    paint::draw_card(painter, r, 12);
    const bool overlay = std::holds_alternative<app_action::ToggleOverlay>(action);
    const std::string icon = glyph(overlay ? 0xE7F4 : 0xE8A7);
    const Color icon_color = overlay ? theme::kOverlayCardIcon : theme::kPanelCardIcon;
    const Color tile_color = overlay ? theme::kOverlayCardTile : theme::kPanelCardTile;
    Rect button;
    if (r.height < 72) {
        const Rect tile{r.x + 8, r.y + 14, 28, 28};
        paint::fill_rounded_rect(painter, tile, 7, tile_color);
        paint::draw_text(painter, tile, icon, 15, icon_color, FontStyle::Regular, Align::Centre, FontRole::Icon);
        paint::draw_text(painter, {r.x + 41, r.y + 2, r.width - 130, 28}, title, theme::kTextLabel, theme::kInk,
                         FontStyle::Regular, Align::Left, FontRole::Semibold);
        // Matches this exact wording only; any other detail passes unchanged, so rewording it at
        // the caller also drops the short form here.
        const std::string_view shown = detail == "Windowed or borderless" ? "Window / borderless" : detail;
        paint::draw_text(painter, {r.x + 41, r.y + 24, r.width - 126, 25}, shown, theme::kTextSmall, theme::kInkMuted,
                         FontStyle::Regular, Align::Left, FontRole::Semibold);
        // The title ends 89 from the right edge and the detail 85, so both stop short of the
        // button, which starts at 82.
        button = {r.x + r.width - 82, r.y + 13, 74, 30};
    } else {
        const Rect tile{r.x + 14, r.y + 16, 34, 34};
        paint::fill_rounded_rect(painter, tile, 10, tile_color);
        paint::draw_text(painter, tile, icon, 17, icon_color, FontStyle::Regular, Align::Centre, FontRole::Icon);
        paint::draw_text(painter, {r.x + 57, r.y + 8, r.width - 64, 29}, title, theme::kTextLarge, theme::kInk,
                         FontStyle::Regular, Align::Left, FontRole::Semibold);
        paint::draw_text(painter, {r.x + 57, r.y + 32, r.width - 64, 26}, detail, theme::kTextSmall, theme::kInkMuted,
                         FontStyle::Regular, Align::Left, FontRole::Text);
        button = {r.x + r.width - 121, r.y + 69, 103, 27};
    }
    draw_button(ui, painter, button, button_label, action_target(action), ButtonStyle::Secondary, enabled);
}

void draw_backdrop_gradient(paint::Painter& painter, float w, float h) {
    // The main frame paints over the previous frame's bytes without clearing
    // them: the gradient's rectangle reaches past every edge, so this must
    // stay opaque.
    static_assert((theme::kBackdropTop >> 24) == 0xff && (theme::kBackdropBottom >> 24) == 0xff);
    paint::fill_rounded_gradient(painter, {-2, -2, w + 4, h + 4}, 1, theme::kBackdropTop, theme::kBackdropBottom);
}

// Bounds are fractions of the window, so the glows scale with it and reach past its edges. At a
// width of 1000 the left one spans -730 to 630 and the right one 520 to 1470, overlapping in the
// middle.
std::array<paint::Glow, 2> backdrop_glows(float w, float h) {
    return {{{{-0.73f * w, -0.78f * h, 1.36f * w, 2.05f * h}, theme::kBackdropGlowLeft},
             {{0.52f * w, -0.86f * h, 0.95f * w, 1.9f * h}, theme::kBackdropGlowRight}}};
}

namespace {

// The kept backdrop, when it was painted for this surface's size and scale.
paint::BackdropCache* kept_backdrop(paint::Painter& painter) {
    paint::Surface& surface = painter.surface();
    auto& cache = painter.resources().backdrop_cache;
    // An entry without pixels only notes a size and does not count as kept. The pointer leads into
    // the painter's resources, so don't hold it across draw_backdrop, which may replace the entry.
    if (cache && cache->width == surface.width() && cache->height == surface.height() &&
        cache->scale == painter.scale() && cache->pixels)
        return &*cache;
    return nullptr;
}

}  // namespace

std::vector<paint::PixelBox> backdrop_holes(paint::Painter& painter) {
    const paint::BackdropCache* kept = kept_backdrop(painter);
    return kept ? kept->laid_twice : std::vector<paint::PixelBox>{};
}

// Belongs after the frame's painting, when the opaque boxes are known. If one frame lays A and B
// and the next lays B and C, only B is noted as laid twice.
void note_backdrop_cover(paint::Painter& painter) {
    paint::BackdropCache* kept = kept_backdrop(painter);
    if (!kept) return;
    // A few cards a page: more would be a list of them, which moves.
    constexpr std::size_t kMostNoted = 32;
    const auto& laid = painter.opaque_laid();
    kept->laid_twice.clear();
    for (const paint::PixelBox& box : laid)
        if (std::ranges::find(kept->laid_last, box) != kept->laid_last.end() && kept->laid_twice.size() < kMostNoted)
            kept->laid_twice.push_back(box);
    // Must follow the comparison above; done earlier, this frame's boxes would match themselves
    // and pass as laid twice.
    kept->laid_last.assign(laid.begin(), laid.begin() + static_cast<std::ptrdiff_t>(std::min(laid.size(), kMostNoted)));
}

// Comes first in a frame, because the copy is taken from the surface itself and would hold
// anything painted before. Holes matter only when a kept copy is used: their pixels are left as
// they were, so the caller must cover them with opaque drawing.
void draw_backdrop(paint::Painter& painter, float w, float h, std::span<const paint::PixelBox> holes) {
    paint::Surface& surface = painter.surface();
    auto& cache = painter.resources().backdrop_cache;
    const std::size_t bytes = static_cast<std::size_t>(surface.stride()) * static_cast<std::size_t>(surface.height());
    if (const paint::BackdropCache* kept = kept_backdrop(painter)) {
        paint::copy_pixels_except(surface, *kept->pixels, holes);
        return;
    }
    draw_backdrop_gradient(painter, w, h);
    for (const paint::Glow& glow : backdrop_glows(w, h)) paint::fill_glow(painter, glow.bounds, glow.centre);
    // Above 32 MiB nothing is kept and the backdrop is painted afresh each frame. A stride of
    // 15,360 bytes over 2,160 rows makes 33,177,600 bytes and still fits.
    if (bytes > 33'554'432) {
        cache.reset();
        return;
    }
    // The copy is kept from the second frame at a size on: the first one
    // only notes the size. Copying into fresh memory would cost the first
    // frame, the one start-up waits for, several milliseconds of page
    // faults, and a size that lasts one frame (a live resize) never repays it.
    const bool seen = cache && cache->width == surface.width() && cache->height == surface.height() &&
                      cache->scale == painter.scale();
    paint::BackdropCache kept;
    if (seen) {
        // If the surface cannot be made, the entry below still notes the size without pixels, so
        // the next frame paints the backdrop and tries again.
        if (auto copy = paint::create_surface(surface.width(), surface.height(), paint::SurfaceUse::Kept); copy.ok()) {
            // Copies whole rows with their padding, which relies on both surfaces having the same
            // stride for the same size.
            std::memcpy(copy->data(), surface.data(), bytes);
            kept.pixels = std::move(copy).value();
        }
    }
    kept.width = surface.width();
    kept.height = surface.height();
    kept.scale = painter.scale();
    // The new entry starts with empty box lists, so holes noted for an earlier size or copy cannot
    // be applied to this one.
    cache = std::move(kept);
}

// The title has its own left edge and may run wider than the content, while the subtitle keeps to
// the content column.
void draw_page_heading(paint::Painter& painter, float width, std::string_view title, std::string_view subtitle,
                       const theme::PageHeading& heading) {
    paint::draw_text(painter,
                     {heading.title_x, heading.title_top, width + heading.title_extra_width, heading.title_height},
                     title, heading.title_size, theme::kInk, FontStyle::Bold, Align::Left, FontRole::Display);
    paint::draw_text(painter, {theme::kContentLeft, heading.subtitle_top, width, heading.subtitle_height}, subtitle,
                     heading.subtitle_size, theme::kInkMuted, FontStyle::Regular, Align::Left, FontRole::Text);
}

}  // namespace ui
