#pragma once
// Events of the current window.

#include "app/app.h"
#include "platform/event_loop.h"

namespace app {

void handle_window_event(App& app, platform::ActiveEventLoop& loop, platform::WindowId window,
                         platform::WindowEvent event);

// Closing the main window: exits at once when nothing runs; otherwise stops
// what can be stopped and exits when the last of it reports back.
void request_quit(App& app, platform::ActiveEventLoop& loop);

}  // namespace app
