#pragma once
// Applying what the workers post: one event at a time, on the UI thread.

#include "app/app.h"
#include "platform/event_loop.h"

namespace app {

// Applies the event, then lets a requested quit proceed when nothing it
// waits for still runs, and asks for a redraw.
void handle_app_event(App& app, platform::ActiveEventLoop& loop, AppEvent event);

// A panel job's result as its `Panel` event applies it (for a stand-in
// panel in tests, which answers without the loop).
void apply_panel_result(App& app, PanelResult result);

// True when a requested quit may end the loop now: no recorder, no panel
// job, no replay buffer and no studio media job runs.
bool nothing_blocks_quit(const App& app);

}  // namespace app
