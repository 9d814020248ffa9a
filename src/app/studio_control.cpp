#include "app/studio_control.h"

#include <algorithm>

#include "app/action_dispatch.h"
#include "app/recording_control.h"
#include "app/workers.h"
#include "media/clip_library.h"
#include "recording_tools/studio_jobs.h"
#include "recording_tools/studio_playback.h"

namespace app {

namespace {

constexpr const char* kPreparingCopy = "Preparing a local copy\u2026";

bool studio_accepts_commands(const App& app) {
    return app.session && !app.quit_requested && !app.studio.media_job_running &&
           app.ui.page == ui::Page::RecordingStudio;
}

void toggle_comparison_playback(App& app) {
    if (app.studio.playback) {
        stop_studio_playback_and_refresh(app);
        return;
    }
    if (!app.studio.selected_clip || !app.studio.comparison_clip) return;
    auto left = local_clip_path(app, *app.studio.selected_clip);
    auto right = local_clip_path(app, *app.studio.comparison_clip);
    if (!left || !right) return;
    if (auto started = recording_tools::start_studio_playback(app.studio, *left, *right); !started)
        app.studio.message = started.error().message;
}

}  // namespace

std::optional<std::filesystem::path> local_clip_path(const App& app, const core::Uuid& id) {
    if (!app.clips_folder) return std::nullopt;
    const bool listed = std::any_of(app.local_clips.begin(), app.local_clips.end(),
                                    [&id](const media::LocalClip& clip) { return clip.id == id; });
    if (!listed) return std::nullopt;
    return media::clip_path(*app.clips_folder, id);
}

void handle_studio_command(App& app, const ui::StudioCommand& command) {
    if (!studio_accepts_commands(app)) return;
    using Kind = ui::StudioCommandKind;
    switch (command.kind) {
        case Kind::SelectClip:
        case Kind::ToggleCompareClip:
        case Kind::SeekFraction:
        case Kind::ShiftRightClip:
        case Kind::TogglePrivacyArea:
        case Kind::ClearBlur:
            // They change what the stills show: a running playback stops
            // first, and the command's own preview follows.
            (void)recording_tools::stop_studio_playback(app.studio);
            break;
        default:
            break;
    }
    switch (command.kind) {
        case Kind::ExportEdit:
            start_export(app, false);
            break;
        case Kind::ExportComparison:
            start_export(app, true);
            break;
        case Kind::ToggleComparisonPlayback:
            toggle_comparison_playback(app);
            break;
        case Kind::SelectClip:
        case Kind::ToggleCompareClip:
        case Kind::SeekFraction:
        case Kind::ShiftRightClip:
        case Kind::SetIn:
        case Kind::KeepRange:
        case Kind::ClearCuts:
        case Kind::TogglePrivacyArea:
        case Kind::ClearBlur:
        case Kind::RenameMoment:
        case Kind::SaveMomentName:
        case Kind::CancelMomentName:
        case Kind::ClipsPage:
        case Kind::MomentsPage:
            // FIXME: the clip, seek, cut, blur, moment and list commands
            // arrive with the studio page.
            break;
        case Kind::ToggleReplay:
            // A session told to stop stays until its end arrives; pressing
            // again only raises its flag again.
            if (app.replay_session) {
                app.replay_session->stop->store(true);
            } else {
                start_instant_replay(app);
            }
            break;
        case Kind::ReplayLength:
            if (command.amount == 30 || command.amount == 60 || command.amount == 90) {
                app.replay_seconds = static_cast<std::uint64_t>(command.amount);
            }
            break;
        case Kind::SaveReplay:
            save_instant_replay(app);
            break;
    }
    sync_ime_allowed(app);
}

void start_export(App& app, bool comparison) {
    auto& studio = app.studio;
    if (!studio.selected_clip || !app.clips_folder) return;
    auto left = local_clip_path(app, *studio.selected_clip);
    if (!left) return;
    recording_tools::StudioExportJob job;
    job.comparison = comparison;
    job.selected_clip = *left;
    if (studio.comparison_clip) job.comparison_clip = local_clip_path(app, *studio.comparison_clip);
    job.clips_folder = *app.clips_folder;
    job.kept_ranges = studio.kept_ranges;
    job.privacy_areas = studio.privacy_areas;
    job.left_playhead_ms = studio.left_playhead_ms;
    job.right_playhead_ms = studio.right_playhead_ms;
    job.comparison_length_ms = recording_tools::comparison_length(studio);

    studio.media_job_running = true;
    studio.message = kPreparingCopy;
    spawn_worker([proxy = app.proxy.clone(), job = std::move(job)]() mutable {
        auto made = recording_tools::run_studio_export(std::move(job));
        app_event::ClipSaved saved;
        if (made.ok())
            saved.result = made.value();
        else
            saved.result = made.error().message;
        proxy.post(std::move(saved));
    });
}

void start_privacy_preview(App& app) {
    auto& studio = app.studio;
    if (!studio.selected_clip || !app.clips_folder) return;
    auto left = local_clip_path(app, *studio.selected_clip);
    if (!left) return;
    recording_tools::StudioPreviewJob job;
    job.selected_clip = *left;
    if (studio.comparison_clip) job.comparison_clip = local_clip_path(app, *studio.comparison_clip);
    job.left_playhead_ms = studio.left_playhead_ms;
    job.right_playhead_ms = studio.right_playhead_ms;
    job.privacy_areas = studio.privacy_areas;

    studio.media_job_running = true;
    studio.message.clear();
    spawn_worker([proxy = app.proxy.clone(), job = std::move(job)] {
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
    });
}

void stop_studio_playback_and_refresh(App& app) {
    if (!recording_tools::stop_studio_playback(app.studio)) return;
    if (app.session && !app.quit_requested && !app.studio.media_job_running) start_privacy_preview(app);
}

}  // namespace app
