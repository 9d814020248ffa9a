#pragma once
// Click-through layer windows that float over the game: borderless, never
// managed by a window manager, never taking focus or input, showing
// premultiplied pixels with per-pixel alpha. On Windows they are layered,
// transparent, topmost tool windows fed by UpdateLayeredWindow, which the
// system always blends; the rest of this note is X11's.
//
// Without a compositing manager the X server cannot blend, so each window's
// outline is cut to the drawn pixels instead: pixels with at least half
// alpha show at full strength in their own colour, the rest show the game.
// The layer opacity then cannot apply either; only a compositor blends it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "platform/game_window.h"

namespace platform {

// A rectangle on the screen in device pixels; right and bottom exclusive.
struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// Premultiplied pixels, bytes blue, green, red, alpha, rows top-down.
struct PixelView {
    const std::uint8_t* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;  // bytes per row, at least width × 4
};

// The game window's client area on the screen; none when the window is
// gone, unmapped, minimised or has no area. Opens a connection of its own;
// `OverlayDisplay::game_client_rect_on_screen` reuses the overlay's.
std::optional<ScreenRect> game_client_rect_on_screen(WindowHandle window);

// One connection to the X server holding the layer windows (on Windows, the
// layer windows' class). UI thread only.
class OverlayDisplay {
  public:
    // Opens the connection; fails without a display, without a 32-bit
    // visual or without the shape extensions.
    static core::Result<std::unique_ptr<OverlayDisplay>> open();
    ~OverlayDisplay();
    OverlayDisplay(const OverlayDisplay&) = delete;
    OverlayDisplay& operator=(const OverlayDisplay&) = delete;

    // A new layer window, unmapped, with no picture. Its handle is the X
    // window id (the HWND on Windows).
    core::Result<WindowHandle> create_window();
    // Destroys the window; errors (a window already gone) are ignored.
    void destroy_window(WindowHandle window);

    // Puts the picture at (x, y) on the screen, sized to it, with the layer
    // opacity (0..255, applied only under a compositor), maps the window
    // when hidden and raises it above every other window.
    core::Result<void> show(WindowHandle window, const PixelView& pixels, std::int32_t x, std::int32_t y,
                            std::uint8_t opacity);
    void hide(WindowHandle window);

    // The resolution a layer window is shown at, in dots per inch: on X11
    // the screen's (Xft.dpi, read anew each call so a changed desktop
    // setting applies), on Windows the window's monitor's; 0 when it is not
    // known.
    std::uint32_t dpi(WindowHandle window);

    std::optional<ScreenRect> game_client_rect_on_screen(WindowHandle window);

    // Whether a compositing manager owns the screen's _NET_WM_CM_S<n>;
    // always on Windows.
    bool compositor_running();

    struct State;

  private:
    explicit OverlayDisplay(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace platform
