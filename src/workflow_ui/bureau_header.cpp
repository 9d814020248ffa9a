/*
 * Paints the bureau banner in layers: a gradient, a faint oversized badge as watermark, the
 * outline, then the badge and three lines of text. bureau_header_look turns the rectangle's width
 * and the action type into sizes and wording, and draw_bureau_header lays everything out from that
 * result. The watermark clips itself to the same rounded corners, so it can run past the banner
 * without touching the page.
 */
#include "workflow_ui/bureau_header.h"

#include "paint/artwork.h"
#include "paint/primitives.h"
#include "workflow_ui/layout.h"

namespace workflow_ui {

namespace {

// The badge kinds of the artwork.
constexpr std::uint8_t kCadetBadge = 1;
constexpr std::uint8_t kPersonnelBadge = 0;

std::uint8_t badge_kind(bool cadet) { return cadet ? kCadetBadge : kPersonnelBadge; }

// The banner's gradient: a green or a blue tint into the same dark.
constexpr paint::Color kCadetTop = 0xFF253433u;
constexpr paint::Color kPersonnelTop = 0xFF293640u;
constexpr paint::Color kBannerBottom = 0xFF19252Eu;

}  // namespace

BureauHeaderLook bureau_header_look(paint::Rect rect, workflow::ActionType type) {
    BureauHeaderLook look;
    look.cadet = type == workflow::ActionType::CadetTraining;
    look.wide = rect.width >= 670;
    look.badge_size = look.wide ? 76.0f : 65.0f;
    look.title_size = look.wide ? 33.0f : 29.0f;
    look.watermark_opacity = look.wide ? 0.21f : 0.09f;
    look.bureau_name = look.cadet ? "Morvane Cadet Processing Bureau" : "Morvane Personnel Bureau";
    return look;
}

void draw_bureau_header(paint::Painter& painter, paint::Rect rect, workflow::ActionType type, std::string_view title,
                        std::string_view subtitle) {
    const BureauHeaderLook look = bureau_header_look(rect, type);
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const float s = look.badge_size;

    paint::fill_kept_rounded_gradient(painter, rect, 10, look.cadet ? kCadetTop : kPersonnelTop, kBannerBottom);
    // Drawn after the gradient and before the outline, so that the outline, badge and text stay on
    // top of the watermark.
    draw_bureau_watermark(painter, rect, look.cadet, look.wide);
    paint::stroke_rounded_rect(painter, rect, 10, theme::kRule);

    paint::draw_bureau_badge(painter, {x + 15, y + (h - s) / 2, s, s}, badge_kind(look.cadet), 1);

    const float tx = x + 15 + s + 15;
    // The wide layout keeps 106 pixels free on the right: at a width of 700, tx is x + 106 and tw
    // is 488.
    const float tw = x + w - tx - (look.wide ? 106.0f : 12.0f);
    paint::draw_text(painter, {tx, y + 7, tw, 21}, look.bureau_name, theme::kTextSmall, theme::kReportAccent,
                     paint::FontStyle::Regular, paint::Align::Left, paint::FontRole::Semibold);
    paint::draw_text(painter, {tx - 1, y + 26, tw + 1, 39}, title, look.title_size, theme::kInk, paint::FontStyle::Bold,
                     paint::Align::Left, paint::FontRole::Display);
    paint::draw_text(painter, {tx, y + 64, tw, h - 67}, subtitle, theme::kTextBody, theme::kInkQuiet,
                     paint::FontStyle::Regular, paint::Align::Left, paint::FontRole::Text);
}

void draw_bureau_watermark(paint::Painter& painter, paint::Rect rect, bool cadet, bool wide) {
    auto saved = painter.save_state();
    // A banner too small for its corner arcs shows no watermark rather than
    // one spilling over the page.
    if (!painter.clip_rounded_rect(rect, 10)) return;
    // About three quarters of the badge's width lies inside the right edge. For a height of 100
    // the size is 228, starting 175.56 left of that edge and 52.44 above the top, and the clip
    // cuts off the rest.
    const float size = 2.28f * rect.height;
    paint::draw_bureau_badge(painter, {rect.x + rect.width - 0.77f * size, rect.y - 0.23f * size, size, size},
                             badge_kind(cadet), wide ? 0.21f : 0.09f);
}

}  // namespace workflow_ui
