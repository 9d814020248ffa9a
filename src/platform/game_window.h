#pragma once
// Which top-level window, if any, is the Garry's Mod window.
//
// Every check is made at the moment of the call; a `GameWindow` is a plain
// value that is not kept up to date. Nothing here reports an error: a window
// or process that cannot be read is simply not the game.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An X window id (XID), on Windows the HWND's value; 0 is no window.
using WindowHandle = std::uint64_t;

struct GameWindow {
    WindowHandle window = 0;
    std::uint32_t pid = 0;  // the process that owns the window
    bool operator==(const GameWindow&) const = default;
};

// The title names the game: after trimming white space and lowering A-Z it
// begins with "garry's mod" (U+0027; a typographic apostrophe does not
// count).
bool title_is_game(std::string_view title);
// `title_is_game` holds and the file name is one of the game's executables:
// "hl2.exe" or "gmod.exe" (Windows, also as a compatibility layer reports
// them), "hl2_linux" or "gmod" (native builds), ignoring ASCII case.
bool exe_is_game(std::string_view title, std::string_view file_name);

// A window title as the game test sees it: invalid UTF-8 becomes U+FFFD and
// the text stops before its 260th UTF-16 unit, as a title of 259 units is
// the longest the rule was written for.
std::string bounded_title(std::string_view raw);

// Tests one window: visible, not minimised, titled as the game, and owned
// (its _NET_WM_PID; on Windows the window's thread's process) by a process
// whose executable or command name (on Windows its image's file name) is the
// game's.
std::optional<GameWindow> find_game_window(WindowHandle window);

// The window with the input focus (_NET_ACTIVE_WINDOW where a window manager
// keeps it, else the X input focus; on Windows the foreground window), or
// none.
std::optional<WindowHandle> foreground_window();

// The foreground window when it is the game, else the first game window of
// the window manager's client list, or, without a window manager, of a walk
// of the whole window tree (on Windows, of the top-level windows in
// `EnumWindows` order).
std::optional<GameWindow> locate_game_window();

// The periodic "is the game running" check without a search every time: one
// X connection kept open, told by the server when the window list, the
// focus or a listed window's title, owner, state or mapping changes. Until
// something changes it answers from what it found last; after a change it
// searches again as `locate_game_window` does. Changes reach it within the
// server's event delivery, so right after one it may answer one call late.
// The server must outlive it; it belongs to one thread at a time. On Windows,
// where a search of the top-level windows is cheap, every call searches.
class GameWatcher {
  public:
    GameWatcher();
    ~GameWatcher();
    GameWatcher(GameWatcher&&) noexcept;
    GameWatcher& operator=(GameWatcher&&) noexcept;

    // A game window as `locate_game_window` finds it, or none.
    std::optional<GameWindow> find();

    // The foreground window when `find_game_window` accepts it, and
    // `game_window_is_usable`: the same questions asked anew on every call,
    // but on the kept connection rather than a new one each time, for
    // callers that ask on every turn of the loop.
    std::optional<GameWindow> foreground_game();
    bool is_usable(const GameWindow& game);

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

// Whether a window found earlier still exists, is visible, is not minimised
// and still belongs to the same process.
bool game_window_is_usable(const GameWindow& game);

// Brings a window to the front and gives it the keyboard focus: through the
// window manager's _NET_ACTIVE_WINDOW where one runs, else by raising it and
// setting the X input focus (on Windows `SetForegroundWindow`). A window that
// is gone is ignored.
void activate_window(WindowHandle window);

}  // namespace platform
