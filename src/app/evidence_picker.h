#pragma once
// The shell's side of the evidence picker: what its commands leave to the
// shell, the clip probe that fills in the open clip's duration and frame,
// and the probe's answer.

#include <filesystem>

#include "app/app.h"
#include "app/app_action.h"
#include "evidence/picker_commands.h"
#include "platform/event_loop.h"

namespace app {

// Runs one picker or upload-panel command (`evidence::handle_evidence_action`)
// and carries out its effect; every command ends by starting the next
// waiting probe.
void handle_evidence_action(App& app, const ui::EvidenceAction& action);

// The picker can be open for the report in the editor: a training report
// shown as its form, or on the review sheet of an operation the record
// permits. Opening also needs one of the report pages.
bool evidence_picker_allowed(const App& app, bool opening);

// Opens the picker asked for once the library list it waits for is read.
void on_clip_list_read(App& app);

// While the picker is open (or waits for the library list): Escape closes it, the arrows move its playhead
// by a second (a tenth with Shift) once the open clip's length is known.
// None when the key is not the picker's.
std::optional<KeyTaken> evidence_picker_key(const App& app, const platform::KeyInput& key);

// Starts the picker's waiting probe request when no probe runs.
void probe_next_clip(App& app);

// Applies a finished probe; the answer is dropped while the picker is closed.
void on_clip_probed(App& app, app_event::ClipProbed probed);

// The probe's body, on a worker: the duration (probed when the request has
// none) and the frame at the playhead, kept out of the last 40 ms.
evidence::ProbeResult probe_clip_for_trim(const std::filesystem::path& clip, const evidence::ProbeRequest& request);

}  // namespace app
