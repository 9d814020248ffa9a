/*
 * Runs system-wide shortcuts on X11 by grabbing keys on the root window and passing each matching
 * press to a handler. Once started, a single thread does the grabbing and event reading on its own
 * display connection. Callers on other threads queue a command under the mutex, wake the thread
 * through an eventfd and block on a future until it answers. Virtual-key codes become keycodes
 * through the place table first, then through key symbols. Naming a key for display is separate
 * and uses a second connection.
 */
#include "platform/global_hotkeys.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cerrno>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/key_places_x11.h"
#include "platform/x11_error_trap.h"

namespace platform {

// The digit, letter, keypad and function ranges work by offset because both code sets run
// consecutively: 0x74 gives XK_F1 + 4, which is XK_F5. A result of 0 means no key symbol, and the
// callers test for it.
unsigned long keysym_for_virtual_key(std::uint32_t vk) {
    if (vk >= 0x30 && vk <= 0x39) return XK_0 + (vk - 0x30);
    if (vk >= 0x41 && vk <= 0x5A) return XK_a + (vk - 0x41);
    if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    switch (vk) {
        case 0x03:
            return XK_Cancel;
        case 0x08:
            return XK_BackSpace;
        case 0x09:
            return XK_Tab;
        case 0x0C:
            return XK_Clear;
        case 0x0D:
            return XK_Return;
        case 0x13:
            return XK_Pause;
        case 0x14:
            return XK_Caps_Lock;
        case 0x1B:
            return XK_Escape;
        case 0x1C:
            return XK_Henkan;
        case 0x1D:
            return XK_Muhenkan;
        case 0x1F:
            return XK_Mode_switch;
        case 0x20:
            return XK_space;
        case 0x21:
            return XK_Prior;
        case 0x22:
            return XK_Next;
        case 0x23:
            return XK_End;
        case 0x24:
            return XK_Home;
        case 0x25:
            return XK_Left;
        case 0x26:
            return XK_Up;
        case 0x27:
            return XK_Right;
        case 0x28:
            return XK_Down;
        case 0x29:
            return XK_Select;
        case 0x2A:
            return XK_Print;
        case 0x2B:
            return XK_Execute;
        case 0x2C:
            return XK_Print;
        case 0x2D:
            return XK_Insert;
        case 0x2E:
            return XK_Delete;
        case 0x2F:
            return XK_Help;
        case 0x5D:
            return XK_Menu;
        case 0x5F:
            return XF86XK_Sleep;
        case 0x6A:
            return XK_KP_Multiply;
        case 0x6B:
            return XK_KP_Add;
        case 0x6C:
            return XK_KP_Separator;
        case 0x6D:
            return XK_KP_Subtract;
        case 0x6E:
            return XK_KP_Decimal;
        case 0x6F:
            return XK_KP_Divide;
        case 0x90:
            return XK_Num_Lock;
        case 0x91:
            return XK_Scroll_Lock;
        case 0xA6:
            return XF86XK_Back;
        case 0xA7:
            return XF86XK_Forward;
        case 0xA8:
            return XF86XK_Refresh;
        case 0xA9:
            return XF86XK_Stop;
        case 0xAA:
            return XF86XK_Search;
        case 0xAB:
            return XF86XK_Favorites;
        case 0xAC:
            return XF86XK_HomePage;
        case 0xAD:
            return XF86XK_AudioMute;
        case 0xAE:
            return XF86XK_AudioLowerVolume;
        case 0xAF:
            return XF86XK_AudioRaiseVolume;
        case 0xB0:
            return XF86XK_AudioNext;
        case 0xB1:
            return XF86XK_AudioPrev;
        case 0xB2:
            return XF86XK_AudioStop;
        case 0xB3:
            return XF86XK_AudioPlay;
        case 0xB4:
            return XF86XK_Mail;
        case 0xB5:
            return XF86XK_AudioMedia;
        case 0xB6:
            return XF86XK_MyComputer;
        case 0xB7:
            return XF86XK_Calculator;
        // The punctuation keys by their place on a US keyboard.
        case 0xBA:
            return XK_semicolon;
        case 0xBB:
            return XK_equal;
        case 0xBC:
            return XK_comma;
        case 0xBD:
            return XK_minus;
        case 0xBE:
            return XK_period;
        case 0xBF:
            return XK_slash;
        case 0xC0:
            return XK_grave;
        case 0xDB:
            return XK_bracketleft;
        case 0xDC:
            return XK_backslash;
        case 0xDD:
            return XK_bracketright;
        case 0xDE:
            return XK_apostrophe;
        case 0xE2:
            return XK_less;
        default:
            return 0;
    }
}

namespace {

// Translates the shortcut's modifier bits one by one, so 6 (2 + 4) becomes ControlMask |
// ShiftMask. Higher bits are ignored.
unsigned int x_modifiers(std::uint32_t modifiers) {
    unsigned int mask = 0;
    if (modifiers & 1) mask |= Mod1Mask;
    if (modifiers & 2) mask |= ControlMask;
    if (modifiers & 4) mask |= ShiftMask;
    if (modifiers & 8) mask |= Mod4Mask;
    return mask;
}

// The state bits compared with a grab's mask. Lock bits are left out, otherwise a shortcut would
// stop matching while Caps Lock is on.
constexpr unsigned int kRelevantMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// The keys that give a code: its places on the keyboard, else (codes no
// place gives, such as Help) the key that types its key symbol.
std::vector<x11::GrabPlace> grab_places(Display* display, std::uint32_t vk) {
    std::vector<x11::GrabPlace> places = x11::places_of_virtual_key(vk);
    if (places.empty()) {
        // This path finds a single key through the server's current mapping, and nothing ties that
        // key to a Num Lock state.
        if (const KeySym keysym = keysym_for_virtual_key(vk); keysym != 0) {
            if (const KeyCode keycode = XKeysymToKeycode(display, keysym); keycode != 0)
                places.push_back({keycode, x11::NumLockState::Either});
        }
    }
    // XGrabKey rejects a keycode outside the server's range with an error, and one error makes
    // grab() give up the whole shortcut. Dropping such places first keeps the usable ones.
    int low = 0;
    int high = 0;
    XDisplayKeycodes(display, &low, &high);
    std::erase_if(places, [&](const x11::GrabPlace& p) {
        return p.keycode < static_cast<unsigned>(low) || p.keycode > static_cast<unsigned>(high);
    });
    return places;
}

// What is needed to release a shortcut again. The mask holds no lock bits; those are worked out
// anew by lock_variants().
struct Grab {
    std::vector<x11::GrabPlace> places;
    unsigned int mask = 0;
};

// One request to the thread. The promise makes it move-only, and run() fulfils it once the request
// is carried out. Unregister ignores modifiers and virtual_key.
struct Command {
    enum class Kind { Register, Unregister } kind;
    int id = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t virtual_key = 0;
    std::promise<bool> done;
};

}  // namespace

// Shared by the callers and the thread. The mutex guards commands and stopping; display, root,
// num_lock_mask and on_pressed are set before the thread starts and not reassigned afterwards.
struct GlobalHotkeys::State {
    Display* display = nullptr;
    Window root = 0;
    int wake_fd = -1;
    unsigned int num_lock_mask = Mod2Mask;
    PressedHandler on_pressed;
    std::thread thread;
    std::mutex mutex;
    std::deque<Command> commands;
    bool stopping = false;
    std::map<int, Grab> grabs;  // thread only
    std::set<KeyCode> held;     // thread only: keys down since their press fired

    // Also runs when start() returns early, so a descriptor of -1 or a null display means there is
    // nothing to close.
    ~State() {
        if (wake_fd >= 0) ::close(wake_fd);
        if (display != nullptr) XCloseDisplay(display);
    }

    // Caps Lock and Num Lock change the modifier state of every press, so a
    // place is grabbed with each lock state it holds in: both for most keys,
    // one Num Lock state for the keypad's digits and their navigation keys.
    std::vector<unsigned int> lock_variants(x11::NumLockState num_lock) const {
        // X compares a grab's modifiers exactly. Keypad 0 as 0x60 is therefore grabbed only with
        // Num Lock on, with and without Caps Lock, which leaves the same key free as Insert while
        // Num Lock is off.
        switch (num_lock) {
            case x11::NumLockState::On:
                return {num_lock_mask, LockMask | num_lock_mask};
            case x11::NumLockState::Off:
                return {0, LockMask};
            case x11::NumLockState::Either:
                break;
        }
        return {0, LockMask, num_lock_mask, LockMask | num_lock_mask};
    }

    // Must produce the same combinations as grab(). Releasing one that was not obtained does
    // nothing, so this also cleans up after a partial grab. Callers hold an error trap around it.
    void ungrab_places(const Grab& g) {
        for (const x11::GrabPlace& place : g.places) {
            for (unsigned int lock : lock_variants(place.num_lock))
                XUngrabKey(display, static_cast<int>(place.keycode), g.mask | lock, root);
        }
    }

    // All or nothing: true only if every place was grabbed in every lock variant. The id's
    // previous shortcut is released first and is not restored if the new one fails.
    bool grab(int id, std::uint32_t modifiers, std::uint32_t vk) {
        ungrab(id);
        Grab g{grab_places(display, vk), x_modifiers(modifiers)};
        if (g.places.empty()) return false;
        x11::ErrorTrap trap(display);
        for (const x11::GrabPlace& place : g.places) {
            for (unsigned int lock : lock_variants(place.num_lock)) {
                XGrabKey(display, static_cast<int>(place.keycode), g.mask | lock, root, False, GrabModeAsync,
                         GrabModeAsync);
            }
        }
        // XGrabKey returns before the server has answered, so refusals show up only after a sync.
        // One sync covers all the requests above.
        if (trap.sync_and_take() != 0) {
            // Another client holds it (BadAccess): release whatever variants
            // we did get so nothing half-registered stays behind.
            ungrab_places(g);
            trap.sync_and_take();
            return false;
        }
        // Stored only after full success, so an entry in grabs means all its variants are held.
        grabs[id] = std::move(g);
        return true;
    }

    // An unknown id is a no-op, which lets grab() call this without checking first.
    void ungrab(int id) {
        auto it = grabs.find(id);
        if (it == grabs.end()) return;
        x11::ErrorTrap trap(display);
        ungrab_places(it->second);
        trap.sync_and_take();
        grabs.erase(it);
    }

    static bool holds(x11::NumLockState need, bool num_lock_on) {
        return need == x11::NumLockState::Either || (need == x11::NumLockState::On) == num_lock_on;
    }

    // Calls the handler for at most one shortcut per press. If two match, the lowest id wins, as
    // the map is walked in order.
    void handle_event(const XEvent& event) {
        if (event.type == KeyPress) {
            KeyCode keycode = static_cast<KeyCode>(event.xkey.keycode);
            unsigned int mask = event.xkey.state & kRelevantMask;
            // Recorded before matching, so a key that is already down is ignored until its
            // release, even if the modifiers change meanwhile.
            if (!held.insert(keycode).second) return;  // auto-repeat
            // Read from the raw state, because kRelevantMask has already removed this bit from
            // mask.
            const bool num_lock_on = (event.xkey.state & num_lock_mask) != 0;
            for (const auto& [id, g] : grabs) {
                // Equality, not a subset test: Ctrl+Shift+A does not fire a shortcut for Ctrl+A.
                if (g.mask != mask) continue;
                for (const x11::GrabPlace& place : g.places) {
                    // Keycode 90 can serve both 0x60 and 0x2D with the same modifiers, and Num
                    // Lock decides which of the two fires.
                    if (place.keycode == keycode && holds(place.num_lock, num_lock_on)) {
                        // Runs on the hotkey thread. The handler must not register or unregister
                        // directly, since submit() would then wait for the very thread it is
                        // blocking.
                        on_pressed(id);
                        return;
                    }
                }
            }
        } else if (event.type == KeyRelease) {
            held.erase(static_cast<KeyCode>(event.xkey.keycode));
        }
    }

    void run() {
        for (;;) {
            // Drain Xlib's own queue before sleeping: events it has already read from the socket
            // would not make poll() return.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handle_event(event);
            }
            std::deque<Command> batch;
            {
                std::lock_guard lock(mutex);
                // Taking the whole queue keeps the X round trips outside the lock, so callers can
                // go on queueing.
                batch.swap(commands);
                // Leave only when nothing is queued, so that commands submitted before the stop
                // still get their answer.
                if (stopping && batch.empty()) break;
            }
            for (auto& command : batch) {
                bool ok = true;
                if (command.kind == Command::Kind::Register)
                    ok = grab(command.id, command.modifiers, command.virtual_key);
                else
                    ungrab(command.id);
                command.done.set_value(ok);
            }
            // The syncs inside grab() and ungrab() may have pulled key events into Xlib's queue,
            // so look there again before polling.
            if (!batch.empty()) continue;
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
            // Reading resets the counter; otherwise poll() would return at once forever. Several
            // wakes collapse into one read, which is enough because the loop takes every queued
            // command.
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                (void)::read(wake_fd, &count, sizeof count);
            }
            if (fds[0].revents & (POLLERR | POLLHUP)) break;
        }
        while (!grabs.empty()) ungrab(grabs.begin()->first);
        XFlush(display);
    }

    // Blocks the caller until the thread has carried out the command. The future has to be taken
    // before the command is moved into the queue.
    bool submit(Command::Kind kind, int id, std::uint32_t modifiers, std::uint32_t vk) {
        Command command{kind, id, modifiers, vk, {}};
        auto result = command.done.get_future();
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        // Wake after queueing. If the thread is not yet in poll(), the counter stays set and the
        // next poll() returns immediately.
        wake();
        return result.get();
    }

    void wake() {
        std::uint64_t one = 1;
        (void)::write(wake_fd, &one, sizeof one);
    }
};

core::Result<std::unique_ptr<GlobalHotkeys>> GlobalHotkeys::start(PressedHandler on_pressed) {
    auto state = std::make_unique<State>();
    x11::install_error_handler();
    state->display = XOpenDisplay(nullptr);
    if (state->display == nullptr) return core::Error{"Could not connect to the X server for the global shortcuts."};
    state->root = DefaultRootWindow(state->display);
    // The modifier that carries Num Lock depends on the server's mapping; Mod2Mask stays as the
    // fallback when none is reported.
    if (const unsigned int num_lock = XkbKeysymToModifiers(state->display, XK_Num_Lock); num_lock != 0)
        state->num_lock_mask = num_lock;
    state->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wake_fd < 0) return core::Error{"Could not start the global shortcuts."};
    // Without this, a held key repeats as release-press pairs and every
    // repeat would look like a new press.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(state->display, True, &supported);
    state->on_pressed = std::move(on_pressed);
    // The State lives on the heap, so this pointer stays valid when ownership moves into the
    // GlobalHotkeys object, whose destructor joins the thread.
    State* raw = state.get();
    state->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<GlobalHotkeys>(new GlobalHotkeys(std::move(state)));
}

GlobalHotkeys::GlobalHotkeys(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// The thread polls without a timeout, so it must be woken to see the flag. Joining here ensures it
// is finished before m_state closes the display and descriptor.
GlobalHotkeys::~GlobalHotkeys() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake();
    if (m_state->thread.joinable()) m_state->thread.join();
}

bool GlobalHotkeys::register_hotkey(int id, std::uint32_t modifiers, std::uint32_t virtual_key) {
    return m_state->submit(Command::Kind::Register, id, modifiers, virtual_key);
}

// The result carries no information, but the call still waits, so the keys are released when it
// returns.
void GlobalHotkeys::unregister_hotkey(int id) { m_state->submit(Command::Kind::Unregister, id, 0, 0); }

// Opens its own connection on first use and keeps it for later calls, with the mutex serialising
// them. If the server can't be reached it returns nothing and tries again next time.
std::optional<std::u32string> key_name_from_keyboard_layout(std::uint32_t virtual_key) {
    static std::mutex mutex;
    static Display* display = nullptr;
    std::lock_guard lock(mutex);
    if (display == nullptr) display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    // The key at the code's place, as the layout labels it; codes of no
    // place, by the key that types their key symbol.
    KeyCode keycode = static_cast<KeyCode>(x11::x_keycode_from_scan_code(x11::named_place_of_virtual_key(virtual_key)));
    if (keycode == 0) {
        const KeySym keysym = keysym_for_virtual_key(virtual_key);
        if (keysym == 0) return std::nullopt;
        keycode = XKeysymToKeycode(display, keysym);
    }
    if (keycode == 0) return std::nullopt;
    // First layout, no Shift. With a German layout, 0xBA leads to keycode 47, whose symbol is
    // 0xF6, and the name is "ö" rather than a semicolon.
    KeySym shown = XkbKeycodeToKeysym(display, keycode, 0, 0);
    if (shown == NoSymbol) return std::nullopt;
    // Latin-1 key symbols are their own code points; Unicode ones carry
    // the code point under a marker bit.
    if ((shown >= 0x21 && shown <= 0x7E) || (shown >= 0xA1 && shown <= 0xFF)) {
        return std::u32string(1, static_cast<char32_t>(shown));
    }
    if ((shown & 0xFF000000) == 0x01000000) return std::u32string(1, static_cast<char32_t>(shown & 0x00FFFFFF));
    // Keys without a printable character get their X name, such as "Return". Space lands here too,
    // as the range above starts at 0x21, so it reads "space" instead of a blank.
    if (const char* name = XKeysymToString(shown)) {
        std::string_view ascii(name);
        return std::u32string(ascii.begin(), ascii.end());
    }
    return std::nullopt;
}

}  // namespace platform
