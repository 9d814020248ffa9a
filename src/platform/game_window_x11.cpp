// Finding the game window on X11: EWMH where a window manager keeps a client
// list, else a walk of the window tree; the owner from _NET_WM_PID, the
// executable from /proc.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/game_window.h"
#include "platform/x11_error_trap.h"
#include "platform/x11_window_props.h"

namespace platform {

namespace {

std::string file_name_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> process_exe_name(std::uint32_t pid) {
    std::array<char, 4096> buffer{};
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    // A path that fills the buffer may have been cut: treat it as unreadable.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    return file_name_of(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

std::optional<std::string> process_comm(std::uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string comm;
    if (!in || !std::getline(in, comm)) return std::nullopt;
    return comm;
}

std::optional<GameWindow> test_window(Display* display, const x11::Atoms& atoms, Window window) {
    if (window == None) return std::nullopt;
    if (x11::window_presence(display, atoms, window) != x11::Presence::Usable) return std::nullopt;
    auto raw_title = x11::window_title(display, atoms, window);
    if (!raw_title) return std::nullopt;
    std::string title = bounded_title(*raw_title);
    if (!title_is_game(title)) return std::nullopt;
    auto pid = x11::window_pid(display, atoms, window);
    if (!pid) return std::nullopt;
    // A game run through a compatibility layer shows the Windows name only
    // as its command name; /proc/PID/exe is then the loader.
    auto exe = process_exe_name(*pid);
    bool matches = exe && exe_is_game(title, *exe);
    if (!matches) {
        auto comm = process_comm(*pid);
        matches = comm && exe_is_game(title, *comm);
    }
    if (!matches) return std::nullopt;
    return GameWindow{window, *pid};
}

std::optional<Window> active_window(Display* display, const x11::Atoms& atoms) {
    Window root = DefaultRootWindow(display);
    if (auto active = x11::read_cardinals(display, root, atoms.net_active_window, XA_WINDOW);
        active && !active->empty() && (*active)[0] != None) {
        return static_cast<Window>((*active)[0]);
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // PointerRoot (1) and None are not windows.
    if (focus == None || focus == PointerRoot || focus == root) return std::nullopt;
    return focus;
}

// Depth-first, parents before children, in stacking order: without a
// window manager the game is a child of the root; under one that keeps no
// client list it sits inside a frame.
std::optional<GameWindow> walk_tree(Display* display, const x11::Atoms& atoms, Window window, int depth,
                                    std::vector<Window>* examined) {
    Window root_return = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    {
        x11::ErrorTrap trap(display);
        if (XQueryTree(display, window, &root_return, &parent, &children, &count) == 0 || trap.take() != 0) {
            return std::nullopt;
        }
    }
    std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
    for (unsigned int i = 0; i < count; ++i) {
        if (examined) examined->push_back(children[i]);
        if (auto found = test_window(display, atoms, children[i])) return found;
        if (depth < 8) {
            if (auto found = walk_tree(display, atoms, children[i], depth + 1, examined)) return found;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<GameWindow> find_game_window(WindowHandle window) {
    auto display = x11::open_display();
    if (!display) return std::nullopt;
    auto atoms = x11::intern_atoms(display.get());
    return test_window(display.get(), atoms, static_cast<Window>(window));
}

std::optional<WindowHandle> foreground_window() {
    auto display = x11::open_display();
    if (!display) return std::nullopt;
    auto atoms = x11::intern_atoms(display.get());
    auto active = active_window(display.get(), atoms);
    if (!active) return std::nullopt;
    return static_cast<WindowHandle>(*active);
}

namespace {

// The search of `locate_game_window` on an open connection. `examined`,
// when given, receives every window whose change could change the answer,
// and `walked` whether the whole tree was walked (no window list).
std::optional<GameWindow> search(Display* d, const x11::Atoms& atoms, std::vector<Window>* examined,
                                 bool* walked = nullptr) {
    if (walked) *walked = false;
    if (auto active = active_window(d, atoms)) {
        if (examined) examined->push_back(*active);
        if (auto game = test_window(d, atoms, *active)) return game;
    }
    Window root = DefaultRootWindow(d);
    if (auto clients = x11::read_cardinals(d, root, atoms.net_client_list, XA_WINDOW)) {
        if (examined) examined->insert(examined->end(), clients->begin(), clients->end());
        for (unsigned long client : *clients) {
            if (auto game = test_window(d, atoms, static_cast<Window>(client))) return game;
        }
        return std::nullopt;
    }
    if (walked) *walked = true;
    return walk_tree(d, atoms, root, 0, examined);
}

}  // namespace

std::optional<GameWindow> locate_game_window() {
    auto display = x11::open_display();
    if (!display) return std::nullopt;
    Display* d = display.get();
    return search(d, x11::intern_atoms(d), nullptr);
}

struct GameWatcher::State {
    x11::DisplayPtr display;
    x11::Atoms atoms{};
    // The windows whose changes we asked the server for.
    std::unordered_set<Window> watched;
    bool watched_walked = false;
    bool dirty = true;
    std::optional<GameWindow> found;

    bool connect() {
        display = x11::open_display();
        if (!display) return false;
        Display* d = display.get();
        atoms = x11::intern_atoms(d);
        // The root tells of new, mapped, unmapped and reparented top-level
        // windows and of changes to the window list and the focus.
        XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask | SubstructureNotifyMask);
        return true;
    }

    bool changes_answer(const XEvent& event) {
        switch (event.type) {
            case PropertyNotify: {
                const Atom a = event.xproperty.atom;
                if (event.xproperty.window == DefaultRootWindow(display.get())) {
                    return a == atoms.net_client_list || a == atoms.net_active_window;
                }
                return a == XA_WM_NAME || a == atoms.net_wm_name || a == atoms.net_wm_pid || a == atoms.wm_state ||
                       a == atoms.net_wm_state;
            }
            case DestroyNotify:
                watched.erase(event.xdestroywindow.window);
                return true;
            case CreateNotify:
            case MapNotify:
            case UnmapNotify:
            case ReparentNotify:
                return true;
            default:
                // Moves, resizes and restacking leave the answer as it is.
                return false;
        }
    }

    // Asks for the changes of the examined windows, and no longer for
    // those that dropped out. In a walked tree a game may also appear
    // inside any window, so their children are followed too.
    void watch(const std::vector<Window>& examined, bool walked) {
        Display* d = display.get();
        std::unordered_set<Window> now(examined.begin(), examined.end());
        now.erase(None);
        // A window that is gone by now raises an error nobody waits for:
        // our handler drops it, and its destruction is noticed anyway.
        for (Window window : watched) {
            if (!now.contains(window)) XSelectInput(d, window, NoEventMask);
        }
        const long mask = PropertyChangeMask | StructureNotifyMask | (walked ? SubstructureNotifyMask : 0);
        for (Window window : now) {
            if (!watched.contains(window) || walked != watched_walked) XSelectInput(d, window, mask);
        }
        watched = std::move(now);
        watched_walked = walked;
        XFlush(d);
    }
};

GameWatcher::GameWatcher() : m_state(std::make_unique<State>()) {}
GameWatcher::~GameWatcher() = default;
GameWatcher::GameWatcher(GameWatcher&&) noexcept = default;
GameWatcher& GameWatcher::operator=(GameWatcher&&) noexcept = default;

std::optional<GameWindow> GameWatcher::find() {
    State& s = *m_state;
    if (!s.display && !s.connect()) return std::nullopt;
    Display* d = s.display.get();
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (s.changes_answer(event)) s.dirty = true;
    }
    if (!s.dirty) return s.found;
    s.dirty = false;
    std::vector<Window> examined;
    bool walked = false;
    s.found = search(d, s.atoms, &examined, &walked);
    s.watch(examined, walked);
    return s.found;
}

namespace {

bool is_usable_on(Display* display, const x11::Atoms& atoms, const GameWindow& game) {
    Window window = static_cast<Window>(game.window);
    auto pid = x11::window_pid(display, atoms, window);
    if (!pid || *pid != game.pid) return false;
    return x11::window_presence(display, atoms, window) == x11::Presence::Usable;
}

}  // namespace

// Replies read here may queue the root's events behind them; `find` takes
// them off the queue and judges them on its next call.
std::optional<GameWindow> GameWatcher::foreground_game() {
    State& s = *m_state;
    if (!s.display && !s.connect()) return std::nullopt;
    const auto active = active_window(s.display.get(), s.atoms);
    if (!active) return std::nullopt;
    return test_window(s.display.get(), s.atoms, *active);
}

bool GameWatcher::is_usable(const GameWindow& game) {
    State& s = *m_state;
    if (!s.display && !s.connect()) return false;
    return is_usable_on(s.display.get(), s.atoms, game);
}

bool game_window_is_usable(const GameWindow& game) {
    auto display = x11::open_display();
    if (!display) return false;
    auto atoms = x11::intern_atoms(display.get());
    return is_usable_on(display.get(), atoms, game);
}

void activate_window(WindowHandle handle) {
    auto display = x11::open_display();
    if (!display || handle == 0) return;
    Display* d = display.get();
    auto atoms = x11::intern_atoms(d);
    Window window = static_cast<Window>(handle);
    Window root = DefaultRootWindow(d);
    x11::ErrorTrap trap(d);
    if (auto check = x11::read_cardinals(d, root, atoms.net_supporting_wm_check, XA_WINDOW); check && !check->empty()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atoms.net_active_window;
        event.xclient.format = 32;
        // Source 2 (a pager): the user asked for it, so focus-stealing
        // prevention must not hold it back.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(d, window);
        XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
    }
    (void)trap.sync_and_take();
}

}  // namespace platform
