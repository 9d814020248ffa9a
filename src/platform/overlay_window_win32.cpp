// The overlay's layer windows on Windows: layered, transparent, topmost tool
// windows that never activate, each fed a whole premultiplied picture by
// UpdateLayeredWindow.

#include <cstring>
#include <set>

#include "platform/overlay_window.h"
#include "platform/windows_text.h"

namespace platform {

namespace {

// A per-display State records the layer windows and which of them show. open registers the window
// class, and create_window makes a hidden window of no size. show copies the caller's pixels into
// a temporary GDI bitmap, passes position, size and picture to the system in one call, and only
// then makes the window visible. hide and destroy_window act only on windows found in that record,
// so an unknown or repeated handle does nothing.
constexpr wchar_t kClassName[] = L"OstrelCompanionOverlay";
constexpr wchar_t kTitle[] = L"Ostrel Overlay";

// Goes through uintptr_t so that the number has pointer width before it becomes a handle;
// create_window makes the same trip backwards.
HWND as_hwnd(WindowHandle window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }

LRESULT CALLBACK overlay_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_MOUSEACTIVATE:
            // Refuses activation without swallowing the mouse message, so the game keeps the
            // focus.
            return MA_NOACTIVATE;
        case WM_NCHITTEST:
            // Clicks fall through to the game below.
            return HTTRANSPARENT;
        // No WM_PAINT case is needed: the system keeps the picture given to UpdateLayeredWindow
        // and redraws from it.
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

// A screen DC and a top-down 32-bit DIB section holding a copy of the
// picture, released together.
class LayerPicture {
  public:
    // A bitmap still selected into a DC cannot be deleted, so the DC's earlier one goes back
    // first. Each handle is tested because fill may have returned halfway.
    ~LayerPicture() {
        if (m_memory != nullptr) {
            if (m_previous != nullptr) SelectObject(m_memory, m_previous);
            DeleteDC(m_memory);
        }
        if (m_bitmap != nullptr) DeleteObject(m_bitmap);
        if (m_screen != nullptr) ReleaseDC(nullptr, m_screen);
    }

    // Stores each handle in its member as soon as it exists, so an early return leaves the release
    // to the destructor. Call it once per object: a second call would overwrite handles still in
    // use. The sizes must already be checked, as show does.
    core::Result<void> fill(const PixelView& pixels) {
        m_screen = GetDC(nullptr);
        if (m_screen == nullptr) return win32_error("Could not reach the screen", GetLastError());
        m_memory = CreateCompatibleDC(m_screen);
        if (m_memory == nullptr) return win32_error("Could not make the overlay's picture", GetLastError());
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = pixels.width;
        info.bmiHeader.biHeight = -pixels.height;  // rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        // With no file section given, the system allocates the pixel memory itself and frees it
        // together with the bitmap; `bits` must not be used after that.
        m_bitmap = CreateDIBSection(m_screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (m_bitmap == nullptr || bits == nullptr) {
            return win32_error("Could not make the overlay's picture", GetLastError());
        }
        // Rows of 32-bit pixels need no padding in a DIB, but the source's stride may be larger.
        // At width 3 and stride 16, each pass copies 12 bytes and skips 4 in the source.
        const auto row = static_cast<std::size_t>(pixels.width) * 4;
        for (std::int32_t y = 0; y < pixels.height; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(bits) + row * static_cast<std::size_t>(y),
                        pixels.data + static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(y), row);
        }
        m_previous = SelectObject(m_memory, m_bitmap);
        return {};
    }

    HDC screen() const { return m_screen; }
    HDC memory() const { return m_memory; }

  private:
    HDC m_screen = nullptr;
    HDC m_memory = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
};

// GetClientRect reports a rectangle starting at 0, 0, so the screen position has to come from
// ClientToScreen. A client area of 800 by 600 with its origin at 100, 50 gives left 100, top 50,
// right 900, bottom 650.
std::optional<ScreenRect> client_rect_on_screen(HWND window) {
    RECT client{};
    if (window == nullptr || !GetClientRect(window, &client)) return std::nullopt;
    const std::int32_t width = client.right - client.left;
    const std::int32_t height = client.bottom - client.top;
    if (width <= 0 || height <= 0 || IsIconic(window)) return std::nullopt;
    POINT origin{0, 0};
    if (!ClientToScreen(window, &origin)) return std::nullopt;
    return ScreenRect{origin.x, origin.y, origin.x + width, origin.y + height};
}

}  // namespace

std::optional<ScreenRect> game_client_rect_on_screen(WindowHandle window) {
    return client_rect_on_screen(as_hwnd(window));
}

struct OverlayDisplay::State {
    HINSTANCE instance = nullptr;
    // The windows made here that are not destroyed yet, and which of them
    // show.
    std::set<HWND> layers;
    // Stays a subset of `layers`: show adds only a window found there, and destroy_window removes
    // it from both.
    std::set<HWND> shown;
};

OverlayDisplay::OverlayDisplay(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// Destroys the windows directly, since destroy_window would erase from the set during the loop.
// Must run on the thread that created them, as DestroyWindow demands. The class stays registered
// for other displays of the process.
OverlayDisplay::~OverlayDisplay() {
    if (!m_state) return;
    for (HWND window : m_state->layers) DestroyWindow(window);
}

core::Result<std::unique_ptr<OverlayDisplay>> OverlayDisplay::open() {
    auto state = std::make_unique<State>();
    state->instance = GetModuleHandleW(nullptr);
    if (state->instance == nullptr) return win32_error("Could not open the overlay", GetLastError());
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = overlay_window_proc;
    window_class.hInstance = state->instance;
    window_class.lpszClassName = kClassName;
    // A class registered before (another display of this process) is ours.
    if (RegisterClassW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return win32_error("Could not open the overlay", GetLastError());
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<OverlayDisplay>(new OverlayDisplay(std::move(state)));
}

core::Result<WindowHandle> OverlayDisplay::create_window() {
    // Created without WS_VISIBLE and at size zero; the first show supplies place, size and
    // picture. Layered together with transparent is what makes the system pass mouse input to the
    // windows beneath.
    HWND window =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE,
                        kClassName, kTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, m_state->instance, nullptr);
    if (window == nullptr) return win32_error("Could not create an overlay window", GetLastError());
    m_state->layers.insert(window);
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window));
}

void OverlayDisplay::destroy_window(WindowHandle handle) {
    HWND window = as_hwnd(handle);
    if (m_state->layers.erase(window) == 0) return;
    m_state->shown.erase(window);
    DestroyWindow(window);
}

core::Result<void> OverlayDisplay::show(WindowHandle handle, const PixelView& pixels, std::int32_t x, std::int32_t y,
                                        std::uint8_t opacity) {
    HWND window = as_hwnd(handle);
    // The first test keeps foreign handles out, the second catches a layer window that was
    // destroyed behind this object's back.
    if (!m_state->layers.contains(window) || !IsWindow(window)) return core::Error{"The overlay window is gone.", 0};
    if (pixels.data == nullptr || pixels.width <= 0 || pixels.height <= 0 || pixels.stride < pixels.width * 4) {
        return core::Error{"The overlay picture is empty.", 0};
    }
    LayerPicture picture;
    if (auto filled = picture.fill(pixels); !filled.ok()) return filled;
    POINT position{x, y};
    SIZE size{pixels.width, pixels.height};
    POINT source{0, 0};
    // The opacity multiplies the alpha of each pixel: at 128, a fully opaque pixel shows at about
    // half strength. AC_SRC_ALPHA requires premultiplied colours, which PixelView promises.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
    // Moves, resizes and repaints in a single step, so the old picture is never seen at the new
    // place. The system takes its own copy, which lets `picture` be released on return.
    if (!UpdateLayeredWindow(window, picture.screen(), &position, &size, picture.memory(), &source, 0, &blend,
                             ULW_ALPHA)) {
        return win32_error("Could not show an overlay window", GetLastError());
    }
    // Comes after the update, so the window never appears without a picture; a failed update
    // leaves visibility as it was.
    if (!m_state->shown.contains(window)) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        m_state->shown.insert(window);
    }
    // Above every other window, the game's own topmost ones included.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    return {};
}

void OverlayDisplay::hide(WindowHandle handle) {
    HWND window = as_hwnd(handle);
    // Erasing doubles as the test for being visible, and makes the next show call ShowWindow
    // again.
    if (m_state->shown.erase(window) == 0) return;
    ShowWindow(window, SW_HIDE);
}

std::uint32_t OverlayDisplay::dpi(WindowHandle window) {
    // Returns 0 for an invalid window, which is also this method's value for an unknown
    // resolution.
    const UINT dpi = GetDpiForWindow(as_hwnd(window));
    return static_cast<std::uint32_t>(dpi);
}

std::optional<ScreenRect> OverlayDisplay::game_client_rect_on_screen(WindowHandle window) {
    return client_rect_on_screen(as_hwnd(window));
}

bool OverlayDisplay::compositor_running() { return true; }

}  // namespace platform
