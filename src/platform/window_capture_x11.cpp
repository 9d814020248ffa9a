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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/fs.h"
#include "platform/window_capture.h"
#include "platform/x11_error_trap.h"
#include "platform/x11_window_props.h"

namespace platform {

namespace {

// How long the first frame waits for the game to draw after the capture
// starts: a game draws many times a second; a still one is taken as it is.
constexpr std::chrono::milliseconds kFirstDrawWait{1000};

core::Error x_error(Display* display, int code) {
    char text[128] = {};
    XGetErrorText(display, code, text, sizeof text);
    return core::Error{"The display server refused to capture the game window (X error " + std::to_string(code) + ": " +
                       text + ")."};
}

}  // namespace

// The frame buffers' memory, shared with the holds handed out: a held
// buffer keeps its mapping after the session (and its connection) is gone.
struct FrameBuffers {
    struct Segment {
        char* address = nullptr;
        int holds = 0;
    };
    std::mutex mutex;
    std::condition_variable released;
    std::deque<Segment> segments;

    ~FrameBuffers() {
        for (const Segment& segment : segments) shmdt(segment.address);
    }
};

struct WindowCapture::State {
    x11::DisplayPtr display;
    x11::Atoms atoms{};
    Window window = None;
    std::uint32_t pid = 0;
    FrameSize size;
    FrameSize current_size;
    Visual* visual = nullptr;
    unsigned depth = 0;

    // One XImage and segment description per buffer, at stable addresses
    // (each image points at its description).
    struct Image {
        XShmSegmentInfo shm{};
        XImage* image = nullptr;
        bool attached = false;
    };
    std::deque<Image> images;
    std::shared_ptr<FrameBuffers> buffers = std::make_shared<FrameBuffers>();
    std::size_t buffer_limit = 1;
    std::size_t current = 0;  // the buffer `pixels` shows
    bool taken = false;       // whether a frame was read yet

    int damage_event_base = 0;
    int damage_error_base = 0;
    bool redirected = false;
    Damage damage = None;
    Pixmap pixmap = None;
    bool dirty = false;
    bool gone = false;
    // Once the window's property changes are followed (from `start`), its
    // process id and minimised state are read again only when one changes.
    bool following_properties = false;
    std::optional<std::optional<std::uint32_t>> known_pid;
    std::optional<bool> known_minimised;
    // Until the game has drawn once into the redirected pixmap, what other
    // windows covered is not in it; the first frame waits for that drawing,
    // at most until this instant (a game that never redraws).
    std::chrono::steady_clock::time_point first_draw_due{};

    ~State() {
        Display* d = display.get();
        if (d != nullptr) {
            // The window may be gone already; its resources then are too.
            x11::ErrorTrap trap(d);
            if (damage != None) XDamageDestroy(d, damage);
            if (pixmap != None) XFreePixmap(d, pixmap);
            if (redirected) XCompositeUnredirectWindow(d, window, CompositeRedirectAutomatic);
            if (!gone) XSelectInput(d, window, NoEventMask);
            for (Image& image : images) {
                if (image.attached) XShmDetach(d, &image.shm);
            }
            trap.sync_and_take();
        }
        for (Image& image : images) {
            if (image.image == nullptr) continue;
            // The pixels live in the shared segment, not in Xlib's heap.
            image.image->data = nullptr;
            XDestroyImage(image.image);
        }
    }
};

namespace {

// One more frame buffer: a segment attached on both sides, then marked for
// removal so it goes away with its last user even if we die. Nothing is
// left behind when any step fails.
core::Result<void> add_buffer(WindowCapture::State& s) {
    Display* d = s.display.get();
    WindowCapture::State::Image image;
    const auto drop_image = [&] {
        if (image.image == nullptr) return;
        image.image->data = nullptr;
        XDestroyImage(image.image);
    };
    image.image = XShmCreateImage(d, s.visual, s.depth, ZPixmap, nullptr, &image.shm, s.size.width, s.size.height);
    if (image.image == nullptr || image.image->bits_per_pixel != 32 || image.image->byte_order != LSBFirst ||
        image.image->bytes_per_line != static_cast<int>(s.size.width * 4)) {
        drop_image();
        return core::Error{kCaptureUnavailable};
    }
    std::size_t bytes = static_cast<std::size_t>(image.image->bytes_per_line) * s.size.height;
    image.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (image.shm.shmid < 0) {
        int code = errno;
        drop_image();
        return system_error("Could not allocate a capture buffer", code);
    }
    void* address = shmat(image.shm.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        int code = errno;
        shmctl(image.shm.shmid, IPC_RMID, nullptr);
        drop_image();
        return system_error("Could not allocate a capture buffer", code);
    }
    image.shm.shmaddr = static_cast<char*>(address);
    image.shm.readOnly = False;
    int code = 0;
    {
        x11::ErrorTrap trap(d);
        XShmAttach(d, &image.shm);
        code = trap.sync_and_take();
    }
    shmctl(image.shm.shmid, IPC_RMID, nullptr);
    if (code != 0) {
        shmdt(address);
        drop_image();
        return core::Error{kCaptureUnavailable};
    }
    image.attached = true;
    // The image must point at its segment description where that lives for
    // good.
    WindowCapture::State::Image& kept = s.images.emplace_back(image);
    kept.image->obdata = reinterpret_cast<char*>(&kept.shm);
    kept.image->data = kept.shm.shmaddr;
    std::lock_guard lock(s.buffers->mutex);
    s.buffers->segments.push_back({kept.shm.shmaddr, 0});
    return core::success();
}

// A buffer no hold keeps, other than the one shown when there is a choice;
// a new one while the limit allows; else the first to be released.
core::Result<std::size_t> free_buffer(WindowCapture::State& s) {
    FrameBuffers& buffers = *s.buffers;
    std::unique_lock lock(buffers.mutex);
    const auto pick = [&]() -> std::optional<std::size_t> {
        std::optional<std::size_t> shown;
        for (std::size_t i = 0; i < buffers.segments.size(); ++i) {
            if (buffers.segments[i].holds != 0) continue;
            if (i != s.current || !s.taken) return i;
            shown = i;
        }
        if (shown && buffers.segments.size() >= s.buffer_limit) return shown;
        return std::nullopt;
    };
    if (auto found = pick()) return *found;
    if (buffers.segments.size() < s.buffer_limit) {
        lock.unlock();
        TRY(add_buffer(s));
        return s.images.size() - 1;
    }
    std::optional<std::size_t> found;
    buffers.released.wait(lock, [&] { return (found = pick()).has_value(); });
    return *found;
}

}  // namespace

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
    if (!XDamageQueryExtension(d, &state->damage_event_base, &state->damage_error_base)) {
        return core::Error{kCaptureUnavailable};
    }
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
    state->visual = visual;
    state->depth = static_cast<unsigned>(attributes.depth);
    TRY(add_buffer(*state));
    return std::unique_ptr<WindowCapture>(new WindowCapture(std::move(state)));
}

namespace {

// The window's events so far: size, end and (when `damage_counts`) drawing.
void read_events(WindowCapture::State& s, bool damage_counts) {
    Display* d = s.display.get();
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == s.damage_event_base + XDamageNotify) {
            if (damage_counts && reinterpret_cast<XDamageNotifyEvent*>(&event)->damage == s.damage) s.dirty = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == s.window) {
            s.current_size = FrameSize{static_cast<std::uint32_t>(event.xconfigure.width),
                                       static_cast<std::uint32_t>(event.xconfigure.height)};
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == s.window) {
            s.gone = true;
        } else if (event.type == PropertyNotify && event.xproperty.window == s.window) {
            const Atom changed = event.xproperty.atom;
            if (changed == s.atoms.net_wm_pid) s.known_pid.reset();
            if (changed == s.atoms.wm_state || changed == s.atoms.net_wm_state) s.known_minimised.reset();
        }
    }
}

}  // namespace

core::Result<void> WindowCapture::start() {
    State& s = *m_state;
    Display* d = s.display.get();
    x11::ErrorTrap trap(d);
    XSelectInput(d, s.window, StructureNotifyMask | PropertyChangeMask);
    XCompositeRedirectWindow(d, s.window, CompositeRedirectAutomatic);
    s.redirected = true;
    s.damage = XDamageCreate(d, s.window, XDamageReportNonEmpty);
    s.pixmap = XCompositeNameWindowPixmap(d, s.window);
    if (int code = trap.sync_and_take(); code != 0) {
        if (code == BadWindow || code == BadMatch) return core::Error{kCaptureUnavailable};
        return x_error(d, code);
    }
    // The redirected pixmap starts with only what the screen showed of the
    // window: where our window (or any other) covered the game it is black.
    // What the server reported of the redirection itself is not the game
    // drawing, so it is forgotten; then an exposure of the whole window asks
    // the game to draw it all again (nothing of its pixels is touched, as
    // clearing the area would), and its next damage is the first frame.
    read_events(s, false);
    XDamageSubtract(d, s.damage, None, None);
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.display = d;
    expose.xexpose.window = s.window;
    expose.xexpose.width = static_cast<int>(s.size.width);
    expose.xexpose.height = static_cast<int>(s.size.height);
    XSendEvent(d, s.window, False, ExposureMask, &expose);
    if (int code = trap.sync_and_take(); code != 0) {
        if (code == BadWindow || code == BadMatch) return core::Error{kCaptureUnavailable};
        return x_error(d, code);
    }
    s.first_draw_due = std::chrono::steady_clock::now() + kFirstDrawWait;
    // Read afresh from here on: a change before the selection took effect
    // raised no event.
    s.following_properties = true;
    s.known_pid.reset();
    s.known_minimised.reset();
    return core::success();
}

WindowState WindowCapture::window_state() {
    State& s = *m_state;
    if (s.gone) return WindowState::Gone;
    Display* d = s.display.get();
    // Asked first: its reply comes after every event the server sent before
    // it, so a property changed before this call is already known below.
    const std::optional<bool> viewable = x11::window_viewable(d, s.window);
    if (s.following_properties) read_events(s, true);
    if (!s.following_properties || !s.known_pid) s.known_pid = x11::window_pid(d, s.atoms, s.window);
    if (!s.following_properties || !s.known_minimised) {
        s.known_minimised = x11::window_minimised(d, s.atoms, s.window);
    }
    const bool same_process = *s.known_pid && **s.known_pid == s.pid;
    if (!viewable || s.gone) {
        s.gone = true;
        return WindowState::Gone;
    }
    if (!same_process) return WindowState::OtherProcess;
    if (*s.known_minimised) return WindowState::Minimised;
    if (!*viewable) return WindowState::Hidden;
    return WindowState::Usable;
}

core::Result<std::optional<FrameSize>> WindowCapture::next_frame() {
    State& s = *m_state;
    Display* d = s.display.get();
    read_events(s, true);
    // A game that does not draw again in time is taken as the screen left it.
    if (!s.taken && std::chrono::steady_clock::now() >= s.first_draw_due) s.dirty = true;
    if (!s.dirty || s.gone) return std::optional<FrameSize>();
    s.dirty = false;
    if (s.current_size != s.size) return std::optional<FrameSize>(s.current_size);

    const std::size_t target = TRY(free_buffer(s));
    x11::ErrorTrap trap(d);
    // Taken before the read, so drawing that lands during the read raises
    // the next notification instead of being lost.
    XDamageSubtract(d, s.damage, None, None);
    Bool ok = XShmGetImage(d, s.pixmap, s.images[target].image, 0, 0, AllPlanes);
    int code = trap.take_and_finish();
    // The server frees the damage object with its window: a window destroyed
    // after the last events were read fails the subtraction with BadDamage
    // before its DestroyNotify arrives. That is the game closing, not a
    // refusal to capture.
    if (code == s.damage_error_base + BadDamage) {
        s.gone = true;
        return std::optional<FrameSize>();
    }
    if (!ok || code != 0) {
        if (code == 0) code = BadImplementation;
        return x_error(d, code);
    }
    s.current = target;
    s.taken = true;
    return std::optional<FrameSize>(s.size);
}

std::span<const std::uint8_t> WindowCapture::pixels() const {
    const State& s = *m_state;
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.images[s.current].shm.shmaddr),
                                         static_cast<std::size_t>(s.size.width) * s.size.height * 4);
}

void WindowCapture::allow_buffers(std::size_t count) {
    State& s = *m_state;
    s.buffer_limit = std::max<std::size_t>(count, 1);
    // Made now rather than one per early frame, so the first seconds of a
    // capture keep their pace. A segment costs no memory until the server
    // first writes into it. One that cannot be made now is tried again,
    // and its failure reported, when a frame needs it.
    while (s.images.size() < s.buffer_limit) {
        if (!add_buffer(s)) break;
    }
}

std::shared_ptr<const void> WindowCapture::hold_frame() {
    State& s = *m_state;
    if (s.buffer_limit < 2 || !s.taken) return nullptr;
    std::shared_ptr<FrameBuffers> buffers = s.buffers;
    const std::size_t index = s.current;
    char* address = nullptr;
    {
        std::lock_guard lock(buffers->mutex);
        FrameBuffers::Segment& segment = buffers->segments[index];
        ++segment.holds;
        address = segment.address;
    }
    return std::shared_ptr<const void>(address, [buffers, index](const void*) {
        std::lock_guard lock(buffers->mutex);
        --buffers->segments[index].holds;
        buffers->released.notify_all();
    });
}

core::Result<void> WindowCapture::copy_frame(std::span<std::uint8_t> buffer) {
    auto frame = pixels();
    if (buffer.size() != frame.size()) return core::Error{"The capture buffer does not match the game window's size."};
    std::memcpy(buffer.data(), frame.data(), frame.size());
    return core::success();
}

}  // namespace platform
