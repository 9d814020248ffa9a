#pragma once
// The shell's side of the review workspace: running the panel and frame jobs
// a review action asks for in the one panel-job slot, and the draft's keys.

#include <optional>

#include "app/app.h"
#include "app/app_action.h"
#include "platform/event_loop.h"
#include "review_tools/review_workspace.h"
#include "ui/app_action.h"

namespace app {

// Dispatches the action on the workspace (signed in only; the actions that
// may reach the panel wait out the Retry-After cooldown first) and runs the
// job it asks for on a worker in the panel-job slot.
void start_review_job(App& app, review_tools::ReviewAction action);

// The keys of an open review: the draft's typing keys act on the draft, and
// Escape outside typing asks for the action that closes the review, for the
// dispatcher (see `handle_review_key`). None when the key is not the review's.
std::optional<KeyTaken> take_review_key(App& app, platform::NamedKey key);

}  // namespace app
