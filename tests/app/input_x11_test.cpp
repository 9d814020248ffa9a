// The main window answers real input: X events made with xdotool on the
// test's X server reach the window, the interaction layer and the action
// dispatcher inside a running loop (one loop per process, so one test).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/app_events.h"
#include "app/main_window.h"
#include "app/run_app.h"
#include "app/window_events.h"
#include "testing/temp_dir.h"
#include "ui/animation.h"

namespace {

using namespace std::chrono_literals;

std::string run_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

void xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()), 0) << arguments;
}

// Steps run one after the other from the loop's about-to-wait call, each
// after the input of the step before had time to arrive.
class InputScript final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    explicit InputScript(app::App& app) : m_app(app) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        app::open_main_window(m_app, loop);
        ASSERT_TRUE(m_app.main_window);
        api::SignedIn member;
        member.session.access_token = "token";
        member.session.token_type = "Bearer";
        member.session.expires_at = core::now_utc() + std::chrono::hours(1);
        member.profile.name = "Cadet Example";
        m_app.account.session = member;
        m_app.ui.page = ui::Page::Recorder;
        m_app.main_window->request_redraw();
        m_next = app::Clock::now() + 500ms;
    }

    void window_event(platform::ActiveEventLoop& loop, platform::WindowId window,
                      platform::WindowEvent event) override {
        app::handle_window_event(m_app, loop, window, std::move(event));
    }
    void user_event(platform::ActiveEventLoop& loop, app::AppEvent event) override {
        app::handle_app_event(m_app, loop, std::move(event));
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        const auto now = app::Clock::now();
        if (now >= m_next) {
            if (m_step < steps().size()) {
                steps()[m_step++]();
                m_next = app::Clock::now() + 400ms;
            } else {
                m_done = true;
                loop.exit();
                return;
            }
        }
        if (::testing::Test::HasFatalFailure()) {
            loop.exit();
            return;
        }
        loop.set_wait_until(std::min(m_next, now + 16ms));
    }

    bool m_done = false;

  private:
    const std::vector<std::function<void()>>& steps() {
        static const std::vector<std::function<void()>> list = {
            [this] {
                m_window = run_output("xdotool search --name '^Ostrel Companion$' | head -1");
                ASSERT_FALSE(m_window.empty());
                xdotool("windowfocus --sync " + m_window);
                // The Recordings row of the sidebar at the window's 690 px height (pitch 42).
                xdotool("mousemove --window " + m_window + " 100 " + std::to_string(4 * 42 + 183 + 42 + 15) +
                        " click 1");
                m_clicked_at = app::Clock::now();
            },
            [this] {
                EXPECT_EQ(m_app.ui.page, ui::Page::Recordings);
                ASSERT_TRUE(m_app.ui.page_transition.start);
                EXPECT_GE(*m_app.ui.page_transition.start, m_clicked_at);
                EXPECT_EQ(m_app.ui.page_transition.duration, std::chrono::milliseconds(215));
                // 400 ms later the transition has reached its end.
                EXPECT_EQ(ui::transition_value(m_app.ui.page_transition, app::Clock::now()), 1.0f);
                m_regions = m_app.ui.hit_regions;
                ASSERT_GE(m_regions.size(), 3u);
                xdotool("mousemove --window " + m_window + " 600 5");  // away from the regions
                xdotool("key --window " + m_window + " Tab");
            },
            [this] {
                EXPECT_EQ(m_app.ui.focused, m_app.ui.hit_regions.front().target);
                xdotool("key --window " + m_window + " Tab");
            },
            [this] {
                EXPECT_EQ(m_app.ui.focused, m_app.ui.hit_regions[1].target);
                xdotool("key --window " + m_window + " shift+Tab");
            },
            [this] {
                EXPECT_EQ(m_app.ui.focused, m_app.ui.hit_regions.front().target);
                // The "Open command palette" shortcut as the shortcut hook posts it.
                EXPECT_TRUE(m_app.proxy.post(app::app_event::Hotkey{settings::Shortcut::OpenCommandPalette}));
            },
            [this] {
                EXPECT_TRUE(m_app.palette.open);
                xdotool("type --window " + m_window + " --delay 40 overlay");
            },
            [this] {
                EXPECT_EQ(m_app.palette.query, "overlay");
                ASSERT_FALSE(m_app.palette.visible.empty());
                EXPECT_EQ(m_app.palette.entries[m_app.palette.visible.front()].title, "Overlay layout");
                xdotool("key --window " + m_window + " Return");
            },
            [this] {
                EXPECT_FALSE(m_app.palette.open);
                EXPECT_EQ(m_app.ui.page, ui::Page::OverlayLayout);
            },
        };
        return list;
    }

    app::App& m_app;
    std::size_t m_step = 0;
    app::Instant m_next{};
    app::Instant m_clicked_at{};
    std::string m_window;
    std::vector<ui::HitRegion> m_regions;
};

TEST(WindowInput, SidebarClickTabFocusAndPaletteRunACommand) {
    testing_support::TempDir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    auto loop = platform::EventLoop<app::AppEvent>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    std::unique_ptr<app::App> app = app::build_app(loop->create_proxy(), app::load_startup_files());
    InputScript script(*app);
    ASSERT_TRUE(loop->run(script).ok());
    EXPECT_TRUE(script.m_done);
}

}  // namespace
