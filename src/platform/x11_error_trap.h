#pragma once
// Xlib's default error handler prints and exits the program. Ours never
// does: an X error (a window that went away under us, a grab another client
// holds) becomes a value that the code which caused it can read.
//
// Internal to platform: only files that already include Xlib use this.

#include <X11/Xlib.h>

namespace platform::x11 {

// Installs our handler once for the process. Errors on a display that has no
// trap open are dropped, whichever thread or connection raised them; that
// includes SDL's connection.
void install_error_handler();
// Sets ours again over a handler a library installed in its place.
void reinstall_error_handler();

// Xlib ends the process when a connection breaks (the X server went away,
// another client killed ours). On `display` a break instead calls `on_lost`
// (on whichever thread met it, maybe more than once; it must not call Xlib),
// and the requests after it fail without reaching the server, so that the
// work under way can end in order. One `on_lost` for the process: the last
// one given serves every display given.
void survive_lost_connection(Display* display, void (*on_lost)());

// Collects the X errors raised on one display while it lives. Traps on the
// same display nest; the innermost one receives the errors.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to process everything sent so far (XSync), then
    // gives the first error code seen since the trap opened or since the
    // last call (0 when none) and forgets it.
    int sync_and_take();
    // The same without the round trip, for a request that already waited
    // for its reply.
    int take();
    // take() as the trap's last call, right after a request that waited for
    // its reply: the server answered everything sent before it, so every
    // error has arrived and the trap's end need not wait again.
    int take_and_finish();
    // sync_and_take() as the trap's last call: nothing is in flight after
    // it, so the trap's end need not wait for the server again.
    int sync_and_finish();

  private:
    Display* m_display;
    ErrorTrap* m_outer;
    bool m_synced = false;
};

}  // namespace platform::x11
