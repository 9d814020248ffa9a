#pragma once
// What the overlay layers over the game show, computed on every turn of
// the loop; the layers repaint only what changed.

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "config_ui/overlay_layers.h"
#include "settings/settings.h"

namespace app {

struct App;
struct RecordingStatus;

// The three layer windows, destroyed with their owner.
class OverlayLayers {
  public:
    OverlayLayers() = default;
    explicit OverlayLayers(config_ui::OverlayWindows windows) : m_windows(std::move(windows)) {}
    OverlayLayers(OverlayLayers&& other) noexcept : m_windows(std::exchange(other.m_windows, std::nullopt)) {}
    OverlayLayers& operator=(OverlayLayers&& other) noexcept;
    OverlayLayers(const OverlayLayers&) = delete;
    OverlayLayers& operator=(const OverlayLayers&) = delete;
    ~OverlayLayers();

    explicit operator bool() const { return m_windows.has_value(); }
    config_ui::OverlayWindows& windows() { return *m_windows; }

  private:
    std::optional<config_ui::OverlayWindows> m_windows;
};

// One row per shortcut action 0 to 3: its guide label, four blanks and its
// keys (or why it has none), joined by line feeds.
std::string shortcut_guide_text(const App& app);

// The guide text with the inputs it was built from: the overlay asks for it
// on every turn of the loop, and it changes only with the shortcuts.
class ShortcutGuideCache {
  public:
    const std::string& text(const App& app);

  private:
    struct Inputs {
        std::array<std::optional<settings::Binding>, settings::kShortcutCount> registered{};
        std::array<std::optional<settings::Binding>, settings::kShortcutCount> bindings{};
        std::array<bool, settings::kShortcutCount> enabled{};
        bool operator==(const Inputs&) const = default;
    };
    std::optional<Inputs> m_inputs;
    std::string m_text;
};

// "Starting", "REC  00:07" (capped at 10:00), "Stopping", "Saving", or
// "Ostrel" while idle.
std::string recording_timer_text(const RecordingStatus& status, std::chrono::steady_clock::time_point now);

// Places and fills the three layers for this turn; nothing before the
// layers and the graphics exist.
void feed_overlay_layers(App& app);

}  // namespace app
