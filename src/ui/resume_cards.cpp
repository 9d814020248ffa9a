/*
 * Lays out the resume cards in one row and makes each of them clickable. draw_resume_cards first
 * settles how many cards of each kind get a place, then sizes the cards to share the whole width,
 * and last fills them kind by kind from the front of each list. A card's PaletteCommand becomes
 * its hit target, so a click takes the same path as the palette's entry. No choice of cards is
 * kept between calls.
 */
#include "ui/resume_cards.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fmt/format.h"
#include "paint/primitives.h"
#include "paint/theme.h"
#include "ui/widgets.h"

namespace ui {

using paint::Align;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;

namespace {

// Unknown readiness is tested first, so checks_left is not read until it is known. One clip with
// two checks left gives "1 clip" and "2 checks left"; a count of zero takes the plural.
std::string evidence_and_checks(const workflow::DraftEntry& d) {
    const std::string checks = !d.readiness_known   ? "Checks refresh on open"
                               : d.checks_left == 1 ? "1 check left"
                                                    : fmt::format("{} checks left", d.checks_left);
    return fmt::format("{} {} \u00b7 {}", d.evidence_count, d.evidence_count == 1 ? "clip" : "clips", checks);
}

}  // namespace

void draw_resume_cards(UiState& ui, paint::Painter& painter, Rect rect, const std::vector<workflow::DraftEntry>& drafts,
                       bool recovery_pending, const std::vector<workflow::GivenBackEntry>& given_back,
                       const std::vector<core::Uuid>& unreadable_given_back) {
    const std::size_t fit = std::max<std::size_t>(static_cast<std::size_t>(std::floor(rect.width / 201)), 1);
    // At least one place is left here even in a narrow row, so giving one to the upload below
    // cannot wrap the unsigned count. A width of 402 gives two places, 603 or more gives three.
    std::size_t left = std::min(fit, std::size_t{3});
    const bool upload = recovery_pending;
    if (upload) --left;
    // Drafts, given-back reports and unreadable files, one of each in turn,
    // so that no kind pushes another off the page.
    const std::size_t available[3] = {drafts.size(), given_back.size(), unreadable_given_back.size()};
    std::size_t shown[3] = {0, 0, 0};
    // A pass gives each kind at most one more place, and a pass that adds nothing ends the loop.
    // With two places, five drafts and one given-back report, both kinds get one; with three
    // places and drafts alone, three passes give three drafts.
    for (bool added = true; left > 0 && added;) {
        added = false;
        for (std::size_t kind = 0; kind < 3 && left > 0; ++kind) {
            if (shown[kind] < available[kind]) {
                ++shown[kind];
                --left;
                added = true;
            }
        }
    }
    const std::size_t n = (upload ? 1 : 0) + shown[0] + shown[1] + shown[2];
    if (n == 0) return;
    // Divides by the cards shown, not by those that would fit, so fewer cards grow: two in a width
    // of 603 are 297.5 wide each.
    const float c = (rect.width - 8 * static_cast<float>(n - 1)) / static_cast<float>(n);
    std::size_t draft = 0;
    std::size_t returned = 0;
    std::size_t unreadable = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = rect.x + static_cast<float>(i) * (c + 8);
        const Rect card{x, rect.y, c, std::min(rect.height, 74.0f)};
        paint::draw_card(painter, card, 8);
        std::string title, second, third;
        PaletteCommand command;
        if (upload && i == 0) {
            title = "Resume report upload";
            second = "Confirmed report";
            command = PaletteCommand::plain(PaletteCommandKind::ResumeReportUpload);
        } else if (draft < shown[0]) {
            const workflow::DraftEntry& d = drafts[draft++];
            title = fmt::format("Resume {}", workflow::action_type_display_name(d.action_type));
            second = fmt::format("Step {} \u00b7 {}", d.step_number, d.subject_text);
            third = evidence_and_checks(d);
            command = PaletteCommand::resume_draft(d.action_type);
        } else if (returned < shown[1]) {
            const workflow::GivenBackEntry& g = given_back[returned++];
            title = fmt::format("Resume {}", workflow::action_type_display_name(g.draft.action_type));
            second = fmt::format("From cancelled upload \u00b7 {}", g.draft.subject_text);
            third = evidence_and_checks(g.draft);
            command = PaletteCommand::resume_given_back(g.key);
        } else {
            // The shown counts add up to n, so only unreadable files remain here and the index
            // stays below shown[2].
            title = "Unreadable report";
            second = "From cancelled upload \u00b7 discard it";
            command = PaletteCommand::discard_given_back(unreadable_given_back[unreadable++]);
        }
        paint::draw_text(painter, {x + 10, rect.y + 3, c - 20, 20}, title, theme::kTextLabel, theme::kInk,
                         FontStyle::Regular, Align::Left, FontRole::Semibold);
        paint::draw_text(painter, {x + 10, rect.y + 24, c - 20, 16}, second, theme::kTextSmall, theme::kInkMuted,
                         FontStyle::Regular, Align::Left, FontRole::Text);
        if (!third.empty())
            paint::draw_text(painter, {x + 10, rect.y + 41, c - 20, 16}, third, theme::kTextSmall, theme::kAccent,
                             FontStyle::Regular, Align::Left, FontRole::Semibold);
        add_clickable_area(ui, painter, card, rect, palette_target(command), true);
    }
}

}  // namespace ui
