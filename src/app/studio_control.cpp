/*
 * Checks whether a studio command may run, lets recording_tools apply it to the studio state, and
 * carries out the effect that comes back. Exports and still previews follow one path: copy what is
 * needed into a job, mark the media job as running, and start a worker that posts its result as an
 * event. The worker works on that copy and a shared stop flag, not on the App, and while the job
 * is marked as running further commands are dropped.
 */
#include "app/studio_control.h"

#include <algorithm>

#include "app/current_window.h"
#include "app/recording_control.h"
#include "app/workers.h"
#include "core/overloaded.h"
#include "media/clip_library.h"
#include "media/clip_metadata.h"
#include "media/runner.h"
#include "recording_tools/studio_actions.h"
#include "recording_tools/studio_commands.h"
#include "recording_tools/studio_jobs.h"
#include "recording_tools/studio_playback.h"

namespace app {

namespace {

constexpr const char* kPreparingCopy = "Preparing a local copy\u2026";
bool studio_accepts_commands(const App& app) {
    return app.account.session && !app.shutdown.quit_requested && !app.studio.view().media_job_running &&
           app.ui.page == ui::Page::RecordingStudio;
}

}  // namespace

void handle_studio_command(App& app, const recording_tools::StudioCommand& command) {
    if (!studio_accepts_commands(app)) return;
    namespace e = recording_tools::studio_effect;
    // The callback blocks until the sweep of clip leftovers is done. It holds the App by
    // reference, so it must not be kept beyond this call.
    const recording_tools::StudioLibrary library{app.clips.clips_folder, app.clips.local_clips,
                                                 [&app] { sweep_clip_leftovers(app).wait(); }};
    // The inner call changes the studio state and returns an effect; the visitor then does the
    // part that needs the App, such as starting a worker.
    std::visit(core::Overloaded{
                   [](const e::None&) {},
                   [&](const e::RenderPreview&) { start_privacy_preview(app); },
                   [&](const e::Export& export_job) { start_export(app, export_job.comparison); },
                   [&](const e::RescanClips&) { start_clip_scan(app); },
                   [&](const e::StartReplay&) { start_instant_replay(app); },
                   [&](const e::SaveReplay&) { save_instant_replay(app); },
               },
               recording_tools::handle_studio_command(app.studio, app.replay, library, command));
    sync_ime_allowed(app);
}

std::shared_ptr<std::atomic<bool>> begin_studio_media_job(App& app) {
    return recording_tools::begin_media_job(app.studio);
}

void bound_studio_quit_wait(App& app, platform::ActiveEventLoop& loop, std::chrono::steady_clock::time_point now) {
    // The time limit counts only once a quit was requested; a long job during normal use does not
    // end the loop.
    if (app.shutdown.quit_requested && recording_tools::media_job_wait_over(app.studio, now)) loop.exit();
}

void start_export(App& app, bool comparison) {
    const recording_tools::StudioView& studio = app.studio.view();
    if (!studio.selected_clip || !app.clips.clips_folder) return;
    auto left = app.clips.local_clip_path(*studio.selected_clip);
    if (!left) return;
    // Copied on the calling thread, so later changes to the playheads, cuts or blur areas do not
    // alter a running export.
    recording_tools::StudioExportJob job;
    job.comparison = comparison;
    job.selected_clip = *left;
    if (studio.comparison_clip) job.comparison_clip = app.clips.local_clip_path(*studio.comparison_clip);
    job.clips_folder = *app.clips.clips_folder;
    job.kept_ranges = studio.kept_ranges;
    job.privacy_areas = studio.privacy_areas;
    job.left_playhead_ms = studio.left_playhead_ms;
    job.right_playhead_ms = studio.right_playhead_ms;
    job.comparison_length_ms = recording_tools::comparison_length(app.studio);

    // Comes after the early returns: an export refused for want of a clip or folder must not leave
    // a job marked as running, as no worker would report its end.
    auto stop = begin_studio_media_job(app);
    app.studio.show_message(kPreparingCopy);
    // The sweep is started here, while the capture list is built, and only waited for on the
    // worker, so the calling thread does not wait for it. The last function wraps an error text in
    // the same event type, so the receiver handles one kind of result.
    start_worker(
        app, "the studio's export",
        [proxy = app.proxy.clone(), job = std::move(job), stop, swept = sweep_clip_leftovers(app)]() mutable {
            // The export starts only after the sweep has finished, so the two do not work on the
            // clips at the same time.
            swept.wait();
            const media::ToolStopScope scope(*stop);
            auto made = recording_tools::run_studio_export(std::move(job));
            app_event::ClipSaved saved;
            if (made.ok())
                saved.result = made.value();
            else
                saved.result = made.error().message;
            proxy.post(std::move(saved));
        },
        [](std::string error) { return app_event::ClipSaved{std::move(error)}; });
}

void start_privacy_preview(App& app) {
    const recording_tools::StudioView& studio = app.studio.view();
    if (!studio.selected_clip || !app.clips.clips_folder) return;
    auto left = app.clips.local_clip_path(*studio.selected_clip);
    if (!left) return;
    recording_tools::StudioPreviewJob job;
    job.selected_clip = *left;
    if (studio.comparison_clip) job.comparison_clip = app.clips.local_clip_path(*studio.comparison_clip);
    job.left_playhead_ms = studio.left_playhead_ms;
    job.right_playhead_ms = studio.right_playhead_ms;
    job.privacy_areas = studio.privacy_areas;

    // As for an export, marked only once the clip's path is known.
    auto stop = begin_studio_media_job(app);
    app.studio.show_message({});
    start_worker(
        app, "the studio's still previews",
        [proxy = app.proxy.clone(), job = std::move(job), stop] {
            const media::ToolStopScope scope(*stop);
            auto images = recording_tools::render_studio_preview(job);
            app_event::StudioPreview preview;
            if (images.ok()) {
                preview.result =
                    StudioPreviews{std::vector<std::uint8_t>(images->left_png.begin(), images->left_png.end()),
                                   std::vector<std::uint8_t>(images->right_png.begin(), images->right_png.end()),
                                   images->left_duration_ms, images->right_duration_ms};
            } else {
                preview.result = images.error().message;
            }
            proxy.post(std::move(preview));
        },
        [](std::string error) { return app_event::StudioPreview{std::move(error)}; });
}

void stop_studio_playback_and_refresh(App& app) {
    // False means no playback was running; the stills are then left alone.
    if (!recording_tools::stop_studio_playback(app.studio)) return;
    // Unlike studio_accepts_commands this does not ask for the studio page, so stills are also
    // renewed when playback stops away from it.
    if (app.account.session && !app.shutdown.quit_requested && !app.studio.view().media_job_running)
        start_privacy_preview(app);
}

}  // namespace app
