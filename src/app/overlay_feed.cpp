/*
 * Works out, on each turn, what the overlay layers show and over which window. feed_overlay_layers
 * picks a game window through followed_game, builds the main, guide and timer texts from the app's
 * state, pairs each with its stored placement and hands all three to
 * config_ui::update_overlay_layers. The guide text goes through ShortcutGuideCache, while the
 * timer text is made anew from the recording status and the clock. OverlayLayers owns the windows,
 * so they must exist before anything is fed.
 */
#include "app/overlay_feed.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/app.h"
#include "platform/game_window.h"
#include "settings/shortcuts.h"
#include "workflow/readiness.h"
#include "workflow/record_kinds.h"
#include "workflow/view_model.h"

namespace app {

OverlayLayers& OverlayLayers::operator=(OverlayLayers&& other) noexcept {
    if (this != &other) {
        // The windows held so far are dropped first, since overwriting the optional would lose the
        // handles needed to drop them.
        if (m_windows) config_ui::drop_overlay_windows(*m_windows);
        // A plain move would leave the source's optional engaged, and its destructor would then
        // drop the same windows a second time.
        m_windows = std::exchange(other.m_windows, std::nullopt);
    }
    return *this;
}

OverlayLayers::~OverlayLayers() {
    if (m_windows) config_ui::drop_overlay_windows(*m_windows);
}

std::string shortcut_guide_text(const App& app) {
    std::string text;
    for (std::size_t action = 0; action < 4; ++action) {
        std::string keys;
        // The order of these tests decides the wording: a registered hotkey wins, then a missing
        // binding. What remains has a binding but no registration, so an enabled one reads
        // "Unavailable" and a switched-off one "Disabled".
        if (const auto& registered = app.preferences.registered_hotkeys[action]) {
            keys = settings::shortcut_display_text(registered->modifiers, registered->virtual_key);
        } else if (!app.preferences.settings.bindings[action]) {
            keys = "Unassigned";
        } else if (app.preferences.settings.enabled_shortcuts[action]) {
            keys = "Unavailable";
        } else {
            keys = "Disabled";
        }
        if (action > 0) text += '\n';
        text += settings::shortcut_action(action).guide_label;
        text += "    ";
        text += keys;
    }
    return text;
}

const std::string& ShortcutGuideCache::text(const App& app) {
    Inputs now{app.preferences.registered_hotkeys, app.preferences.settings.bindings,
               app.preferences.settings.enabled_shortcuts};
    // An empty m_inputs differs from any value, so the first call always builds the text. The
    // returned reference stays valid, but its content changes when a later call finds new inputs.
    if (m_inputs != now) {
        m_text = shortcut_guide_text(app);
        m_inputs = now;
    }
    return m_text;
}

std::string recording_timer_text(const RecordingStatus& status, std::chrono::steady_clock::time_point now) {
    switch (status.kind) {
        case RecordingStatusKind::Starting:
            return "Starting";
        case RecordingStatusKind::Stopping:
            return "Stopping";
        case RecordingStatusKind::Saving:
            return "Saving";
        case RecordingStatusKind::Idle:
            return "Ostrel";
        case RecordingStatusKind::Recording:
            break;
    }
    // Only Recording gets here. 125 recorded seconds give 125 / 60 = 2 and 125 % 60 = 5, shown as
    // "REC  02:05".
    const std::uint64_t seconds = recorded_seconds(status, now);
    return fmt::format("REC  {:02}:{:02}", seconds / 60, seconds % 60);
}

namespace {

// The window the layers follow this turn, if any.
// Asked on every turn: through the game watcher's kept connection, not a
// new connection each time.
std::optional<platform::GameWindow> followed_game(App& app, bool busy) {
    if (!app.account.session) return std::nullopt;
    // While a recording is under way, the layers stay with the recorded window even if another
    // game comes to the front, and regardless of the overlay switches below.
    if (busy) {
        if (app.recorder.recording_target && app.environment.game_watcher.is_usable(*app.recorder.recording_target))
            return app.recorder.recording_target;
        return std::nullopt;
    }
    if (!app.overlay.overlay_enabled && !app.overlay.trainer_hud_visible) return std::nullopt;
    // An open workspace decides alone: if it has no game window, the result is empty and the
    // foreground is not asked.
    if (app.workspace.open()) return app.workspace.game_window;
    return app.environment.game_watcher.foreground_game();
}

config_ui::OverlayItem item(std::string_view text, const settings::StoredPlacement& placement, bool enabled,
                            config_ui::OverlayWidget kind, bool active) {
    config_ui::OverlayItem it;
    it.text = text;
    // Placements are stored in thousandths, so x = 250 becomes an anchor of 0.25.
    it.anchor_x = static_cast<float>(placement.x) / 1000.0f;
    it.anchor_y = static_cast<float>(placement.y) / 1000.0f;
    it.enabled = enabled;
    it.kind = kind;
    it.active = active;
    return it;
}

}  // namespace

void feed_overlay_layers(App& app) {
    if (!app.overlay.overlay_windows || !app.graphics) return;
    const bool busy = app.recorder.recording_status.kind != RecordingStatusKind::Idle;
    const std::optional<platform::GameWindow> game = followed_game(app, busy);
    // Without a game every layer hides; once they are hidden, an idle turn
    // (eight a second) has nothing to lay out.
    if (!game && config_ui::overlay_layers_hidden(app.overlay.overlay_windows.windows())) return;
    const std::string& guide = app.overlay.shortcut_guide.text(app);

    // The trainer text needs both the visible HUD and a training kind of report; otherwise the
    // main layer falls back to the plain status.
    const bool trainer_applies =
        app.overlay.trainer_hud_visible && workflow::is_training(app.report_editor.action_type);
    std::string main_text;
    if (trainer_applies) {
        const workflow::ReadinessCount count = workflow::count_readiness_items(app.report_editor);
        const auto open = workflow::first_open_check(workflow::build_workflow_view(app.report_editor));
        main_text = fmt::format("TRAINER \u00b7 {}/{} CHECKS\n{}", count.done, count.required,
                                open ? open->title : std::string("Open Trainer view"));
    } else {
        main_text = busy ? "Recording" : "Ostrel";
    }
    const std::string timer = recording_timer_text(app.recorder.recording_status, Clock::now());

    const auto& placements = app.preferences.settings.layout.widgets;
    using settings::OverlayWidget;
    const std::array<config_ui::OverlayItem, 3> items{
        item(main_text, placements[0], trainer_applies || (app.overlay.overlay_enabled && placements[0].enabled),
             OverlayWidget::MainOverlay, busy),
        item(timer, placements[1], busy && placements[1].enabled, OverlayWidget::RecordingTimer, busy),
        item(guide, placements[2], app.overlay.overlay_enabled && placements[2].enabled, OverlayWidget::ShortcutGuide,
             false),
    };
    // The layers float over every window, the in-game workspace's too: they
    // keep clear of its title bar and controls while it is open.
    config_ui::OverlayWindows& layers = app.overlay.overlay_windows.windows();
    // Cleared on each turn so that the area of a workspace closed since the last one does not
    // linger.
    layers.keep_clear.reset();
    if (app.workspace.workspace_mode && app.workspace.workspace_rect) {
        const WorkspaceRect& r = *app.workspace.workspace_rect;
        // The workspace rectangle has a size while ScreenRect takes edges: x = 100 with width 800
        // gives a right edge of 900.
        layers.keep_clear = platform::ScreenRect{r.x, r.y, r.x + r.width, r.y + r.height};
    }
    config_ui::update_overlay_layers(layers, *app.graphics, game.has_value(), game ? game->window : 0, items,
                                     app.preferences.settings.reduced_motion,
                                     app.preferences.settings.layout.opacity_percent);
}

}  // namespace app
