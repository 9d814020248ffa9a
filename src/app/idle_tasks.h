#pragma once
// The periodic work of the UI thread, run each time the loop is about to
// wait, and the choice of when it wakes again: every 16 ms while something
// animates in a focused window, else after 125 ms.

#include "app/app.h"
#include "platform/event_loop.h"

namespace app {

void run_idle_tasks(App& app, platform::ActiveEventLoop& loop);

// Records that the loop did work on this turn (an event, a frame, a worker
// started): once the program has been quiet for a second after it, the idle
// tasks hand the allocator's free pages back to the system.
void note_activity(App& app);

}  // namespace app
