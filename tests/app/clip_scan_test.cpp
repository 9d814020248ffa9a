// The clip library is read on a worker: a Refresh returns at once and the
// list arrives as an application event, one scan at a time, the newest
// list kept (a large library took seconds with the window frozen).

#include <gtest/gtest.h>

#include "shell_fixture.h"

#include <filesystem>
#include <vector>

#include "app/action_dispatch.h"
#include "app/app_events.h"
#include "app/cooldown.h"
#include "app/run_app.h"
#include "app/workers.h"
#include "media/clip_library.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono_literals;

void add_clip(const std::filesystem::path& folder) {
    testing_support::write_text(media::clip_path(folder, core::Uuid::random_v4()), "not really a video");
}

class ScanScript final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    explicit ScanScript(app::App& app) : m_app(app) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        const auto folder = *m_app.clips.clips_folder;
        for (int i = 0; i < 3; ++i) add_clip(folder);
        // Refresh is a signed-in action; the panel library it also fetches
        // waits out a cooldown here, so no panel is reached for.
        m_app.account.session = shell_fixture::signed_in_member("Cadet Example");
        app::extend_cooldown(m_app.traffic.cooldown, std::chrono::seconds(3600), app::Clock::now());
        app::perform_action(m_app, loop, ui::app_action::RefreshRecordings{}, app::ActionSource::Window);
        // The handler did not read the folder: the list comes later.
        EXPECT_TRUE(m_app.clips.local_clips.empty());
        EXPECT_TRUE(m_app.clips.scan_running);
        // A change while it runs asks for one more scan, not a second thread.
        add_clip(folder);
        app::start_clip_scan(m_app);
        EXPECT_TRUE(m_app.clips.rescan_wanted);
        m_deadline = app::Clock::now() + 120s;
    }
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        const bool scanned = std::holds_alternative<app::app_event::ClipsScanned>(event);
        app::handle_app_event(m_app, loop, std::move(event));
        if (!scanned) return;
        ++m_scans;
        if (m_scans == 1) {
            EXPECT_GE(m_app.clips.local_clips.size(), 3u);
            EXPECT_TRUE(m_app.clips.scan_running) << "the scan asked for meanwhile was not started";
        } else {
            EXPECT_EQ(m_app.clips.local_clips.size(), 4u);
            EXPECT_FALSE(m_app.clips.scan_running);
            m_done = true;
            loop.exit();
        }
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        if (app::Clock::now() > m_deadline || ::testing::Test::HasFatalFailure()) loop.exit();
    }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}

    bool m_done = false;
    int m_scans = 0;

  private:
    app::App& m_app;
    app::Instant m_deadline = app::Clock::now() + 120s;
};

TEST(ClipScan, RefreshReadsTheLibraryOnAWorker) {
    testing_support::TempDir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    auto loop = platform::EventLoop<app::AppEvent>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    std::unique_ptr<app::App> app = app::build_app(loop->create_proxy(), app::load_startup_files());
    ASSERT_TRUE(app->clips.clips_folder);
    ScanScript script(*app);
    ASSERT_TRUE(loop->run(script).ok());
    EXPECT_TRUE(script.m_done);
    EXPECT_EQ(script.m_scans, 2);

    // Only the newest scan's list is taken: a list read before a newer scan
    // (or a reload on the UI thread) began is dropped.
    app::ClipLibrary library;
    library.clips_folder = app->clips.clips_folder;
    library.reload();
    ASSERT_EQ(library.local_clips.size(), 4u);
    const std::uint64_t newest = library.scan_generation;
    library.scan_running = true;
    EXPECT_FALSE(library.take_scan(newest - 1, {}));
    EXPECT_EQ(library.local_clips.size(), 4u);
    EXPECT_FALSE(library.scan_running);
    EXPECT_FALSE(library.take_scan(newest, {}));
    EXPECT_TRUE(library.local_clips.empty());
}

}  // namespace
