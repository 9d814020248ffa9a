#pragma once
// Reading the properties of other clients' windows that tell us what a
// window is and whether it can be captured. Internal to platform.
//
// Every function traps X errors: a window that disappears between two
// requests reads as absent, never as a fatal error.

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

struct DisplayCloser {
    void operator()(Display* display) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A new connection to $DISPLAY with our error handler in place, or null.
DisplayPtr open_display();

// The atoms these helpers use, interned once per connection in one trip.
struct Atoms {
    Atom net_wm_pid;
    Atom net_wm_name;
    Atom utf8_string;
    Atom net_wm_state;
    Atom net_wm_state_hidden;
    Atom wm_state;
    Atom net_client_list;
    Atom net_active_window;
    Atom net_supporting_wm_check;
};
Atoms intern_atoms(Display* display);

enum class Presence { Usable, Gone, Hidden, Minimised };

// Exists, viewable (mapped with every ancestor mapped) and not minimised
// (ICCCM WM_STATE Iconic or EWMH _NET_WM_STATE_HIDDEN).
Presence window_presence(Display* display, const Atoms& atoms, Window window);
// The parts of it, for a caller that follows the properties' changes:
// viewable or not, none when the window is gone; minimised by either rule.
std::optional<bool> window_viewable(Display* display, Window window);
bool window_minimised(Display* display, const Atoms& atoms, Window window);

std::optional<std::uint32_t> window_pid(Display* display, const Atoms& atoms, Window window);

// _NET_WM_NAME when set, else WM_NAME converted to UTF-8; as raw bytes.
std::optional<std::string> window_title(Display* display, const Atoms& atoms, Window window);

// A 32-bit format property as a list (window lists, states, pids).
std::optional<std::vector<unsigned long>> read_cardinals(Display* display, Window window, Atom property, Atom type);

}  // namespace platform::x11
