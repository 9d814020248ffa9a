#pragma once
// The in-game workspace: the application's pages in a borderless window
// that floats over the game's client area. While it is open it is the
// current window (`main_window`) and the main window waits, hidden from
// input, in `saved_main_window`.

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "platform/event_loop.h"
#include "platform/game_window.h"
#include "platform/overlay_window.h"
#include "platform/window.h"
#include "ui/page.h"

namespace app {

struct App;

// A placement of the workspace in physical pixels.
struct WorkspaceRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WorkspaceRect&) const = default;
};

// The workspace while it is open, and the main window it stands in for.
struct InGameWorkspace {
    // None while closed; while open, the page the main window showed before.
    std::optional<ui::Page> workspace_mode;
    // The game window the workspace covers.
    std::optional<platform::GameWindow> game_window;
    // The placement last applied.
    std::optional<WorkspaceRect> workspace_rect;
    // The main window, parked while the workspace is the current window.
    std::optional<platform::Window> saved_main_window;
    // The status text of the last refused opening, taken off the status
    // line once the workspace does open.
    std::string refusal;

    bool open() const { return workspace_mode.has_value(); }
};

// The workspace over a game client area (device pixels): 1100 x 735 logical
// pixels at the window scale (raised to at least 1), at most the client
// size less 36 each way, centred. None when the client area is below
// 540 x 430 pixels.
std::optional<WorkspaceRect> workspace_placement(double scale, const platform::ScreenRect& client);

// Paints the current window's whole frame and shows it: the main window's
// painter, which the dispatcher hands in, so that the workspace can draw its
// first frame before it shows.
using PaintFrame = core::Result<void> (*)(App& app);

// A shortcut's request for a page in the workspace: with `toggle`, closes an
// open workspace; otherwise shows the page in the open workspace, opens the
// workspace over the game in front, or shows the page in the main window
// and brings that forward when the game is not in front.
void toggle_workspace(App& app, platform::ActiveEventLoop& loop, ui::Page page, bool toggle, PaintFrame paint_frame);

// Opens the workspace over the game on a page; on failure the status line
// says why and the main window stays current.
void open_workspace(App& app, platform::ActiveEventLoop& loop, const platform::GameWindow& game, ui::Page page,
                    PaintFrame paint_frame);

// Closes the workspace and makes the main window current again, on the page
// it showed before; with `FocusGame::Yes` the game comes to the front (the
// member closed it to play on), with `No` it is left where it is (gone,
// hidden, or another program in front). Nothing when the workspace is closed.
enum class FocusGame : bool { No, Yes };
void close_workspace(App& app, FocusGame focus_game);

// The 80 ms step: follows the game's client area, and closes the workspace
// when the game is gone, hidden, minimised or too small, or when another
// program is in front.
void track_workspace(App& app);

// The foreground window when it is the game.
std::optional<platform::GameWindow> foreground_game_window();

}  // namespace app
