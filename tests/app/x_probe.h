#pragma once
// A test's own look at the X server: find top-level windows by title, read
// screen pixels, ask a window to close the way a window manager does. The
// program under test is driven from outside, as a user would.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    // Gives the window the keyboard focus, as clicking it would.
    void focus(unsigned long window);

  private:
    struct Impl;
    Impl* m_impl;
};

// Polls `find` until it yields a value or the time is up.
template <class F>
auto wait_for(F find, std::chrono::milliseconds limit) -> decltype(find()) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto found = find();
        if (found || std::chrono::steady_clock::now() >= end) return found;
        struct timespec pause {
            0, 20'000'000
        };
        nanosleep(&pause, nullptr);
    }
}

}  // namespace x_probe
