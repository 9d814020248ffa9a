#pragma once
// The shell's side of the recording studio: which commands it accepts, the
// still previews and exports it starts on workers, and comparison playback.

#include <filesystem>
#include <optional>

#include "app/app.h"
#include "core/uuid.h"
#include "ui/ui_target.h"

namespace app {

// A studio button's command. Ignored while signed out, while closing, while
// a studio media job runs and off the studio page.
void handle_studio_command(App& app, const ui::StudioCommand& command);

// The edited copy of the selected clip (false) or the side-by-side
// comparison (true), on a worker that posts ClipSaved.
void start_export(App& app, bool comparison);

// The stills of the selected clip (blurred) or of both clips at their
// playheads, on a worker that posts StudioPreview.
void start_privacy_preview(App& app);

// Stops a running comparison playback. The stills still show where it
// started while the playheads have moved on, so they are rendered again at
// the playheads where it stopped.
void stop_studio_playback_and_refresh(App& app);

// "{id}.mp4" in the clips folder when the library lists the clip.
std::optional<std::filesystem::path> local_clip_path(const App& app, const core::Uuid& id);

}  // namespace app
