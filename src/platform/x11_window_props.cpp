/*
 * Asks the X server about other clients' windows: whether they exist, are viewable or minimised,
 * which process they name and what their title is. Property reads go through one helper that opens
 * an error trap, makes the request and frees Xlib's buffer by ownership; the callers then check
 * format and length before they trust the contents. The atoms come from one earlier lookup per
 * connection and are passed in. A window can vanish between two calls, so an answer holds just for
 * the moment it was read.
 */
#include "platform/x11_window_props.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>

#include "platform/x11_error_trap.h"

namespace platform::x11 {

void DisplayCloser::operator()(Display* display) const {
    if (display != nullptr) XCloseDisplay(display);
}

DisplayPtr open_display() {
    install_error_handler();
    return DisplayPtr(XOpenDisplay(nullptr));
}

Atoms intern_atoms(Display* display) {
    // The order here must match the field order of Atoms, because the result below is filled by
    // position. A new atom needs its name, its field and both array sizes changed together.
    std::array<char*, 9> names = {
        const_cast<char*>("_NET_WM_PID"),
        const_cast<char*>("_NET_WM_NAME"),
        const_cast<char*>("UTF8_STRING"),
        const_cast<char*>("_NET_WM_STATE"),
        const_cast<char*>("_NET_WM_STATE_HIDDEN"),
        const_cast<char*>("WM_STATE"),
        const_cast<char*>("_NET_CLIENT_LIST"),
        const_cast<char*>("_NET_ACTIVE_WINDOW"),
        const_cast<char*>("_NET_SUPPORTING_WM_CHECK"),
    };
    std::array<Atom, 9> atoms{};
    // False creates names the server does not know yet, so an atom is valid even when no window
    // manager has used it.
    XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, atoms.data());
    return Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7], atoms[8]};
}

namespace {

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p != nullptr) XFree(p);
    }
};

// Reads a whole property of any type; none when it is absent or the window
// is gone.
struct RawProperty {
    Atom type = None;
    int format = 0;
    // Counted in units of `format` bits, not in bytes.
    unsigned long items = 0;
    std::unique_ptr<unsigned char, XFreeDeleter> data;
};

std::optional<RawProperty> read_property(Display* display, Window window, Atom property, Atom type) {
    ErrorTrap trap(display);
    RawProperty raw;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;
    // 64 Ki 32-bit units: more than any title or window list we need.
    int status = XGetWindowProperty(display, window, property, 0, 65536, False, type, &raw.type, &raw.format,
                                    &raw.items, &bytes_after, &data);
    // Taken into ownership before the checks, so the buffer is freed on each way out.
    raw.data.reset(data);
    // The request has waited for its reply, so its error has already arrived and the trap can end
    // without another round trip. Type None is how the server reports an absent property.
    if (status != Success || trap.take_and_finish() != 0 || raw.type == None || raw.data == nullptr) {
        return std::nullopt;
    }
    return raw;
}

}  // namespace

std::optional<std::vector<unsigned long>> read_cardinals(Display* display, Window window, Atom property, Atom type) {
    auto raw = read_property(display, window, property, type);
    // Formats 8 and 16 arrive packed as chars and shorts, so reading them as longs would run past
    // the buffer.
    if (!raw || raw->format != 32) return std::nullopt;
    // Xlib hands format-32 data as longs, whatever the size of a long.
    const auto* values = reinterpret_cast<const unsigned long*>(raw->data.get());
    return std::vector<unsigned long>(values, values + raw->items);
}

// False means the window exists but it or an ancestor is unmapped; none means the request failed.
std::optional<bool> window_viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    ErrorTrap trap(display);
    Status ok = XGetWindowAttributes(display, window, &attributes);
    if (trap.take_and_finish() != 0 || ok == 0) return std::nullopt;
    return attributes.map_state == IsViewable;
}

bool window_minimised(Display* display, const Atoms& atoms, Window window) {
    // WM_STATE is both the property's name and its type, and its first element is the state. The
    // list can be present but empty, so its size is checked before the index.
    if (auto state = read_cardinals(display, window, atoms.wm_state, atoms.wm_state);
        state && !state->empty() && (*state)[0] == IconicState) {
        return true;
    }
    auto states = read_cardinals(display, window, atoms.net_wm_state, XA_ATOM);
    return states && std::find(states->begin(), states->end(), atoms.net_wm_state_hidden) != states->end();
}

Presence window_presence(Display* display, const Atoms& atoms, Window window) {
    auto viewable = window_viewable(display, window);
    if (!viewable) return Presence::Gone;
    // Asked before Hidden, since a minimised window is usually unmapped as well and would
    // otherwise be reported as Hidden. Gone comes first because a vanished window reads as not
    // minimised.
    if (window_minimised(display, atoms, window)) return Presence::Minimised;
    if (!*viewable) return Presence::Hidden;
    return Presence::Usable;
}

std::optional<std::uint32_t> window_pid(Display* display, const Atoms& atoms, Window window) {
    auto pid = read_cardinals(display, window, atoms.net_wm_pid, XA_CARDINAL);
    // An unsigned long may have 64 bits; the upper bound keeps the cast below from cutting a value
    // short.
    if (!pid || pid->size() != 1 || (*pid)[0] == 0 || (*pid)[0] > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<std::uint32_t>((*pid)[0]);
}

std::optional<std::string> window_title(Display* display, const Atoms& atoms, Window window) {
    if (auto utf8 = read_property(display, window, atoms.net_wm_name, atoms.utf8_string); utf8 && utf8->format == 8) {
        return std::string(reinterpret_cast<const char*>(utf8->data.get()), utf8->items);
    }
    ErrorTrap trap(display);
    XTextProperty text{};
    if (XGetWMName(display, window, &text) == 0 || trap.take_and_finish() != 0 || text.value == nullptr) {
        return std::nullopt;
    }
    // Owns Xlib's buffer for the remaining returns; `text` still points into it.
    std::unique_ptr<unsigned char, XFreeDeleter> owned(text.value);
    if (text.encoding == atoms.utf8_string && text.format == 8) {
        return std::string(reinterpret_cast<const char*>(text.value), text.nitems);
    }
    if (text.encoding == XA_STRING && text.format == 8) {
        // ISO Latin-1: every byte is its own code point.
        std::string out;
        for (unsigned long i = 0; i < text.nitems; ++i) {
            unsigned char c = text.value[i];
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                // A code point from 0x80 to 0xFF takes two bytes: 0xE9 (é) gives 0xC0 | 3 = 0xC3,
                // then 0x80 | 0x29 = 0xA9.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
    char** list = nullptr;
    int count = 0;
    // Negative results are failures. A positive one counts characters that could not be converted,
    // and the text is still used.
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) < Success || list == nullptr) return std::nullopt;
    std::string out = count > 0 && list[0] != nullptr ? std::string(list[0]) : std::string();
    XFreeStringList(list);
    return out;
}

}  // namespace platform::x11
