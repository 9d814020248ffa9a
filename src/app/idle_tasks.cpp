#include "app/idle_tasks.h"

#include "ui/records_view.h"

#include <chrono>

#include "app/account.h"
#include "app/given_back_reports.h"
#include "app/leaving.h"
#include "app/overlay_feed.h"
#include "app/review_control.h"
#include "app/status_line.h"
#include "app/studio_control.h"
#include "app/workers.h"
#include "app/workspace_window.h"
#include "core/time.h"
#include "paint/graphics_resources.h"
#include "platform/game_window.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "review_tools/preview_playback.h"
#include "review_tools/review_workspace.h"
#include "review_tools_ui/review_sections.h"
#include "ui/animation.h"

namespace app {
namespace {

using namespace std::chrono_literals;

constexpr Duration kWorkspaceTrackingPeriod = 80ms;
constexpr Duration kSecondTasksPeriod = 1s;
constexpr Duration kRecoverySweepPeriod = 3600s;
constexpr Duration kFramePeriod = 16ms;
constexpr Duration kIdleWakeUp = 125ms;
// Long enough that a burst of input or a run of paced frames is over, so
// the pages given back are not wanted again on the next turn.
constexpr Duration kQuietBeforeRelease = 1s;

void run_second_tasks(App& app) {
    // A browser opened for a panel page, say, is a zombie from its end until
    // this: no thread waits for detached programs.
    platform::reap_detached_programs();
    save_local_draft(app);
    retry_unsaved_drafts(app);
    if (retry_given_back_look(app) && app.main_window) request_redraw(app);
    if (app.ui.page == ui::Page::RecordingStudio && app.replay.running() && app.main_window) request_redraw(app);

    const bool present = app.environment.game_watcher.find().has_value();
    if ((app.ui.page == ui::Page::Recorder || app.ui.page == ui::Page::TrainerWorkspace) && app.main_window &&
        (present != app.environment.game_present || app.recorder.recording())) {
        request_redraw(app);
    }
    app.environment.game_present = present;

    if (app.account.session && core::now_utc() >= app.account.session->session.expires_at) {
        sign_out_locally(app);
        set_error_status(app, "Your Ostrel session has expired. Sign in again.");
        note_unsaved_drafts(app);
        request_redraw(app);
    }
}

// Whether the loop should paint every frame period rather than sleep.
bool wants_paced_redraws(const App& app) {
    if (app.studio.view().playback) return true;
    const bool stepping = ui::is_report_page(app.ui.page) && !app.preferences.settings.reduced_motion &&
                          ui::step_transition_running(app.records_view, app.ui.frame_now.value_or(Clock::now()));
    // A long review section laid out aside: its progress, then the section.
    const bool animating = ui::animations_running(app.ui) || app.review.view().playback.has_value() || stepping ||
                           (app.graphics && review_tools_ui::review_layout_aside(*app.graphics));
    if (!animating || !app.main_window) return false;
    return app.main_window->has_focus() && !app.main_window->is_minimized();
}

}  // namespace

void note_activity(App& app) {
    app.timers.memory_to_release = true;
    app.timers.last_activity = Clock::now();
}

void run_idle_tasks(App& app, platform::ActiveEventLoop& loop) {
    assert_ui_thread(app);
    const Instant now = Clock::now();

    // The preview's frames are taken here as well as while painting: the
    // loop paints no paced frames while the window is in the background,
    // and a decoder left waiting would hold FFmpeg and the relay with it.
    if (review_tools::pump_review_playback(app.review) && app.main_window) request_redraw(app);
    // What was laid out and drawn for a review that has closed is let go of
    // at once, not held until the next review pushes it out.
    if (app.graphics) {
        if (review_tools_ui::review_layout_ready(*app.graphics) && app.main_window) request_redraw(app);
        if (review_tools_ui::let_go_of_unheld_review_layouts(*app.graphics, app.review) &&
            !review_tools::review_is_open(app.review)) {
            paint::let_go_of_kept_drawings(*app.graphics);
        }
    }

    if (auto error = review_tools::take_review_media_error(app.review)) {
        show_panel_error(app, std::move(*error));
        request_redraw(app);
    }

    if (!app.traffic.panel_job && !cooldown_remaining(app.traffic.cooldown, now)) {
        if (app.traffic.queued_request) {
            workflow::WorkflowRequest request = std::move(*app.traffic.queued_request);
            app.traffic.queued_request.reset();
            start_workflow_request(app, std::move(request));
        } else if (review_tools::take_review_reload_request(app.review)) {
            if (!app.shutdown.quit_requested) start_review_job(app, review_tools::review_action::Refresh{});
        }
    }

    if (now >= app.timers.next_recovery_sweep) {
        app.timers.next_recovery_sweep = now + kRecoverySweepPeriod;
        start_recovery_sweep(app);
        // The sweep's worker leaves its garbage behind without posting.
        note_activity(app);
    }

    start_update_check(app, UpdateCheck::WhenDue);

    start_scheduled_refresh(app);

    if (now >= app.timers.next_workspace_tracking) {
        app.timers.next_workspace_tracking = now + kWorkspaceTrackingPeriod;
        if (app.workspace.open() && app.main_window) track_workspace(app);
    }

    feed_overlay_layers(app);

    if (now >= app.timers.next_second_tasks) {
        app.timers.next_second_tasks = now + kSecondTasksPeriod;
        run_second_tasks(app);
        // After the writes: a close or a sign-out waiting for them goes on,
        // or asks once its bound has passed.
        wait_for_saving(app, loop, now);
    }

    if (recording_tools::pump_studio_playback(app.studio) && app.main_window) request_redraw(app);
    bound_studio_quit_wait(app, loop, now);

    const Instant now2 = Clock::now();
    if (app.timers.memory_to_release && now2 - app.timers.last_activity >= kQuietBeforeRelease) {
        app.timers.memory_to_release = false;
        platform::release_free_memory();
    }
    if (!wants_paced_redraws(app)) {
        loop.set_wait_until(now2 +
                            (app.review.view().playback ? Duration(review_tools::preview_frame_gap) : kIdleWakeUp));
        return;
    }
    if (now2 < app.timers.frame_deadline) {
        loop.set_wait_until(app.timers.frame_deadline);
        return;
    }
    request_redraw(app);
    app.timers.frame_deadline = now2 + kFramePeriod;
    loop.set_wait_until(app.timers.frame_deadline);
}

}  // namespace app
