// The first click into the program while the game has the focus: under a
// click-to-focus window manager (openbox) that click brings our window to
// the front and must also press the control under the pointer, so a member
// never has to click "Turn on" or "Save replay" twice.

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
#include "capture/x_session.h"
#include "platform/game_window.h"
#include "shell_fixture.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "testing/x_commands.h"

namespace {

using namespace std::chrono_literals;
using capture_testing::FakeGame;
using capture_testing::XSession;

using x_commands::run_output;
using x_commands::xdotool;

std::string hex(platform::WindowHandle window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(window));
    return id;
}

// Each step runs from the loop's about-to-wait call; one that waits for
// something is run again until it sees it or its (generous) time is up.
class FocusScript final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    FocusScript(app::App& app, platform::WindowHandle game) : m_app(app), m_game(game) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        app::open_main_window(m_app, loop);
        ASSERT_TRUE(m_app.main_window);
        m_app.account.session = shell_fixture::signed_in_member("Cadet Example");
        m_app.ui.page = ui::Page::Recorder;
        m_app.main_window->request_redraw();
        m_deadline = app::Clock::now() + testing_support::kWaitLimit;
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
            if (m_step == steps().size() || ::testing::Test::HasFatalFailure()) {
                m_done = m_step == steps().size();
                loop.exit();
                return;
            }
            m_again = false;
            steps()[m_step]();
            if (m_again && now < m_deadline) {
                m_next = now + 50ms;
            } else {
                EXPECT_FALSE(m_again) << "step " << m_step << " never saw what it waited for";
                ++m_step;
                m_deadline = app::Clock::now() + testing_support::kWaitLimit;
                m_next = app::Clock::now() + 200ms;
            }
        }
        loop.set_wait_until(std::min(m_next, now + 16ms));
    }

    bool m_done = false;

  private:
    const std::vector<std::function<void()>>& steps() {
        static const std::vector<std::function<void()>> list = {
            [this] {
                // Our window is managed and drawn.
                const auto ours = m_app.main_window->native_handle();
                m_again = !ours || run_output("xprop -id " + hex(*ours) + " WM_STATE 2>/dev/null").find("Normal") ==
                                       std::string::npos;
            },
            [this] { xdotool("windowactivate --sync " + hex(m_game)); },
            [this] { m_again = platform::foreground_window() != std::optional<platform::WindowHandle>(m_game); },
            [this] {
                // One click on the Recordings row of the sidebar (pitch 42 at
                // the window's 690 px height).
                EXPECT_EQ(m_app.ui.page, ui::Page::Recorder);
                xdotool("mousemove --window " + hex(*m_app.main_window->native_handle()) + " 100 " +
                        std::to_string(4 * 42 + 183 + 42 + 15) + " click 1");
            },
            [this] {
                // The click raised the window and pressed the row: the page
                // changed without a second click.
                m_again = m_app.ui.page != ui::Page::Recordings;
            },
            [this] { EXPECT_EQ(platform::foreground_window(), m_app.main_window->native_handle()); },
        };
        return list;
    }

    app::App& m_app;
    platform::WindowHandle m_game;
    bool m_again = false;
    std::size_t m_step = 0;
    app::Instant m_next{};
    app::Instant m_deadline{};
};

TEST(FocusClick, TheClickThatTakesTheFocusFromTheGameAlsoPresses) {
    XSession x(XSession::Manager::Openbox);
    testing_support::TempDir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    // Small and out of the way, so the click lands on our window.
    FakeGame game({"--size", "320x240", "--position", "1500,800", "--still"});
    ASSERT_NE(game.window(), 0u);

    auto loop = platform::EventLoop<app::AppEvent>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    std::unique_ptr<app::App> app = app::build_app(loop->create_proxy(), app::load_startup_files());
    FocusScript script(*app, game.window());
    ASSERT_TRUE(loop->run(script).ok());
    EXPECT_TRUE(script.m_done);
}

}  // namespace
