#include "platform/window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/sdl_shell_internal.h"
#include "platform/x11_error_trap.h"

namespace platform {
namespace detail {

namespace {

void set_icon(SDL_Window* window, const WindowIcon& icon) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()), icon.width,
                                                              icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

struct X11Window {
    Display* display = nullptr;
    ::Window window = 0;
};

// SDL's own connection and the window's id; none off X11.
std::optional<X11Window> x11_window_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    return X11Window{info.info.x11.display, info.info.x11.window};
}

// GTK's hint, read by window managers that theme what they draw around a
// window; SDL has no attribute for it.
void prefer_dark_theme(SDL_Window* window) {
    auto x = x11_window_of(window);
    if (!x) return;
    static const char kDark[] = "dark";
    XChangeProperty(x->display, x->window, XInternAtom(x->display, "_GTK_THEME_VARIANT", False),
                    XInternAtom(x->display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kDark), static_cast<int>(sizeof kDark - 1));
    XFlush(x->display);
}

}  // namespace

WindowImpl::~WindowImpl() {
    if (window) {
        redraws->erase(SDL_GetWindowID(window));
        // SDL waits for the server to confirm the window's end, which a
        // broken connection never brings: the window goes with the process.
        if (connection_was_lost()) return;
        // A window another client destroyed fails to be destroyed again.
        // The error is read here, under our handler: at shutdown SDL puts
        // back Xlib's, which would end the process over it.
        std::optional<x11::ErrorTrap> trap;
        if (auto x = x11_window_of(window)) trap.emplace(x->display);
        SDL_DestroyWindow(window);
    }
}

core::Result<Window> LoopState::create_window(const WindowAttributes& attributes) {
    Uint32 flags = 0;
    if (attributes.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!attributes.decorations) flags |= SDL_WINDOW_BORDERLESS;
    if (!attributes.visible) flags |= SDL_WINDOW_HIDDEN;
    if (attributes.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (attributes.skip_taskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;

    auto impl = std::make_unique<WindowImpl>();
    impl->video = video;
    impl->redraws = redraws;
    impl->scale = scale;
    // On the first display, where SDL centres a new window; its usable
    // bounds leave out the desktop's panels where the window manager says.
    const int width = to_device_pixels(attributes.width, scale);
    const int height = to_device_pixels(attributes.height, scale);
    ScreenArea place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
    if (SDL_Rect usable{}; SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        place = centred_in_work_area({usable.x, usable.y, usable.w, usable.h}, width, height);
    impl->window = SDL_CreateWindow(attributes.title.c_str(), place.x, place.y, place.width, place.height, flags);
    if (!impl->window) return core::Error{"The window could not be created (" + sdl_error_text() + ")."};
    if (auto x = x11_window_of(impl->window)) x11::survive_lost_connection(x->display, connection_lost);
    if (attributes.min_width > 0 && attributes.min_height > 0) {
        // A minimum above the window's fitted size would let the window
        // manager push it past the screen again.
        SDL_SetWindowMinimumSize(impl->window, std::min(to_device_pixels(attributes.min_width, scale), place.width),
                                 std::min(to_device_pixels(attributes.min_height, scale), place.height));
    }
    if (attributes.icon) set_icon(impl->window, *attributes.icon);
    if (attributes.dark_theme) prefer_dark_theme(impl->window);
    return Window(std::move(impl));
}

}  // namespace detail

Window::Window(std::unique_ptr<detail::WindowImpl> impl) : m_impl(std::move(impl)) {}
Window::Window(Window&&) noexcept = default;
Window& Window::operator=(Window&&) noexcept = default;
Window::~Window() = default;

WindowId Window::id() const { return WindowId{SDL_GetWindowID(m_impl->window)}; }

PhysicalSize Window::inner_size() const {
    if (SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_MINIMIZED) return {0, 0};
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(m_impl->window, &w, &h);
    return {w, h};
}

double Window::scale_factor() const { return m_impl->scale; }

bool Window::has_focus() const { return (SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_INPUT_FOCUS) != 0; }
bool Window::is_minimized() const { return (SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_MINIMIZED) != 0; }
bool Window::is_maximized() const { return (SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_MAXIMIZED) != 0; }
std::string Window::title() const { return SDL_GetWindowTitle(m_impl->window); }

void Window::request_redraw() { m_impl->redraws->insert(SDL_GetWindowID(m_impl->window)); }

void Window::set_maximized(bool maximized) {
    if (maximized) {
        SDL_MaximizeWindow(m_impl->window);
    } else {
        SDL_RestoreWindow(m_impl->window);
    }
}

void Window::set_minimized(bool minimized) {
    if (minimized) {
        SDL_MinimizeWindow(m_impl->window);
    } else {
        SDL_RestoreWindow(m_impl->window);
    }
}

void Window::focus_window() {
    if (is_minimized()) SDL_RestoreWindow(m_impl->window);
    SDL_RaiseWindow(m_impl->window);
}

void Window::set_ime_allowed(bool allowed) {
    if (allowed) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

bool Window::ime_allowed() const { return SDL_IsTextInputActive() == SDL_TRUE; }

namespace {

SDL_SystemCursor system_cursor(PointerShape shape) {
    switch (shape) {
        case PointerShape::Arrow:
            return SDL_SYSTEM_CURSOR_ARROW;
        case PointerShape::Hand:
            return SDL_SYSTEM_CURSOR_HAND;
        case PointerShape::Crosshair:
            return SDL_SYSTEM_CURSOR_CROSSHAIR;
        // SDL 2 has no open or closed hand; the move arrows say "drag" best.
        case PointerShape::Grab:
            return SDL_SYSTEM_CURSOR_HAND;
        case PointerShape::Grabbing:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case PointerShape::ResizeWestEast:
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case PointerShape::ResizeNorthSouth:
            return SDL_SYSTEM_CURSOR_SIZENS;
        case PointerShape::ResizeNorthEastSouthWest:
            return SDL_SYSTEM_CURSOR_SIZENESW;
        case PointerShape::ResizeNorthWestSouthEast:
            return SDL_SYSTEM_CURSOR_SIZENWSE;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace

void Window::set_cursor(PointerShape shape) {
    // System cursors are made once and kept for the life of the process:
    // SDL_SetCursor keeps using the one it was given.
    static SDL_Cursor* cursors[static_cast<int>(PointerShape::ResizeNorthWestSouthEast) + 1] = {};
    const int index = static_cast<int>(shape);
    if (!cursors[index]) cursors[index] = SDL_CreateSystemCursor(system_cursor(shape));
    if (cursors[index] && SDL_GetCursor() != cursors[index]) SDL_SetCursor(cursors[index]);
}

namespace {

// One rectangle per band of rows that share the same inset, top to bottom:
// what a rounded-rectangle region of (0, 0)-(width + 1, height + 1) with
// corner ellipses of `ellipse` pixels covers inside a width x height window.
// A pixel is kept when its centre lies inside the rounded outline.
std::vector<XRectangle> rounded_rect_bands(int width, int height, int ellipse) {
    const double radius = std::clamp(ellipse / 2.0, 0.0, std::min(width, height) / 2.0);
    auto inset_at = [&](int row) {
        const double centre = row + 0.5;
        const double from_edge = std::min(centre, height - centre);
        if (from_edge >= radius) return 0;
        const double dy = radius - from_edge;
        const double dx = radius - std::sqrt(std::max(0.0, radius * radius - dy * dy));
        return std::max(0, static_cast<int>(std::ceil(dx - 0.5)));
    };
    std::vector<XRectangle> bands;
    int row = 0;
    while (row < height) {
        const int inset = inset_at(row);
        int end = row + 1;
        while (end < height && inset_at(end) == inset) ++end;
        if (width - 2 * inset > 0) {
            bands.push_back(XRectangle{static_cast<short>(inset), static_cast<short>(row),
                                       static_cast<unsigned short>(width - 2 * inset),
                                       static_cast<unsigned short>(end - row)});
        }
        row = end;
    }
    return bands;
}

// _NET_WM_MOVERESIZE directions (EWMH).
constexpr long kMoveResizeMove = 8;

long moveresize_direction(ResizeDirection direction) {
    switch (direction) {
        case ResizeDirection::NorthWest:
            return 0;
        case ResizeDirection::North:
            return 1;
        case ResizeDirection::NorthEast:
            return 2;
        case ResizeDirection::East:
            return 3;
        case ResizeDirection::SouthEast:
            return 4;
        case ResizeDirection::South:
            return 5;
        case ResizeDirection::SouthWest:
            return 6;
        case ResizeDirection::West:
            return 7;
    }
    return kMoveResizeMove;
}

// Hands the pointer to the window manager, which moves or resizes the
// window until the button is released.
core::Result<void> start_moveresize(SDL_Window* window, long direction, double press_x, double press_y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return core::Error{"The window system does not move this window."};
    }
    Display* display = info.info.x11.display;
    ::Window x_window = info.info.x11.window;
    ::Window root = DefaultRootWindow(display);
    // The move starts where the press was, not where the pointer is when the
    // press is handled: the two differ after the window comes back into
    // focus, and the window would jump by the difference.
    int root_x = 0;
    int root_y = 0;
    ::Window child_return = 0;
    if (!XTranslateCoordinates(display, x_window, root, static_cast<int>(std::lround(press_x)),
                               static_cast<int>(std::lround(press_y)), &root_x, &root_y, &child_return)) {
        return core::Error{"The pointer is on another screen."};
    }
    XUngrabPointer(display, CurrentTime);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = x_window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = root_x;
    event.xclient.data.l[1] = root_y;
    event.xclient.data.l[2] = direction;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1;  // a normal application
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    return core::success();
}

}  // namespace

core::Result<void> Window::drag_window(double x, double y) {
    return start_moveresize(m_impl->window, kMoveResizeMove, x, y);
}

core::Result<void> Window::drag_resize_window(ResizeDirection direction, double x, double y) {
    return start_moveresize(m_impl->window, moveresize_direction(direction), x, y);
}

core::Result<void> Window::present(const std::uint8_t* pixels, int width, int height, std::size_t stride) {
    if (width <= 0 || height <= 0) return core::success();
    // The frame goes straight into the window's own frame buffer (shared
    // memory with the X server): no texture between the two, so a frame is
    // one copy and the program holds one window-sized buffer less.
    SDL_Surface* target = SDL_GetWindowSurface(m_impl->window);
    if (!target) return core::Error{"The frame could not be shown (" + detail::sdl_error_text() + ")."};
    // A resize between painting and showing: the overlap now, the next
    // frame in full.
    const int w = std::min(width, target->w);
    const int h = std::min(height, target->h);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return core::Error{"The frame could not be shown (" + detail::sdl_error_text() + ")."};
    }
    // A fresh frame buffer is shared memory not yet touched: the copy below
    // would fault it in a page at a time (about 700 faults for the first
    // frame of the main window), one request makes it resident at once.
    const auto buffer_bytes = static_cast<std::size_t>(target->pitch) * static_cast<std::size_t>(target->h);
    if (target->pixels != m_impl->resident_frame_buffer || buffer_bytes != m_impl->resident_frame_bytes) {
        prefault({static_cast<std::uint8_t*>(target->pixels), buffer_bytes});
        m_impl->resident_frame_buffer = target->pixels;
        m_impl->resident_frame_bytes = buffer_bytes;
    }
    const Uint32 format = target->format->format;
    int converted = 0;
    if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
        // The painter's B, G, R, A bytes are the buffer's layout already
        // (a 24-bit visual ignores the fourth byte).
        auto* to = static_cast<std::uint8_t*>(target->pixels);
        const auto row = static_cast<std::size_t>(w) * 4;
        for (int y = 0; y < h; ++y) {
            std::memcpy(to + static_cast<std::size_t>(y) * static_cast<std::size_t>(target->pitch),
                        pixels + static_cast<std::size_t>(y) * stride, row);
        }
    } else {
        converted = SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, pixels, static_cast<int>(stride), format,
                                      target->pixels, target->pitch);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (converted != 0) return core::Error{"The frame could not be shown (" + detail::sdl_error_text() + ")."};
    // Another client may have destroyed the window: SDL does not look at
    // the X errors of its own requests, so a window that is gone would go
    // on taking frames that nobody sees.
    std::optional<x11::ErrorTrap> trap;
    if (auto x = detail::x11_window_of(m_impl->window)) trap.emplace(x->display);
    if (SDL_UpdateWindowSurface(m_impl->window) != 0) {
        return core::Error{"The frame could not be shown (" + detail::sdl_error_text() + ")."};
    }
    if (const int code = trap ? trap->sync_and_finish() : 0; code != 0) {
        return core::Error{"The frame could not be shown (X error " + std::to_string(code) + ")."};
    }
    return core::success();
}

core::Result<void> Window::check_exists() const {
    const auto x = detail::x11_window_of(m_impl->window);
    if (!x) return core::success();
    x11::ErrorTrap trap(x->display);
    XWindowAttributes attributes{};
    // A broken connection fails the request without an X error.
    const Status status = XGetWindowAttributes(x->display, x->window, &attributes);
    const int code = trap.sync_and_finish();
    if (code != 0) return core::Error{"The window no longer exists (X error " + std::to_string(code) + ")."};
    if (status == 0) return core::Error{"The window no longer exists."};
    return core::success();
}

std::optional<std::uint64_t> Window::native_handle() const {
    auto x = detail::x11_window_of(m_impl->window);
    if (!x) return std::nullopt;
    return static_cast<std::uint64_t>(x->window);
}

void Window::set_visible(bool visible) {
    if (visible) {
        SDL_ShowWindow(m_impl->window);
    } else {
        SDL_HideWindow(m_impl->window);
    }
}

void Window::take_focus() {
    SDL_RaiseWindow(m_impl->window);
    // Without a window manager nobody answers the raise's activation request;
    // the X input focus is then ours to set.
    SDL_SetWindowInputFocus(m_impl->window);
}

void Window::set_inner_size_physical(PhysicalSize size) {
    if (size.width <= 0 || size.height <= 0) return;
    SDL_SetWindowSize(m_impl->window, size.width, size.height);
}

void Window::set_position_physical(int x, int y) { SDL_SetWindowPosition(m_impl->window, x, y); }

bool Window::make_tool_window() {
    auto x = detail::x11_window_of(m_impl->window);
    if (!x) return false;
    Display* d = x->display;
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom utility = XInternAtom(d, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool already = false;
    if (XGetWindowProperty(d, x->window, type, 0, 16, False, XA_ATOM, &actual, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
        already = format == 32 && items >= 1 && reinterpret_cast<const unsigned long*>(data)[0] == utility;
    }
    if (data != nullptr) XFree(data);
    if (already) return false;
    // A window manager reads the type when it maps the window; set it before
    // the window is first shown.
    const unsigned long value = utility;
    XChangeProperty(d, x->window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value),
                    1);
    XFlush(d);
    if (!(SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_SKIP_TASKBAR)) {
        // SDL 2 sets this state only at creation; before the window is
        // first shown the property itself still counts.
        const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
        const unsigned long skip[] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                                      XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)};
        XChangeProperty(d, x->window, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<const unsigned char*>(skip),
                        2);
        XFlush(d);
    }
    return true;
}

void Window::set_opacity(double opacity) { SDL_SetWindowOpacity(m_impl->window, static_cast<float>(opacity)); }

core::Result<void> Window::set_rounded_shape(int width, int height, int corner_ellipse) {
    if (width <= 0 || height <= 0) return core::Error{"The window has no area to shape."};
    auto x = detail::x11_window_of(m_impl->window);
    if (!x) return core::Error{"The window system does not shape this window."};
    int event_base = 0, error_base = 0;
    if (!XShapeQueryExtension(x->display, &event_base, &error_base)) {
        return core::Error{"The X server lacks the SHAPE extension."};
    }
    const std::vector<XRectangle> bands = rounded_rect_bands(width, height, corner_ellipse);
    x11::ErrorTrap trap(x->display);
    XShapeCombineRectangles(x->display, x->window, ShapeBounding, 0, 0, const_cast<XRectangle*>(bands.data()),
                            static_cast<int>(bands.size()), ShapeSet, YXBanded);
    if (const int code = trap.sync_and_take(); code != 0) {
        return core::Error{"The window could not be shaped (X error " + std::to_string(code) + ")."};
    }
    return core::success();
}

}  // namespace platform
