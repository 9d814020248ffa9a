/*
 * Chooses the painter for a report page and gathers the App state it paints from. The environment
 * is built anew for each report page drawn and goes to the trainer view or the records home, while
 * an open review paints from its own workspace.
 */
#include "app/report_pages.h"

#include <algorithm>
#include <chrono>

#include "review_tools_ui/review_screen.h"
#include "settings/recent_actions.h"
#include "workflow/drafts.h"
#include "workflow_ui/records_home.h"
#include "workflow_ui/trainer_view.h"

namespace app {

workflow_ui::PageEnvironment build_page_environment(const App& app) {
    workflow_ui::PageEnvironment env;
    env.local_clips = app.clips.local_clips;
    if (app.account.session) {
        // Both are pointers into the App, not copies, so the environment must not outlive it.
        // Signed out, they keep the defaults of `PageEnvironment`.
        env.state = &app.report_editor;
        env.library = &app.clips.panel_library;
    }
    // A queued request counts as busy even while no job holds the slot, and so does a shutdown
    // under way.
    env.busy = app.traffic.panel_job.has_value() || app.traffic.queued_request.has_value() ||
               app.shutdown.quit_requested || app.shutdown.leaving.has_value();
    env.clip_library_ready = app.clips.clips_folder.has_value();
    env.recording_status = app.recorder.recording_status.kind;
    env.recording_seconds = app.recorder.elapsed_seconds(Clock::now());
    env.game_present = app.environment.game_present;
    env.ffmpeg_ready = app.environment.ffmpeg_available;
    env.drafts = workflow::list_draft_entries(app.report_editor);
    env.upload_resumable = app.evidence.pending_upload.has_value();
    return env;
}

void draw_report_page(App& app, ui::Page page, ui::UiState& ui, paint::Painter& painter, float width, float height) {
    if (!ui::is_report_page(page)) return;
    const workflow_ui::PageEnvironment env = build_page_environment(app);
    // Tested before the review, so an open review does not cover the trainer workspace.
    if (page == ui::Page::TrainerWorkspace) {
        workflow_ui::draw_trainer_view(ui, painter, width, height, env, app.overlay.trainer_hud_visible);
        return;
    }
    // An open training review covers the report pages.
    if (review_tools::review_is_open(app.review)) {
        review_tools_ui::draw_review_screen(ui, painter, width, height, app.review);
        return;
    }
    const core::Json* account = app.account.account_id();
    const auto entries =
        settings::recent_actions_for_account(app.recent_actions, account, app.account.session.has_value());
    workflow_ui::draw_records_home(ui, painter, width, height, env, app.records_view, entries, page);
}

}  // namespace app
