#pragma once
// The shell's side of the report workflow: it carries out what the editor
// decides for each member message (the page, the cooldown, the request or
// upload it starts); the training access look-ups and the member search
// scheduled after typing.

#include <chrono>
#include <cstdint>

#include "app/app.h"

namespace app {

// A pause this long in typing starts the member search.
inline constexpr std::chrono::milliseconds kSearchDebounce{180};

// Called only while no panel job runs.
void handle_report_message(App& app, workflow::WorkflowMessage message);
// Which training-access slots a load looks up: those not loaded yet, or,
// forced, also those loaded (an earlier answer may be lost or stale).
enum class AccessLoad : std::uint8_t { IfMissing, Forced };
// Starts the look-up of each training-access slot that is not loading, as
// `load` says. The look-ups take no panel-job slot.
void load_training_access(App& app, AccessLoad load);
// After a typed change of the report fields: replaces the scheduled search
// by the one the current text asks for, due after the debounce pause.
void schedule_debounced_search(App& app);

}  // namespace app
