/*
 * Draws the Settings page from the inputs it is handed and puts a target on each button. Drawing
 * runs down the page: heading, shortcuts card, preferences card, application card and, where
 * release_card_for allows it, the release card. Nothing here changes a setting; a button only
 * names the change, and the page shows a new state once the inputs carry it. The public helpers
 * work out statuses, captions and the release card's size without painting, and the drawing
 * functions call them for what they show.
 */
#include "config_ui/settings_page.h"

#include <algorithm>
#include <chrono>

#include "core/system_words.h"
#include "fmt/format.h"
#include "paint/primitives.h"
#include "settings/shortcuts.h"
#include "ui/widgets.h"

namespace config_ui {

using paint::Align;
using paint::Color;
using paint::FontRole;
using paint::FontStyle;
using paint::Rect;

namespace {

using namespace settings_layout;
using paint::theme::kInk;
constexpr Color kMuted = paint::theme::kInkMuted;
constexpr float kLeft = paint::theme::kContentLeft;

// Null both without an update state and when the last result holds something other than an offer,
// so callers need a single test. The pointer reaches into the given state and lasts only as long
// as that result does.
const update_state::UpdateOffer* offer_of(const update_state::UpdateState* update) {
    return update ? std::get_if<update_state::UpdateOffer>(&update->last_result.value) : nullptr;
}

ui::UiTarget change_target(settings::SettingsChange change) {
    return ui::action_target(ui::app_action::ChangeSetting{change});
}

void label(paint::Painter& p, Rect r, std::string_view text, float size, Color color) {
    paint::draw_text(p, r, text, size, color, FontStyle::Regular, Align::Left, FontRole::Semibold);
}

// The rule starts 16 pixels into the card and is 32 narrower than it, which leaves 16 free at
// either end.
void separator(paint::Painter& p, float o, float y) {
    p.fill_rect({kRuleLeft, y, o - 32, 1}, paint::theme::kSeparator);
}

// "%d %b %Y" in UTC with the C locale's month names, whatever the
// computer's locale and zone.
std::string utc_date(core::SystemTime time) {
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Floor goes back to the start of the UTC day, also for times before 1970, where a plain
    // duration cast would round to the later day.
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(time)};
    // Calendar months count from 1 and the table from 0: March gives (3 + 11) % 12 = 2. The
    // remainder also keeps the index inside the table whatever the month value.
    return fmt::format("{:02} {} {}", static_cast<unsigned>(day.day()),
                       kMonths[(static_cast<unsigned>(day.month()) + 11) % 12], static_cast<int>(day.year()));
}

void draw_shortcuts_card(ui::UiState& ui, paint::Painter& painter, float o, float m, const SettingsPageInputs& in) {
    paint::draw_card(painter, {kLeft, kShortcutsTop, o, kShortcutsHeight}, kCardRadius);
    label(painter, {kLabelLeft, kShortcutsTop + 8, o - 40, 29}, "Global shortcuts", 17, kInk);
    // A page number past the end falls back to the last page: 7 becomes 2. The minimum is taken in
    // 64 bits, before the cast could cut a large number short.
    const std::size_t p = static_cast<std::size_t>(std::min<std::uint64_t>(in.shortcut_page, kShortcutPages - 1));
    // The clamped page is 0 only when the requested one is, so p - 1 cannot wrap below zero here.
    if (in.shortcut_page > 0)
        ui::draw_button(ui, painter, {m - 112, kShortcutsTop + 7, 27, 26}, "\u2039",
                        change_target(settings::settings_change::ShortcutPage{p - 1}), ui::ButtonStyle::Ghost, true);
    label(painter, {m - 81, kShortcutsTop + 8, 40, 23}, fmt::format("{} / {}", p + 1, kShortcutPages),
          paint::theme::kTextSmall, kMuted);
    if (p + 1 < kShortcutPages)
        ui::draw_button(ui, painter, {m - 44, kShortcutsTop + 7, 27, 26}, "\u203a",
                        change_target(settings::settings_change::ShortcutPage{p + 1}), ui::ButtonStyle::Ghost, true);

    // The columns are laid out inwards from the right edge m: a is the left edge of the
    // Enable/Disable button, b that of the binding button, f its width and g the label's width. f
    // is 32% of the column width, held between 145 and 186: a column of 500 gives 160 and b = m -
    // 306, while 600 would give 192 and gets 186.
    const float a = m - 140;
    const float f = std::clamp(0.32f * o, 145.0f, 186.0f);
    const float b = a - f - 6;
    const float g = b - 261;
    for (std::size_t k = 0; k < kShortcutsPerPage; ++k) {
        // Row k shows action p * 4 + k, so the third page starts at action 8. The break must come
        // before the lookups below, since a last page that is not full would otherwise index past
        // the per-action arrays.
        const std::size_t i = p * kShortcutsPerPage + k;
        if (i >= settings::kShortcutCount) break;
        const auto action = static_cast<std::uint8_t>(i);
        const float y = kShortcutRowsTop + kShortcutRowPitch * static_cast<float>(k);
        separator(painter, o, y);
        const ShortcutRowStatus status = shortcut_row_status(in, i);
        const bool has_status = status != ShortcutRowStatus::None;
        // A label with a status line under it starts at the row's top; a label alone sits 6 pixels
        // lower, nearer the row's middle.
        label(painter, {kLabelLeft, has_status ? y : y + 6, g, 25}, settings::shortcut_action(i).label,
              paint::theme::kTextBody, kInk);
        if (has_status) {
            // This is the one status that can bring a Retry button, which shares the status line,
            // so the text gives up 52 pixels. It stays narrowed while a capture hides the button.
            const float narrowed = status == ShortcutRowStatus::InUseOrReserved ? 52 : 0;
            label(painter, {kLabelLeft, y + 17, g - narrowed, 22}, shortcut_row_status_text(status),
                  paint::theme::kTextSmall, kMuted);
        }
        // The test is whether any capture is running, not which one: a capture of action 0 is
        // still a value. No row offers Retry during a capture.
        if (status == ShortcutRowStatus::InUseOrReserved && !in.capturing)
            ui::draw_button(ui, painter, {b - 59, y + 19, 49, 17}, "Retry",
                            change_target(settings::settings_change::RetryShortcut{action}), ui::ButtonStyle::Ghost,
                            true);
        // An empty optional equals no index, so without a capture this is false on each row. On
        // the captured row the binding button becomes the way to cancel.
        const bool captured = in.capturing == i;
        ui::draw_button(ui, painter, {b, y + kShortcutButtonTop, f, 27}, shortcut_binding_label(in, i),
                        captured ? change_target(settings::settings_change::CancelShortcutCapture{})
                                 : change_target(settings::settings_change::CaptureShortcut{action}),
                        ui::ButtonStyle::Secondary, true);
        // Without a binding there is nothing to switch or clear, so both buttons below take this
        // flag. The first one's caption names what a press does, not the present state.
        const bool bound = in.settings.bindings[i].has_value();
        ui::draw_button(
            ui, painter, {a, y + kShortcutButtonTop, 64, 27}, in.settings.enabled_shortcuts[i] ? "Disable" : "Enable",
            change_target(settings::settings_change::ToggleShortcut{action}), ui::ButtonStyle::Ghost, bound);
        ui::draw_button(ui, painter, {m - 70, y + kShortcutButtonTop, 52, 27}, "Clear",
                        change_target(settings::settings_change::ClearShortcut{action}), ui::ButtonStyle::Ghost, bound);
    }
    // The card ends at 141 + 199 = 340 and this line starts at 344, so the hint and the button
    // beside it stand below the card.
    label(painter, {kLeft + 3, kShortcutsFooterTop, o - 124, 23},
          in.capturing ? "Press a key with optional Ctrl, Alt, Shift or Win. Esc cancels."
                       : core::kSystemWords.shortcuts_scope,
          paint::theme::kTextSmall, kMuted);
    ui::draw_button(ui, painter, {m - 117, kShortcutsFooterTop, 117, 27}, "Restore defaults",
                    change_target(settings::settings_change::RestoreDefaults{}), ui::ButtonStyle::Ghost, true);
}

void draw_preferences_card(ui::UiState& ui, paint::Painter& painter, float o, float m, const SettingsPageInputs& in) {
    paint::draw_card(painter, {kLeft, kPreferencesTop, o, kPreferencesHeight}, kCardRadius);
    const float switch_x = kLeft + o - kSwitchRight;
    // Here the caption shows the present state, unlike Enable and Disable in the shortcuts card.
    // The change passed in is a toggle that carries no new value.
    auto on_off = [&](float y, bool on, settings::SettingsChange change) {
        ui::draw_button(ui, painter, {switch_x, y, 61, 29}, on ? "On" : "Off", change_target(change),
                        on ? ui::ButtonStyle::Secondary : ui::ButtonStyle::Ghost, true);
    };
    label(painter, {kLabelLeft, kOverlayOnLaunchTop, o - 110, 25}, "Show idle overlay on launch",
          paint::theme::kTextBody, kInk);
    on_off(kOverlayOnLaunchTop, in.settings.overlay_on_launch, settings::settings_change::ToggleOverlayOnLaunch{});
    separator(painter, o, kReduceMotionTop - 3);
    label(painter, {kLabelLeft, kReduceMotionTop, o - 110, 25}, "Reduce motion", paint::theme::kTextBody, kInk);
    on_off(kReduceMotionTop, in.settings.reduced_motion, settings::settings_change::ToggleReduceMotion{});
    separator(painter, o, kLayoutRowTop - 2);
    label(painter, {kLabelLeft, kLayoutRowTop, o - 151, 25},
          fmt::format("In-game overlay layout \u00b7 {}% opacity", in.settings.layout.opacity_percent),
          paint::theme::kTextBody, kInk);
    // This button leads to another page instead of changing a setting, so it takes a page target.
    ui::draw_button(ui, painter, {m - 142, kLayoutRowTop + 1, 124, 25}, "Edit layout",
                    ui::page_target(ui::Page::OverlayLayout), ui::ButtonStyle::Secondary, true);
    separator(painter, o, kRetentionRowTop - 3);
    label(painter, {kLabelLeft, kRetentionRowTop, o - 200, 25}, "Keep unfinished local report uploads for",
          paint::theme::kTextBody, kInk);
    constexpr std::uint8_t kDays[] = {1, 7, 30};
    // The buttons are 46 wide and start 49 apart, which leaves 3 between them. The stored number
    // of days is marked as Primary; a stored value other than 1, 7 or 30 marks none.
    for (std::size_t k = 0; k < std::size(kDays); ++k) {
        const std::uint8_t days = kDays[k];
        ui::draw_button(
            ui, painter, {m - 165 + 49 * static_cast<float>(k), kRetentionRowTop + 1, 46, 24}, fmt::format("{}d", days),
            change_target(settings::settings_change::RecoveryRetention{days}),
            days == in.settings.recovery_retention_days ? ui::ButtonStyle::Primary : ui::ButtonStyle::Secondary, true);
    }
}

void draw_application_cards(ui::UiState& ui, paint::Painter& painter, float o, float m, float page_height,
                            const SettingsPageInputs& in) {
    const update_state::UpdateOffer* offer = offer_of(in.update);
    // r places the buttons and shortens both labels to make room for them. With an offer, Check
    // updates spans m - 282 to m - 176 and Update m - 170 to m - 101, ahead of the setup button at
    // m - 96. Without one, Check updates moves right to span m - 205 to m - 99.
    const float r = offer ? 268 : 191;
    paint::draw_card(painter, {kLeft, kApplicationTop, o, kApplicationHeight}, kCardRadius);
    label(painter, {kLabelLeft, kApplicationTop + 5, o - r - 40, 27},
          fmt::format("Ostrel Companion {}", update_state::installed_version_text), paint::theme::kTextLarge, kInk);
    label(painter, {kLabelLeft, kApplicationTop + 29, o - r - 40, 23}, update_status_text(in.update),
          paint::theme::kTextSmall, kMuted);
    const bool checking = in.update && in.update->in_flight;
    ui::draw_button(ui, painter, {m - r - 14, kApplicationButtonTop, 106, 29}, "Check updates",
                    ui::action_target(ui::app_action::CheckForUpdates{}), ui::ButtonStyle::Secondary, !checking);
    if (offer)
        ui::draw_button(ui, painter, {m - r + 98, kApplicationButtonTop, 69, 29}, "Update \u2197",
                        ui::action_target(ui::app_action::DownloadUpdate{offer->version}), ui::ButtonStyle::Primary,
                        true);
    ui::draw_button(ui, painter, {m - 96, kApplicationButtonTop, 82, 29},
                    setup_button_label(in.installed, in.setup_running),
                    change_target(settings::settings_change::OpenSetup{}), ui::ButtonStyle::Ghost,
                    in.setup_available && !in.setup_running);

    // A card exists only if the same update state holds an offer, so offer is not null past the
    // return below. The code after it relies on that and does not test again.
    const auto card = release_card_for(in.update, page_height);
    if (!card) return;
    paint::draw_card(painter, {kLeft, kReleaseTop, o, card->height}, kCardRadius);
    label(painter, {kLeft + 14, kReleaseTop + 1, o - 28, 23}, release_summary_text(*offer), paint::theme::kTextSmall,
          kInk);
    if (!offer->notes.empty())
        paint::draw_text(painter, {kLeft + 14, kReleaseTop + 25, o - 28, card->notes_height}, offer->notes,
                         card->notes_size, kMuted, FontStyle::Regular, Align::Left,
                         card->notes_semibold ? FontRole::Semibold : FontRole::Text);
}

}  // namespace

// The first reason that applies wins, so the order matters: a missing registration is reported
// only for a shortcut that is bound, enabled and used while signed in. None covers a working
// shortcut as well as an unbound or out-of-range one. The range test has to come before the array
// reads.
ShortcutRowStatus shortcut_row_status(const SettingsPageInputs& in, std::size_t action) {
    if (action >= settings::kShortcutCount || !in.settings.bindings[action]) return ShortcutRowStatus::None;
    if (!in.settings.enabled_shortcuts[action]) return ShortcutRowStatus::Disabled;
    if (!in.signed_in) return ShortcutRowStatus::SignInToActivate;
    if (!in.registered[action]) return ShortcutRowStatus::InUseOrReserved;
    return ShortcutRowStatus::None;
}

// The views point at string literals, so they stay valid after the call.
std::string_view shortcut_row_status_text(ShortcutRowStatus status) {
    switch (status) {
        case ShortcutRowStatus::Disabled:
            return "Disabled";
        case ShortcutRowStatus::SignInToActivate:
            return "Sign in to activate";
        case ShortcutRowStatus::InUseOrReserved:
            return "In use or reserved";
        case ShortcutRowStatus::None:
            break;
    }
    return {};
}

// A running capture hides the present binding behind the prompt. A disabled shortcut still shows
// its combination, since only the binding is looked at.
std::string shortcut_binding_label(const SettingsPageInputs& in, std::size_t action) {
    if (in.capturing == action) return "Press a key\u2026";
    if (action >= settings::kShortcutCount) return {};
    const auto& binding = in.settings.bindings[action];
    if (!binding) return "Unassigned";
    return settings::shortcut_display_text(binding->modifiers, binding->virtual_key);
}

// The order sets what the member sees: a running check hides earlier results, and an offer still
// held in the state outranks a failed check. A state that has neither checked nor failed reads the
// same as no state.
std::string update_status_text(const update_state::UpdateState* update) {
    if (!update) return "Updates";
    if (update->in_flight) return "Checking for updates\u2026";
    if (const auto* offer = offer_of(update))
        return fmt::format("Version {} is available", update_state::format_version(offer->version));
    if (update->last_failed) return "Couldn\u2019t check. Try again.";
    if (update->checked) return "You\u2019re up to date";
    return "Updates";
}

std::string_view setup_button_label(bool installed, bool setup_running) {
    if (setup_running) return "Setup open";
    return installed ? "Repair" : "Install app";
}

std::string release_summary_text(const update_state::UpdateOffer& offer) {
    // The size is in bytes and is turned into a double before the division to keep the fraction:
    // 13107200 / 1048576 gives 12.5.
    return fmt::format("Version {}   \u00b7   {}   \u00b7   {:.1f} MiB", update_state::format_version(offer.version),
                       utc_date(offer.published_at), static_cast<double>(offer.size) / 1048576.0);
}

std::optional<ReleaseCard> release_card_for(const update_state::UpdateState* update, float page_height) {
    // The comparison is written negated so that a height that is not a number is refused too.
    if (!offer_of(update) || !(page_height >= kReleaseMinPageHeight)) return std::nullopt;
    ReleaseCard card;
    // At the minimum page height of 695 the card is 33 high and its notes get 4. From 745 on it
    // stays at 83, with 54 for the notes.
    card.height = std::min(page_height - kReleaseHeightInset, kReleaseMaxHeight);
    card.notes_height = card.height - 29;
    // A card tall enough for two lines sets its notes a size up, so that
    // they wrap instead of trailing off in one small line.
    if (card.notes_height >= 14) {
        // The branch starts at a card height of 43, a page height of 705. There 43 - 31 already
        // reaches the cap of 12, so these notes are set at 12 instead of the default 11.
        card.notes_size = std::max(11.0f, std::min(card.height - 31, 12.0f));
        card.notes_semibold = true;
    }
    return card;
}

// The column's right edge and width are worked out once and shared, so the cards line up. The page
// height matters only to the release card.
void draw_settings_page(ui::UiState& ui, paint::Painter& painter, float w, float h, const SettingsPageInputs& in) {
    const float m = paint::theme::content_right(w);
    const float o = paint::theme::content_width(w);
    ui::draw_page_heading(painter, o, "Settings", "Personalize how the companion behaves on this PC.",
                          paint::theme::kCompactPageHeading);
    draw_shortcuts_card(ui, painter, o, m, in);
    draw_preferences_card(ui, painter, o, m, in);
    draw_application_cards(ui, painter, o, m, h, in);
}

}  // namespace config_ui
