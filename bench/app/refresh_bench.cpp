// "Refresh" of the Recordings page over a large clip library: how long the
// UI thread is held by the action (the window answers nothing meanwhile),
// against the same action over an empty library, and how long until the
// scanned list is shown. Runs the shell's own handlers in its event loop.
//
//   refresh_bench CLIPS RUNS   one line a run:
//   "refresh <run> <UI ms with the clips> <UI ms empty> <ms until the list is in>"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/action_dispatch.h"
#include "app/app_events.h"
#include "app/cooldown.h"
#include "app/run_app.h"
#include "bench_main.h"
#include "clip_library_fixture.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class RefreshRuns final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    RefreshRuns(app::App& app, std::filesystem::path full, std::filesystem::path empty, std::size_t clips, int runs)
        : m_app(app), m_full(std::move(full)), m_empty(std::move(empty)), m_clips(clips), m_runs(runs) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        api::SignedIn member;
        member.session = {"Bearer", "token", core::now_utc() + std::chrono::hours(1)};
        member.profile.name = "Bench";
        m_app.account.session = std::move(member);
        // The panel library that Refresh also fetches waits out a cooldown.
        app::extend_cooldown(m_app.traffic.cooldown, std::chrono::seconds(3600), app::Clock::now());
        next(loop);
    }
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        const bool scanned = std::holds_alternative<app::app_event::ClipsScanned>(event);
        app::handle_app_event(m_app, loop, std::move(event));
        if (!scanned || m_app.clips.scan_running) return;
        if (m_waiting_for_full && m_app.clips.local_clips.size() >= m_clips) {
            m_waiting_for_full = false;
            const double listed = ms_since(m_started);
            // The same action over an empty library.
            m_app.clips.clips_folder = m_empty;
            const auto start = Clock::now();
            app::perform_action(m_app, loop, ui::app_action::RefreshRecordings{}, app::ActionSource::Window);
            const double empty_ms = ms_since(start);
            std::printf("refresh %d %.4f %.4f %.1f\n", m_run, m_full_ms, empty_ms, listed);
            std::fflush(stdout);
            return;
        }
        if (!m_waiting_for_full) next(loop);
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        if (Clock::now() - m_begun > std::chrono::minutes(20)) {
            std::fprintf(stderr, "the refresh runs did not finish\n");
            m_failed = true;
            loop.exit();
        }
    }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}

    bool m_failed = false;

  private:
    void next(platform::ActiveEventLoop& loop) {
        if (m_run == m_runs) {
            loop.exit();
            return;
        }
        ++m_run;
        m_app.clips.clips_folder = m_full;
        m_app.clips.local_clips.clear();
        m_started = Clock::now();
        app::perform_action(m_app, loop, ui::app_action::RefreshRecordings{}, app::ActionSource::Window);
        m_full_ms = ms_since(m_started);
        m_waiting_for_full = true;
    }

    app::App& m_app;
    std::filesystem::path m_full, m_empty;
    std::size_t m_clips;
    int m_runs;
    int m_run = 0;
    bool m_waiting_for_full = false;
    double m_full_ms = 0;
    Clock::time_point m_started{};
    const Clock::time_point m_begun = Clock::now();
};

}  // namespace

int bench::run_benchmark(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: refresh_bench CLIPS RUNS\n");
        return 2;
    }
    const auto clips = static_cast<std::size_t>(std::atoll(argv[1]));
    const int runs = std::atoi(argv[2]);
    testing_support::TempDir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    testing_support::TempDir full, empty;
    bench_fixture::fill_clip_library(full.path(), clips);

    auto loop = platform::EventLoop<app::AppEvent>::create();
    if (!loop.ok()) {
        std::fprintf(stderr, "%s\n", loop.error().message.c_str());
        return 1;
    }
    std::unique_ptr<app::App> app = app::build_app(loop->create_proxy(), app::load_startup_files());
    RefreshRuns script(*app, full.path(), empty.path(), clips, runs);
    if (!loop->run(script).ok() || script.m_failed) return 1;
    return 0;
}
