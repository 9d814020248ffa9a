// The event loop under the test X server: posts from another thread arrive
// in order, an exception thrown by a handler leaves run() after the loop has
// closed, and a post after that is refused with its event destroyed.
// A process builds one loop only, so one test runs it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/display_scale.h"
#include "platform/event_loop.h"
#include "testing/tracked_event.h"

namespace {

using Counters = testing_support::EventCounters;
using Tracked = testing_support::TrackedEvent;

struct HandlerFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int kThrowAt = -1;

class Recorder final : public platform::ApplicationHandler<Tracked> {
  public:
    Recorder(platform::EventLoopProxy<Tracked> proxy, std::shared_ptr<Counters> counters)
        : m_proxy(std::move(proxy)), m_counters(std::move(counters)) {}

    void resumed(platform::ActiveEventLoop&) override {
        ++resumes;
        worker = std::thread([proxy = m_proxy.clone(), counters = m_counters] {
            for (int i = 1; i <= 100; ++i) proxy.post(Tracked(counters, i));
            proxy.post(Tracked(counters, kThrowAt));
            // Queued behind the failure: dropped when the loop closes, or
            // refused when they come later.
            for (int i = 101; i <= 150; ++i) proxy.post(Tracked(counters, i));
        });
    }
    void window_event(platform::ActiveEventLoop&, platform::WindowId, platform::WindowEvent) override {}
    void user_event(platform::ActiveEventLoop&, Tracked event) override {
        if (event.value() == kThrowAt) throw HandlerFailure("handler failed");
        received.push_back(event.value());
    }
    void about_to_wait(platform::ActiveEventLoop& loop) override {
        ++waits;
        loop.set_wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(125));
    }

    std::thread worker;
    std::vector<int> received;
    int resumes = 0;
    int waits = 0;

  private:
    platform::EventLoopProxy<Tracked> m_proxy;
    std::shared_ptr<Counters> m_counters;
};

TEST(EventLoop, CarriesAHandlerExceptionOutAndRefusesLaterPosts) {
    auto loop = platform::EventLoop<Tracked>::create();
    ASSERT_TRUE(loop.ok()) << loop.error().message;

    auto second = platform::EventLoop<Tracked>::create();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, "The event loop can be created only once in a process.");

    auto counters = std::make_shared<Counters>();
    auto proxy = loop->create_proxy();
    Recorder recorder(proxy.clone(), counters);

    EXPECT_THROW((void)loop->run(recorder), HandlerFailure);
    recorder.worker.join();

    EXPECT_EQ(recorder.resumes, 1);
    std::vector<int> expected;
    for (int i = 1; i <= 100; ++i) expected.push_back(i);
    EXPECT_EQ(recorder.received, expected) << "posts from one thread arrive in order, before the failure";

    // After the loop has closed a post is refused and its event destroyed on
    // the posting thread; nothing that was queued leaks.
    EXPECT_FALSE(proxy.post(Tracked(counters, 999)));
    EXPECT_EQ(counters->made.load(), counters->destroyed.load());

    // A second run of the same loop is refused rather than reopening it.
    auto again = loop->run(recorder);
    ASSERT_FALSE(again.ok());
}

TEST(DisplayScale, ReadsXftDpiFromTheResourceText) {
    struct Case {
        const char* resources;
        std::optional<double> dpi;
    };
    const Case cases[] = {
        {"Xft.dpi:\t96\n", 96.0},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144.0},
        {"Xft.dpi: 120", 120.0},
        {"*background:\tblack\n", std::nullopt},
        {"Xft.dpi:\tlarge\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"Xft.dpi:\t-96\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::parse_xft_dpi(c.resources), c.dpi) << c.resources;
    }
}

}  // namespace
