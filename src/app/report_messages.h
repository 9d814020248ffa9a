#pragma once
// The shell's side of the report workflow: the guards around each member
// message, the page it shows, and the request it starts.

#include "app/app.h"

namespace app {

// Called only while no panel job runs.
void handle_report_message(App& app, workflow::WorkflowMessage message);

}  // namespace app
