#include "app/window_events.h"

#include <utility>

#include "app/account.h"
#include "app/action_dispatch.h"
#include "app/app_events.h"
#include "app/current_window.h"
#include "app/input_handling.h"
#include "app/leaving.h"
#include "app/main_window.h"
#include "app/signature_dialog.h"
#include "app/status_line.h"
#include "app/studio_control.h"
#include "app/test_hooks.h"
#include "app/workers.h"
#include "app/workspace_window.h"
#include "core/overloaded.h"
#include "platform/message_box.h"

namespace app {
namespace {

using core::Overloaded;

void redraw_now(App& app, platform::ActiveEventLoop& loop) {
    auto drawn = redraw_window(app);
    if (drawn.ok()) return;
    if (app.workspace.open()) {
        // The workspace is a convenience over the game: it closes, the
        // program goes on in the main window.
        close_workspace(app, FocusGame::Yes);
        set_error_status(app, "The in-game workspace could not draw. " + drawn.error().message);
        return;
    }
    if (app.shutdown.draw_error_shown) return;
    // Reported once; a window that cannot draw is of no use, so the loop
    // ends after the box.
    app.shutdown.draw_error_shown = true;
    platform::show_error_box("The companion could not draw its window.\n\n" + drawn.error().message);
    app.shutdown.ended_after_error_box = true;
    loop.exit();
}

// What runs until it is told to stop: the replay buffer, the recorder and
// a sign-in waiting for the member's approval.
void stop_long_jobs(App& app) {
    app.replay.request_stop();
    (void)app.recorder.request_stop();
    if (app.traffic.panel_job && app.traffic.panel_job->kind == PanelJobKind::SignIn && app.traffic.panel_job->cancel) {
        app.traffic.panel_job->cancel->store(true);
    }
}

}  // namespace

void request_quit(App& app, platform::ActiveEventLoop& loop) {
    (void)recording_tools::stop_studio_playback(app.studio);
    // What the member typed is written first; a write that fails holds the
    // close for a while, then asks.
    if (saved_before_leaving(app, Leaving::Quit, quit_once_saved)) quit_once_saved(app, loop);
}

void quit_once_saved(App& app, platform::ActiveEventLoop& loop) {
    if (nothing_blocks_quit(app)) {
        loop.exit();
        return;
    }
    app.shutdown.quit_requested = true;
    stop_long_jobs(app);
    set_status(app, "Finishing the current operation before closing\u2026");
    request_redraw(app);
}

void close_windows(App& app) {
    app.overlay.overlay_windows = OverlayLayers{};
    app.main_window.reset();
    app.workspace.saved_main_window.reset();
}

void tell_jobs_to_end(App& app) {
    stop_long_jobs(app);
    // Closing waits a while for it; teardown does not.
    if (app.studio.view().media_job_stop) app.studio.view().media_job_stop->store(true);
    app.workers.tell_to_end();
    if (app.review.view().media_threads) app.review.view().media_threads->tell_to_end();
    if (app.studio.view().playback_threads) app.studio.view().playback_threads->tell_to_end();
}

void handle_window_event(App& app, platform::ActiveEventLoop& loop, platform::WindowId window,
                         platform::WindowEvent event) {
    assert_ui_thread(app);
    if (!app.main_window || app.main_window->id() != window) return;
    // Test builds: the frame after a click or typed text tells the test it
    // was handled.
    if (note_handled_input(event)) app.main_window->request_redraw();
    // A press is handled where it happened: the pointer moves there first
    // (no move arrives before a press right after the window regained focus).
    if (const auto* mouse = std::get_if<platform::window_event::MouseInput>(&event); mouse && mouse->position) {
        handle_window_event(app, loop, window,
                            platform::window_event::PointerMoved{mouse->position->x, mouse->position->y});
        if (!app.main_window || app.main_window->id() != window) return;
    }
    // The signature dialog is modal: it takes the pointer and the keys first.
    if (route_signature_event(app, event)) return;
    std::visit(Overloaded{
                   [&](platform::window_event::Resized&) { app.main_window->request_redraw(); },
                   [&](platform::window_event::CloseRequested&) {
                       if (app.workspace.open()) {
                           close_workspace(app, FocusGame::Yes);
                       } else {
                           request_quit(app, loop);
                       }
                   },
                   [&](platform::window_event::Focused& e) {
                       if (!e.focused) handle_focus_lost(app);
                   },
                   [&](platform::window_event::ModifiersChanged& e) { app.input.modifiers = e.modifiers; },
                   [&](platform::window_event::PointerMoved& e) {
                       const double scale = ui_scale(app);
                       handle_pointer_moved(app, static_cast<float>(e.x / scale), static_cast<float>(e.y / scale));
                   },
                   [&](platform::window_event::PointerLeft&) { handle_pointer_left(app); },
                   [&](platform::window_event::MouseInput& e) { handle_mouse_input(app, loop, e); },
                   [&](platform::window_event::Wheel& e) { handle_wheel(app, e); },
                   [&](platform::window_event::Key& e) {
                       if (e.input.state == platform::ButtonState::Pressed) handle_key_input(app, loop, e.input);
                   },
                   [&](platform::window_event::TextCommitted& e) {
                       if (!ime_allowed(app)) return;
                       handle_text_input(app, e.text);
                       app.main_window->request_redraw();
                   },
                   [&](platform::window_event::RedrawRequested&) { redraw_now(app, loop); },
                   // The pointer's entry changes nothing until it moves.
                   [&](platform::window_event::PointerEntered&) {},
               },
               event);
}

}  // namespace app
