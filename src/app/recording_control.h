#pragma once
// The shell's side of capture: the on-demand clip recording (whether it may
// start, the worker that records, marking moments while it runs), and the
// instant-replay buffer and its saves. The studio's commands are
// studio_control's.

#include "app/app.h"

namespace app {

// Starts the recorder, or stops the one that runs.
void start_recording(App& app, bool from_shortcut);
// Marks the current position of the running recording.
void mark_moment(App& app);

// Starts the instant-replay buffer on the game window; a refusal or a
// failure to prepare it becomes the studio's message.
void start_instant_replay(App& app);
// Saves the last `seconds()` of the running buffer as a new clip (the
// shortcut, the SaveReplay action and the studio's button).
void save_instant_replay(App& app);

// The game window for a capture: the in-game workspace's, else the window
// in front, else (not from a shortcut) the first game window found.
std::optional<platform::GameWindow> find_capture_target(const App& app, bool from_shortcut);

}  // namespace app
