// Overlay layer windows on X11.
//
// Override-redirect, so no window manager frames them: a frame would take
// the clicks that the empty input shape lets through. A 32-bit visual gives
// per-pixel alpha under a compositor; such a window needs its own colormap
// and explicit border and background pixels, or creation fails with
// BadMatch. The picture is the window's background pixmap, so the server
// itself repaints exposed parts and no event ever needs handling here.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/display_scale.h"
#include "platform/overlay_window.h"
#include "platform/x11_error_trap.h"
#include "platform/x11_window_props.h"

namespace platform {

namespace {

// open sets up one X connection with its atoms and 32-bit visual, which the display's methods then
// share, along with a map of records for the layer windows. create_window makes an unmapped window
// whose input shape is empty. show converts the caller's pixels, uploads them to a pixmap that
// becomes the window's background, cuts or restores the outline, and maps or raises the window.
// Xlib reports most errors late, so changes run under an error trap that is synced before the
// outcome is judged.
constexpr const char* kTitle = "Ostrel Overlay";
constexpr const char* kClassName = "OstrelCompanionOverlay";

// Without a compositor a pixel is either shown or cut away; half alpha keeps
// the widget's outline where anti-aliasing puts it.
constexpr std::uint8_t kShapeAlphaThreshold = 128;

core::Error overlay_error(const std::string& cause) {
    return core::Error{"Could not create the overlay windows (" + cause + ").", 0};
}

// Code 8, for example, reads "X error 8: BadMatch (invalid parameter attributes)". Longer texts
// are cut to fit the buffer.
std::string x_error_text(Display* display, int code) {
    char text[128] = {};
    XGetErrorText(display, code, text, sizeof text);
    return "X error " + std::to_string(code) + ": " + text;
}

// The window belongs to another program and may vanish between any two calls, so the checks are
// repeated under a trap instead of relying on the first one.
std::optional<ScreenRect> client_rect_on_screen(Display* display, const x11::Atoms& atoms, Window window) {
    if (window == None) return std::nullopt;
    if (x11::window_presence(display, atoms, window) != x11::Presence::Usable) return std::nullopt;
    x11::ErrorTrap trap(display);
    XWindowAttributes attributes{};
    // Plain take is enough here, without a sync: this call waits for the server's reply, so its
    // error has arrived by the time it returns.
    if (XGetWindowAttributes(display, window, &attributes) == 0 || trap.take() != 0) return std::nullopt;
    if (attributes.width <= 0 || attributes.height <= 0) return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    // The client area is the whole X window; its origin relative to the root
    // holds under a reparenting window manager too.
    if (XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child) == 0 || trap.take() != 0) {
        return std::nullopt;
    }
    return ScreenRect{x, y, x + attributes.width, y + attributes.height};
}

}  // namespace

// Connects and interns the atoms on every call, which makes it costly to poll; a failed connection
// gives no rectangle.
std::optional<ScreenRect> game_client_rect_on_screen(WindowHandle window) {
    auto display = x11::open_display();
    if (!display) return std::nullopt;
    auto atoms = x11::intern_atoms(display.get());
    return client_rect_on_screen(display.get(), atoms, static_cast<Window>(window));
}

struct OverlayDisplay::State {
    x11::DisplayPtr display;
    x11::Atoms atoms{};
    int screen = 0;
    Window root = None;
    Visual* visual = nullptr;
    Atom cm_selection = None;
    Atom resource_manager = None;
    // Server resources belonging to one window, released by destroy_window, and what show last did
    // to it.
    struct Layer {
        Colormap colormap = None;
        GC gc = nullptr;
        // Chooses in show between mapping the window and merely raising it.
        bool mapped = false;
        bool shaped = false;  // the bounding shape was cut
    };
    std::map<Window, Layer> layers;
};

OverlayDisplay::OverlayDisplay(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// The body runs before m_state is released, so the connection is still open for these requests.
// destroy_window erases the entry it is given, which is why the loop takes the first one each time
// until none is left.
OverlayDisplay::~OverlayDisplay() {
    if (!m_state || !m_state->display) return;
    while (!m_state->layers.empty()) destroy_window(m_state->layers.begin()->first);
}

core::Result<std::unique_ptr<OverlayDisplay>> OverlayDisplay::open() {
    auto state = std::make_unique<State>();
    state->display = x11::open_display();
    if (!state->display) return overlay_error("cannot open the X display");
    Display* d = state->display.get();
    int event_base = 0, error_base = 0;
    if (!XShapeQueryExtension(d, &event_base, &error_base)) return overlay_error("the X server lacks SHAPE");
    int fixes_major = 0, fixes_minor = 0;
    // The version query is more than a check: a client has to announce its version before using
    // other XFIXES requests. Regions, which create_window needs for the input shape, came with
    // version 2.
    if (!XFixesQueryExtension(d, &event_base, &error_base) || !XFixesQueryVersion(d, &fixes_major, &fixes_minor) ||
        fixes_major < 2) {
        return overlay_error("the X server lacks XFIXES 2");
    }
    state->screen = DefaultScreen(d);
    state->root = RootWindow(d, state->screen);
    XVisualInfo info{};
    // Asked for explicitly because the screen's default visual usually has depth 24 and no alpha.
    if (!XMatchVisualInfo(d, state->screen, 32, TrueColor, &info)) {
        return overlay_error("the X server offers no 32-bit visual");
    }
    state->visual = info.visual;
    state->atoms = x11::intern_atoms(d);
    // Screen 0 gives _NET_WM_CM_S0. Passing False below creates the atom if it is missing, so it
    // is valid even when no compositor has run yet and can be kept for later.
    const std::string cm_name = "_NET_WM_CM_S" + std::to_string(state->screen);
    state->cm_selection = XInternAtom(d, cm_name.c_str(), False);
    state->resource_manager = XInternAtom(d, "RESOURCE_MANAGER", False);
    return std::unique_ptr<OverlayDisplay>(new OverlayDisplay(std::move(state)));
}

core::Result<WindowHandle> OverlayDisplay::create_window() {
    Display* d = m_state->display.get();
    x11::ErrorTrap trap(d);
    State::Layer layer;
    layer.colormap = XCreateColormap(d, m_state->root, m_state->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.colormap = layer.colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.event_mask = NoEventMask;
    // X rejects a size of zero, hence 1 by 1 until show resizes it. The id is allotted on the
    // client side, so a value other than None does not prove that the window exists; the sync
    // below does.
    Window window =
        XCreateWindow(d, m_state->root, 0, 0, 1, 1, 0, 32, InputOutput, m_state->visual,
                      CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
    // The trap is still in force during the cleanup, so destroying a window the server never made
    // does no harm.
    if (int code = trap.sync_and_take(); code != 0 || window == None) {
        if (window != None) XDestroyWindow(d, window);
        XFreeColormap(d, layer.colormap);
        return overlay_error(x_error_text(d, code));
    }
    // An empty input shape: every click goes to whatever lies below.
    XserverRegion empty = XFixesCreateRegion(d, nullptr, 0);
    // Only the input shape is emptied; the bounding shape, which decides what is visible, stays
    // whole. The server copies the region, so it can be destroyed at once.
    XFixesSetWindowShapeRegion(d, window, ShapeInput, 0, 0, empty);
    XFixesDestroyRegion(d, empty);

    XStoreName(d, window, kTitle);
    // XStoreName sets only the older WM_NAME; this adds the UTF-8 title that current desktops
    // read.
    XChangeProperty(d, window, m_state->atoms.net_wm_name, m_state->atoms.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kTitle), static_cast<int>(std::strlen(kTitle)));
    // The struct's fields are not const, but XSetClassHint only reads them.
    XClassHint class_hint{const_cast<char*>("ostrel-companion"), const_cast<char*>(kClassName)};
    XSetClassHint(d, window, &class_hint);
    // A GC works only with drawables of the depth it was made for. Made from this window, it fits
    // the 32-bit pixmaps that show creates.
    layer.gc = XCreateGC(d, window, 0, nullptr);
    if (int code = trap.sync_and_take(); code != 0) {
        if (layer.gc != nullptr) XFreeGC(d, layer.gc);
        XDestroyWindow(d, window);
        XFreeColormap(d, layer.colormap);
        return overlay_error(x_error_text(d, code));
    }
    // Recorded only once everything has succeeded, so the map holds no half-made windows.
    m_state->layers[window] = layer;
    return static_cast<WindowHandle>(window);
}

void OverlayDisplay::destroy_window(WindowHandle handle) {
    auto found = m_state->layers.find(static_cast<Window>(handle));
    if (found == m_state->layers.end()) return;
    Display* d = m_state->display.get();
    {
        // The errors are collected and dropped, since the window may already be gone. The colormap
        // goes last, after the window that uses it.
        x11::ErrorTrap trap(d);
        if (found->second.gc != nullptr) XFreeGC(d, found->second.gc);
        XDestroyWindow(d, found->first);
        XFreeColormap(d, found->second.colormap);
        (void)trap.sync_and_take();
    }
    m_state->layers.erase(found);
}

// Asks the server on each call, so a compositor that starts or stops is noticed at the next show.
bool OverlayDisplay::compositor_running() {
    return XGetSelectionOwner(m_state->display.get(), m_state->cm_selection) != None;
}

// The setting applies to the whole screen, so the window is not looked at. The property is read
// from the root window because Xlib's own copy of the resources dates from when the connection was
// opened.
std::uint32_t OverlayDisplay::dpi(WindowHandle /*window*/) {
    Display* d = m_state->display.get();
    x11::ErrorTrap trap(d);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 4 MiB are read; False leaves the property in place.
    int status = XGetWindowProperty(d, m_state->root, m_state->resource_manager, 0, 1 << 20, False, XA_STRING, &type,
                                    &format, &items, &after, &data);
    std::optional<double> dpi;
    // Format 8 means that `items` counts bytes, which gives the view its length.
    if (status == Success && trap.take() == 0 && data != nullptr && format == 8) {
        dpi = parse_xft_dpi(std::string_view(reinterpret_cast<const char*>(data), items));
    }
    if (data != nullptr) XFree(data);
    // Beyond 4x (384 dpi) a value is more likely a typo than a screen.
    if (!dpi || *dpi < 24 || *dpi > 384) return 0;
    // Rounds to the nearest whole number: 95.6 becomes 96.
    return static_cast<std::uint32_t>(std::lround(*dpi));
}

std::optional<ScreenRect> OverlayDisplay::game_client_rect_on_screen(WindowHandle window) {
    return client_rect_on_screen(m_state->display.get(), m_state->atoms, static_cast<Window>(window));
}

core::Result<void> OverlayDisplay::show(WindowHandle handle, const PixelView& pixels, std::int32_t x, std::int32_t y,
                                        std::uint8_t opacity) {
    auto found = m_state->layers.find(static_cast<Window>(handle));
    if (found == m_state->layers.end()) return core::Error{"The overlay window is gone.", 0};
    if (pixels.data == nullptr || pixels.width <= 0 || pixels.height <= 0 || pixels.stride < pixels.width * 4) {
        return core::Error{"The overlay picture is empty.", 0};
    }
    Display* d = m_state->display.get();
    Window window = found->first;
    State::Layer& layer = found->second;
    // Asked once per picture, so that the pixel conversion and the outline below agree even if a
    // compositor starts in between.
    const bool composited = compositor_running();
    const auto width = static_cast<std::size_t>(pixels.width);
    const auto height = static_cast<std::size_t>(pixels.height);

    // Our own copy, tightly packed: the opacity goes into the premultiplied
    // bytes (a compositor blends them), or, without one, kept pixels are
    // shown in their straight colour so that edges are not darkened.
    std::vector<std::uint8_t> bytes(width * height * 4);
    // One rectangle, a single pixel high, for each unbroken run of kept pixels in a row; stays
    // empty under a compositor.
    std::vector<XRectangle> shape;
    for (std::size_t row = 0; row < height; ++row) {
        const std::uint8_t* in = pixels.data + row * static_cast<std::size_t>(pixels.stride);
        std::uint8_t* out = bytes.data() + row * width * 4;
        // The value `width` stands for no open run, as no run can start there.
        std::size_t run_start = width;
        // Goes one step past the last column, where `kept` is false, to close a run that touches
        // the right edge. In a row with alphas 200, 255, 10, 130, column 2 closes a run at 0 of
        // width 2, and the extra step at 4 closes one at 3 of width 1.
        for (std::size_t col = 0; col <= width; ++col) {
            const bool kept = col < width && in[col * 4 + 3] >= kShapeAlphaThreshold;
            if (col < width) {
                const std::uint8_t* p = in + col * 4;
                std::uint8_t* q = out + col * 4;
                if (composited) {
                    // Alpha is scaled along with the colours, so the result stays premultiplied.
                    // At opacity 128 a byte of 200 becomes (25600 + 127) / 255 = 100.
                    for (int c = 0; c < 4; ++c) q[c] = static_cast<std::uint8_t>((p[c] * opacity + 127) / 255);
                } else if (kept) {
                    // Undoes the premultiplication with rounding: 64 at alpha 128 becomes (16320 +
                    // 64) / 128 = 128. The division is sound because a kept pixel has alpha 128 or
                    // more; min catches a colour byte larger than its alpha.
                    for (int c = 0; c < 3; ++c)
                        q[c] = static_cast<std::uint8_t>(std::min(255, (p[c] * 255 + p[3] / 2) / p[3]));
                    q[3] = 255;
                } else {
                    std::memset(q, 0, 4);
                }
            }
            if (composited) continue;
            if (kept && run_start == width) run_start = col;
            if (!kept && run_start != width) {
                shape.push_back(XRectangle{static_cast<short>(run_start), static_cast<short>(row),
                                           static_cast<unsigned short>(col - run_start), 1});
                run_start = width;
            }
        }
    }

    x11::ErrorTrap trap(d);
    // Has to match the window's depth of 32, or it could not serve as its background.
    Pixmap pixmap = XCreatePixmap(d, window, static_cast<unsigned>(width), static_cast<unsigned>(height), 32);
    // Lives on the stack and borrows the vector's memory. XDestroyImage must not be called on it,
    // as that would free both.
    XImage image{};
    image.width = pixels.width;
    image.height = pixels.height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(bytes.data());
    // States how `bytes` is laid out, blue first, and not what this machine or the server uses;
    // Xlib swaps if the server's order differs.
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = 32;
    image.bytes_per_line = pixels.width * 4;
    image.bits_per_pixel = 32;
    image.red_mask = m_state->visual->red_mask;
    image.green_mask = m_state->visual->green_mask;
    image.blue_mask = m_state->visual->blue_mask;
    // Checks the fields and fills in the function pointers that XPutImage calls, so it must follow
    // the assignments above.
    if (XInitImage(&image) == 0) {
        XFreePixmap(d, pixmap);
        return core::Error{"Could not prepare the overlay picture.", 0};
    }
    XPutImage(d, pixmap, layer.gc, &image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XMoveResizeWindow(d, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!composited) {
        // Replaces the previous outline. If no pixel reached the threshold, the list is empty and
        // nothing of the window shows.
        XShapeCombineRectangles(d, window, ShapeBounding, 0, 0, shape.data(), static_cast<int>(shape.size()), ShapeSet,
                                Unsorted);
        layer.shaped = true;
    } else if (layer.shaped) {
        // A mask of None removes the cut made while no compositor ran; without this, soft edges
        // would stay clipped to the old outline.
        XShapeCombineMask(d, window, ShapeBounding, 0, 0, None, ShapeSet);
        layer.shaped = false;
    }
    // The window keeps the pixmap as its background after we let it go.
    XSetWindowBackgroundPixmap(d, window, pixmap);
    XFreePixmap(d, pixmap);
    // A new background is not painted by itself; clearing the window draws it. On an unmapped
    // window this does nothing, and mapping paints it instead.
    XClearWindow(d, window);
    // Raised on every picture, so a game that raised itself is covered
    // again at the next change.
    if (layer.mapped) {
        XRaiseWindow(d, window);
    } else {
        // Mapped last, when picture, place and outline are already set.
        XMapRaised(d, window);
    }
    // One sync covers all the requests since the trap was set. On an error `mapped` keeps its old
    // value, so a window that failed to appear is mapped again at the next show.
    if (int code = trap.sync_and_take(); code != 0) {
        return core::Error{"Could not show the overlay (" + x_error_text(d, code) + ").", 0};
    }
    layer.mapped = true;
    return core::success();
}

void OverlayDisplay::hide(WindowHandle handle) {
    auto found = m_state->layers.find(static_cast<Window>(handle));
    if (found == m_state->layers.end()) return;
    Display* d = m_state->display.get();
    x11::ErrorTrap trap(d);
    XUnmapWindow(d, found->first);
    (void)trap.sync_and_take();
    // Makes the next show map the window again; its GC and colormap are kept.
    found->second.mapped = false;
}

}  // namespace platform
