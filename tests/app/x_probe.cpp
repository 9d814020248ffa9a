/*
 * Looks at and acts on an X server through one Xlib connection, as a separate client would. Window
 * searches start at the root and walk the tree below it, asking the server for titles, types and
 * geometry as they go. Xlib reports errors through a handler shared by the whole process, so the
 * constructor installs one that drops them and the key grab check swaps in its own for a moment.
 * Methods that change something end with XSync or XFlush, so that no request lingers in Xlib's
 * buffer.
 */
#include "x_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace x_probe {

struct Connection::Impl {
    Display* display = nullptr;
};

namespace {

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // windows may vanish while we look

// The last error code seen while a grab is tried.
int g_grab_error = 0;
int note_grab_error(Display*, XErrorEvent* error) {
    g_grab_error = error->error_code;
    return 0;
}

// Prefers the UTF-8 _NET_WM_NAME and reads the older WM_NAME only when that is absent or empty.
// The property length is counted in 32-bit units, so 1024 covers up to 4096 bytes of title.
std::string window_title(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!title.empty()) return title;
    }
    XTextProperty text{};
    if (XGetWMName(display, window, &text) && text.value) {
        title.assign(reinterpret_cast<char*>(text.value), text.nitems);
        XFree(text.value);
    }
    return title;
}

bool is_dialog(Display* display, Window window) {
    Atom property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, property, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        // Xlib hands back items of format 32 as C longs, whatever their width on the platform.
        // Atom is an unsigned long, so the cast steps through them correctly.
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == dialog;
        XFree(data);
    }
    return found;
}

// Depth first through the children of `window`; the root that starts the walk is not compared
// itself. A child is descended into whether or not it matched, since a window manager may wrap a
// program's window in a frame of its own. A window that has vanished makes XQueryTree fail, which
// ends that branch only.
void collect(Display* display, Window root, Window window, const std::string& title, std::vector<WindowInfo>& out) {
    Window parent = 0;
    Window root_return = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root_return, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        const Window child = children[i];
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, child, &attributes) && attributes.map_state == IsViewable &&
            window_title(display, child) == title) {
            WindowInfo info;
            info.id = child;
            Window unused = 0;
            // The attributes give a position relative to the parent, so the child's own origin is
            // translated to root coordinates instead.
            XTranslateCoordinates(display, child, root, 0, 0, &info.x, &info.y, &unused);
            info.width = attributes.width;
            info.height = attributes.height;
            info.dialog = is_dialog(display, child);
            info.viewable = true;
            out.push_back(info);
        }
        collect(display, root, child, title, out);
    }
    if (children) XFree(children);
}

}  // namespace

Connection::Connection() : m_impl(new Impl) {
    m_impl->display = XOpenDisplay(nullptr);
    if (!m_impl->display) {
        // The destructor does not run when the constructor throws, so Impl is freed here.
        delete m_impl;
        throw std::runtime_error("no X display");
    }
    XSetErrorHandler(ignore_errors);
}

Connection::~Connection() {
    XCloseDisplay(m_impl->display);
    delete m_impl;
}

std::vector<WindowInfo> Connection::find_windows(const std::string& title) {
    std::vector<WindowInfo> found;
    Window root = DefaultRootWindow(m_impl->display);
    collect(m_impl->display, root, root, title, found);
    return found;
}

std::uint32_t Connection::pixel(int x, int y) {
    Window root = DefaultRootWindow(m_impl->display);
    XImage* image = XGetImage(m_impl->display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Masked to 24 bits, a colour that was read can never equal the 0xFFFFFFFF that reports a
    // failed read.
    return static_cast<std::uint32_t>(value & 0xFFFFFF);
}

void Connection::request_close(unsigned long window) {
    Display* display = m_impl->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

bool Connection::can_grab_key(const std::string& keysym, unsigned int modifiers) {
    Display* display = m_impl->display;
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
    if (code == 0) return false;
    const Window root = DefaultRootWindow(display);
    // Drains errors of earlier requests while ignore_errors is still installed, so they are not
    // taken for a refused grab.
    XSync(display, False);
    g_grab_error = 0;
    XSetErrorHandler(note_grab_error);
    XGrabKey(display, code, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    // XGrabKey has no reply: a refusal arrives later as an error. This round trip makes sure it
    // has reached note_grab_error before the flag is read.
    XSync(display, False);
    const bool grabbed = g_grab_error == 0;
    if (grabbed) XUngrabKey(display, code, modifiers, root);
    XSync(display, False);
    XSetErrorHandler(ignore_errors);
    return grabbed;
}

void Connection::destroy(unsigned long window) {
    XDestroyWindow(m_impl->display, window);
    XSync(m_impl->display, False);
}

void Connection::kill_client(unsigned long window) {
    XKillClient(m_impl->display, window);
    XSync(m_impl->display, False);
}

void Connection::focus(unsigned long window) {
    XSetInputFocus(m_impl->display, window, RevertToPointerRoot, CurrentTime);
    XSync(m_impl->display, False);
}

void Connection::set_resources(const std::string& resources) {
    const Window root = DefaultRootWindow(m_impl->display);
    XChangeProperty(m_impl->display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(m_impl->display, False);
}

std::pair<int, int> Connection::screen_size() {
    const int screen = DefaultScreen(m_impl->display);
    return {DisplayWidth(m_impl->display, screen), DisplayHeight(m_impl->display, screen)};
}

}  // namespace x_probe
