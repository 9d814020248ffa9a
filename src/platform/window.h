#pragma once
// A top-level window of the UI thread. Created through the event loop
// (ActiveEventLoop::create_window); destroyed with the object. Pixels reach
// it whole: the caller paints a premultiplied BGRA frame (stride width * 4)
// and presents it.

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
};

struct PhysicalSize {
    int width = 0;
    int height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

enum class ResizeDirection { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West };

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
    // Device pixels per logical pixel (the desktop's Xft.dpi / 96).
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
    // The system's interactive move and edge-resize, for a window that
    // draws its own frame. A window manager may refuse; that is not an error.
    core::Result<void> drag_window();
    core::Result<void> drag_resize_window(ResizeDirection direction);

    // Copies a premultiplied BGRA frame to the window. `width` x `height`
    // should match inner_size(); stride is the bytes of one row.
    core::Result<void> present(const std::uint8_t* pixels, int width, int height, std::size_t stride);

private:
    friend class detail::LoopState;
    explicit Window(std::unique_ptr<detail::WindowImpl> impl);
    std::unique_ptr<detail::WindowImpl> m_impl;
};

}  // namespace platform
