#include "app/report_pages.h"

#include <algorithm>
#include <chrono>

#include "settings/recent_actions.h"
#include "workflow/drafts.h"
#include "workflow_ui/records_home.h"
#include "workflow_ui/trainer_view.h"

namespace app {

workflow_ui::PageEnvironment build_page_environment(const App& app) {
    workflow_ui::PageEnvironment env;
    env.local_clips = app.local_clips;
    if (app.session) {
        env.state = &app.report_editor;
        env.library = &app.panel_library;
    }
    env.busy = app.panel_job.has_value() || app.queued_request.has_value() || app.quit_requested;
    env.clip_library_ready = app.clips_folder.has_value();
    env.recording_status = static_cast<std::uint8_t>(app.recording_status.kind);
    if (app.recording_status.kind == RecordingStatusKind::Recording) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - app.recording_status.since).count();
        env.recording_seconds = static_cast<std::uint64_t>(std::clamp<long long>(elapsed, 0, 600));
    }
    env.game_present = app.game_present;
    env.ffmpeg_ready = app.ffmpeg_available;
    env.drafts = workflow::list_draft_entries(app.report_editor);
    env.upload_resumable = app.pending_upload.has_value();
    return env;
}

bool draw_report_page(App& app, ui::Page page, ui::UiState& ui, paint::Painter& painter, float width, float height) {
    if (!ui::is_report_page(page)) return false;
    const workflow_ui::PageEnvironment env = build_page_environment(app);
    if (page == ui::Page::TrainerWorkspace) {
        workflow_ui::draw_trainer_view(ui, painter, width, height, env, app.trainer_hud_visible);
        return true;
    }
    // An open training review covers the report pages.
    if (app.review.open) return true;
    const core::Json* account = app.session && app.session->profile.id ? &*app.session->profile.id : nullptr;
    const auto entries = settings::recent_actions_for_account(app.recent_actions, account, app.session.has_value());
    workflow_ui::draw_records_home(ui, painter, width, height, env, app.records_view, entries, page);
    return true;
}

}  // namespace app
