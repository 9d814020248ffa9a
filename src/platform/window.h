#pragma once
// A top-level window of the UI thread. Created through the event loop
// (ActiveEventLoop::create_window); destroyed with the object. Pixels reach
// it whole: the caller paints a premultiplied BGRA frame (stride width * 4)
// and presents it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace platform {

struct WindowId {
    std::uint32_t value = 0;
    bool operator==(const WindowId&) const = default;
};

struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha, row by row
};

struct WindowAttributes {
    std::string title;
    double width = 800;  // inner size, logical pixels
    double height = 600;
    double min_width = 0;  // 0: no minimum
    double min_height = 0;
    bool decorations = true;  // false: the application draws its own frame
    bool resizable = true;
    bool visible = true;
    std::optional<WindowIcon> icon;
    // For a window that floats over another program: kept above normal
    // windows, no taskbar or pager entry, and a dark theme preference for
    // whatever the window manager draws.
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool dark_theme = false;
};

struct PhysicalSize {
    int width = 0;
    int height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

// A length in logical pixels as the whole device pixels a window takes at
// `scale`, at least one.
inline int to_device_pixels(double logical, double scale) {
    return std::max(1, static_cast<int>(std::lround(logical * scale)));
}

// A rectangle of the screen in device pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenArea&) const = default;
};

// Where a new window of `width` x `height` goes: centred in the screen's
// work area and never larger than it, so that no part of it (its title bar
// least of all) starts off the screen or under a panel.
inline ScreenArea centred_in_work_area(const ScreenArea& work, int width, int height) {
    const int w = std::max(1, std::min(width, work.width));
    const int h = std::max(1, std::min(height, work.height));
    return {work.x + std::max(0, (work.width - w) / 2), work.y + std::max(0, (work.height - h) / 2), w, h};
}

enum class ResizeDirection { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West };

enum class PointerShape {
    Arrow,
    Hand,
    Crosshair,
    Grab,
    Grabbing,
    ResizeWestEast,
    ResizeNorthSouth,
    ResizeNorthEastSouthWest,
    ResizeNorthWestSouthEast
};

namespace detail {
class LoopState;
struct WindowImpl;
}  // namespace detail

class Window {
  public:
    Window(Window&&) noexcept;
    Window& operator=(Window&&) noexcept;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    WindowId id() const;
    // The drawable area in device pixels; 0 x 0 while minimised.
    PhysicalSize inner_size() const;
    // Device pixels per logical pixel (the desktop's Xft.dpi / 96; on
    // Windows the window's own DPI / 96).
    double scale_factor() const;
    bool has_focus() const;
    bool is_minimized() const;
    bool is_maximized() const;
    std::string title() const;

    // Delivers a RedrawRequested event on this turn of the loop, after the
    // queued events and before the loop waits. Requests fold together.
    void request_redraw();
    void set_maximized(bool maximized);
    void set_minimized(bool minimized);
    // Restores the window from minimised and brings it to the front.
    void focus_window();
    void set_ime_allowed(bool allowed);
    bool ime_allowed() const;
    // The pointer's shape while it is over this window (not "CursorShape":
    // Xlib defines that name as a macro).
    void set_cursor(PointerShape shape);
    // The system's interactive move and edge-resize, for a window that
    // draws its own frame. A window manager may refuse; that is not an error.
    // The window manager moves or resizes the window until the button is
    // released, from the press at (x, y), physical pixels of the window.
    core::Result<void> drag_window(double x, double y);
    core::Result<void> drag_resize_window(ResizeDirection direction, double x, double y);

    // Copies a premultiplied BGRA frame to the window. `width` x `height`
    // should match inner_size(); stride is the bytes of one row.
    core::Result<void> present(const std::uint8_t* pixels, int width, int height, std::size_t stride);
    // Fails when the window no longer exists. Another program can destroy
    // it, and on X that first looks like a hide (hidden and minimised), when
    // no frame is shown that could fail: one round trip to ask, for a window
    // that is not being painted.
    core::Result<void> check_exists() const;

    // ---- Placement and shape in device pixels, for a window laid over
    // another program's window (the in-game workspace).
    // The system's handle of the window: the X window id (a
    // platform::WindowHandle), or the HWND on Windows; none when the window
    // is not an X11 window.
    std::optional<std::uint64_t> native_handle() const;
    void set_visible(bool visible);
    // Raises the window and gives it the keyboard focus.
    void take_focus();
    void set_inner_size_physical(PhysicalSize size);
    // Moves the window's client area to (x, y) on the screen without
    // activating it or changing its stacking order.
    void set_position_physical(int x, int y);
    // Makes it a utility (tool) window kept out of the taskbar. True only on
    // the call that changed the window; later calls change nothing.
    bool make_tool_window();
    // Whole-window opacity 0..1; only a compositing manager shows it.
    void set_opacity(double opacity);
    // Cuts the window to a rounded rectangle from (0, 0) to (width + 1,
    // height + 1) whose corners are quarter ellipses of corner_ellipse x
    // corner_ellipse pixels (the radius is half of it).
    core::Result<void> set_rounded_shape(int width, int height, int corner_ellipse);

  private:
    friend class detail::LoopState;
    explicit Window(std::unique_ptr<detail::WindowImpl> impl);
    std::unique_ptr<detail::WindowImpl> m_impl;
};

}  // namespace platform
