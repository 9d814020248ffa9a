/*
 * Downloads a recording from the panel library on a worker thread, as a temporary preview or as a
 * lasting copy. download_panel_clip checks the state, copies what the job needs and starts it; the
 * worker runs preview_download_worker, which picks one of the two paths, and posts the result back
 * as a Panel event. Both paths report failure as an ApiError inside the same result type.
 */
#include "app/panel_clips.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "api/media_download.h"
#include "app/app.h"
#include "app/status_line.h"
#include "app/workers.h"
#include "core/uuid.h"
#include "media/clip_library.h"
#include "media/probe.h"
#include "platform/file_stat.h"

namespace app {

namespace {

constexpr const char* kCouldNotReadClip = "Could not read the local clip.";

// Wraps a local failure, such as a bad probe or folder, in the error type the download itself
// uses, so the receiver handles one kind.
api::ApiError local_error(std::string message) {
    api::ApiError error;
    error.message = std::move(message);
    return error;
}

PanelResult::PreviewDownloaded failed(api::ApiError error) { return {std::move(error)}; }

PanelResult::PreviewDownloaded download_preview(const std::string& access_token, const std::string& clip_id) {
    auto folder = media::private_previews_dir();
    if (!folder) return failed(local_error(kCouldNotReadClip));
    std::error_code ec;
    // The error code is not tested here because the stat below decides: a folder that could not be
    // made fails that check.
    std::filesystem::create_directories(*folder, ec);
    // Only a real folder: a link in its place could send the file anywhere.
    const auto stat = platform::stat_no_follow(*folder);
    if (!stat || stat->kind != platform::FileKind::Directory) return failed(local_error(kCouldNotReadClip));
    // The owner is created before the download so that it already covers the path if the transfer
    // fails halfway. A random name keeps two previews of one clip apart.
    media::TemporaryClip preview(*folder / (core::Uuid::random_v4().hyphenated() + ".mp4"));
    auto downloaded = api::download_panel_recording(access_token, clip_id, preview.path());
    // On failure the preview's owner deletes whatever is at its path.
    if (!downloaded.ok()) return failed(downloaded.take_error());
    // Ownership of the file moves into the result, so the preview lasts as long as whoever holds
    // that result keeps it.
    return {std::move(preview)};
}

// Saves under a fresh id, not the panel's clip id, so copying the same clip twice gives two
// library entries.
PanelResult::PreviewDownloaded download_copy(const std::string& access_token, const std::string& clip_id,
                                             const std::filesystem::path& clips_folder) {
    const core::Uuid id = core::Uuid::random_v4();
    // The library lists only "{id}.mp4": the copy waits under its partial
    // name until it has passed the probe gate, as a recording does.
    const std::filesystem::path partial = clips_folder / (id.hyphenated() + ".partial.mp4");
    auto downloaded = api::download_panel_recording(access_token, clip_id, partial);
    if (!downloaded.ok()) return failed(downloaded.take_error());
    auto discard_partial = [&] {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
    };
    auto probe = media::probe_clip(partial);
    if (!probe.ok()) {
        discard_partial();
        return failed(local_error(probe.error().message));
    }
    // Publishing needs the duration the probe measured, so the probe has to come first. If
    // publishing fails, the partial file is removed and the generic read error is returned.
    if (!media::publish_clip(partial, media::clip_path(clips_folder, id), probe->duration_ms, {}).ok()) {
        discard_partial();
        return failed(local_error(kCouldNotReadClip));
    }
    // The empty alternative means success without a preview to own: the copy already lies in the
    // library folder.
    return {std::monostate{}};
}

bool in_panel_library(const App& app, const std::string& clip_id) {
    const auto& library = app.clips.panel_library;
    return std::any_of(library.begin(), library.end(), [&](const api::Clip& clip) { return clip.id == clip_id; });
}

}  // namespace

PanelResult::PreviewDownloaded preview_download_worker(const std::string& access_token, const std::string& clip_id,
                                                       const std::filesystem::path& clips_folder, PanelClipUse use) {
    return use == PanelClipUse::Preview ? download_preview(access_token, clip_id)
                                        : download_copy(access_token, clip_id, clips_folder);
}

void download_panel_clip(App& app, const std::string& clip_id, PanelClipUse use) {
    // Tested before the silent checks, so a running cooldown is reported even when the clip could
    // not be downloaded anyway.
    if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now())) {
        set_error_status(app, *refused);
        return;
    }
    // The captures below dereference the session and the clips folder, so both must be present by
    // then.
    if (!app.account.session || !app.clips.clips_folder || !in_panel_library(app, clip_id)) return;
    start_panel_job(app, PanelJobKind::ClipDownload, nullptr,
                    [token = app.account.session->session.access_token, clip_id, folder = *app.clips.clips_folder, use,
                     swept = sweep_clip_leftovers(app)](AppProxy proxy) {
                        swept.wait();
                        auto result = preview_download_worker(token, clip_id, folder, use);
                        proxy.post(app_event::Panel{PanelResult{std::move(result)}});
                    });
    set_status(app, use == PanelClipUse::Preview ? "Opening your private recording\u2026"
                                                 : "Saving a copy from your Ostrel library\u2026");
}

}  // namespace app
