/*
 * Applies changes to the settings and keeps three things in step: the registered global shortcuts,
 * settings.json and the settings in memory. `apply_setting` and `set_binding` edit a copy of the
 * current settings and hand it to `save_settings`, which registers the shortcuts, writes the file
 * and only then replaces the settings in memory. A failure at either of the first two steps leaves
 * the settings in memory as they were and puts the reason in the status line. Turning a page,
 * starting or cancelling a capture and opening setup save nothing.
 */
#include "settings/settings_controller.h"

#include <algorithm>

#include "core/overloaded.h"
#include "settings/app_data.h"
#include "settings/shortcuts.h"

namespace settings {

bool save_settings(SettingsHost& host, Settings next, std::optional<std::size_t> changed) {
    const auto& path = host.settings_path();
    // Checked before the shortcuts are touched, so a change that has no file to go to alters
    // nothing.
    if (!path) {
        host.set_status(kAppDataUnavailable, true);
        return false;
    }
    Settings current = host.current_settings();
    // Registration comes before the file because the system may refuse a combination, and a
    // refused one must not reach settings.json.
    if (auto registered = host.reregister_hotkeys(current, next, changed); !registered) {
        host.set_status(registered.error().message, true);
        return false;
    }
    // When the write fails, the same registration call with its arguments swapped asks for the old
    // keys back, to match the settings still in memory.
    if (auto written = write_settings_file(next, *path); !written) {
        (void)host.reregister_hotkeys(next, current, std::nullopt);
        host.set_status("Could not save settings. " + written.error().message, true);
        return false;
    }
    // Runs after the write, so a failed save leaves the overlay alone, and saving some other
    // setting does not switch it.
    if (next.overlay_on_launch != current.overlay_on_launch) host.set_overlay_enabled(next.overlay_on_launch);
    if (next.recovery_retention_days != current.recovery_retention_days) host.make_recovery_sweep_due();
    // `next` is emptied by the move, so the comparisons above have to stay before it.
    host.current_settings() = std::move(next);
    host.set_status("Settings saved.", false);
    return true;
}

void apply_setting(SettingsHost& host, const SettingsChange& change) {
    Settings copy = host.current_settings();
    // Ends a running capture first, whether or not the save then succeeds. It names no single
    // action to the registration; a retry needs to, and calls `save_settings` itself.
    auto save = [&host](Settings next) {
        host.capturing_shortcut().reset();
        save_settings(host, std::move(next), std::nullopt);
    };
    namespace c = settings_change;
    // A change type added to the variant without a lambda here does not compile. An action or
    // widget index out of range is dropped without a message.
    std::visit(core::Overloaded{
                   [&](const c::ShortcutPage& page) { host.set_shortcut_page(page.page); },
                   [&](const c::CaptureShortcut& capture) {
                       if (capture.action >= kShortcutCount) return;
                       host.capturing_shortcut() = capture.action;
                       host.set_status("", false);
                   },
                   [&](const c::ClearShortcut& clear) {
                       if (clear.action >= kShortcutCount) return;
                       (void)accept_captured_shortcut(copy, clear.action, std::nullopt);
                       save(std::move(copy));
                   },
                   [&](const c::ToggleShortcut& toggle) {
                       const std::size_t v = toggle.action;
                       if (v >= kShortcutCount) return;
                       const auto& binding = copy.bindings[v];
                       if (!binding) {
                           host.set_status("Assign a key before enabling this shortcut.", true);
                           return;
                       }
                       if (copy.enabled_shortcuts[v]) {
                           copy.enabled_shortcuts[v] = false;
                       } else {
                           // Checked only on the way to enabled: two actions may store the same
                           // keys as long as at most one of them is enabled.
                           if (auto clash = find_shortcut_clash(copy, v, binding->modifiers, binding->virtual_key)) {
                               host.set_status(*clash, true);
                               return;
                           }
                           copy.enabled_shortcuts[v] = true;
                       }
                       save(std::move(copy));
                   },
                   [&](const c::RetryShortcut& retry) {
                       if (retry.action >= kShortcutCount) return;
                       host.capturing_shortcut().reset();
                       // The settings are unchanged here, so the index is what tells the host
                       // which shortcut to try again.
                       save_settings(host, std::move(copy), retry.action);
                   },
                   [&](const c::CancelShortcutCapture&) { host.capturing_shortcut().reset(); },
                   [&](const c::RestoreDefaults&) {
                       // Only the keys and their switches go back to the defaults; the overlay
                       // layout, motion and retention settings are kept.
                       Settings defaults = default_settings();
                       copy.bindings = defaults.bindings;
                       copy.enabled_shortcuts = defaults.enabled_shortcuts;
                       save(std::move(copy));
                   },
                   [&](const c::ToggleOverlayOnLaunch&) {
                       copy.overlay_on_launch = !copy.overlay_on_launch;
                       save(std::move(copy));
                   },
                   [&](const c::ToggleReduceMotion&) {
                       copy.reduced_motion = !copy.reduced_motion;
                       save(std::move(copy));
                   },
                   [&](const c::RecoveryRetention& retention) {
                       const std::size_t days = retention.days;
                       if (days != 1 && days != 7 && days != 30) return;
                       copy.recovery_retention_days = static_cast<std::uint8_t>(days);
                       save(std::move(copy));
                   },
                   [&](const c::OpenSetup&) { host.open_setup(); },
                   [&](const c::ToggleOverlayWidget& toggle) {
                       if (toggle.widget >= kOverlayWidgetCount) return;
                       copy.layout.widgets[toggle.widget].enabled = !copy.layout.widgets[toggle.widget].enabled;
                       save(std::move(copy));
                   },
                   [&](const c::OverlayOpacity& opacity) {
                       // Capped before the narrowing cast: 300 becomes 100, where the cast alone
                       // would wrap it to 44.
                       copy.layout.opacity_percent =
                           static_cast<std::uint8_t>(std::min<std::size_t>(opacity.percent, 100));
                       save(std::move(copy));
                   },
                   [&](const c::ResetOverlayLayout&) {
                       copy.layout = default_overlay_layout();
                       save(std::move(copy));
                   },
               },
               change);
}

void set_binding(SettingsHost& host, std::size_t action, const Binding& binding) {
    if (action >= kShortcutCount) return;
    Settings copy = host.current_settings();
    if (auto accepted = accept_captured_shortcut(copy, action, binding); !accepted) {
        host.set_status(accepted.error().message, true);
        return;
    }
    // The capture ends only after a successful save. A key that is refused, by the rules or by the
    // system, leaves it running so that another can be pressed.
    if (save_settings(host, std::move(copy), action)) host.capturing_shortcut().reset();
}

}  // namespace settings
