#pragma once
// The shell's side of an on-demand clip recording: whether it may start,
// the worker that records, and marking moments while it runs.

#include "app/app.h"

namespace app {

// Starts the recorder, or stops the one that runs.
void start_recording(App& app, bool from_shortcut);
// Marks the current position of the running recording.
void mark_moment(App& app);

// The game window for a capture: the in-game workspace's, else the window
// in front, else (not from a shortcut) the first game window found.
std::optional<platform::GameWindow> find_capture_target(const App& app, bool from_shortcut);

}  // namespace app
