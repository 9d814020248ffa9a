// The studio's exports, still previews and comparison playback through the
// shell, inside a running loop: commands start workers, their events come
// back through the loop, and the idle turn moves the playback along. Real
// FFmpeg on clips made at test time.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "app/app_events.h"
#include "app/idle_tasks.h"
#include "app/page_switch.h"
#include "app/studio_control.h"
#include "media/clip_jobs.h"
#include "media/clip_library.h"
#include "media/media_test_support.h"
#include "media/probe.h"
#include "shell_fixture.h"
#include "testing/studio_setup.h"

namespace {

using namespace std::chrono_literals;
namespace sc = recording_tools::studio_command;

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Runs one step per application event (and per idle turn while a step waits
// for the playback), each checking what the last one started. A saved clip
// rescans the library on a worker: its step runs once that list is in.
class StudioScript final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    using Step = std::function<void(app::App&, platform::ActiveEventLoop&)>;
    StudioScript(app::App& app, std::vector<Step> on_events, std::function<bool(app::App&)> idle_until)
        : m_app(app), m_steps(std::move(on_events)), m_idle_until(std::move(idle_until)) {}

    void resumed(platform::ActiveEventLoop& loop) override { next(loop); }
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        app::handle_app_event(m_app, loop, std::move(event));
        if (!m_waiting_for_idle && !m_app.clips.scan_running) next(loop);
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        if (::testing::Test::HasFatalFailure() || std::chrono::steady_clock::now() - m_started > 15min) {
            ADD_FAILURE() << "the script stopped at step " << m_index;
            loop.exit();
            return;
        }
        app::run_idle_tasks(m_app, loop);
        // A step that waits for the playback runs once its condition holds.
        if (m_waiting_for_idle && m_idle_until(m_app)) {
            m_waiting_for_idle = false;
            next(loop);
        }
    }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}

    // Makes the next step wait for the idle condition instead of an event.
    void wait_for_idle() { m_waiting_for_idle = true; }
    bool finished() const { return m_index == m_steps.size(); }

  private:
    void next(platform::ActiveEventLoop& loop) {
        if (m_index == m_steps.size()) return;
        m_steps[m_index++](m_app, loop);
        if (m_index == m_steps.size()) loop.exit();
    }

    app::App& m_app;
    std::vector<Step> m_steps;
    std::function<bool(app::App&)> m_idle_until;
    std::size_t m_index = 0;
    bool m_waiting_for_idle = false;
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

TEST(StudioControl, ExportsPreviewsAndPlaybackThroughTheShell) {
    auto& shell = shell_fixture::shell();
    app::App& app = *shell.app;
    shell.sign_in_as_member();
    media_test::EnvGuard path("PATH", "/usr/bin:/bin");
    // Keeps the idle turns from reaching for a panel.
    app::extend_cooldown(app.traffic.cooldown, std::chrono::seconds(3600), app::Clock::now());
    ASSERT_TRUE(app.clips.clips_folder);
    const auto folder = *app.clips.clips_folder;
    const core::Uuid left_id = core::Uuid::random_v4();
    const core::Uuid right_id = core::Uuid::random_v4();
    media_test::make_h264_clip(media::clip_path(folder, left_id), "320x240", 30, "3");
    media_test::make_h264_clip(media::clip_path(folder, right_id), "640x360", 30, "3");
    app.clips.local_clips = media::scan_clip_library(folder);
    ASSERT_EQ(app.clips.local_clips.size(), 2u);
    app.ui.page = ui::Page::RecordingStudio;

    const auto left = media::clip_path(folder, left_id);
    const auto right = media::clip_path(folder, right_id);
    std::uint64_t stopped_left = 0, stopped_right = 0;
    StudioScript* script = nullptr;

    std::vector<StudioScript::Step> steps = {
        // A still of the selected clip with a playhead past its end.
        [&](app::App& a, platform::ActiveEventLoop&) {
            test_setup::studio_fields(a.studio).selected_clip = left_id;
            test_setup::studio_fields(a.studio).left_playhead_ms = 99'000;
            test_setup::studio_fields(a.studio).message = "an old message";
            app::start_privacy_preview(a);
            EXPECT_TRUE(a.studio.view().media_job_running);
            EXPECT_EQ(a.studio.view().message, "");
            // Every command waits for the running job.
            app::handle_studio_command(a, sc::ExportEdit{});
            EXPECT_EQ(a.studio.view().message, "");
        },
        // The preview's durations arrive and the playhead is limited to its
        // clip; the still is the frame 34 ms before the end.
        [&](app::App& a, platform::ActiveEventLoop&) {
            EXPECT_FALSE(a.studio.view().media_job_running);
            EXPECT_EQ(a.studio.view().left_duration_ms, 3000u);
            EXPECT_EQ(a.studio.view().right_duration_ms, 0u);
            EXPECT_EQ(a.studio.view().left_playhead_ms, 3000u);
            EXPECT_EQ(as_text(a.studio.view().left_preview_png), media::preview_frame(left, 2966).value());
            EXPECT_TRUE(a.studio.view().right_preview_png.empty());

            // An edit: one kept range and a blur preset.
            test_setup::studio_fields(a.studio).kept_ranges = {{500, 1500}};
            test_setup::studio_fields(a.studio).privacy_areas = {{0, 0, 430, 340}};
            app::handle_studio_command(a, sc::ExportEdit{});
            EXPECT_TRUE(a.studio.view().media_job_running);
            EXPECT_EQ(a.studio.view().message, "Preparing a local copy\u2026");
        },
        [&](app::App& a, platform::ActiveEventLoop&) {
            EXPECT_FALSE(a.studio.view().media_job_running);
            EXPECT_EQ(a.studio.view().message, "Saved a new clip in Recordings.");
            EXPECT_EQ(a.status_line.text, "A new recording was saved to this PC.");
            EXPECT_FALSE(a.status_line.is_error);
            ASSERT_EQ(a.clips.local_clips.size(), 3u);  // the library was rescanned

            // Playback is refused while areas are set, then starts.
            test_setup::studio_fields(a.studio).comparison_clip = right_id;
            test_setup::studio_fields(a.studio).right_duration_ms = 3000;
            test_setup::studio_fields(a.studio).left_playhead_ms = 0;
            app::handle_studio_command(a, sc::ToggleComparisonPlayback{});
            EXPECT_FALSE(a.studio.view().playback);
            EXPECT_EQ(a.studio.view().message, "Export the blurred clip before playing a comparison.");
            test_setup::studio_fields(a.studio).privacy_areas.clear();
            app::handle_studio_command(a, sc::ToggleComparisonPlayback{});
            ASSERT_TRUE(a.studio.view().playback);
            EXPECT_EQ(a.studio.view().message, "Loading comparison\u2026");
            script->wait_for_idle();  // until a few frames have moved the playheads
        },
        // Paused after a few frames: the frame goes, the playheads stay, and
        // the stills are rendered again where playback stopped.
        [&](app::App& a, platform::ActiveEventLoop&) {
            ASSERT_TRUE(a.studio.view().comparison_frame);
            stopped_left = a.studio.view().left_playhead_ms;
            stopped_right = a.studio.view().right_playhead_ms;
            EXPECT_EQ(a.studio.view().comparison_frame->left_playhead_ms, stopped_left);
            EXPECT_EQ(stopped_left, stopped_right);
            app::handle_studio_command(a, sc::ToggleComparisonPlayback{});
            EXPECT_FALSE(a.studio.view().playback);
            EXPECT_FALSE(a.studio.view().comparison_frame);
            EXPECT_TRUE(a.studio.view().media_job_running);
        },
        [&](app::App& a, platform::ActiveEventLoop&) {
            EXPECT_FALSE(a.studio.view().media_job_running);
            EXPECT_EQ(a.studio.view().left_playhead_ms, stopped_left);
            EXPECT_EQ(a.studio.view().right_playhead_ms, stopped_right);
            EXPECT_EQ(as_text(a.studio.view().left_preview_png), media::preview_frame(left, stopped_left).value());
            EXPECT_EQ(as_text(a.studio.view().right_preview_png), media::preview_frame(right, stopped_right).value());

            // The comparison from the playheads, for the shorter remainder.
            app::handle_studio_command(a, sc::ExportComparison{});
            EXPECT_EQ(a.studio.view().message, "Preparing a local copy\u2026");
        },
        [&](app::App& a, platform::ActiveEventLoop&) {
            EXPECT_EQ(a.studio.view().message, "Saved a new clip in Recordings.");
            ASSERT_EQ(a.clips.local_clips.size(), 4u);
            bool found = false;
            for (const auto& clip : a.clips.local_clips) {
                if (clip.id == left_id || clip.id == right_id) continue;
                const auto path = media::clip_path(folder, clip.id);
                if (media_test::video_size(path) != std::pair<std::uint32_t, std::uint32_t>{1280, 360}) continue;
                found = true;
                auto probe = media::probe_clip(path);
                ASSERT_TRUE(probe.ok()) << probe.error().message;
                EXPECT_NEAR(double(probe->duration_ms), double(3000 - stopped_left), 34.0);
            }
            EXPECT_TRUE(found);

            // A page change stops the playback too, and refreshes the stills.
            app::handle_studio_command(a, sc::ToggleComparisonPlayback{});
            ASSERT_TRUE(a.studio.view().playback);
            script->wait_for_idle();
        },
        [&](app::App& a, platform::ActiveEventLoop&) {
            app::show_page(a, ui::Page::Recorder);
            EXPECT_FALSE(a.studio.view().playback);
            EXPECT_TRUE(a.studio.view().media_job_running);
            stopped_left = a.studio.view().left_playhead_ms;
        },
        [&](app::App& a, platform::ActiveEventLoop&) {
            EXPECT_FALSE(a.studio.view().media_job_running);
            EXPECT_EQ(as_text(a.studio.view().left_preview_png), media::preview_frame(left, stopped_left).value());
            // Off the studio page, commands do nothing.
            app::handle_studio_command(a, sc::ToggleComparisonPlayback{});
            EXPECT_FALSE(a.studio.view().playback);
        },
    };
    // Waits until the playheads have moved by at least three frames.
    auto moved = [&](app::App& a) {
        return a.studio.view().comparison_frame && a.studio.view().left_playhead_ms >= stopped_left + 125;
    };
    StudioScript run(app, std::move(steps), moved);
    script = &run;
    ASSERT_TRUE(shell_fixture::shared_loop().run(run).ok());
    EXPECT_TRUE(run.finished());
}

}  // namespace
