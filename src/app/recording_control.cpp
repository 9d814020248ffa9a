/*
 * Starts and stops clip recording, marks moments in it, and runs the instant-replay buffer and its
 * saves. Each start function checks its preconditions on the app's side, updates the session
 * state, then gives a worker its own copies and shared flags. Workers never touch App; they post
 * events through a cloned proxy, and the last argument to start_worker turns an error text into
 * the same kind of closing event. Stop flags and frame counters are the live link between the two
 * sides.
 */
#include "app/recording_control.h"
#include "app/studio_control.h"
#include "media/runner.h"

#include <fmt/format.h>

#include "app/status_line.h"
#include "app/workers.h"
#include "capture/recording_job.h"
#include "recording_tools/replay_save.h"

namespace app {

namespace {

constexpr std::size_t kMaxMarks = 128;

}  // namespace

std::optional<platform::GameWindow> find_capture_target(const App& app, bool from_shortcut) {
    if (app.workspace.open()) {
        // With the workspace open, its window is the only candidate: an unusable one gives no
        // target instead of falling through to another game.
        if (app.workspace.game_window && platform::game_window_is_usable(*app.workspace.game_window))
            return app.workspace.game_window;
        return std::nullopt;
    }
    if (auto front = platform::foreground_window()) {
        if (auto game = platform::find_game_window(*front)) return game;
    }
    // A shortcut acts only on a game in front, so pressing it in another program does not start
    // capturing a game in the background.
    if (from_shortcut) return std::nullopt;
    return platform::locate_game_window();
}

void start_recording(App& app, bool from_shortcut) {
    // The same command toggles. A recorder already stopping or saving still counts as running, so
    // a press then neither stops it twice nor starts a second one.
    if (app.recorder.running()) {
        (void)app.recorder.request_stop();
        return;
    }
    auto game = find_capture_target(app, from_shortcut);
    if (!game) {
        // A shortcut pressed without a game in front is ignored silently; only a start from
        // elsewhere explains itself.
        if (!from_shortcut) set_error_status(app, "Open Garry\u2019s Mod in windowed or borderless mode first.");
        return;
    }
    if (!app.clips.clips_folder) {
        set_error_status(app, "The local clips folder is unavailable.");
        return;
    }
    if (!app.environment.ffmpeg_available) {
        set_error_status(app, "Install FFmpeg with libx264 and FFprobe on PATH to record clips.");
        return;
    }
    // Begun only after all refusals, since this call sets the status to Starting and makes
    // running() true; returning after it without a worker would leave the session stuck there.
    auto stop = app.recorder.begin(*game);
    clear_status(app);
    capture::RecordingJob job{*app.clips.clips_folder, std::move(stop), app.recorder.recorded_frames, *game};
    start_worker(
        app, "the clip recording",
        [proxy = app.proxy.clone(), job = std::move(job), swept = sweep_clip_leftovers(app)]() mutable {
            // Recording waits for the clean-up of leftovers to finish before it creates files of
            // its own.
            swept.wait();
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
        },
        [](std::string error) { return app_event::RecordingFinished{std::move(error)}; });
}

void mark_moment(App& app) {
    if (!app.recorder.recording()) return;
    if (app.recorder.marks.size() >= kMaxMarks) {
        set_error_status(app, "This clip has reached its moment limit.");
        return;
    }
    const std::uint64_t frames = app.recorder.recorded_frames->load();
    // Frames are counted from one but positions from zero, so the mark falls on the last written
    // frame. With 101 frames f is 100, which gives 100 * 1000 / 30 = 3333 ms and the text 00:03.3.
    const std::uint64_t f = frames == 0 ? 0 : frames - 1;
    const std::uint64_t position = f * 1000 / 30;
    // Marks closer than 250 ms are dropped: after one at frame 30 (1000 ms), frame 37 (1233 ms) is
    // ignored and frame 38 (1266 ms) is kept. The unsigned subtraction cannot wrap, because the
    // frame count only grows during a recording and begin clears marks and counter together.
    if (!app.recorder.marks.empty() && position - app.recorder.marks.back() < 250) return;
    app.recorder.marks.push_back(position);
    set_status(app, fmt::format("Moment marked at {:02}:{:02}.{}.", f / 1800, (f / 30) % 60, (f / 3) % 10));
}

void start_instant_replay(App& app) {
    auto game = find_capture_target(app, false);
    if (!game) {
        app.studio.show_message("Open Garry\u2019s Mod before turning on instant replay.");
        return;
    }
    auto prepared = recording_tools::prepare_replay_session();
    if (!prepared) {
        app.studio.show_message(prepared.error().message);
        return;
    }
    recording_tools::ReplaySession session{core::Uuid::random_v4()};
    session.shared = std::move(prepared).value();
    // The app's side gets a copy of the session before the original moves into the worker; both
    // then share the same buffer, stop flag and frame counter.
    app.replay.begin(session);
    // Taken before the move below, because the failure callback needs the id as well.
    const core::Uuid session_id = session.session_id;
    start_worker(
        app, "the instant-replay buffer",
        [proxy = app.proxy.clone(), session = std::move(session), game = *game]() mutable {
            auto result =
                recording_tools::run_replay_buffer(session.shared, game, *session.stop, *session.frame_counter);
            // Only the shell's reference may be left: the folder goes when
            // the shell drops the session, or now if it already has.
            session.shared.reset();
            proxy.post(app_event::ReplayEnded{
                session.session_id,
                result.ok() ? std::nullopt : std::optional<std::string>(result.take_error().message)});
        },
        [session_id](std::string error) {
            return app_event::ReplayEnded{session_id, std::move(error)};
        });
    app.studio.show_message("Buffering locally. Save a replay to keep it.");
}

void save_instant_replay(App& app) {
    if (app.studio.view().media_job_running || app.shutdown.quit_requested || !app.account.session) return;
    // A buffer that runs but is not yet buffering has nothing to save, so the request passes
    // without a message.
    if (app.replay.running() && !app.replay.buffering()) return;
    if (!app.replay.running() || !app.clips.clips_folder) {
        set_status(app, "Turn on Instant replay in Recording Studio first.");
        return;
    }
    auto stop = begin_studio_media_job(app);
    app.studio.show_message("Saving the replay\u2026");
    start_worker(
        app, "the replay's save",
        [proxy = app.proxy.clone(), shared = app.replay.session()->shared, clips = *app.clips.clips_folder,
         seconds = app.replay.seconds(), stop, swept = sweep_clip_leftovers(app)]() mutable {
            swept.wait();
            // Ties the stop flag to the media tools run in this scope, so the studio can interrupt
            // the save.
            const media::ToolStopScope scope(*stop);
            auto saved = recording_tools::save_replay(std::move(shared), clips, seconds);
            app_event::ClipSaved event;
            if (saved.ok()) {
                event.result = saved.value();
            } else {
                event.result = saved.take_error().message;
            }
            proxy.post(std::move(event));
        },
        [](std::string error) { return app_event::ClipSaved{std::move(error)}; });
}

}  // namespace app
