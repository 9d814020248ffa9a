#include "app/studio_control.h"

#include <algorithm>

#include "app/action_dispatch.h"
#include "app/recording_control.h"
#include "app/workers.h"
#include "media/clip_library.h"
#include "media/clip_metadata.h"
#include "media/runner.h"
#include "recording_tools/studio_actions.h"
#include "recording_tools/studio_jobs.h"
#include "recording_tools/studio_playback.h"

namespace app {

namespace {

constexpr const char* kPreparingCopy = "Preparing a local copy\u2026";
bool studio_accepts_commands(const App& app) {
    return app.account.session && !app.shutdown.quit_requested && !app.studio.view().media_job_running &&
           app.ui.page == ui::Page::RecordingStudio;
}

const media::LocalClip* selected_library_clip(const App& app) {
    const auto& selected = app.studio.view().selected_clip;
    if (!selected) return nullptr;
    for (const media::LocalClip& clip : app.clips.local_clips)
        if (clip.id == *selected) return &clip;
    return nullptr;
}

void rename_moment(App& app, std::int64_t at) {
    if (const media::LocalClip* clip = selected_library_clip(app))
        recording_tools::open_moment_name_editor(app.studio, clip->moments, at);
}

void save_moment_name(App& app) {
    if (!app.clips.clips_folder) return;
    sweep_clip_leftovers(app).wait();
    if (recording_tools::save_moment_name(app.studio, *app.clips.clips_folder)) start_clip_scan(app);
}

void toggle_comparison_playback(App& app) {
    if (app.studio.view().playback) {
        stop_studio_playback_and_refresh(app);
        return;
    }
    const recording_tools::StudioView& studio = app.studio.view();
    if (!studio.selected_clip || !studio.comparison_clip) return;
    auto left = app.clips.local_clip_path(*studio.selected_clip);
    auto right = app.clips.local_clip_path(*studio.comparison_clip);
    if (!left || !right) return;
    if (auto started = recording_tools::start_studio_playback(app.studio, *left, *right); !started)
        app.studio.show_message(started.error().message);
}

}  // namespace

void handle_studio_command(App& app, const ui::StudioCommand& command) {
    if (!studio_accepts_commands(app)) return;
    using Kind = ui::StudioCommandKind;
    auto& studio = app.studio;
    bool refresh = false;
    bool stopped = false;
    switch (command.kind) {
        case Kind::SelectClip:
        case Kind::ToggleCompareClip:
        case Kind::SeekFraction:
        case Kind::ShiftRightClip:
        case Kind::TogglePrivacyArea:
        case Kind::ClearBlur:
            // They change what the stills show: a running playback stops
            // first, and the command's own preview follows. A stopped
            // playback leaves stills of where it started, so they are
            // rendered again even when the command then does nothing.
            stopped = recording_tools::stop_studio_playback(studio);
            refresh = true;
            break;
        case Kind::SetIn:
        case Kind::KeepRange:
        case Kind::ClearCuts:
        case Kind::ExportEdit:
        case Kind::ExportComparison:
        case Kind::ToggleComparisonPlayback:
        case Kind::RenameMoment:
        case Kind::SaveMomentName:
        case Kind::CancelMomentName:
        case Kind::ClipsPage:
        case Kind::MomentsPage:
        case Kind::ToggleReplay:
        case Kind::ReplayLength:
        case Kind::SaveReplay:
            break;
    }
    switch (command.kind) {
        case Kind::SelectClip:
            if (app.clips.local_clip_path(command.clip))
                select_clip(studio, command.clip);
            else
                refresh = stopped;
            break;
        case Kind::ToggleCompareClip:
            if (!app.clips.local_clip_path(command.clip) ||
                !recording_tools::toggle_comparison_clip(studio, command.clip))
                refresh = stopped;
            break;
        case Kind::SeekFraction:
            recording_tools::seek_fraction(studio, command.amount);
            break;
        case Kind::ShiftRightClip:
            recording_tools::shift_right_clip(studio, command.amount);
            break;
        case Kind::SetIn:
            recording_tools::set_in_point(studio);
            break;
        case Kind::KeepRange:
            recording_tools::keep_range(studio);
            break;
        case Kind::ClearCuts:
            recording_tools::clear_cuts(studio);
            break;
        case Kind::TogglePrivacyArea:
            recording_tools::toggle_privacy_area(studio, command.area);
            break;
        case Kind::ClearBlur:
            recording_tools::clear_privacy_areas(studio);
            break;
        case Kind::ExportEdit:
            start_export(app, false);
            break;
        case Kind::ExportComparison:
            start_export(app, true);
            break;
        case Kind::ToggleComparisonPlayback:
            toggle_comparison_playback(app);
            break;
        case Kind::RenameMoment:
            rename_moment(app, command.amount);
            break;
        case Kind::SaveMomentName:
            save_moment_name(app);
            break;
        case Kind::CancelMomentName:
            recording_tools::close_moment_name_editor(studio);
            break;
        case Kind::ClipsPage:
            recording_tools::show_clips_page(studio, command.amount);
            break;
        case Kind::MomentsPage:
            recording_tools::show_moments_page(studio, command.amount);
            break;
        case Kind::ToggleReplay:
            // A session told to stop stays until its end arrives; pressing
            // again only raises its flag again.
            if (app.replay.running()) {
                app.replay.request_stop();
            } else {
                start_instant_replay(app);
            }
            break;
        case Kind::ReplayLength:
            if (command.amount > 0) (void)app.replay.set_seconds(static_cast<std::uint64_t>(command.amount));
            break;
        case Kind::SaveReplay:
            save_instant_replay(app);
            break;
    }
    if (refresh) start_privacy_preview(app);
    sync_ime_allowed(app);
}

bool moment_name_editor_active(const App& app) {
    return app.studio.view().name_editor_open && app.ui.page == ui::Page::RecordingStudio;
}

std::shared_ptr<std::atomic<bool>> begin_studio_media_job(App& app) {
    return recording_tools::begin_media_job(app.studio);
}

void bound_studio_quit_wait(App& app, platform::ActiveEventLoop& loop, std::chrono::steady_clock::time_point now) {
    if (app.shutdown.quit_requested && recording_tools::media_job_wait_over(app.studio, now)) loop.exit();
}

void start_export(App& app, bool comparison) {
    const recording_tools::StudioView& studio = app.studio.view();
    if (!studio.selected_clip || !app.clips.clips_folder) return;
    auto left = app.clips.local_clip_path(*studio.selected_clip);
    if (!left) return;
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

    auto stop = begin_studio_media_job(app);
    app.studio.show_message(kPreparingCopy);
    start_worker(
        app,
        [proxy = app.proxy.clone(), job = std::move(job), stop, swept = sweep_clip_leftovers(app)]() mutable {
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

    auto stop = begin_studio_media_job(app);
    app.studio.show_message({});
    start_worker(
        app,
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
    if (!recording_tools::stop_studio_playback(app.studio)) return;
    if (app.account.session && !app.shutdown.quit_requested && !app.studio.view().media_job_running)
        start_privacy_preview(app);
}

}  // namespace app
