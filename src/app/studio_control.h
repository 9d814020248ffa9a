#pragma once
// The shell's side of the recording studio: which commands it accepts, the
// still previews and exports it starts on workers, and comparison playback.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "core/uuid.h"
#include "platform/event_loop.h"
#include "ui/ui_target.h"

namespace app {

// A studio button's command. Ignored while signed out, while closing, while
// a studio media job runs and off the studio page.
void handle_studio_command(App& app, const ui::StudioCommand& command);

// The moment-name editor has the keyboard (it is open on the studio page).
bool moment_name_editor_active(const App& app);
// Typed text joins the name without control characters, up to 64
// characters; Backspace takes the last character off.
void type_moment_name(App& app, std::string_view text);
void erase_moment_name_char(App& app);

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

// Closing waits for a studio media job, but not for ever: once closing has
// waited kStudioQuitWait, the job's FFmpeg is killed (the job removes its
// partial file and reports); should its event still not come within
// kStudioQuitKillWait after that, the loop ends without it. Run by the idle
// turn while a quit is pending.
inline constexpr std::chrono::seconds kStudioQuitWait{15};
inline constexpr std::chrono::seconds kStudioQuitKillWait{5};
void bound_studio_quit_wait(App& app, platform::ActiveEventLoop& loop, std::chrono::steady_clock::time_point now);

// "{id}.mp4" in the clips folder when the library lists the clip.
std::optional<std::filesystem::path> local_clip_path(const App& app, const core::Uuid& id);

}  // namespace app
