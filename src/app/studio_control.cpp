#include "app/studio_control.h"

#include <algorithm>

#include "app/action_dispatch.h"
#include "app/recording_control.h"
#include "app/workers.h"
#include "core/text.h"
#include "media/clip_library.h"
#include "media/clip_metadata.h"
#include "media/runner.h"
#include "recording_tools/studio_jobs.h"
#include "recording_tools/studio_playback.h"

namespace app {

namespace {

constexpr const char* kPreparingCopy = "Preparing a local copy\u2026";
constexpr const char* kSeparateRanges = "Choose separate ranges of at least 0.1 seconds each.";

bool studio_accepts_commands(const App& app) {
    return app.account.session && !app.shutdown.quit_requested && !app.studio.media_job_running &&
           app.ui.page == ui::Page::RecordingStudio;
}

void select_clip(recording_tools::StudioState& studio, const core::Uuid& id) {
    studio.selected_clip = id;
    if (studio.comparison_clip && *studio.comparison_clip == id) studio.comparison_clip.reset();
    studio.left_playhead_ms = 0;
    studio.right_playhead_ms = 0;
    studio.in_point_ms.reset();
    studio.kept_ranges.clear();
    studio.privacy_areas.clear();
    studio.name_editor_open = false;
    studio.moments_page = 0;
}

void toggle_compare_clip(recording_tools::StudioState& studio, const core::Uuid& id) {
    if (studio.comparison_clip && *studio.comparison_clip == id)
        studio.comparison_clip.reset();
    else
        studio.comparison_clip = id;
    studio.right_playhead_ms = studio.left_playhead_ms;
}

std::uint64_t limit_right(std::int64_t position, std::uint64_t duration) {
    if (position <= 0) return 0;
    return std::min(static_cast<std::uint64_t>(position), duration);
}

void seek_fraction(recording_tools::StudioState& studio, std::int64_t per_mille) {
    const std::uint64_t fraction = static_cast<std::uint64_t>(std::clamp<std::int64_t>(per_mille, 0, 1000));
    const std::uint64_t target = fraction * studio.left_duration_ms / 1000;
    const std::int64_t moved = static_cast<std::int64_t>(target) - static_cast<std::int64_t>(studio.left_playhead_ms);
    studio.left_playhead_ms = target;
    studio.right_playhead_ms =
        limit_right(static_cast<std::int64_t>(studio.right_playhead_ms) + moved, studio.right_duration_ms);
}

void shift_right_clip(recording_tools::StudioState& studio, std::int64_t ms) {
    studio.right_playhead_ms =
        limit_right(static_cast<std::int64_t>(studio.right_playhead_ms) + ms, studio.right_duration_ms);
}

void keep_range(recording_tools::StudioState& studio) {
    const auto in = studio.in_point_ms;
    const std::uint64_t end = studio.left_playhead_ms;
    const bool fits = in && end >= *in + media::kMinKeptRangeMs && studio.kept_ranges.size() < media::kMaxKeptRanges &&
                      std::none_of(studio.kept_ranges.begin(), studio.kept_ranges.end(),
                                   [&](const media::EditRange& r) { return r.start_ms < end && *in < r.end_ms; });
    if (!fits) {
        studio.message = kSeparateRanges;
        return;
    }
    studio.kept_ranges.push_back({*in, end});
    std::sort(studio.kept_ranges.begin(), studio.kept_ranges.end(),
              [](const media::EditRange& a, const media::EditRange& b) { return a.start_ms < b.start_ms; });
    studio.in_point_ms.reset();
}

void toggle_privacy_area(recording_tools::StudioState& studio, const media::PrivacyArea& area) {
    auto& areas = studio.privacy_areas;
    if (auto it = std::find(areas.begin(), areas.end(), area); it != areas.end()) {
        areas.erase(it);
    } else if (areas.size() < media::kMaxPrivacyAreas) {
        areas.push_back(area);
    }
}

const media::LocalClip* selected_library_clip(const App& app) {
    if (!app.studio.selected_clip) return nullptr;
    for (const media::LocalClip& clip : app.clips.local_clips)
        if (clip.id == *app.studio.selected_clip) return &clip;
    return nullptr;
}

void rename_moment(App& app, std::int64_t at) {
    const media::LocalClip* clip = selected_library_clip(app);
    if (!clip || at < 0) return;
    for (const media::Moment& moment : clip->moments) {
        if (moment.at_ms != static_cast<std::uint64_t>(at)) continue;
        app.studio.name_editor_open = true;
        app.studio.naming_at_ms = moment.at_ms;
        app.studio.moment_name = moment.name;
        return;
    }
}

void save_moment_name(App& app) {
    auto& studio = app.studio;
    if (!studio.selected_clip || !studio.name_editor_open || !app.clips.clips_folder) return;
    auto saved =
        media::set_moment_name(*app.clips.clips_folder, *studio.selected_clip, studio.naming_at_ms, studio.moment_name);
    if (!saved) {
        studio.message = saved.error().message;
        return;
    }
    studio.name_editor_open = false;
    start_clip_scan(app);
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
    if (!app.clips.clips_folder) return std::nullopt;
    const bool listed = std::any_of(app.clips.local_clips.begin(), app.clips.local_clips.end(),
                                    [&id](const media::LocalClip& clip) { return clip.id == id; });
    if (!listed) return std::nullopt;
    return media::clip_path(*app.clips.clips_folder, id);
}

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
            if (local_clip_path(app, command.clip))
                select_clip(studio, command.clip);
            else
                refresh = stopped;
            break;
        case Kind::ToggleCompareClip:
            if ((!studio.selected_clip || *studio.selected_clip != command.clip) && local_clip_path(app, command.clip))
                toggle_compare_clip(studio, command.clip);
            else
                refresh = stopped;
            break;
        case Kind::SeekFraction:
            seek_fraction(studio, command.amount);
            break;
        case Kind::ShiftRightClip:
            shift_right_clip(studio, command.amount);
            break;
        case Kind::SetIn:
            studio.in_point_ms = studio.left_playhead_ms;
            break;
        case Kind::KeepRange:
            keep_range(studio);
            break;
        case Kind::ClearCuts:
            studio.in_point_ms.reset();
            studio.kept_ranges.clear();
            break;
        case Kind::TogglePrivacyArea:
            toggle_privacy_area(studio, command.area);
            break;
        case Kind::ClearBlur:
            studio.privacy_areas.clear();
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
            studio.name_editor_open = false;
            break;
        case Kind::ClipsPage:
            studio.clips_page = static_cast<std::uint64_t>(std::max<std::int64_t>(command.amount, 0));
            break;
        case Kind::MomentsPage:
            studio.moments_page = static_cast<std::uint64_t>(std::max<std::int64_t>(command.amount, 0));
            break;
        case Kind::ToggleReplay:
            // A session told to stop stays until its end arrives; pressing
            // again only raises its flag again.
            if (app.replay.replay_session) {
                app.replay.replay_session->stop->store(true);
            } else {
                start_instant_replay(app);
            }
            break;
        case Kind::ReplayLength:
            if (command.amount == 30 || command.amount == 60 || command.amount == 90) {
                app.replay.replay_seconds = static_cast<std::uint64_t>(command.amount);
            }
            break;
        case Kind::SaveReplay:
            save_instant_replay(app);
            break;
    }
    if (refresh) start_privacy_preview(app);
    sync_ime_allowed(app);
}

bool moment_name_editor_active(const App& app) {
    return app.studio.name_editor_open && app.ui.page == ui::Page::RecordingStudio;
}

void type_moment_name(App& app, std::string_view text) {
    auto& studio = app.studio;
    if (!studio.name_editor_open) return;
    const std::size_t have = core::count_chars(studio.moment_name);
    if (have >= recording_tools::kMaxMomentNameChars) return;
    core::append_sanitized(studio.moment_name, text, recording_tools::kMaxMomentNameChars - have,
                           core::LineFeeds::Drop);
}

void erase_moment_name_char(App& app) {
    auto& name = app.studio.moment_name;
    if (name.empty()) return;
    std::size_t cut = name.size() - 1;
    // Back to the first byte of the last character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.erase(cut);
}

std::shared_ptr<std::atomic<bool>> begin_studio_media_job(App& app) {
    app.studio.media_job_running = true;
    app.studio.media_job_stop = std::make_shared<std::atomic<bool>>(false);
    app.studio.media_job_stop_at.reset();
    return app.studio.media_job_stop;
}

void bound_studio_quit_wait(App& app, platform::ActiveEventLoop& loop, std::chrono::steady_clock::time_point now) {
    auto& studio = app.studio;
    if (!app.shutdown.quit_requested || !studio.media_job_running) return;
    if (!studio.media_job_stop_at) {
        studio.media_job_stop_at = now + kStudioQuitWait;
        return;
    }
    if (now < *studio.media_job_stop_at) return;
    if (studio.media_job_stop && !studio.media_job_stop->exchange(true)) return;
    // A job that does not answer even a killed FFmpeg is not waited for.
    if (now >= *studio.media_job_stop_at + kStudioQuitKillWait) loop.exit();
}

void start_export(App& app, bool comparison) {
    auto& studio = app.studio;
    if (!studio.selected_clip || !app.clips.clips_folder) return;
    auto left = local_clip_path(app, *studio.selected_clip);
    if (!left) return;
    recording_tools::StudioExportJob job;
    job.comparison = comparison;
    job.selected_clip = *left;
    if (studio.comparison_clip) job.comparison_clip = local_clip_path(app, *studio.comparison_clip);
    job.clips_folder = *app.clips.clips_folder;
    job.kept_ranges = studio.kept_ranges;
    job.privacy_areas = studio.privacy_areas;
    job.left_playhead_ms = studio.left_playhead_ms;
    job.right_playhead_ms = studio.right_playhead_ms;
    job.comparison_length_ms = recording_tools::comparison_length(studio);

    auto stop = begin_studio_media_job(app);
    studio.message = kPreparingCopy;
    start_worker(
        app,
        [proxy = app.proxy.clone(), job = std::move(job), stop]() mutable {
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
    auto& studio = app.studio;
    if (!studio.selected_clip || !app.clips.clips_folder) return;
    auto left = local_clip_path(app, *studio.selected_clip);
    if (!left) return;
    recording_tools::StudioPreviewJob job;
    job.selected_clip = *left;
    if (studio.comparison_clip) job.comparison_clip = local_clip_path(app, *studio.comparison_clip);
    job.left_playhead_ms = studio.left_playhead_ms;
    job.right_playhead_ms = studio.right_playhead_ms;
    job.privacy_areas = studio.privacy_areas;

    auto stop = begin_studio_media_job(app);
    studio.message.clear();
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
    if (app.account.session && !app.shutdown.quit_requested && !app.studio.media_job_running)
        start_privacy_preview(app);
}

}  // namespace app
