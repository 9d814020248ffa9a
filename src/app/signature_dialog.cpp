/*
 * Turns window events into strokes and button presses on an open signature pad, then carries out
 * the chosen button. Events enter through route_signature_event, which converts positions to
 * logical pixels and hands them to the pointer, button or key handler; a completed click or a key
 * press ends in finish_signature. The optional pad in app.signature is the open state, so it is
 * tested before it is dereferenced. A mouse button event is handled at the position the last
 * pointer move stored, so moves must be routed here too.
 */
#include "app/signature_dialog.h"

#include <utility>
#include <variant>

#include "app/current_window.h"
#include "app/status_line.h"
#include "workflow/message_handling.h"
#include "workflow/record_permissions.h"

namespace app {

namespace {

using signature_pad::DialogButton;

// The stroke in progress and the remembered button end together whenever
// the pointer can no longer finish them.
void end_press(App& app) {
    app.signature.signature_pressed_button.reset();
    // Only the flag drops; strokes already drawn stay in the pad, so losing focus does not cost
    // the member the signature.
    if (app.signature.signature_pad) app.signature.signature_pad->drawing = false;
}

}  // namespace

LogicalSize signature_window_size(const App& app) {
    if (!app.main_window) return {};
    const platform::PhysicalSize size = app.main_window->inner_size();
    const double scale = ui_scale(app);
    // Divides in double and narrows last: 1500 physical pixels at a scale of 1.5 become 1000
    // logical ones.
    return {static_cast<float>(size.width / scale), static_cast<float>(size.height / scale)};
}

bool open_signature_pad(App& app) {
    // Both refusals come before any change, so a false return leaves the field focus and the pad
    // as they were.
    if (app.traffic.panel_job || !workflow::can_authorize(app.report_editor)) return false;
    workflow::clear_field_focus(app.report_editor);
    sync_ime_allowed(app);
    app.signature.signature_pressed_button.reset();
    // emplace replaces a pad that is already there, so a second call starts over with a new one.
    app.signature.signature_pad.emplace();
    request_redraw(app);
    return true;
}

void finish_signature(App& app, DialogButton button) {
    if (!app.signature.signature_pad) return;
    switch (button) {
        case DialogButton::Clear:
            signature_pad::clear_signature(*app.signature.signature_pad);
            break;
        case DialogButton::Cancel:
            app.signature.signature_pad.reset();
            break;
        case DialogButton::UseSignature: {
            auto url = signature_pad::render_signature_png(*app.signature.signature_pad);
            // On failure the pad stays open and carries the reason in its message; url is read as
            // a value only past this check.
            if (!url.ok()) {
                // The strokes stay, so the member can try again or clear.
                app.signature.signature_pad->message = url.error().message;
                break;
            }
            // The result is a refusal text or nothing. Only when it is empty does control reach
            // the reset that closes the pad.
            if (auto refused = workflow::use_drawn_signature(app.report_editor, *url)) {
                app.signature.signature_pad->message = std::move(*refused);
                break;
            }
            app.signature.signature_pad.reset();
            set_status(app, "Signature added. Review the record before submitting.");
            break;
        }
    }
    // A click has already given up its pressed button by now, but Escape can close the pad while
    // the mouse button is still held. Without this the old press would outlive its pad.
    if (!app.signature.open()) app.signature.signature_pressed_button.reset();
    sync_ime_allowed(app);
    request_redraw(app);
}

platform::PointerShape signature_pointer_moved(App& app, LogicalSize size, float x, float y) {
    app.input.pointer = {true, x, y};
    request_redraw(app);
    if (!app.signature.signature_pad) return platform::PointerShape::Arrow;
    signature_pad::SignaturePad& pad = *app.signature.signature_pad;
    const auto geometry = signature_pad::signature_dialog_geometry(size.width, size.height);
    // Runs before the cursor is chosen, so the stroke also gets moves that fall outside the area
    // or over a button.
    signature_pad::add_signature_point(pad, geometry.area, x, y);
    if (signature_pad::inside_area(geometry.area, x, y)) return platform::PointerShape::Crosshair;
    if (signature_pad::signature_dialog_hit_test(pad, size.width, size.height, x, y))
        return platform::PointerShape::Hand;
    return platform::PointerShape::Arrow;
}

void signature_left_button(App& app, LogicalSize size, platform::ButtonState state) {
    request_redraw(app);
    if (!app.signature.signature_pad) return;
    // With the pointer outside there is no position to act on: a press starts nothing, and a
    // release only ends the stroke.
    if (!app.input.pointer.inside) {
        if (state == platform::ButtonState::Released) app.signature.signature_pad->drawing = false;
        app.signature.signature_pressed_button.reset();
        return;
    }
    const float x = app.input.pointer.x, y = app.input.pointer.y;
    const std::optional<DialogButton> under =
        signature_pad::signature_dialog_hit_test(*app.signature.signature_pad, size.width, size.height, x, y);
    if (state == platform::ButtonState::Pressed) {
        // A press either arms a button or begins a stroke, not both; away from the buttons this
        // stores an empty value.
        app.signature.signature_pressed_button = under;
        if (!under) {
            const auto geometry = signature_pad::signature_dialog_geometry(size.width, size.height);
            signature_pad::begin_signature_stroke(*app.signature.signature_pad, geometry.area, x, y);
        }
        return;
    }
    app.signature.signature_pad->drawing = false;
    // Takes the button and clears it in one step, before finish_signature can close the pad. The
    // release must be over the same button: pressing Clear and letting go over Cancel does
    // nothing. The test for a value is needed because two empty optionals compare equal.
    const std::optional<DialogButton> pressed = std::exchange(app.signature.signature_pressed_button, std::nullopt);
    if (pressed && pressed == under) finish_signature(app, *pressed);
}

void signature_pointer_left(App& app) {
    app.input.pointer.inside = false;
    end_press(app);
    request_redraw(app);
}

void signature_focus_lost(App& app) { end_press(app); }

void signature_key(App& app, const platform::KeyInput& key) {
    if (key.state != platform::ButtonState::Pressed || key.repeat) return;
    if (key.key == platform::NamedKey::Escape)
        finish_signature(app, DialogButton::Cancel);
    else if (key.key == platform::NamedKey::Delete)
        finish_signature(app, DialogButton::Clear);
    request_redraw(app);
}

bool route_signature_event(App& app, const platform::WindowEvent& event) {
    if (!app.signature.signature_pad) return false;
    namespace e = platform::window_event;
    if (const auto* focused = std::get_if<e::Focused>(&event)) {
        if (!focused->focused) signature_focus_lost(app);
        return false;
    }
    if (std::holds_alternative<e::PointerLeft>(event)) {
        signature_pointer_left(app);
    } else if (const auto* moved = std::get_if<e::PointerMoved>(&event)) {
        const double scale = ui_scale(app);
        const platform::PointerShape shape =
            signature_pointer_moved(app, signature_window_size(app), static_cast<float>(moved->x / scale),
                                    static_cast<float>(moved->y / scale));
        if (app.main_window) app.main_window->set_cursor(shape);
    } else if (const auto* mouse = std::get_if<e::MouseInput>(&event)) {
        // Other mouse buttons do nothing here but still count as used up, so they do not reach
        // what lies under the dialog.
        if (mouse->button == platform::MouseButton::Left)
            signature_left_button(app, signature_window_size(app), mouse->state);
    } else if (const auto* key = std::get_if<e::Key>(&event)) {
        signature_key(app, key->input);
    } else if (!std::holds_alternative<e::TextCommitted>(event) && !std::holds_alternative<e::Wheel>(event)) {
        // Typing and the wheel are swallowed; everything else is the window's.
        return false;
    }
    return true;
}

void paint_signature_dialog(const App& app, paint::Painter& painter, float width, float height) {
    if (!app.signature.signature_pad) return;
    std::optional<signature_pad::PointerPosition> pointer;
    if (app.input.pointer.inside) pointer = signature_pad::PointerPosition{app.input.pointer.x, app.input.pointer.y};
    signature_pad::draw_signature_dialog(*app.signature.signature_pad, painter, width, height, pointer);
}

}  // namespace app
