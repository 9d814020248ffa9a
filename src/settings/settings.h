// The settings module: the application-data folder and what the shell keeps
// in it of its own: the instance lock, the sweeps of half-written files,
// settings.json, the shortcuts with their registration, and the recent
// actions.
//
// `runtime.lock` is held for the whole run (app_data.h): only one copy of
// the program writes the folder, which is what lets the start-up sweep
// delete a crash's temporary files by their names alone. The clips folder
// is swept on a worker after the first frame instead, because it grows with
// the library; every writer into it waits for that sweep.
//
// Global shortcuts are registered through `SystemHotkeys` over
// platform::GlobalHotkeys (hotkeys.h); when a change cannot be registered,
// every touched action gets its old keys back. A captured key is taken by
// its place on the keyboard (shortcut_capture.h), the place the shortcut
// then fires on.

#pragma once
// The member's preferences and settings.json, the program's only
// configuration.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/json.h"
#include "core/result.h"

namespace settings {

inline constexpr std::size_t kShortcutCount = 10;
inline constexpr std::size_t kOverlayWidgetCount = 3;

// One global shortcut: the modifier bits (1 Alt, 2 Ctrl, 4 Shift, 8 Win)
// and a virtual-key code. The file keeps these codes on every platform;
// the shortcut layer maps them to the system's keys.
struct Binding {
    std::uint32_t modifiers = 0;
    std::uint32_t virtual_key = 0;
    bool operator==(const Binding&) const = default;
};

inline constexpr std::uint32_t kModAlt = 1;
inline constexpr std::uint32_t kModCtrl = 2;
inline constexpr std::uint32_t kModShift = 4;
inline constexpr std::uint32_t kModWin = 8;

// One overlay widget's position in thousandths of the game's client area.
struct StoredPlacement {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool enabled = false;
    bool operator==(const StoredPlacement&) const = default;
};

enum class OverlayWidget : std::size_t { MainOverlay = 0, RecordingTimer = 1, ShortcutGuide = 2 };

struct OverlayLayout {
    std::array<StoredPlacement, kOverlayWidgetCount> widgets{};
    std::uint8_t opacity_percent = 100;
    bool operator==(const OverlayLayout&) const = default;
};

struct Settings {
    std::array<std::optional<Binding>, kShortcutCount> bindings{};
    std::array<bool, kShortcutCount> enabled_shortcuts{};
    OverlayLayout layout;
    bool overlay_on_launch = true;
    bool reduced_motion = false;
    std::uint8_t recovery_retention_days = 7;
    bool operator==(const Settings&) const = default;
};

Settings default_settings();
Binding default_binding(std::size_t action);
OverlayLayout default_overlay_layout();

// The file we write is about 1.5 KB; this leaves room for keys a later
// version adds and still refuses a file nobody meant as preferences.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 65'536;

// A missing file gives the defaults; a file that cannot be read, parsed or
// validated gives an error whose text says why (also a link, a FIFO or
// device, or a file over kMaxSettingsFileBytes). Nothing is written.
core::Result<Settings> load_settings(const std::filesystem::path& path);
// The same rules over a text already read (tests, and the loader itself).
core::Result<Settings> parse_settings(std::string_view text);

core::OrderedJson settings_to_json(const Settings& settings);
core::Result<void> write_settings_file(const Settings& settings, const std::filesystem::path& path);

inline constexpr const char* kInvalidSettings = "Settings contain invalid or duplicate shortcuts.";
inline constexpr const char* kPreferencesNotLoaded = "Could not load preferences. Default settings are in use. ";

}  // namespace settings
