#include "platform/x11_error_trap.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace platform::x11 {

namespace {

// The handler runs on whichever thread read the error from its connection,
// so the table of open traps is shared and locked.
std::mutex g_traps_mutex;
std::map<Display*, ErrorTrap*>& innermost_traps() {
    static std::map<Display*, ErrorTrap*> traps;
    return traps;
}
std::map<const ErrorTrap*, int>& trap_errors() {
    static std::map<const ErrorTrap*, int> errors;
    return errors;
}

int handle_x_error(Display* display, XErrorEvent* event) {
    std::lock_guard lock(g_traps_mutex);
    auto found = innermost_traps().find(display);
    if (found == innermost_traps().end()) return 0;
    int& code = trap_errors()[found->second];
    if (code == 0) code = event->error_code;
    return 0;
}

std::atomic<void (*)()> g_on_lost{nullptr};

void call_lost_handler(Display*, void*) {
    if (auto on_lost = g_on_lost.load()) on_lost();
}

// Xlib's own handler exits before any exit handler is asked. This one only
// says what happened; the display's exit handler decides (Xlib's exits).
int report_io_error(Display* display) {
    std::fprintf(stderr, "The connection to the X server %s was lost.\n", DisplayString(display));
    return 0;
}

}  // namespace

void survive_lost_connection(Display* display, void (*on_lost)()) {
    static std::once_flag once;
    std::call_once(once, [] { XSetIOErrorHandler(report_io_error); });
    g_on_lost.store(on_lost);
    XSetIOErrorExitHandler(display, call_lost_handler, nullptr);
}

void install_error_handler() {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(handle_x_error); });
}

void reinstall_error_handler() {
    install_error_handler();
    XSetErrorHandler(handle_x_error);
}

ErrorTrap::ErrorTrap(Display* display) : m_display(display), m_outer(nullptr) {
    install_error_handler();
    std::lock_guard lock(g_traps_mutex);
    auto& traps = innermost_traps();
    if (auto found = traps.find(display); found != traps.end()) m_outer = found->second;
    traps[display] = this;
    trap_errors()[this] = 0;
}

ErrorTrap::~ErrorTrap() {
    // Errors of requests still in flight belong to this trap, not to the
    // code after it.
    if (!m_synced) XSync(m_display, False);
    std::lock_guard lock(g_traps_mutex);
    trap_errors().erase(this);
    if (m_outer != nullptr) {
        innermost_traps()[m_display] = m_outer;
    } else {
        innermost_traps().erase(m_display);
    }
}

int ErrorTrap::sync_and_take() {
    XSync(m_display, False);
    return take();
}

int ErrorTrap::sync_and_finish() {
    const int code = sync_and_take();
    m_synced = true;
    return code;
}

int ErrorTrap::take_and_finish() {
    m_synced = true;
    return take();
}

int ErrorTrap::take() {
    std::lock_guard lock(g_traps_mutex);
    int& code = trap_errors()[this];
    int taken = code;
    code = 0;
    return taken;
}

}  // namespace platform::x11
