#pragma once
// Events of the current window.

#include "app/app.h"
#include "platform/event_loop.h"

namespace app {

void handle_window_event(App& app, platform::ActiveEventLoop& loop, platform::WindowId window,
                         platform::WindowEvent event);

// Closing the main window: writes what the member typed first (waiting a
// while for a write that fails, then asking: app/leaving.h), then
// `quit_once_saved`.
void request_quit(App& app, platform::ActiveEventLoop& loop);
// Exits at once when nothing runs; otherwise stops what can be stopped and
// exits when the last of it reports back.
void quit_once_saved(App& app, platform::ActiveEventLoop& loop);

// The shell's teardown, first: the overlay layers and the windows go at
// once, before anything is waited for (the current window, then the main
// window parked behind the in-game workspace).
void close_windows(App& app);

// The shell's teardown, before anything is joined: every job that still
// runs is told to end now. The long ones through their own flags (a
// recording, the replay buffer, a sign-in's polling, the studio's media
// job); every job of the shell's workers, of the review's media threads
// and of the studio's players through their workers (`tell_to_end`): a
// child process is killed, a panel transfer aborted, the wait for setup
// lets setup run on.
void tell_jobs_to_end(App& app);

}  // namespace app
