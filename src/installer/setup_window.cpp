/*
 * Applies window events and install-job events to one SetupApp, reaching the window, the clock and
 * the install job only through SetupHost. Clicks and keys meet in activate_setup_target, which
 * checks the phase before it acts. An install can start from Ready or Failed and ends in Complete
 * or Failed. Hit testing and Tab order both read app.hit_regions, which painting refills, so input
 * is judged against the last painted frame.
 */
#include "installer/setup_window.h"

#include <chrono>
#include <type_traits>
#include <utility>

namespace installer {

namespace {

// Inherits the call operators of several lambdas so that std::visit picks one by the event's type.
// An alternative that no lambda accepts is a compile error, not an event silently dropped.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Failed counts as well as Ready because Install also serves as Retry. Refusing the other phases
// prevents a second install during a running one and keeps the shortcut choice as it was handed to
// the job.
bool accepts_user_choices(const SetupApp& app) {
    return app.phase.kind == SetupPhaseKind::Ready || app.phase.kind == SetupPhaseKind::Failed;
}

// Acts on the first press only. Releases and auto-repeat are dropped, so holding Space on the
// check box toggles it once.
void on_key(SetupApp& app, SetupHost& host, const platform::KeyInput& key) {
    if (key.state != platform::ButtonState::Pressed || key.repeat) return;
    // The window answers only these keys.
    if (key.key == platform::NamedKey::Enter || key.key == platform::NamedKey::Space) {
        if (app.focused != SetupTarget::None) activate_setup_target(app, host, app.focused);
    } else if (key.key == platform::NamedKey::Tab) {
        cycle_setup_focus(app, app.shift);
        host.request_redraw();
    } else if (key.key == platform::NamedKey::Escape) {
        // Escape takes the same path as the Close button, so it too is ignored while installing.
        activate_setup_target(app, host, SetupTarget::Close);
    }
}

void on_pointer_moved(SetupApp& app, SetupHost& host, double x, double y) {
    if (!host.has_window()) return;
    // Events arrive in device pixels while hit regions are logical: at scale 1.5, x = 300 becomes
    // 200. A scale of zero or less counts as 1, which avoids dividing by zero.
    const double scale = host.scale_factor() > 0 ? host.scale_factor() : 1;
    app.pointer_x = static_cast<float>(x / scale);
    app.pointer_y = static_cast<float>(y / scale);
    app.pointer_inside = true;
    const SetupTarget hit = setup_hit_test(app.hit_regions, app.pointer_x, app.pointer_y);
    // Moving about within one target changes nothing on screen, so it costs no frame.
    if (hit == app.hovered) return;
    app.hovered = hit;
    host.set_hand_cursor(hit != SetupTarget::None);
    host.request_redraw();
}

void on_mouse(SetupApp& app, SetupHost& host, const platform::window_event::MouseInput& e) {
    if (e.button != platform::MouseButton::Left) return;
    const bool press = e.state == platform::ButtonState::Pressed;
    // With the pointer outside, the stored position is stale and must not be hit-tested. The
    // pending press is dropped, so a release out here activates nothing.
    if (!app.pointer_inside) {
        const bool had = app.pressed != SetupTarget::None;
        app.pressed = SetupTarget::None;
        if (press || had) host.request_redraw();
        return;
    }
    const SetupTarget hit = setup_hit_test(app.hit_regions, app.pointer_x, app.pointer_y);
    if (press) {
        app.pressed = hit;
        // A press on the title bar that hits no target, left of the drag limit, moves the window.
        if (hit == SetupTarget::None && app.pointer_y < kSetupTitleHeight && app.pointer_x < kSetupDragRight &&
            host.has_window()) {
            const double scale = host.scale_factor() > 0 ? host.scale_factor() : 1;
            // Dragging wants device pixels, so the stored logical position is scaled back up when
            // the event carries none: 200 at scale 1.5 gives 300.
            const double x = e.position ? e.position->x : app.pointer_x * scale;
            const double y = e.position ? e.position->y : app.pointer_y * scale;
            host.start_drag(x, y);
        }
        host.request_redraw();
        return;
    }
    // A click counts only when press and release hit the same target; sliding off before letting
    // go cancels it. The press is cleared first, whichever way it ends.
    const SetupTarget was = std::exchange(app.pressed, SetupTarget::None);
    if (was == SetupTarget::None) return;
    if (hit == was) {
        activate_setup_target(app, host, hit);
    } else {
        host.request_redraw();
    }
}

}  // namespace

SetupApp make_setup_app(InstallPaths paths, DesktopShortcut desktop_shortcut, OfferOpen offer_open,
                        platform::Instant now) {
    SetupApp app;
    app.paths = std::move(paths);
    app.desktop_shortcut = desktop_shortcut == DesktopShortcut::Ticked;
    app.offer_open = offer_open == OfferOpen::Yes;
    // Already due, so the first idle pass of an install that isn't minimised draws at once.
    app.next_frame = now;
    app.install_start = now;
    return app;
}

void handle_setup_window_event(SetupApp& app, SetupHost& host, const platform::WindowEvent& event) {
    namespace we = platform::window_event;
    std::visit(Overloaded{
                   [&](const we::Resized&) { host.request_redraw(); },
                   [&](const we::CloseRequested&) {
                       // Leaving mid-install would strand a half-written installation.
                       if (app.phase.kind == SetupPhaseKind::Installing) return;
                       host.exit_loop();
                       host.request_redraw();
                   },
                   [&](const we::Focused& e) {
                       if (e.focused) return;
                       // Shift or the mouse button may be released while another window has the
                       // focus, so neither is remembered as held.
                       app.shift = false;
                       if (std::exchange(app.pressed, SetupTarget::None) != SetupTarget::None) host.request_redraw();
                   },
                   [&](const we::ModifiersChanged& e) { app.shift = e.modifiers.shift; },
                   [&](const we::Key& e) { on_key(app, host, e.input); },
                   [&](const we::TextCommitted&) {},
                   [&](const we::PointerMoved& e) { on_pointer_moved(app, host, e.x, e.y); },
                   [&](const we::PointerEntered&) {},
                   [&](const we::PointerLeft&) {
                       app.pointer_inside = false;
                       app.hovered = SetupTarget::None;
                       host.request_redraw();
                   },
                   [&](const we::Wheel&) {},
                   [&](const we::MouseInput& e) { on_mouse(app, host, e); },
                   [&](const we::RedrawRequested&) {
                       auto shown = host.present_frame(app);
                       // A frame that can't be shown ends the loop, leaving the reason in
                       // run_error.
                       if (!shown) {
                           app.run_error = shown.error().message;
                           host.exit_loop();
                       }
                   },
               },
               event);
}

void handle_setup_event(SetupApp& app, SetupHost& host, SetupEvent event) {
    // Job events count only while installing; a stray one changes no state, though it still causes
    // a redraw.
    const bool installing = app.phase.kind == SetupPhaseKind::Installing;
    std::visit(Overloaded{
                   [&](SetupProgress& p) {
                       if (installing) app.phase.step = p.step;
                   },
                   [&](SetupFinished& f) {
                       if (!installing) return;
                       if (f.result) {
                           app.phase = {SetupPhaseKind::Complete, 0, {}};
                           // Focus moves to the likely next step, so Enter opens the program or
                           // closes Setup, and after a failure retries.
                           app.focused = app.offer_open ? SetupTarget::Open : SetupTarget::Close;
                       } else {
                           app.phase = {SetupPhaseKind::Failed, 0, f.result.error().message};
                           app.focused = SetupTarget::Install;
                       }
                   },
               },
               event);
    host.request_redraw();
}

void activate_setup_target(SetupApp& app, SetupHost& host, SetupTarget target) {
    switch (target) {
        case SetupTarget::Minimize:
            if (host.has_window()) host.minimize();
            host.request_redraw();
            return;
        case SetupTarget::Close:
        case SetupTarget::TitleClose:
            if (app.phase.kind == SetupPhaseKind::Installing) return;
            host.exit_loop();
            host.request_redraw();
            return;
        case SetupTarget::Desktop:
            if (!accepts_user_choices(app)) return;
            app.desktop_shortcut = !app.desktop_shortcut;
            host.request_redraw();
            return;
        case SetupTarget::Install:
            if (!accepts_user_choices(app)) return;
            // The phase changes before the job starts, because handle_setup_event discards
            // progress and results that arrive in any other phase.
            app.phase = {SetupPhaseKind::Installing, 0, {}};
            app.focused = SetupTarget::None;
            app.install_start = host.now();
            host.start_install(app.paths, app.desktop_shortcut);
            host.request_redraw();
            return;
        case SetupTarget::Open: {
            if (app.phase.kind != SetupPhaseKind::Complete || !app.offer_open) return;
            auto launched = host.launch_installed_app(app.paths);
            if (launched) {
                host.exit_loop();
            } else {
                // A failed launch keeps the window open with the message, so Open can be tried
                // again.
                app.launch_error = launched.error().message;
            }
            host.request_redraw();
            return;
        }
        case SetupTarget::None:
            return;
    }
}

// Returns when the loop should wake next, or nothing when no timed work is due.
std::optional<platform::Instant> run_setup_idle_tasks(SetupApp& app, SetupHost& host, bool minimized) {
    if (app.phase.kind != SetupPhaseKind::Installing || !host.has_window()) return std::nullopt;
    const platform::Instant now = host.now();
    if (minimized) {
        // Nothing is painted, so a window destroyed from outside (which on X
        // first looks minimised) would never fail a frame, and the job's end,
        // delivered through that window, would never wake the loop: look for
        // the window now and then instead.
        if (auto exists = host.check_window(); !exists) {
            app.run_error = exists.error().message;
            host.exit_loop();
            return std::nullopt;
        }
        return now + std::chrono::seconds(1);
    }
    // Woken early by some other event: keep the deadline and don't draw an extra frame.
    if (now < app.next_frame) return app.next_frame;
    // About thirty frames a second for the pulsing step.
    host.request_redraw();
    // Counted from now, not from the missed deadline, so a late wake causes no burst: due at 100
    // ms but run at 150, the next is at 183.
    app.next_frame = now + std::chrono::milliseconds(33);
    return app.next_frame;
}

void cycle_setup_focus(SetupApp& app, bool backwards) {
    const auto& regions = app.hit_regions;
    if (regions.empty()) {
        app.focused = SetupTarget::None;
        return;
    }
    const std::size_t n = regions.size();
    // Used when nothing is focused or the focused target is absent from the last frame.
    std::size_t chosen = backwards ? n - 1 : 0;
    if (app.focused != SetupTarget::None) {
        for (std::size_t i = 0; i < n; ++i) {
            if (regions[i].target != app.focused) continue;
            // Adding n before subtracting keeps the unsigned index from wrapping below zero: with
            // four regions, going back from 0 gives (0 + 3) % 4 = 3.
            chosen = backwards ? (i + n - 1) % n : (i + 1) % n;
            break;
        }
    }
    app.focused = regions[chosen].target;
}

// Left and top edges are inside, right and bottom outside, so touching regions never both claim a
// point: x = 10 with width 20 covers 10 up to but not including 30. Where regions overlap, the
// earlier one wins.
SetupTarget setup_hit_test(std::span<const SetupHitRegion> regions, float x, float y) {
    for (const auto& r : regions) {
        if (r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height) return r.target;
    }
    return SetupTarget::None;
}

}  // namespace installer
