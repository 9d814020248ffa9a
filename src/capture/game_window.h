#pragma once
// Recognising the game's top-level window.
//
// Interim until capture is built: no window is recognised, so the program
// behaves as when the game is not running.

#include <cstdint>
#include <optional>

namespace capture {

// The game's top-level window (the X window id) and its process id.
struct GameWindow {
    std::uint64_t window = 0;
    std::int32_t process_id = 0;
    bool operator==(const GameWindow&) const = default;
};

// Tests one top-level window.
inline std::optional<GameWindow> find_game_window(std::uint64_t /*window*/) { return std::nullopt; }
// The foreground window when it is the game, else the first top-level
// window that is.
inline std::optional<GameWindow> locate_game_window() { return std::nullopt; }

}  // namespace capture
