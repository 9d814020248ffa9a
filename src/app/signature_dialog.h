#pragma once
// The shell's side of the signature pad: opening it, routing the window's
// pointer and keys to it while it is open, acting on its three buttons and
// painting it over the finished frame.

#include <cstdint>
#include <optional>

#include "paint/painter.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "signature_pad/signature_pad.h"

namespace app {

struct App;

// The dialog while it is open.
struct SignatureDialog {
    // Open while present; painted over everything else.
    std::optional<::signature_pad::SignaturePad> signature_pad;
    // The button under the pointer when the left button went down and not
    // yet released.
    std::optional<::signature_pad::DialogButton> signature_pressed_button;

    bool open() const { return signature_pad.has_value(); }
    // Closes the dialog; its strokes and its pressed button go with it.
    void close() {
        signature_pad.reset();
        signature_pressed_button.reset();
    }
};

// The current window's size in logical pixels, which the dialog is laid
// out in; 0 × 0 without a window.
struct LogicalSize {
    float width = 0;
    float height = 0;
};
LogicalSize signature_window_size(const App& app);

// The `OpenSignaturePad` action: only while no panel request is in flight
// and the open record takes a signature now. Clears the field focus and
// opens an empty pad. False when refused.
bool open_signature_pad(App& app);

// A dialog button: 0 Clear, 1 Cancel, 2 Use signature. Nothing while no
// pad is open.
void finish_signature(App& app, ::signature_pad::DialogButton button);

// Window events while the pad is open; each requests a redraw. The pointer
// move stores the pointer, extends the stroke, and returns the cursor for
// the window: the crosshair over the drawing area, the hand over an enabled
// button, the arrow elsewhere.
platform::PointerShape signature_pointer_moved(App& app, LogicalSize size, float x, float y);
// Left button only; acts at the stored pointer position.
void signature_left_button(App& app, LogicalSize size, platform::ButtonState state);
// The pointer left the window: the stroke and the pressed button end.
void signature_pointer_left(App& app);
// Focus lost: the stroke and the pressed button end; the window's own
// focus-loss handling still runs after it.
void signature_focus_lost(App& app);
// Every key event while the pad is open ends here: a press (not a repeat)
// of Escape cancels, of Delete clears.
void signature_key(App& app, const platform::KeyInput& key);

// All of the above for one event of the current window, while a pad is
// open: true when the event is used up, false when the window's own
// handling must still run (focus loss, resize, redraw and the like, and
// every event while no pad is open). Pointer positions are converted with
// the window's UI scale, and the pointer's shape is set on the window.
bool route_signature_event(App& app, const platform::WindowEvent& event);

// Paints the dialog over the frame while a pad is open; nothing otherwise.
void paint_signature_dialog(const App& app, paint::Painter& painter, float width, float height);

}  // namespace app
