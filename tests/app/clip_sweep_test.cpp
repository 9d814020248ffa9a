// The leftovers a crash left in the clips folder are swept on a worker once
// the first frame is up: the folder grows with the library, and its listing
// once held the first frame back by seconds.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/app_events.h"
#include "app/main_window.h"
#include "app/run_app.h"
#include "app/window_events.h"
#include "app/workers.h"
#include "media/clip_library.h"
#include "settings/app_data.h"
#include "testing/folder_opens.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;

const std::string kId = "0c9d8e7f-6a5b-4c3d-9e1f-2a3b4c5d6e7f";
const std::vector<std::string> kLeftovers = {"." + kId + ".tmp", "." + kId + ".download",
                                             "." + kId + ".partial.download", kId + ".partial.mp4"};

bool all_exist(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        if (!std::filesystem::exists(folder / name)) return false;
    }
    return true;
}
bool none_exist(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        if (std::filesystem::exists(folder / name)) return false;
    }
    return true;
}

// Start-up as the program runs it: the sweep before the first frame and the
// library's scan; once the scan's list is in, the first frame; then the
// clips folder's sweep.
class StartScript final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    StartScript(app::App& app, testing_support::FolderOpens& opens, std::vector<std::string> clips)
        : m_app(app), m_opens(opens), m_clips(std::move(clips)) {}

    void resumed(platform::ActiveEventLoop&) override {
        (void)settings::sweep_leftover_files();
        app::start_clip_scan(m_app);
    }
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        const bool scanned = std::holds_alternative<app::app_event::ClipsScanned>(event);
        app::handle_app_event(m_app, loop, std::move(event));
        if (!scanned || m_app.main_window) return;
        const auto folder = *m_app.clips.clips_folder;
        // Until the first frame the leftovers are where the crash left
        // them, and the library lists none of them as a clip.
        EXPECT_FALSE(m_app.clips.leftovers_swept.valid()) << "the sweep started before the first frame";
        EXPECT_TRUE(all_exist(folder, kLeftovers));
        EXPECT_EQ(m_app.clips.local_clips.size(), m_clips.size());
        (void)m_opens.take();

        app::open_main_window(m_app, loop);
        ASSERT_TRUE(m_app.main_window);
        EXPECT_TRUE(m_app.clips.leftovers_swept.valid()) << "no sweep after the first frame";
    }
    void window_event(platform::ActiveEventLoop& loop, platform::WindowId window,
                      platform::WindowEvent event) override {
        app::handle_window_event(m_app, loop, window, std::move(event));
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        const auto& swept = m_app.clips.leftovers_swept;
        if (::testing::Test::HasFatalFailure() || app::Clock::now() > m_deadline) {
            loop.exit();
            return;
        }
        if (swept.valid() && swept.wait_for(0s) == std::future_status::ready) {
            m_swept = true;
            loop.exit();
            return;
        }
        loop.set_wait_until(app::Clock::now() + 10ms);
    }

    bool m_swept = false;

  private:
    app::App& m_app;
    testing_support::FolderOpens& m_opens;
    std::vector<std::string> m_clips;
    app::Instant m_deadline = app::Clock::now() + testing_support::kWaitLimit;
};

TEST(ClipSweep, RunsOnceAfterTheFirstFrameAndSparesTheLibrary) {
    testing_support::TempDir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    const auto folder = home / "Ostrel Companion" / "Clips";
    std::filesystem::create_directories(folder);
    std::vector<std::string> clips;
    for (int i = 0; i < 3; ++i) {
        const auto path = media::clip_path(folder, core::Uuid::random_v4());
        testing_support::write_text(path, "not really a video");
        clips.push_back(path.filename().string());
    }
    for (const auto& name : kLeftovers) testing_support::write_text(folder / name, "half");

    auto loop = platform::EventLoop<app::AppEvent>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    std::unique_ptr<app::App> app = app::build_app(loop->create_proxy(), app::load_startup_files());
    ASSERT_EQ(app->clips.clips_folder, folder);
    testing_support::FolderOpens opens({folder});
    ASSERT_TRUE(opens.watching());
    StartScript script(*app, opens, clips);
    ASSERT_TRUE(loop->run(script).ok());
    ASSERT_TRUE(script.m_swept) << "the sweep never ended";

    EXPECT_TRUE(none_exist(folder, kLeftovers));
    EXPECT_TRUE(all_exist(folder, clips));
    // One listing for every kind of leftover, and a writer asking for the
    // sweep later gets the one that ran.
    (void)app::sweep_clip_leftovers(*app).wait_for(0s);
    EXPECT_EQ(opens.take()[folder], 1);
}

}  // namespace
