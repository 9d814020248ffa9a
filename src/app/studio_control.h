#pragma once
// The shell's side of the recording studio: which commands it accepts, the
// still previews and exports it starts on workers, and comparison playback.

#include <atomic>
#include <chrono>
#include <memory>

#include "app/app.h"
#include "platform/event_loop.h"
#include "recording_tools/studio_command.h"
#include "ui/ui_target.h"

namespace app {

// A studio button's command. Ignored while signed out, while closing, while
// a studio media job runs and off the studio page.
void handle_studio_command(App& app, const recording_tools::StudioCommand& command);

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

// Marks the studio's media job as running and gives it a new stop flag,
// which its worker holds in a media::ToolStopScope.
std::shared_ptr<std::atomic<bool>> begin_studio_media_job(App& app);

// Closing waits for a studio media job only so long
// (recording_tools::media_job_wait_over), then the loop ends without it.
// Run by the idle turn while a quit is pending.
void bound_studio_quit_wait(App& app, platform::ActiveEventLoop& loop, std::chrono::steady_clock::time_point now);

}  // namespace app
