/*
 * Paints a modal card that reports on evidence uploads, from plain data handed in for each draw.
 * upload_status_card_rect fixes the card's size from the row count and its place from the
 * animation value; the draw function then lays the rows out from the card's top and the message
 * and buttons from its bottom. The two flags needs_attention and closable choose the title and
 * which buttons appear. Buttons only record targets for evidence or app actions; the view itself
 * is not changed.
 */
#include "workflow_ui/upload_status.h"

#include <algorithm>

#include <fmt/format.h>

#include "paint/primitives.h"
#include "paint/theme.h"
#include "ui/animation.h"
#include "ui/app_action.h"
#include "ui/ui_target.h"
#include "ui/widgets.h"

namespace workflow_ui {
namespace {

namespace L = upload_status_layout;
using paint::Align;
using paint::FontRole;
using paint::FontStyle;

constexpr paint::Color kBackdrop = paint::theme::kDialogShade;
constexpr paint::Color kEyebrow = paint::theme::kAccent;
constexpr paint::Color kTitle = paint::theme::kInk;
constexpr paint::Color kStatusText = paint::theme::kInkMuted;
constexpr paint::Color kTrack = paint::theme::kCardBorder;
constexpr paint::Color kFill = paint::theme::kAccent;

// Takes the action by value and moves it into the target, so callers can pass a temporary of one
// of the evidence actions.
ui::UiTarget evidence_target(ui::EvidenceAction action) {
    return ui::action_target(ui::app_action::Evidence{std::move(action)});
}

}  // namespace

// A window 1280 wide gives the full 560, one of 600 gives 528. Two rows make the card 195 + 108 =
// 303 high, and from five rows on it stays at 465. The card is centred below the title bar; at v =
// 0 it sits 12 lower, at v = 1 in place.
paint::Rect upload_status_card_rect(float window_width, float window_height, std::size_t row_count, float v) {
    const float width = std::min(window_width - L::kSideMargin, L::kMaxWidth);
    const float height = L::kBaseHeight + L::kRowHeight * static_cast<float>(std::min(row_count, L::kMaxRows));
    const float area_top = paint::theme::kTitleBarHeight;
    const float area_height = window_height - area_top;
    const float x = (window_width - width) / 2;
    const float y = area_top + (area_height - height) / 2 + (1 - v) * L::kSlide;
    return {x, y, width, height};
}

void draw_evidence_upload_status(ui::UiState& ui, paint::Painter& painter, float window_width, float window_height,
                                 const UploadStatusView& view) {
    const float v = std::clamp(ui::transition_value(ui.overlay_transition, ui.paint_now()), 0.0f, 1.0f);
    // The shade starts below the title bar, which stays unshaded.
    painter.fill_rect({0, paint::theme::kTitleBarHeight, window_width, window_height - paint::theme::kTitleBarHeight},
                      kBackdrop);
    const paint::Rect card = upload_status_card_rect(window_width, window_height, view.rows.size(), v);
    paint::draw_card(painter, card, 12);

    const float left = card.x + L::kInset;
    const float w = card.width - 2 * L::kInset;
    paint::draw_text(painter, {left, card.y + 9, w, 18}, "RECORD EVIDENCE", 12, kEyebrow, FontStyle::Bold, Align::Left,
                     FontRole::Semibold);
    paint::draw_text(painter, {left, card.y + 30, w, 36},
                     view.needs_attention || view.closable ? "Evidence needs attention" : "Saving evidence", 25, kTitle,
                     FontStyle::Regular, Align::Left, FontRole::Display);

    // Must use the same cap as the card's height, or rows would run into the message. Rows past
    // the fifth are not shown.
    const std::size_t shown = std::min(view.rows.size(), L::kMaxRows);
    for (std::size_t k = 0; k < shown; ++k) {
        const UploadStatusRow& row = view.rows[k];
        const float top = card.y + L::kFirstRowTop + L::kRowHeight * static_cast<float>(k);
        // The percent is a byte and could hold up to 255; the cap keeps the text and the bar's
        // target within 100%.
        const unsigned percent = std::min<unsigned>(row.percent, 100);
        paint::draw_text(painter, {left, top, w * 0.55f, 27}, row.title, 13, kTitle, FontStyle::Regular, Align::Left,
                         FontRole::Text);
        paint::draw_text(painter, {left + w * 0.55f, top, w * 0.45f, 27}, fmt::format("{} · {}%", row.status, percent),
                         12, kStatusText, FontStyle::Regular, Align::Centre, FontRole::Text);
        const paint::Rect track{left, top + L::kTrackOffset, w, L::kTrackHeight};
        paint::fill_rounded_rect(painter, track, 2, kTrack);
        const float share = ui::row_highlight_value(ui, k, static_cast<float>(percent) / 100.0f);
        // At a share of zero only the bare track shows.
        if (share > 0) paint::fill_rounded_rect(painter, {track.x, track.y, w * share, track.height}, 2, kFill);
    }

    const float bottom = card.y + card.height;
    paint::draw_text(painter, {left, bottom - L::kMessageFromBottom, w, L::kMessageHeight}, view.message, 13,
                     kStatusText, FontStyle::Regular, Align::Left, FontRole::Text);

    // The buttons start 6 below the message box and end 16 above the card's edge.
    const float buttons_top = bottom - L::kButtonsFromBottom;
    // Needing attention wins over closable: Close appears only without that flag, and it sends the
    // same BackToReview action as the button further down. With neither flag the card has no
    // buttons.
    if (!view.needs_attention) {
        // "Back to review" forgets nothing here but the card itself.
        if (view.closable) {
            ui::draw_button(ui, painter, {left + w - L::kBackWidth, buttons_top, L::kBackWidth, L::kButtonHeight},
                            "Close", evidence_target(ui::evidence_action::BackToReview{}), ui::ButtonStyle::Secondary,
                            true);
        }
        return;
    }
    ui::draw_button(ui, painter, {left, buttons_top, L::kBackWidth, L::kButtonHeight}, "Back to review",
                    evidence_target(ui::evidence_action::BackToReview{}), ui::ButtonStyle::Secondary, true);
    // The optional button is centred between the outer two. On a full-width card the inner width
    // is 516, so the three span 0-132, 185-331 and 370-516.
    if (view.server_info) {
        ui::draw_button(
            ui, painter, {left + (w - L::kWideButtonWidth) / 2, buttons_top, L::kWideButtonWidth, L::kButtonHeight},
            "Open Server Info", ui::action_target(ui::app_action::OpenRedirect{}), ui::ButtonStyle::Secondary, true);
    }
    ui::draw_button(ui, painter, {left + w - L::kWideButtonWidth, buttons_top, L::kWideButtonWidth, L::kButtonHeight},
                    "Retry upload", evidence_target(ui::evidence_action::RetryUpload{}), ui::ButtonStyle::Primary,
                    true);
}

}  // namespace workflow_ui
