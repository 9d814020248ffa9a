#pragma once
// The Settings page: the ten global shortcuts with their state, the overlay
// and motion switches, the overlay layout summary, how long unfinished
// report uploads stay on disk, and the application's version with the
// update check and the setup program. The page only draws and records
// regions; every button carries a target the shell carries out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "paint/painter.h"
#include "paint/theme.h"
#include "settings/settings.h"
#include "ui/ui_state.h"
#include "update_state/update_state.h"

namespace config_ui {

// The Settings page's cards down the content column, in page pixels: the
// shortcuts card with four rows, the preferences card, the application
// card and, on a tall page with an update offered, the release card. A
// card's labels start 19 pixels into it, its rules 16.
namespace settings_layout {
inline constexpr float kCardRadius = 9;
inline constexpr float kLabelLeft = paint::theme::kContentLeft + 19;
inline constexpr float kRuleLeft = paint::theme::kContentLeft + 16;
inline constexpr float kShortcutsTop = 141;
inline constexpr float kShortcutsHeight = 199;
inline constexpr float kShortcutRowsTop = 180;
inline constexpr float kShortcutRowPitch = 39;
inline constexpr float kShortcutButtonTop = 6;  // a row's buttons, below the row's top
inline constexpr float kShortcutsFooterTop = 344;
inline constexpr float kPreferencesTop = 375;
inline constexpr float kPreferencesHeight = 148;
inline constexpr float kOverlayOnLaunchTop = 382;
inline constexpr float kReduceMotionTop = 419;
inline constexpr float kLayoutRowTop = 455;
inline constexpr float kRetentionRowTop = 492;
inline constexpr float kSwitchRight = 79;  // the on/off switches, from the column's right edge
inline constexpr float kApplicationTop = 530;
inline constexpr float kApplicationHeight = 58;
inline constexpr float kApplicationButtonTop = 544;
inline constexpr float kReleaseTop = 599;
inline constexpr float kReleaseMinPageHeight = 695;
inline constexpr float kReleaseHeightInset = 662;  // the card is the page height less this …
inline constexpr float kReleaseMaxHeight = 83;     // … at most this
}  // namespace settings_layout

// What the frame hands the page each pass.
struct SettingsPageInputs {
    std::uint64_t shortcut_page = 0;
    const update_state::UpdateState* update = nullptr;  // none: no update state
    settings::Settings settings;
    // Per action, whether its binding is registered with the system now.
    std::array<bool, settings::kShortcutCount> registered{};
    std::optional<std::size_t> capturing;
    bool signed_in = false;
    bool installed = false;
    bool setup_running = false;
    // The setup program exists in this build.
    bool setup_available = true;
};

inline constexpr std::size_t kShortcutsPerPage = 4;
inline constexpr std::size_t kShortcutPages = 3;

enum class ShortcutRowStatus : std::uint8_t { None, Disabled, SignInToActivate, InUseOrReserved };
ShortcutRowStatus shortcut_row_status(const SettingsPageInputs& in, std::size_t action);
// "Disabled", "Sign in to activate", "In use or reserved", or empty.
std::string_view shortcut_row_status_text(ShortcutRowStatus status);
// "Unassigned", "Press a key…" while captured, else the combination's text.
std::string shortcut_binding_label(const SettingsPageInputs& in, std::size_t action);
// The Application card's status line.
std::string update_status_text(const update_state::UpdateState* update);
std::string_view setup_button_label(bool installed, bool setup_running);
// "Version 1.4.0   ·   05 Mar 2026   ·   12.5 MiB" (publication date in UTC).
std::string release_summary_text(const update_state::UpdateOffer& offer);

// The release card below the Application card (only for a page at least
// 695 high with an update offered): its height and how its notes are set.
struct ReleaseCard {
    float height = 0;
    float notes_height = 0;
    float notes_size = 11;
    bool notes_semibold = false;
};
std::optional<ReleaseCard> release_card_for(const update_state::UpdateState* update, float page_height);

void draw_settings_page(ui::UiState& ui, paint::Painter& painter, float page_width, float page_height,
                        const SettingsPageInputs& inputs);

}  // namespace config_ui
