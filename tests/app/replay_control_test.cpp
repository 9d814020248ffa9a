// The shell's instant-replay controls: the refusals of turning the buffer on
// and of saving, and a whole run on the fake game through the shell's own
// handlers (buffer on, save, quit), with the loop running.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/account.h"
#include "app/action_dispatch.h"
#include "app/app_events.h"
#include "app/page_switch.h"
#include "app/recording_control.h"
#include "app/run_app.h"
#include "app/studio_control.h"
#include "app/window_events.h"
#include "capture/x_session.h"
#include "core/system_words.h"
#include "media/probe.h"
#include "settings/app_data.h"
#include "testing/studio_setup.h"
#include "testing/temp_dir.h"

namespace {

namespace sc = recording_tools::studio_command;

using namespace std::chrono_literals;
using capture_testing::FakeGame;
using capture_testing::XSession;
namespace fs = std::filesystem;

// Expected both when no session is held and when the clips folder is missing, so this text alone
// doesn't tell the two apart.
constexpr const char* kTurnOnFirst = "Turn on Instant replay in Recording Studio first.";

// Signs in by filling the account's state directly, with no request sent. The session's time lies
// an hour ahead, past the 15 minutes ReplayRun allows itself.
void sign_in(app::App& app) {
    api::SignedIn member;
    member.session = {"Bearer", "token", core::now_utc() + std::chrono::hours(1)};
    member.profile = {core::Json(1001), "Sergeant Mara Quell", "/panel/members/1001"};
    app.account.session = std::move(member);
    app.account.lookup_state = {app::LookupState::Loaded, app::LookupState::Loaded};
}

// A session as the shell holds it, without a worker behind it.
recording_tools::ReplaySession idle_session() {
    // The random id lets studio_refusals tell a kept session from one that was replaced.
    recording_tools::ReplaySession session{core::Uuid::random_v4()};
    auto shared = recording_tools::prepare_replay_session();
    EXPECT_TRUE(shared.ok());
    // EXPECT_TRUE doesn't leave the function, so the value is taken under its own check; after a
    // failure the session is returned with `shared` as constructed.
    if (shared.ok()) session.shared = std::move(shared).value();
    return session;
}

// Runs the six cases from both sources, twelve saves in all, rebuilding the state they depend on
// before each. Needs a clips folder in `app` on entry, and leaves the app signed in and idle for
// ReplayRun's first step.
void save_refusals(app::App& app, platform::ActiveEventLoop& loop) {
    struct Case {
        const char* name;
        bool signed_in;
        bool session;
        bool stopping;
        bool clips_folder;
        bool media_job;
        bool quitting;
        const char* status;  // none: the status line stays as it was
    };
    const Case cases[] = {
        {"signed out", false, true, false, true, false, false, nullptr},
        {"no replay session", true, false, false, true, false, false, kTurnOnFirst},
        {"no clips folder", true, true, false, false, false, false, kTurnOnFirst},
        {"the session is stopping", true, true, true, true, false, false, nullptr},
        {"a studio job runs", true, true, false, true, true, false, nullptr},
        {"quitting", true, true, false, true, false, true, nullptr},
    };
    // Kept because the loop overwrites the folder; the "no clips folder" case would otherwise lose
    // it for the cases after it and for the real run.
    const auto clips = app.clips.clips_folder;
    for (const auto& c : cases) {
        for (bool from_shortcut : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (from_shortcut ? ", from the shortcut" : ", from the action"));
            if (c.signed_in) {
                sign_in(app);
            } else {
                // studio_refusals and the case before may have left a member signed in, so signing
                // out has to be explicit.
                app.account.session.reset();
            }
            // Drops the previous pass's session along with its stop request. The stop below comes
            // after `begin` because it is meant for the new session.
            app.replay = {};
            if (c.session) app.replay.begin(idle_session());
            if (c.stopping) app.replay.request_stop();
            app.clips.clips_folder = c.clips_folder ? clips : std::nullopt;
            app.studio = {};
            // Set after the studio is replaced, which would otherwise wipe the flag.
            // `studio_fields` gives write access to what `view()` reports.
            test_setup::studio_fields(app.studio).media_job_running = c.media_job;
            app.shutdown.quit_requested = c.quitting;
            app.status_line.text = "before";
            // Planted as true because a refusal with a message sets it to false. "no replay
            // session" must end with the text and false; "signed out" must end with "before" and
            // true, which shows the line wasn't touched.
            app.status_line.is_error = true;
            app::perform_action(app, loop, ui::app_action::SaveReplay{},
                                from_shortcut ? app::ActionSource::Shortcut : app::ActionSource::Window);
            EXPECT_EQ(app.status_line.text, c.status ? c.status : "before");
            EXPECT_EQ(app.status_line.is_error, c.status == nullptr);
            // A refused save neither raises the flag, as a started job would, nor clears it for
            // the job already running.
            EXPECT_EQ(app.studio.view().media_job_running, c.media_job);
            EXPECT_EQ(app.studio.view().message, "");
        }
    }
    app.shutdown.quit_requested = false;
    app.clips.clips_folder = clips;
    app.replay = {};
    app.studio = {};
    sign_in(app);
}

// Runs before the loop and before any FakeGame exists, which the "no game" block relies on. It
// ends signed in on the studio page, the state later toggles need to get past the checks tried
// here.
void studio_refusals(app::App& app) {
    sign_in(app);
    app::show_page(app, ui::Page::RecordingStudio);
    {
        SCOPED_TRACE("the replay length");
        ASSERT_TRUE(app.replay.set_seconds(60));
        // 45 lies between two accepted lengths and 120 above the longest one tried, so a plain
        // range check or rounding to a neighbour would fail here.
        for (std::int64_t refused : {45, 0, -30, 120}) {
            app::handle_studio_command(app, sc::ReplayLength{refused});
            EXPECT_EQ(app.replay.seconds(), 60u) << refused;
        }
        // 60 comes last because a later block expects it to be still in place.
        for (std::int64_t length : {30, 90, 60}) {
            app::handle_studio_command(app, sc::ReplayLength{length});
            EXPECT_EQ(app.replay.seconds(), static_cast<std::uint64_t>(length));
        }
    }
    {
        SCOPED_TRACE("no game");
        test_setup::studio_fields(app.studio).message.clear();
        app::handle_studio_command(app, sc::ToggleReplay{});
        EXPECT_EQ(app.studio.view().message, "Open Garry\u2019s Mod before turning on instant replay.");
        EXPECT_FALSE(app.replay.running());
    }
    {
        SCOPED_TRACE("ignored off the studio page, while a studio job runs, signed out");
        test_setup::studio_fields(app.studio).message.clear();
        // Breaks one condition at a time and restores it before the next, so each toggle is
        // stopped by a single cause.
        app::show_page(app, ui::Page::Recorder);
        app::handle_studio_command(app, sc::ToggleReplay{});
        app::handle_studio_command(app, sc::ReplayLength{30});
        app::show_page(app, ui::Page::RecordingStudio);
        test_setup::studio_fields(app.studio).media_job_running = true;
        app::handle_studio_command(app, sc::ToggleReplay{});
        test_setup::studio_fields(app.studio).media_job_running = false;
        app.account.session.reset();
        app::handle_studio_command(app, sc::ToggleReplay{});
        sign_in(app);
        // With no game open, a toggle that got through would have left the "no game" message, so
        // an empty one proves all three were ignored. Likewise 60 seconds shows that the 30 sent
        // from the Recorder page was dropped.
        EXPECT_EQ(app.studio.view().message, "");
        EXPECT_EQ(app.replay.seconds(), 60u);
    }
    {
        SCOPED_TRACE("a session, running or stopping, is only told to stop");
        for (bool stopping : {false, true}) {
            app.replay.begin(idle_session());
            if (stopping) app.replay.request_stop();
            const core::Uuid id = app.replay.session()->session_id;
            app::handle_studio_command(app, sc::ToggleReplay{});
            ASSERT_TRUE(app.replay.running());
            EXPECT_EQ(app.replay.session()->session_id, id);
            EXPECT_FALSE(app.replay.buffering());
        }
        // No worker stands behind an idle session to report its end, so it is cleared by hand.
        app.replay = {};
    }
    {
        SCOPED_TRACE("signing out stops the buffer and resets the studio");
        app.replay.begin(idle_session());
        // Message and job flag are given values that differ from a fresh studio, so that the reset
        // shows.
        test_setup::studio_fields(app.studio).message = "Buffering locally. Save a replay to keep it.";
        test_setup::studio_fields(app.studio).media_job_running = true;
        app::sign_out_locally(app);
        ASSERT_TRUE(app.replay.running());
        EXPECT_FALSE(app.replay.buffering());
        EXPECT_EQ(app.studio.view().message, "");
        EXPECT_FALSE(app.studio.view().media_job_running);
        EXPECT_EQ(app.ui.page, ui::Page::Recorder);
        app.replay = {};
        sign_in(app);
        app::show_page(app, ui::Page::RecordingStudio);
    }
}

// Drives one buffer session through the shell's handlers, step by step, as
// the member would: turn on, save, close the program.
class ReplayRun final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    // The deadline is set once and covers the whole run, not a single step.
    explicit ReplayRun(app::App& app) : m_app(app), m_deadline(app::Clock::now() + 15min) {}

    // The refusals of a save go through the dispatcher, which needs the
    // running loop.
    void resumed(platform::ActiveEventLoop& loop) override { save_refusals(m_app, loop); }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        // The shortcut posted in step 1 reaches the shell through here; without this forwarding no
        // save would start.
        app::handle_app_event(m_app, loop, std::move(event));
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        if (app::Clock::now() > m_deadline) {
            ADD_FAILURE() << "stuck at step " << m_step << ": " << m_app.studio.view().message;
            loop.exit();
            return;
        }
        step(loop);
        // Wakes the loop again after 20 ms, since the steps poll state such as the frame count
        // that may change without an event arriving.
        loop.set_wait_until(app::Clock::now() + 20ms);
    }

    int m_step = 0;
    fs::path session_folder;

  private:
    // Does at most one step per call. An early return leaves `m_step` as it is, so the same step
    // is tried again at the next wake-up.
    void step(platform::ActiveEventLoop& loop) {
        switch (m_step) {
            case 0:
                app::handle_studio_command(m_app, sc::ToggleReplay{});
                EXPECT_EQ(m_app.studio.view().message, "Buffering locally. Save a replay to keep it.");
                if (!m_app.replay.running()) {
                    loop.exit();
                    return;
                }
                // Copied now because the session is gone by the time the test checks that its
                // folder was removed.
                session_folder = m_app.replay.session()->shared->session_dir.path();
                m_step = 1;
                break;
            case 1:
                if (!m_app.replay.running()) {
                    ADD_FAILURE() << "the buffer ended: " << m_app.studio.view().message;
                    loop.exit();
                    return;
                }
                // Three seconds and more: two whole segments.
                if (m_app.replay.session()->shared->frames_written < 100) return;
                // The "Save instant replay" shortcut, as the listener posts it.
                m_app.proxy.post(app::app_event::Hotkey{settings::Shortcut::SaveInstantReplay});
                m_step = 2;
                break;
            case 2:
                if (!m_app.studio.view().media_job_running) return;
                EXPECT_EQ(m_app.studio.view().message, "Saving the replay\u2026");
                // One save at a time.
                m_app.status_line.text = "before";
                // The first save's job is still marked as running, so this one must be refused
                // silently, as in the "a studio job runs" case.
                app::perform_action(m_app, loop, ui::app_action::SaveReplay{}, app::ActionSource::Window);
                EXPECT_EQ(m_app.status_line.text, "before");
                m_step = 3;
                break;
            case 3:
                // The new clip is listed once the rescan it started is in.
                if (m_app.studio.view().media_job_running || m_app.clips.scan_running) return;
                EXPECT_EQ(m_app.studio.view().message, "Saved a new clip in Recordings.");
                EXPECT_EQ(m_app.status_line.text, "A new recording was saved to this PC.");
                EXPECT_FALSE(m_app.status_line.is_error);
                EXPECT_EQ(m_app.clips.local_clips.size(), 1u);
                EXPECT_TRUE(m_app.replay.running() && m_app.replay.session()->shared->running);
                // Closing waits for the buffer's end.
                app::request_quit(m_app, loop);
                EXPECT_TRUE(m_app.shutdown.quit_requested);
                EXPECT_FALSE(loop.exiting());
                // The session is still held here but no longer buffering. Step 4 then does
                // nothing: the loop ends once the shell has handled the buffer's end.
                if (!m_app.replay.running()) return;
                EXPECT_FALSE(m_app.replay.buffering());
                m_step = 4;
                break;
            default:
                break;
        }
    }

    app::App& m_app;
    app::Instant m_deadline;
};

TEST(ReplayControl, RefusalsAndARunFromTurningOnToClosing) {
    XSession x;
    testing_support::TempDir data_home;
    // Set before the startup files are loaded, so the app's folders are made in the temporary one.
    setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
    auto loop = platform::EventLoop<app::AppEvent>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    std::unique_ptr<app::App> app = app::build_app(loop->create_proxy(), app::load_startup_files());
    ASSERT_TRUE(app->clips.clips_folder);

    studio_refusals(*app);
    {
        SCOPED_TRACE("the replay folder cannot be made");
        // The game must be open here, or the toggle would stop at the "no game" refusal before
        // trying to make a folder.
        FakeGame game;
        const std::string saved_home = data_home.path().string();
        unsetenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        const std::string saved_user_home = home ? home : "";
        // HOME goes too, as it is the usual fallback when XDG_DATA_HOME is unset. Its value was
        // copied first because the pointer from `getenv` may not survive the change.
        unsetenv("HOME");
        test_setup::studio_fields(app->studio).message.clear();
        app::handle_studio_command(*app, sc::ToggleReplay{});
        setenv("XDG_DATA_HOME", saved_home.c_str(), 1);
        if (home) setenv("HOME", saved_user_home.c_str(), 1);
        EXPECT_EQ(app->studio.view().message, core::kSystemWords.work_folders_unavailable);
        EXPECT_FALSE(app->replay.running());
    }

    FakeGame game;
    ReplayRun run(*app);
    ASSERT_TRUE(loop->run(run).ok());
    // The loop also returns normally when a step gives up early, so the step number is what proves
    // the run was completed.
    EXPECT_EQ(run.m_step, 4);
    // The buffer's end let the program close: the session is gone with its
    // folder, and the end was reported.
    EXPECT_FALSE(app->replay.running());
    EXPECT_EQ(app->studio.view().message, "Instant replay is off.");
    // `fs::exists` is false for an empty path, so without this the next check would pass even if
    // no folder had been recorded.
    EXPECT_FALSE(run.session_folder.empty());
    EXPECT_FALSE(fs::exists(run.session_folder));
    ASSERT_EQ(app->clips.local_clips.size(), 1u);
    auto probe = media::probe_clip(media::clip_path(*app->clips.clips_folder, app->clips.local_clips.front().id));
    EXPECT_TRUE(probe.ok()) << probe.error().message;
}

}  // namespace
