#pragma once
// A test's own look at the X server: find top-level windows by title, read
// screen pixels, ask a window to close the way a window manager does. The
// program under test is driven from outside, as a user would.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/wait.h"

namespace x_probe {

struct WindowInfo {
    unsigned long id = 0;
    int x = 0;  // absolute, on the root window
    int y = 0;
    int width = 0;
    int height = 0;
    bool dialog = false;  // _NET_WM_WINDOW_TYPE_DIALOG
    bool viewable = false;
};

class Connection {
  public:
    Connection();  // the display of $DISPLAY; throws when there is none
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Every viewable window (at any depth) whose WM_NAME or _NET_WM_NAME is
    // `title`.
    std::vector<WindowInfo> find_windows(const std::string& title);
    // 0xRRGGBB of the screen at an absolute position.
    std::uint32_t pixel(int x, int y);
    // WM_DELETE_WINDOW, as a window manager's close button sends it.
    void request_close(unsigned long window);
    // What another program may do to a window that is not its own: destroy
    // it, or end its owner's connection to the server (as xkill does).
    void destroy(unsigned long window);
    void kill_client(unsigned long window);
    // Gives the window the keyboard focus, as clicking it would.
    void focus(unsigned long window);
    // Whether this client could grab the key of `keysym` (an X key symbol
    // name, "F9") with `modifiers` (X modifier masks) on the root window,
    // as a program registering the same global shortcut would: false while
    // another client holds it. A grab that succeeds is let go at once.
    bool can_grab_key(const std::string& keysym, unsigned int modifiers);
    // The X resources programs read when they connect (as xrdb sets them),
    // e.g. "Xft.dpi:\t144\n" for a display scale of 1.5.
    void set_resources(const std::string& resources);
    std::pair<int, int> screen_size();

  private:
    struct Impl;
    Impl* m_impl;
};

// Polls `find` until it yields a value (which it returns) or the limit
// passes; the caller's assertion on the value says what never came.
template <class F>
auto wait_for(F find, std::chrono::milliseconds limit = testing_support::kWaitLimit) -> decltype(find()) {
    decltype(find()) found{};
    (void)testing_support::wait_until([&] { return static_cast<bool>(found = find()); }, "a value", limit);
    return found;
}

}  // namespace x_probe
