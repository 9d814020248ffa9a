// A window destroyed by another program while the loop sleeps, and posts
// from a worker meanwhile: SDL sends its wake-ups to that window, and the
// server answers each with an error that waits in SDL's own connection
// until SDL closes it at shut-down. The process must come through the
// shut-down alive (Xlib's default handler would end it right there, before
// the program could tell the member anything).
// A process builds one loop only, so one test runs it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <X11/Xlib.h>

#include "platform/event_loop.h"
#include "platform/window.h"
#include "testing/wait.h"

namespace {

// Another program's connection; it sets no error handler of its own, which
// would stand in for the program's in this process.
void destroy_from_outside(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
}

struct Ping {
    int n = 0;
};

class Shell final : public platform::ApplicationHandler<Ping> {
  public:
    explicit Shell(platform::EventLoopProxy<Ping> proxy) : m_proxy(std::move(proxy)) {}

    void resumed(platform::ActiveEventLoop& loop) override {
        platform::WindowAttributes attributes;
        attributes.title = "Gone window";
        attributes.width = 320;
        attributes.height = 200;
        auto made = loop.create_window(attributes);
        if (!made) {
            failure = made.error().message;
            loop.exit();
            return;
        }
        window.emplace(std::move(made).value());
        const auto handle = window->native_handle();
        if (!handle) {
            failure = "not an X window";
            loop.exit();
            return;
        }
        destroy_from_outside(static_cast<unsigned long>(*handle));
        // Posts until the loop has taken one: at least some of them arrive
        // while it sleeps, which is when SDL sends a wake-up to the window.
        worker = std::thread([this, proxy = m_proxy.clone()] {
            for (int n = 1; !taken.load(); ++n) {
                (void)proxy.post(Ping{n});
                std::this_thread::yield();
            }
        });
    }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}
    void user_event(platform::ActiveEventLoop& loop, Ping) override {
        if (++received < 3) return;
        taken.store(true);
        loop.exit();
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        // The wake-ups go nowhere: a short sleep takes the posts instead.
        loop.set_wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    }

    std::optional<platform::Window> window;
    std::thread worker;
    std::atomic<bool> taken{false};
    int received = 0;
    std::optional<std::string> failure;

  private:
    platform::EventLoopProxy<Ping> m_proxy;
};

TEST(EventLoop, SurvivesShutDownAfterWakeUpsToAWindowDestroyedFromOutside) {
    {
        auto loop = platform::EventLoop<Ping>::create();
        ASSERT_TRUE(loop.ok()) << loop.error().message;
        Shell shell(loop->create_proxy());
        auto ran = loop->run(shell);
        if (shell.worker.joinable()) shell.worker.join();
        ASSERT_FALSE(shell.failure) << *shell.failure;
        EXPECT_TRUE(ran.ok());
        EXPECT_GE(shell.received, 3);
        // The window, then the loop and the window system, go here.
        shell.window.reset();
    }
    // After the shut-down, an error on any connection still leaves the
    // process running (other connections, such as the shortcuts', outlive
    // the window system).
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XMapWindow(display, 1);
    XSync(display, False);
    XCloseDisplay(display);
    SUCCEED() << "the process came through the window system's shut-down";
}

}  // namespace
