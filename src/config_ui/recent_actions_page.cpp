/*
 * Draws the Recent actions page anew from the entries and the UI state it is given. Without a
 * sign-in or without entries it shows one message card with a button; otherwise it lists the page
 * of entries that ui.list_page selects. That number is the only state it changes directly: it is
 * brought into range on each listing, before the rows and the pager are laid out from it. Buttons
 * are given targets to carry, and no action is run here.
 */
#include "config_ui/recent_actions_page.h"

#include <algorithm>
#include <cmath>

#include "core/time.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "ui/widgets.h"

namespace config_ui {

using paint::Align;
using paint::FontRole;
using paint::FontStyle;

namespace {

using paint::theme::kInk;
constexpr paint::Color kRecentMuted = paint::theme::kInkMuted;
constexpr float kRecentLeft = paint::theme::kContentLeft;

// One card under the heading: a message with a button when there is
// nothing to list, else a page of 57-pixel rows (as many as the page height
// less 259 holds), with the pager 12 below the card.
constexpr float kCardTop = 144;
constexpr float kCardRadius = 9;
constexpr float kRowPitch = 57;
// Covers the 144 above the card and 115 below the last row, where the pager takes 12 + 30.
constexpr float kRowsHeightInset = 259;
constexpr float kEmptyCardHeight = 160;
constexpr float kPagerGap = 12;
constexpr float kRowTextLeft = kRecentLeft + 19;

}  // namespace

// A height of 700 gives 441 / 57 = 7.7, so 7 rows. The result is never below 1, even for a tiny or
// negative height, because the caller divides by it.
std::size_t recent_actions_rows_per_page(float h) {
    const float rows = std::floor((h - kRowsHeightInset) / kRowPitch);
    return rows >= 1 ? static_cast<std::size_t>(rows) : 1;
}

void draw_recent_actions_page(ui::UiState& ui, paint::Painter& painter, float w, float h, bool signed_in,
                              bool request_in_flight, std::span<const settings::Entry> entries) {
    const float o = paint::theme::content_width(w);
    ui::draw_page_heading(painter, o, "Recent actions",
                          "Reopen actions and training records saved from this companion.",
                          paint::theme::kCompactPageHeading);
    // Being signed out hides entries even when some are passed. Returning from this branch also
    // guarantees a non-empty list below, where entries.size() - 1 would otherwise wrap around.
    if (!signed_in || entries.empty()) {
        paint::draw_card(painter, {kRecentLeft, kCardTop, o, kEmptyCardHeight}, kCardRadius);
        paint::draw_text(painter, {kRecentLeft + 22, kCardTop + 26, o - 44, 35},
                         signed_in ? "No recent actions yet" : "Sign in to view recent actions", 18, kInk,
                         FontStyle::Regular, Align::Centre, FontRole::Semibold);
        paint::draw_text(painter, {kRecentLeft + 22, kCardTop + 66, o - 44, 22},
                         signed_in ? "Actions you save in the companion will appear here."
                                   : "Activity is scoped to your Ostrel account.",
                         paint::theme::kTextBody, kRecentMuted, FontStyle::Regular, Align::Centre, FontRole::Text);
        const paint::Rect button{kRecentLeft + o / 2 - 70, kCardTop + 103, 140, 35};
        if (signed_in)
            ui::draw_button(ui, painter, button, "Open actions", ui::page_target(ui::Page::PersonnelActions),
                            ui::ButtonStyle::Primary, !request_in_flight);
        else
            ui::draw_button(ui, painter, button, "Sign in with Ostrel", ui::action_target(ui::app_action::SignIn{}),
                            ui::ButtonStyle::Primary, !request_in_flight);
        return;
    }
    const std::size_t rows = recent_actions_rows_per_page(h);
    // The index of the last page, counted from 0. With 7 rows, 23 entries give 22 / 7 = 3 and 21
    // give 20 / 7 = 2, so a full last page is not followed by an empty one.
    const std::size_t last = (entries.size() - 1) / rows;
    const std::uint64_t asked = ui.list_page;
    const std::size_t page = static_cast<std::size_t>(std::min<std::uint64_t>(asked, last));
    // Stored back because the list may have shrunk or the window grown since the page was chosen.
    // Otherwise "Previous" could have to count down through pages that no longer exist.
    ui.list_page = page;
    const std::size_t begin = rows * page;
    // The last page may be short: 23 entries at 7 rows leave 21 and 22 on page 3, and the card
    // shrinks to 2 × 57 = 114.
    const std::size_t end = std::min(rows * (page + 1), entries.size());
    const float card_h = static_cast<float>(end - begin) * kRowPitch;
    paint::draw_card(painter, {kRecentLeft, kCardTop, o, card_h}, kCardRadius);
    for (std::size_t i = begin; i < end; ++i) {
        const settings::Entry& e = entries[i];
        const float y = kCardTop + kRowPitch * static_cast<float>(i - begin);
        // The line belongs to the top of a row, and the first row has none, so lines appear only
        // between rows.
        if (i > begin) painter.fill_rect({kRecentLeft + 14, y, o - 28, 1}, paint::theme::kSeparator);
        const std::string title = !e.title.empty() ? e.title : e.cadet ? "Cadet training" : "Personnel action";
        // The text ends 111 before the card's right edge and the button starts 88 before it, so a
        // long title stays clear of the button.
        paint::draw_text(painter, {kRowTextLeft, y + 3, o - 130, 26}, title, paint::theme::kTextLabel, kInk,
                         FontStyle::Regular, Align::Left, FontRole::Semibold);
        std::string status = e.status;
        // Works on a copy, as the entries are read-only here: "in_review" is shown as "in review".
        std::replace(status.begin(), status.end(), '_', ' ');
        const std::string detail = fmt::format("{} #{}  \u00b7  {}  \u00b7  {}", e.cadet ? "Training" : "Action", e.id,
                                               status, core::format_local(e.recorded, "%d %b, %H:%M"));
        paint::draw_text(painter, {kRowTextLeft, y + 27, o - 127, 23}, detail, paint::theme::kTextSmall, kRecentMuted,
                         FontStyle::Regular, Align::Left, FontRole::Semibold);
        // The button names the record by its kind and number rather than by its row, so it does
        // not depend on the order of the list.
        const workflow::WorkflowMessage open = workflow::workflow_message::OpenRecordNumber{e.cadet, e.id};
        ui::draw_button(ui, painter, {kRecentLeft + o - 88, y + 14, 71, 29}, "Open",
                        ui::action_target(ui::app_action::Workflow{open}), ui::ButtonStyle::Secondary,
                        !request_in_flight);
    }
    // A list that exactly fills one page gets no pager.
    if (entries.size() > rows) {
        const float pager = card_h + (kCardTop + kPagerGap);
        paint::draw_text(painter, {kRecentLeft + 4, card_h + (kCardTop + kPagerGap + 1), o - 180, 24},
                         fmt::format("Page {} of {}", page + 1, last + 1), paint::theme::kTextSmall, kRecentMuted,
                         FontStyle::Regular, Align::Left, FontRole::Text);
        ui::draw_button(ui, painter, {kRecentLeft + o - 164, pager, 80, 30}, "Previous", ui::target::PreviousListPage{},
                        ui::ButtonStyle::Secondary, page > 0);
        // Testing the number before it was clamped gives the same answer as the clamped one: a
        // number past the end is not below last either.
        ui::draw_button(ui, painter, {kRecentLeft + o - 75, pager, 75, 30}, "Next", ui::target::NextListPage{},
                        ui::ButtonStyle::Secondary, asked < last);
    }
}

}  // namespace config_ui
