#include "app/recording_control.h"

#include <fmt/format.h>

#include "app/status_line.h"
#include "app/workers.h"
#include "capture/recording_job.h"

namespace app {

namespace {

constexpr std::size_t kMaxMarks = 128;

}  // namespace

std::optional<platform::GameWindow> find_capture_target(const App& app, bool from_shortcut) {
    if (app.workspace.open()) {
        if (app.workspace.game_window && platform::game_window_is_usable(*app.workspace.game_window))
            return app.workspace.game_window;
        return std::nullopt;
    }
    if (auto front = platform::foreground_window()) {
        if (auto game = platform::find_game_window(*front)) return game;
    }
    if (from_shortcut) return std::nullopt;
    return platform::locate_game_window();
}

void start_recording(App& app, bool from_shortcut) {
    if (app.recorder.running()) {
        (void)app.recorder.request_stop();
        return;
    }
    auto game = find_capture_target(app, from_shortcut);
    if (!game) {
        if (!from_shortcut) set_error_status(app, "Open Garry\u2019s Mod in windowed or borderless mode first.");
        return;
    }
    if (!app.clips.clips_folder) {
        set_error_status(app, "The local clips folder is unavailable.");
        return;
    }
    if (!app.ffmpeg_available) {
        set_error_status(app, "Install FFmpeg with libx264 and FFprobe on PATH to record clips.");
        return;
    }
    auto stop = app.recorder.begin(*game);
    clear_status(app);
    capture::RecordingJob job{*app.clips.clips_folder, std::move(stop), app.recorder.recorded_frames, *game};
    spawn_worker([proxy = app.proxy.clone(), job = std::move(job)]() mutable {
        capture::recording_worker(std::move(job),
                                  {[&proxy](bool ended) { proxy.post(app_event::RecordingPhase{ended}); },
                                   [&proxy](core::Result<core::Uuid> result) {
                                       app_event::RecordingFinished finished;
                                       if (result.ok())
                                           finished.result = result.value();
                                       else
                                           finished.result = result.error().message;
                                       proxy.post(std::move(finished));
                                   }});
    });
}

void mark_moment(App& app) {
    if (!app.recorder.recording()) return;
    if (app.recorder.marks.size() >= kMaxMarks) {
        set_error_status(app, "This clip has reached its moment limit.");
        return;
    }
    const std::uint64_t frames = app.recorder.recorded_frames->load();
    const std::uint64_t f = frames == 0 ? 0 : frames - 1;
    const std::uint64_t position = f * 1000 / 30;
    if (!app.recorder.marks.empty() && position - app.recorder.marks.back() < 250) return;
    app.recorder.marks.push_back(position);
    set_status(app, fmt::format("Moment marked at {:02}:{:02}.{}.", f / 1800, (f / 30) % 60, (f / 3) % 10), false);
}

}  // namespace app
