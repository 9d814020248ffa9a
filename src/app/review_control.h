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

// Escape, Tab and Backspace while a review is open; true when the key was
// the review's.
bool handle_review_key(App& app, platform::NamedKey key);

}  // namespace app
