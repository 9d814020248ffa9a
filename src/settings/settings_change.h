#pragma once
// The change a control of the Settings or Overlay layout page asks for. The
// page's painters put it in their hit targets and the settings calls apply
// it, so it is defined here alone, with nothing but the standard library:
// the interaction layer carries it without depending on the rest of the
// settings.

#include <cstddef>
#include <cstdint>

namespace settings {

enum class SettingsChangeKind : std::uint8_t {
    ShortcutPage,
    CaptureShortcut,
    ClearShortcut,
    ToggleShortcut,
    RetryShortcut,
    CancelShortcutCapture,
    RestoreDefaults,
    ToggleOverlayOnLaunch,
    ToggleReduceMotion,
    RecoveryRetention,
    OpenSetup,
    ToggleOverlayWidget,
    OverlayOpacity,
    ResetOverlayLayout,
};

// `value` is the page, action, days, widget or percent the kind names.
struct SettingsChange {
    SettingsChangeKind kind = SettingsChangeKind::RestoreDefaults;
    std::size_t value = 0;
    bool operator==(const SettingsChange&) const = default;
};

}  // namespace settings
