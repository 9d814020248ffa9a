#include "app/run_app.h"

#include <exception>
#include <utility>

#include "app/account.h"
#include "app/app_events.h"
#include "app/end_watch.h"
#include "app/hotkey_slot.h"
#include "app/idle_tasks.h"
#include "app/main_window.h"
#include "app/window_events.h"
#include "app/workers.h"
#include "evidence_upload/recovery_location.h"
#include "installer/install_paths.h"
#include "media/clip_library.h"
#include "media/runner.h"
#include "paint/graphics_resources.h"
#include "platform/data_protection.h"
#include "platform/event_loop.h"
#include "recording_tools/replay_session.h"
#include "review_tools/review_workspace.h"
#include "settings/app_data.h"
#include "settings/recent_actions.h"
#include "settings/settings.h"
#include "update_state/update_state.h"

namespace app {
namespace {

// The four kinds of call of the loop, each to its handler.
class AppHandler final : public platform::ApplicationHandler<AppEvent> {
  public:
    explicit AppHandler(App& app) : m_app(app) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        note_activity(m_app);
        open_main_window(m_app, loop);
    }
    void window_event(platform::ActiveEventLoop& loop, platform::WindowId window,
                      platform::WindowEvent event) override {
        note_activity(m_app);
        handle_window_event(m_app, loop, window, std::move(event));
    }
    void user_event(platform::ActiveEventLoop& loop, AppEvent event) override {
        note_activity(m_app);
        handle_app_event(m_app, loop, std::move(event));
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override { run_idle_tasks(m_app, loop); }

  private:
    App& m_app;
};

}  // namespace

StartupFiles load_startup_files() {
    StartupFiles files;

    auto clips = media::clips_dir();
    if (clips.ok()) {
        files.clips_folder = std::move(clips).value();
    } else {
        files.status = "Could not create the local clips folder. " + clips.error().message;
    }

    const auto data = settings::app_data_dir();
    if (!data) {
        files.settings = settings::default_settings();
        files.recent_actions = settings::load_recent_actions(std::nullopt);
        return files;
    }

    files.settings_path = *data / "settings.json";
    auto loaded = settings::load_settings(*files.settings_path);
    if (loaded.ok()) {
        files.settings = std::move(loaded).value();
    } else {
        // The file is left as it is: the member may want to repair it.
        files.settings = settings::default_settings();
        files.status = std::string(settings::kPreferencesNotLoaded) + loaded.error().message;
    }

    files.recent_actions = settings::load_recent_actions(*data / "recent-actions.json");
    // A key left open to others is closed to them now, not first at the
    // next saved report. What goes wrong here the next use reports.
    (void)platform::restrict_protection_key(*data / evidence_upload::protection_key_name);
    return files;
}

std::unique_ptr<App> build_app(AppProxy proxy, StartupFiles files, PanelJobs& jobs) {
    auto app = std::make_unique<App>(std::move(proxy));
    app->traffic.jobs = &jobs;
    app->review = review_tools::new_review_workspace();
    app->environment.installed = installer::is_installed();
    app->update = update_state::new_update_state(Clock::now());
    app->recorder.recorded_frames->store(0);
    app->environment.ffmpeg_available = media::media_tools_available();
    // Every timer starts due, so the first turn of the loop runs them all.
    app->timers.next_second_tasks = Clock::now();
    app->timers.frame_deadline = Clock::now();
    app->timers.next_workspace_tracking = Clock::now();
    app->timers.next_recovery_sweep = Clock::now();

    app->clips.clips_folder = std::move(files.clips_folder);
    app->preferences.settings = std::move(files.settings);
    app->preferences.settings_path = std::move(files.settings_path);
    app->recent_actions = std::move(files.recent_actions);
    app->overlay.overlay_enabled = app->preferences.settings.overlay_on_launch;
    app->status_line.is_error = !files.status.empty();
    app->status_line.text = std::move(files.status);
    return app;
}

core::Result<AppExit> run_app() {
    auto lock = settings::acquire_instance_lock();
    if (!lock.ok()) return lock.take_error();

    // The window system starts before any thread of ours: without a session
    // bus it forks a helper to find one, and a child forked while another
    // thread holds an allocator lock can hang, and the start with it.
    auto loop = platform::EventLoop<AppEvent>::create();
    if (!loop.ok()) return loop.take_error();

    // The fonts load while the clean-ups run and the window opens, and the
    // first frame's layers that need no text are drawn.
    paint::start_loading_fonts();
    auto first_frame_layers = start_drawing_first_frame(loop->scale_factor());

    media::clean_private_previews();
    recording_tools::clean_replay_sessions();
    settings::sweep_leftover_files();

    // The shortcut listener only posts Hotkey events through the slot; until
    // the loop's proxy is stored there, a press is ignored. Without it the
    // program runs without global shortcuts.
    auto slot = std::make_shared<ProxySlot>();
    auto hotkeys = start_shortcut_listener(slot);
    std::unique_ptr<settings::SystemHotkeys> hotkey_listener = hotkeys.ok() ? std::move(hotkeys).value() : nullptr;

    AppProxy proxy = loop->create_proxy();
    slot->store(proxy);

    std::unique_ptr<App> app = build_app(std::move(proxy), load_startup_files());
    app->preferences.hotkey_listener = hotkey_listener.get();
    app->first_frame_layers = std::move(first_frame_layers);
    // The first frame does not wait for the clip library: the list shows
    // when the scan brings it.
    start_clip_scan(*app);
    AppHandler handler(*app);
    // A handler's exception leaves after the teardown, which is bounded
    // the same way.
    std::exception_ptr thrown;
    core::Result<void> ran = core::success();
    try {
        ran = loop->run(handler);
    } catch (...) {
        thrown = std::current_exception();
    }
    const AppExit exit = app->shutdown.ended_after_error_box ? AppExit::AfterErrorBox : AppExit::Normal;

    // Teardown, in this order, within `kEndBound` of the close: a step that
    // does not finish by then does not keep the process (end_watch.h). The
    // member's work was saved before the loop ended (`request_quit`).
    // 1. Out of the member's way at once: the mark that tells a new start
    //    this copy is closing, the global shortcuts given back, the overlay
    //    layers and the windows gone.
    // 2. Every job that still runs is told to end now (`tell_jobs_to_end`):
    //    children killed, panel transfers aborted.
    // 3. The application object, its fields in their order (app.h): the
    //    graphics with the review's layout threads, the review and the
    //    studio with their players' threads, ... and last the shell's
    //    workers, joined once every job has ended (the wait for setup lets
    //    setup run on).
    // 4. The fonts' loading thread, when no window took the fonts.
    // Every thread of ours has ended and is joined before run_app returns,
    // none is left to the process's exit. The instance lock goes last, with
    // `lock`.
    EndWatch watch(kEndBound, exit == AppExit::Normal && ran.ok() && !thrown ? 0 : 1);
    watch.step("giving back the shortcuts and closing the windows");
    auto closing = settings::mark_instance_closing();
    slot->clear();
    unregister_shortcuts(*app);
    app->preferences.hotkey_listener = nullptr;
    hotkey_listener.reset();
    close_windows(*app);
    watch.step("telling the jobs to end");
    tell_jobs_to_end(*app);
    watch.step("ending the application's parts and joining their threads");
    app.reset();
    watch.step("ending the fonts' loading");
    paint::end_loading_fonts();
    if (thrown) std::rethrow_exception(thrown);
    if (!ran.ok()) return ran.take_error();
    return exit;
}

}  // namespace app
