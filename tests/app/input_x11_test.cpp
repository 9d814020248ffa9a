// The main window answers real input: X events made with xdotool on the
// test's X server reach the window, the interaction layer and the action
// dispatcher inside a running loop (one loop per process, so one test).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/account.h"
#include "app/app_events.h"
#include "app/main_window.h"
#include "app/page_switch.h"
#include "app/run_app.h"
#include "app/window_events.h"
#include "shell_fixture.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "testing/x_commands.h"
#include "ui/animation.h"
#include "ui/interaction.h"

// Last: Xlib defines macros (None, Status, ...) that the headers above use as names.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

using x_commands::run_output;
using x_commands::xdotool;

// Sees what a window sends the window manager: the root window's
// substructure messages, read on a connection of the test's own.
class RootWatch {
  public:
    RootWatch() : m_display(XOpenDisplay(nullptr)) {
        if (m_display) XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        if (m_display) XSync(m_display, False);
    }
    ~RootWatch() {
        if (m_display) XCloseDisplay(m_display);
    }
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    // Where on the root window a point of `window` lies.
    std::pair<int, int> on_root(unsigned long window, int x, int y) const {
        int root_x = 0, root_y = 0;
        ::Window child = 0;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &root_x, &root_y, &child);
        return {root_x, root_y};
    }
    // The start of the first move asked for (_NET_WM_MOVERESIZE), once it
    // came.
    std::optional<std::pair<long, long>> move_start() {
        const Atom moveresize = XInternAtom(m_display, "_NET_WM_MOVERESIZE", False);
        std::optional<std::pair<long, long>> start;
        EXPECT_TRUE(testing_support::wait_until(
            [&] {
                XSync(m_display, False);
                while (!start && XPending(m_display) > 0) {
                    XEvent event;
                    XNextEvent(m_display, &event);
                    if (event.type == ClientMessage && event.xclient.message_type == moveresize)
                        start = std::pair{event.xclient.data.l[0], event.xclient.data.l[1]};
                }
                return start.has_value();
            },
            "the window manager's move request"));
        return start;
    }
    explicit operator bool() const { return m_display != nullptr; }

  private:
    Display* m_display;
};

// Steps run one after the other from the loop's about-to-wait call, each
// after the input of the step before had time to arrive.
class InputScript final : public platform::ApplicationHandler<app::AppEvent> {
  public:
    explicit InputScript(app::App& app) : m_app(app) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        app::open_main_window(m_app, loop);
        ASSERT_TRUE(m_app.main_window);
        m_app.account.session = shell_fixture::signed_in_member("Cadet Example");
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
                m_loop = &loop;
                m_again = false;
                steps()[m_step]();
                m_loop = nullptr;
                if (m_again && now < m_step_deadline) {
                    m_next = app::Clock::now() + 50ms;
                } else {
                    EXPECT_FALSE(m_again) << "step " << m_step << " never saw what it waited for";
                    ++m_step;
                    m_step_deadline = app::Clock::now() + testing_support::kWaitLimit;
                    m_next = app::Clock::now() + 400ms;
                }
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
                // A loaded X server can deliver the click late: the step waits
                // for the page to change and its transition to reach its end.
                m_again = m_app.ui.page != ui::Page::Recordings || !m_app.ui.page_transition.start ||
                          ui::transition_value(m_app.ui.page_transition, app::Clock::now()) != 1.0f;
                if (m_again) return;
                EXPECT_EQ(m_app.ui.page, ui::Page::Recordings);
                ASSERT_TRUE(m_app.ui.page_transition.start);
                EXPECT_GE(*m_app.ui.page_transition.start, m_clicked_at);
                EXPECT_EQ(m_app.ui.page_transition.duration, std::chrono::milliseconds(215));
                EXPECT_EQ(ui::transition_value(m_app.ui.page_transition, app::Clock::now()), 1.0f);
                m_regions = m_app.ui.hit_regions;
                ASSERT_GE(m_regions.size(), 3u);
                xdotool("mousemove --window " + m_window + " 600 5");  // away from the regions
                xdotool("key --window " + m_window + " Tab");
            },
            [this] {
                // The first Tab lands in the page's own content.
                EXPECT_EQ(m_app.ui.focused, m_app.ui.hit_regions.at(first_of_page()).target);
                xdotool("key --window " + m_window + " Tab");
            },
            [this] {
                EXPECT_EQ(m_app.ui.focused, m_app.ui.hit_regions.at(first_of_page() + 1).target);
                xdotool("key --window " + m_window + " shift+Tab");
            },
            [this] {
                EXPECT_EQ(m_app.ui.focused, m_app.ui.hit_regions.at(first_of_page()).target);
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
                app::show_page(m_app, ui::Page::Recorder);
                app::request_redraw(m_app);
            },
            [this] {
                // "Commands" lies in the title bar's drag zone: a press on it
                // opens the palette, it does not move the window.
                const ui::UiTarget commands =
                    ui::palette_target(ui::PaletteCommand::plain(ui::PaletteCommandKind::Open));
                m_again = ui::hit_test(m_app.ui, 1020 - 257 + 50, 24) != commands;
                if (!m_again)
                    xdotool("mousemove --window " + m_window + " " + std::to_string(1020 - 257 + 50) + " 24 click 1");
            },
            [this] { m_again = !m_app.palette.open; },
            [this] {
                // The palette took the keyboard; signing out (the page stays
                // the Recorder) gives it back to no one.
                ASSERT_TRUE(m_app.main_window->ime_allowed());
                app::sign_out_locally(m_app);
                EXPECT_FALSE(m_app.palette.open);
                EXPECT_FALSE(m_app.main_window->ime_allowed());
            },
            [this] {
                // A press handled after the pointer has moved on (as right
                // after the window came back into focus): the move starts at
                // the press, from where it happened.
                RootWatch root;
                ASSERT_TRUE(root);
                m_app.input.pointer = {true, 600, 400};
                const auto window = m_app.main_window->id();
                namespace e = platform::window_event;
                app::handle_window_event(m_app, *m_loop, window,
                                         e::MouseInput{platform::MouseButton::Left, platform::ButtonState::Pressed,
                                                       e::MouseInput::Position{300, 20}});
                app::handle_window_event(m_app, *m_loop, window,
                                         e::MouseInput{platform::MouseButton::Left, platform::ButtonState::Released,
                                                       e::MouseInput::Position{300, 20}});
                const auto start = root.move_start();
                ASSERT_TRUE(start) << "the press in the title bar moved nothing";
                const auto expected = root.on_root(std::stoul(m_window), 300, 20);
                EXPECT_EQ(*start, (std::pair<long, long>{expected.first, expected.second}));
            },
        };
        return list;
    }

    app::App& m_app;
    platform::ActiveEventLoop* m_loop = nullptr;
    bool m_again = false;
    app::Instant m_step_deadline = app::Clock::now() + testing_support::kWaitLimit;
    std::size_t m_step = 0;
    app::Instant m_next{};
    app::Instant m_clicked_at{};
    std::string m_window;
    std::vector<ui::HitRegion> m_regions;

    // Where Tab starts: the page's own first control, else the first of all.
    std::size_t first_of_page() const {
        return m_app.ui.page_regions_begin < m_app.ui.hit_regions.size() ? m_app.ui.page_regions_begin : 0;
    }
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
