// Window capture on X11: the game window is redirected with XComposite
// (automatic mode, so the screen still shows it), its off-screen pixmap is
// read with MIT-SHM, and XDamage says when its content changed.
//
// Reading the redirected pixmap gives the window's own pixels when other
// windows cover it, when it is partly off the screen (where a plain
// XShmGetImage of the window fails with BadMatch) and without our overlay.
// The named pixmap stays valid after the window is unmapped or destroyed, so
// a game that closes mid-frame never turns a read into an error.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fs.h"
#include "platform/window_capture.h"
#include "platform/x11_error_trap.h"
#include "platform/x11_window_props.h"

namespace platform {

namespace {

core::Error x_error(Display* display, int code) {
    char text[128] = {};
    XGetErrorText(display, code, text, sizeof text);
    return core::Error{"The display server refused to capture the game window (X error " + std::to_string(code) + ": " +
                       text + ")."};
}

}  // namespace

bool capture_size_supported(std::uint32_t width, std::uint32_t height) {
    if (width < 2 || width > 8192 || height < 2 || height > 8192) return false;
    return static_cast<std::uint64_t>(width) * height <= 33'177'600u;
}

struct WindowCapture::State {
    x11::DisplayPtr display;
    x11::Atoms atoms{};
    Window window = None;
    std::uint32_t pid = 0;
    FrameSize size;
    FrameSize current_size;

    XShmSegmentInfo shm{};
    bool shm_attached = false;
    XImage* image = nullptr;

    int damage_event_base = 0;
    bool redirected = false;
    Damage damage = None;
    Pixmap pixmap = None;
    bool dirty = false;
    bool gone = false;

    ~State() {
        Display* d = display.get();
        if (d == nullptr) return;
        {
            // The window may be gone already; its resources then are too.
            x11::ErrorTrap trap(d);
            if (damage != None) XDamageDestroy(d, damage);
            if (pixmap != None) XFreePixmap(d, pixmap);
            if (redirected) XCompositeUnredirectWindow(d, window, CompositeRedirectAutomatic);
            if (!gone) XSelectInput(d, window, NoEventMask);
            if (shm_attached) XShmDetach(d, &shm);
            trap.sync_and_take();
        }
        if (image != nullptr) {
            // The pixels live in the shared segment, not in Xlib's heap.
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (shm.shmaddr != nullptr && shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
    }
};

WindowCapture::WindowCapture(std::unique_ptr<State> state) : m_state(std::move(state)) {}
WindowCapture::~WindowCapture() = default;

FrameSize WindowCapture::size() const { return m_state->size; }

core::Result<std::unique_ptr<WindowCapture>> WindowCapture::open(const GameWindow& game) {
    auto state = std::make_unique<State>();
    state->display = x11::open_display();
    if (!state->display) return core::Error{kCaptureUnavailable};
    Display* d = state->display.get();
    state->atoms = x11::intern_atoms(d);
    state->window = static_cast<Window>(game.window);
    state->pid = game.pid;

    auto pid = x11::window_pid(d, state->atoms, state->window);
    if (!pid || *pid != game.pid) return core::Error{kCaptureUnavailable};
    if (x11::window_presence(d, state->atoms, state->window) != x11::Presence::Usable) {
        return core::Error{kCaptureUnavailable};
    }

    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XCompositeQueryExtension(d, &event_base, &error_base) || XCompositeQueryVersion(d, &major, &minor) == 0 ||
        (major == 0 && minor < 2)) {
        return core::Error{kCaptureUnavailable};
    }
    if (!XDamageQueryExtension(d, &state->damage_event_base, &error_base)) return core::Error{kCaptureUnavailable};
    if (!XShmQueryExtension(d)) return core::Error{kCaptureUnavailable};

    XWindowAttributes attributes{};
    {
        x11::ErrorTrap trap(d);
        if (XGetWindowAttributes(d, state->window, &attributes) == 0 || trap.take() != 0) {
            return core::Error{kCaptureUnavailable};
        }
    }
    if (attributes.width < 0 || attributes.height < 0 ||
        !capture_size_supported(static_cast<std::uint32_t>(attributes.width),
                                static_cast<std::uint32_t>(attributes.height))) {
        return core::Error{kCaptureSizeOutOfRange};
    }
    state->size =
        FrameSize{static_cast<std::uint32_t>(attributes.width), static_cast<std::uint32_t>(attributes.height)};
    state->current_size = state->size;

    // Frames must arrive as 32-bit B, G, R, x in memory; anything else (a
    // 16-bit or palette visual) is not a window we can hand to the encoder.
    Visual* visual = attributes.visual;
    if (visual == nullptr || (attributes.depth != 24 && attributes.depth != 32) || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0x00FF00 || visual->blue_mask != 0x0000FF) {
        return core::Error{kCaptureUnavailable};
    }
    state->image = XShmCreateImage(d, visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr, &state->shm,
                                   state->size.width, state->size.height);
    if (state->image == nullptr || state->image->bits_per_pixel != 32 || state->image->byte_order != LSBFirst ||
        state->image->bytes_per_line != static_cast<int>(state->size.width * 4)) {
        return core::Error{kCaptureUnavailable};
    }
    std::size_t bytes = static_cast<std::size_t>(state->image->bytes_per_line) * state->size.height;
    state->shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (state->shm.shmid < 0) return system_error("Could not allocate a capture buffer", errno);
    state->shm.shmaddr = static_cast<char*>(shmat(state->shm.shmid, nullptr, 0));
    if (state->shm.shmaddr == reinterpret_cast<char*>(-1)) {
        int code = errno;
        shmctl(state->shm.shmid, IPC_RMID, nullptr);
        return system_error("Could not allocate a capture buffer", code);
    }
    state->image->data = state->shm.shmaddr;
    state->shm.readOnly = False;
    {
        x11::ErrorTrap trap(d);
        XShmAttach(d, &state->shm);
        int code = trap.sync_and_take();
        // Marked for removal now that both sides hold it, so the segment
        // goes away with us even if we die.
        shmctl(state->shm.shmid, IPC_RMID, nullptr);
        if (code != 0) return core::Error{kCaptureUnavailable};
    }
    state->shm_attached = true;
    return std::unique_ptr<WindowCapture>(new WindowCapture(std::move(state)));
}

core::Result<void> WindowCapture::start() {
    State& s = *m_state;
    Display* d = s.display.get();
    x11::ErrorTrap trap(d);
    XSelectInput(d, s.window, StructureNotifyMask);
    XCompositeRedirectWindow(d, s.window, CompositeRedirectAutomatic);
    s.redirected = true;
    s.damage = XDamageCreate(d, s.window, XDamageReportNonEmpty);
    s.pixmap = XCompositeNameWindowPixmap(d, s.window);
    if (int code = trap.sync_and_take(); code != 0) {
        if (code == BadWindow || code == BadMatch) return core::Error{kCaptureUnavailable};
        return x_error(d, code);
    }
    // The redirected pixmap starts with what the window showed; take it as
    // the first frame rather than waiting for the game to draw again.
    s.dirty = true;
    return core::success();
}

WindowState WindowCapture::window_state() {
    State& s = *m_state;
    if (s.gone) return WindowState::Gone;
    auto pid = x11::window_pid(s.display.get(), s.atoms, s.window);
    switch (x11::window_presence(s.display.get(), s.atoms, s.window)) {
        case x11::Presence::Gone:
            s.gone = true;
            return WindowState::Gone;
        case x11::Presence::Hidden:
            if (!pid || *pid != s.pid) return WindowState::OtherProcess;
            return WindowState::Hidden;
        case x11::Presence::Minimised:
            if (!pid || *pid != s.pid) return WindowState::OtherProcess;
            return WindowState::Minimised;
        case x11::Presence::Usable:
            break;
    }
    if (!pid || *pid != s.pid) return WindowState::OtherProcess;
    return WindowState::Usable;
}

core::Result<std::optional<FrameSize>> WindowCapture::next_frame() {
    State& s = *m_state;
    Display* d = s.display.get();
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == s.damage_event_base + XDamageNotify) {
            if (reinterpret_cast<XDamageNotifyEvent*>(&event)->damage == s.damage) s.dirty = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == s.window) {
            s.current_size = FrameSize{static_cast<std::uint32_t>(event.xconfigure.width),
                                       static_cast<std::uint32_t>(event.xconfigure.height)};
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == s.window) {
            s.gone = true;
        }
    }
    if (!s.dirty || s.gone) return std::optional<FrameSize>();
    s.dirty = false;
    if (s.current_size != s.size) return std::optional<FrameSize>(s.current_size);

    x11::ErrorTrap trap(d);
    // Taken before the read, so drawing that lands during the read raises
    // the next notification instead of being lost.
    XDamageSubtract(d, s.damage, None, None);
    Bool ok = XShmGetImage(d, s.pixmap, s.image, 0, 0, AllPlanes);
    int code = trap.take();
    if (!ok || code != 0) {
        if (code == 0) code = BadImplementation;
        return x_error(d, code);
    }
    return std::optional<FrameSize>(s.size);
}

std::span<const std::uint8_t> WindowCapture::pixels() const {
    const State& s = *m_state;
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.shm.shmaddr),
                                         static_cast<std::size_t>(s.size.width) * s.size.height * 4);
}

core::Result<void> WindowCapture::copy_frame(std::span<std::uint8_t> buffer) {
    auto frame = pixels();
    if (buffer.size() != frame.size()) return core::Error{"The capture buffer does not match the game window's size."};
    std::memcpy(buffer.data(), frame.data(), frame.size());
    return core::success();
}

}  // namespace platform
