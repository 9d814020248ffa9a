#include "settings/settings_controller.h"

#include <algorithm>

#include "settings/app_data.h"
#include "settings/shortcuts.h"

namespace settings {

bool save_settings(SettingsHost& host, Settings next, std::optional<std::size_t> changed) {
    const auto& path = host.settings_path();
    if (!path) {
        host.set_status(kAppDataUnavailable, true);
        return false;
    }
    Settings current = host.current_settings();
    if (auto registered = host.reregister_hotkeys(current, next, changed); !registered) {
        host.set_status(registered.error().message, true);
        return false;
    }
    if (auto written = write_settings_file(next, *path); !written) {
        (void)host.reregister_hotkeys(next, current, std::nullopt);
        host.set_status("Could not save settings. " + written.error().message, true);
        return false;
    }
    if (next.overlay_on_launch != current.overlay_on_launch) host.set_overlay_enabled(next.overlay_on_launch);
    if (next.recovery_retention_days != current.recovery_retention_days) host.make_recovery_sweep_due();
    host.current_settings() = std::move(next);
    host.set_status("Settings saved.", false);
    return true;
}

void apply_setting(SettingsHost& host, const SettingsChange& change) {
    Settings copy = host.current_settings();
    auto save = [&host](Settings next) {
        host.capturing_shortcut().reset();
        save_settings(host, std::move(next), std::nullopt);
    };
    const std::size_t v = change.value;
    switch (change.kind) {
        case SettingsChangeKind::ShortcutPage:
            host.set_shortcut_page(v);
            return;
        case SettingsChangeKind::CaptureShortcut:
            if (v >= kShortcutCount) return;
            host.capturing_shortcut() = v;
            host.set_status("", false);
            return;
        case SettingsChangeKind::ClearShortcut:
            if (v >= kShortcutCount) return;
            (void)accept_captured_shortcut(copy, v, std::nullopt);
            save(std::move(copy));
            return;
        case SettingsChangeKind::ToggleShortcut: {
            if (v >= kShortcutCount) return;
            const auto& binding = copy.bindings[v];
            if (!binding) {
                host.set_status("Assign a key before enabling this shortcut.", true);
                return;
            }
            if (copy.enabled_shortcuts[v]) {
                copy.enabled_shortcuts[v] = false;
            } else {
                if (auto clash = find_shortcut_clash(copy, v, binding->modifiers, binding->virtual_key)) {
                    host.set_status(*clash, true);
                    return;
                }
                copy.enabled_shortcuts[v] = true;
            }
            save(std::move(copy));
            return;
        }
        case SettingsChangeKind::RetryShortcut:
            if (v >= kShortcutCount) return;
            host.capturing_shortcut().reset();
            save_settings(host, std::move(copy), v);
            return;
        case SettingsChangeKind::CancelShortcutCapture:
            host.capturing_shortcut().reset();
            return;
        case SettingsChangeKind::RestoreDefaults: {
            Settings defaults = default_settings();
            copy.bindings = defaults.bindings;
            copy.enabled_shortcuts = defaults.enabled_shortcuts;
            save(std::move(copy));
            return;
        }
        case SettingsChangeKind::ToggleOverlayOnLaunch:
            copy.overlay_on_launch = !copy.overlay_on_launch;
            save(std::move(copy));
            return;
        case SettingsChangeKind::ToggleReduceMotion:
            copy.reduced_motion = !copy.reduced_motion;
            save(std::move(copy));
            return;
        case SettingsChangeKind::RecoveryRetention:
            if (v != 1 && v != 7 && v != 30) return;
            copy.recovery_retention_days = static_cast<std::uint8_t>(v);
            save(std::move(copy));
            return;
        case SettingsChangeKind::OpenSetup:
            host.open_setup();
            return;
        case SettingsChangeKind::ToggleOverlayWidget:
            if (v >= kOverlayWidgetCount) return;
            copy.layout.widgets[v].enabled = !copy.layout.widgets[v].enabled;
            save(std::move(copy));
            return;
        case SettingsChangeKind::OverlayOpacity:
            copy.layout.opacity_percent = static_cast<std::uint8_t>(std::min<std::size_t>(v, 100));
            save(std::move(copy));
            return;
        case SettingsChangeKind::ResetOverlayLayout:
            copy.layout = default_overlay_layout();
            save(std::move(copy));
            return;
    }
}

void set_binding(SettingsHost& host, std::size_t action, const Binding& binding) {
    if (action >= kShortcutCount) return;
    Settings copy = host.current_settings();
    if (auto accepted = accept_captured_shortcut(copy, action, binding); !accepted) {
        host.set_status(accepted.error().message, true);
        return;
    }
    if (save_settings(host, std::move(copy), action)) host.capturing_shortcut().reset();
}

}  // namespace settings
