#pragma once
// The change a control of the Settings or Overlay layout page asks for. The
// page's painters put it in their hit targets and the settings calls apply
// it, so it is defined here alone, with nothing but the standard library:
// the interaction layer carries it without depending on the rest of the
// settings.

#include <cstddef>
#include <cstdint>
#include <variant>

namespace settings {

namespace settings_change {
struct ShortcutPage {
    std::size_t page = 0;
    bool operator==(const ShortcutPage&) const = default;
};
struct CaptureShortcut {
    std::size_t action = 0;
    bool operator==(const CaptureShortcut&) const = default;
};
struct ClearShortcut {
    std::size_t action = 0;
    bool operator==(const ClearShortcut&) const = default;
};
struct ToggleShortcut {
    std::size_t action = 0;
    bool operator==(const ToggleShortcut&) const = default;
};
struct RetryShortcut {
    std::size_t action = 0;
    bool operator==(const RetryShortcut&) const = default;
};
struct CancelShortcutCapture {
    bool operator==(const CancelShortcutCapture&) const = default;
};
struct RestoreDefaults {
    bool operator==(const RestoreDefaults&) const = default;
};
struct ToggleOverlayOnLaunch {
    bool operator==(const ToggleOverlayOnLaunch&) const = default;
};
struct ToggleReduceMotion {
    bool operator==(const ToggleReduceMotion&) const = default;
};
struct RecoveryRetention {
    std::size_t days = 0;
    bool operator==(const RecoveryRetention&) const = default;
};
struct OpenSetup {
    bool operator==(const OpenSetup&) const = default;
};
struct ToggleOverlayWidget {
    std::size_t widget = 0;
    bool operator==(const ToggleOverlayWidget&) const = default;
};
struct OverlayOpacity {
    std::size_t percent = 0;
    bool operator==(const OverlayOpacity&) const = default;
};
struct ResetOverlayLayout {
    bool operator==(const ResetOverlayLayout&) const = default;
};
}  // namespace settings_change

// Each change carries only its own payload: the page, action, days, widget
// or percent it names.
using SettingsChange =
    std::variant<settings_change::ShortcutPage, settings_change::CaptureShortcut, settings_change::ClearShortcut,
                 settings_change::ToggleShortcut, settings_change::RetryShortcut,
                 settings_change::CancelShortcutCapture, settings_change::RestoreDefaults,
                 settings_change::ToggleOverlayOnLaunch, settings_change::ToggleReduceMotion,
                 settings_change::RecoveryRetention, settings_change::OpenSetup, settings_change::ToggleOverlayWidget,
                 settings_change::OverlayOpacity, settings_change::ResetOverlayLayout>;

}  // namespace settings
