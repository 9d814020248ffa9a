#include "platform/window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstring>

#include "platform/sdl_shell_internal.h"

namespace platform {
namespace detail {

WindowImpl::~WindowImpl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) {
        redraws->erase(SDL_GetWindowID(window));
        SDL_DestroyWindow(window);
    }
}

namespace {

int to_device(double logical, double scale) {
    return std::max(1, static_cast<int>(std::lround(logical * scale)));
}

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

}  // namespace

core::Result<Window> LoopState::create_window(const WindowAttributes& attributes) {
    Uint32 flags = 0;
    if (attributes.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!attributes.decorations) flags |= SDL_WINDOW_BORDERLESS;
    if (!attributes.visible) flags |= SDL_WINDOW_HIDDEN;

    auto impl = std::make_unique<WindowImpl>();
    impl->video = video;
    impl->redraws = redraws;
    impl->scale = scale;
    impl->window = SDL_CreateWindow(attributes.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    to_device(attributes.width, scale), to_device(attributes.height, scale), flags);
    if (!impl->window) return core::Error{"The window could not be created (" + sdl_error_text() + ")."};
    if (attributes.min_width > 0 && attributes.min_height > 0) {
        SDL_SetWindowMinimumSize(impl->window, to_device(attributes.min_width, scale),
                                 to_device(attributes.min_height, scale));
    }
    if (attributes.icon) set_icon(impl->window, *attributes.icon);
    // Measured under Xvfb: SDL's software renderer presents a 1020 x 690
    // frame in about 8 ms; the GL renderer (llvmpipe there) in about 9 ms and
    // the plain window surface in 15 ms.
    impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl->renderer) return core::Error{"The window could not be prepared for drawing (" + sdl_error_text() + ")."};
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

namespace {

// _NET_WM_MOVERESIZE directions (EWMH).
constexpr long kMoveResizeMove = 8;

long moveresize_direction(ResizeDirection direction) {
    switch (direction) {
    case ResizeDirection::NorthWest: return 0;
    case ResizeDirection::North: return 1;
    case ResizeDirection::NorthEast: return 2;
    case ResizeDirection::East: return 3;
    case ResizeDirection::SouthEast: return 4;
    case ResizeDirection::South: return 5;
    case ResizeDirection::SouthWest: return 6;
    case ResizeDirection::West: return 7;
    }
    return kMoveResizeMove;
}

// Hands the pointer to the window manager, which moves or resizes the
// window until the button is released.
core::Result<void> start_moveresize(SDL_Window* window, long direction) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return core::Error{"The window system does not move this window."};
    }
    Display* display = info.info.x11.display;
    ::Window x_window = info.info.x11.window;
    ::Window root = DefaultRootWindow(display);
    ::Window root_return = 0;
    ::Window child_return = 0;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, x_window, &root_return, &child_return, &root_x, &root_y, &win_x, &win_y, &mask)) {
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

core::Result<void> Window::drag_window() { return start_moveresize(m_impl->window, kMoveResizeMove); }

core::Result<void> Window::drag_resize_window(ResizeDirection direction) {
    return start_moveresize(m_impl->window, moveresize_direction(direction));
}

core::Result<void> Window::present(const std::uint8_t* pixels, int width, int height, std::size_t stride) {
    detail::WindowImpl& impl = *m_impl;
    if (width <= 0 || height <= 0) return core::success();
    if (!impl.texture || impl.texture_width != width || impl.texture_height != height) {
        if (impl.texture) SDL_DestroyTexture(impl.texture);
        // ARGB8888 is B, G, R, A in memory on little-endian machines: the
        // painter's bytes as they are.
        impl.texture = SDL_CreateTexture(impl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                                         height);
        if (!impl.texture) {
            impl.texture_width = impl.texture_height = 0;
            return core::Error{"The frame could not be shown (" + detail::sdl_error_text() + ")."};
        }
        SDL_SetTextureBlendMode(impl.texture, SDL_BLENDMODE_NONE);
        impl.texture_width = width;
        impl.texture_height = height;
    }
    if (SDL_UpdateTexture(impl.texture, nullptr, pixels, static_cast<int>(stride)) != 0 ||
        SDL_RenderCopy(impl.renderer, impl.texture, nullptr, nullptr) != 0) {
        return core::Error{"The frame could not be shown (" + detail::sdl_error_text() + ")."};
    }
    SDL_RenderPresent(impl.renderer);
    return core::success();
}

}  // namespace platform
