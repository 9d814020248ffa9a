#pragma once
// The shell's side of the review workspace: running the panel and frame jobs
// a review action asks for in the one panel-job slot, and the draft's keys.

#include "app/app.h"
#include "platform/event_loop.h"
#include "review_tools/review_workspace.h"
#include "ui/app_action.h"

namespace app {

// Dispatches the action on the workspace (signed in only; the actions that
// may reach the panel wait out the Retry-After cooldown first) and runs the
// job it asks for on a worker in the panel-job slot.
void start_review_job(App& app, review_tools::ReviewAction action);

// The keys of an open review: the draft's typing keys act on the draft, and
// Escape outside typing closes the review through the dispatcher, so the
// guards that hold for "Back to record" hold for the key. True when the key
// was the review's.
bool handle_review_key(App& app, platform::ActiveEventLoop& loop, platform::NamedKey key);

}  // namespace app
