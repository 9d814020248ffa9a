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

// The shell's teardown, before the workers are joined: the jobs that would
// run on are told to end now (a recording, the replay buffer, a sign-in's
// polling, the studio's media job); the wait for setup ends by itself once
// the workers end. The rest end within their own bounds.
void tell_jobs_to_end(App& app);

}  // namespace app
