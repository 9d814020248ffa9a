// The capture session on a real X server with the fake game: what it
// refuses, and that the frames it copies are the game's own pixels even
// when the window is covered or partly off the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "capture/x_session.h"
#include "platform/window_capture.h"
#include "testing/thread_state.h"

namespace {

using capture_testing::FakeGame;
using capture_testing::read_counter;
using capture_testing::run_tool;
using capture_testing::wait_until;
using capture_testing::window_text;
using capture_testing::XSession;
using namespace std::chrono_literals;

TEST(CaptureSize, Range) {
    struct Row {
        std::uint32_t width, height;
        bool supported;
    };
    const Row rows[] = {{1, 1, false},       {2, 2, true},       {8193, 100, false}, {100, 8193, false},
                        {8000, 4200, false}, {7680, 4320, true}, {8192, 4050, true}, {1920, 1080, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        EXPECT_EQ(platform::capture_size_supported(row.width, row.height), row.supported);
    }
}

TEST(WindowCapture, RefusesWindowsItCannotCapture) {
    XSession x;
    {
        FakeGame tiny({"--size", "1x1"});
        auto opened = platform::WindowCapture::open(tiny.game());
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().message, platform::kCaptureSizeOutOfRange);
    }
    {
        FakeGame wide({"--size", "8193x100", "--still"});
        auto opened = platform::WindowCapture::open(wide.game());
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().message, platform::kCaptureSizeOutOfRange);
    }
    FakeGame game;
    // Another process's id for the same window.
    auto other = platform::WindowCapture::open({game.window(), game.pid() + 1});
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().message, platform::kCaptureUnavailable);
    run_tool({"xdotool", "windowunmap", "--sync", window_text(game.window())});
    auto hidden = platform::WindowCapture::open(game.game());
    ASSERT_FALSE(hidden.ok());
    EXPECT_EQ(hidden.error().message, platform::kCaptureUnavailable);
    game.close();
    auto gone = platform::WindowCapture::open(game.game());
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().message, platform::kCaptureUnavailable);

    FakeGame smallest({"--size", "2x2"});
    EXPECT_TRUE(platform::WindowCapture::open(smallest.game()).ok());
}

// Takes `count` fresh frames, one about every game frame or two, and reads
// the counter of each. Waits for them as long as a loaded machine needs: the
// frames are what is checked, not how soon they come.
std::vector<std::uint32_t> counters_of(platform::WindowCapture& capture, std::size_t count) {
    auto size = capture.size();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size.width) * size.height * 4);
    std::vector<std::uint32_t> counters;
    (void)wait_until(
        [&] {
            auto frame = capture.next_frame();
            EXPECT_TRUE(frame.ok()) << frame.error().message;
            if (frame.ok() && frame->has_value()) {
                EXPECT_EQ(**frame, size);
                EXPECT_TRUE(capture.copy_frame(buffer).ok());
                auto counter = read_counter(
                    [&](int x, int y) {
                        const std::uint8_t* p = &buffer[(static_cast<std::size_t>(y) * size.width + x) * 4];
                        return (p[0] + p[1] + p[2]) / 3;
                    },
                    1.0);
                EXPECT_TRUE(counter.has_value()) << "frame " << counters.size() << " lacks the counter";
                if (counter) counters.push_back(*counter);
            }
            return counters.size() >= count;
        },
        "fresh frames");
    return counters;
}

// Never backwards, and mostly forwards: a fresh frame means the game drew,
// though the server may also report the redirection itself as a change.
void expect_advancing(const std::vector<std::uint32_t>& counters, std::size_t at_least) {
    ASSERT_GE(counters.size(), at_least) << "the capture stopped offering fresh frames";
    std::size_t advanced = 0;
    for (std::size_t i = 1; i < counters.size(); ++i) {
        EXPECT_GE(counters[i], counters[i - 1]) << "at " << i;
        if (counters[i] > counters[i - 1]) ++advanced;
    }
    EXPECT_GE(advanced * 2, counters.size() - 1);
}

TEST(WindowCapture, CopiesTheGamesOwnPixelsWhenCoveredOrOffScreen) {
    XSession x;
    FakeGame game({"--position", "200,200"});
    auto opened = platform::WindowCapture::open(game.game());
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto& capture = **opened;
    EXPECT_EQ(capture.size(), (platform::FrameSize{800, 600}));
    ASSERT_TRUE(capture.start().ok());
    EXPECT_EQ(capture.window_state(), platform::WindowState::Usable);

    {
        SCOPED_TRACE("uncovered");
        expect_advancing(counters_of(capture, 10), 10);
    }
    {
        SCOPED_TRACE("covered by another window");
        FakeGame cover({"--title", "Cover", "--position", "150,150", "--size", "900x700"});
        expect_advancing(counters_of(capture, 10), 10);
    }
    {
        SCOPED_TRACE("partly off the screen");
        run_tool({"xdotool", "windowmove", "--sync", window_text(game.window()), "-300", "-250"});
        expect_advancing(counters_of(capture, 10), 10);
    }
    EXPECT_EQ(capture.window_state(), platform::WindowState::Usable);

    game.close();
    ASSERT_TRUE(wait_until([&] { return capture.window_state() == platform::WindowState::Gone; }, "the window gone"));
    // A gone window offers no frames and no errors.
    auto frame = capture.next_frame();
    ASSERT_TRUE(frame.ok()) << frame.error().message;
    EXPECT_FALSE(frame->has_value());
}

// The first frame comes once the game has drawn again after the start (or
// a moment later for a game that never does).
bool wait_for_first_frame(platform::WindowCapture& capture) {
    return wait_until(
        [&] {
            auto frame = capture.next_frame();
            EXPECT_TRUE(frame.ok());
            return frame.ok() && frame->has_value();
        },
        "the first frame");
}

// The first frame of a game that another window (ours) covers when the
// capture starts: the redirected pixmap holds only what the screen showed,
// so the covered part was black until the game drew again.
TEST(WindowCapture, FirstFrameOfACoveredGameIsWhole) {
    XSession x;
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still ? "a still game" : "a running game");
        std::vector<std::string> args{"--position", "200,200"};
        if (still) args.push_back("--still");
        FakeGame game(args);
        // Over the counter strip at the game's top left.
        FakeGame cover(
            {"--title", "Cover", "--comm", "cover", "--position", "150,150", "--size", "900x300", "--still"});
        auto opened = platform::WindowCapture::open(game.game());
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        auto& capture = **opened;
        ASSERT_TRUE(capture.start().ok());
        ASSERT_TRUE(wait_for_first_frame(capture));
        const auto size = capture.size();
        const auto pixels = capture.pixels();
        const auto counter = read_counter(
            [&](int px, int py) {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(py) * size.width + px) * 4];
                return (p[0] + p[1] + p[2]) / 3;
            },
            1.0);
        EXPECT_TRUE(counter.has_value()) << "the covered part of the first frame is not the game's";
    }
}

TEST(WindowCapture, CapturesAClientInsideAWindowManagersFrame) {
    XSession x(XSession::Manager::Openbox);
    FakeGame game;
    ASSERT_TRUE(wait_until(
        [&] {
            return run_tool({"xprop", "-root", "_NET_CLIENT_LIST"}).find(window_text(game.window())) !=
                   std::string::npos;
        },
        "the game in the client list"));
    auto opened = platform::WindowCapture::open(game.game());
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ASSERT_TRUE((*opened)->start().ok());
    expect_advancing(counters_of(**opened, 10), 10);

    run_tool({"xdotool", "windowminimize", "--sync", window_text(game.window())});
    ASSERT_TRUE(wait_until([&] { return (*opened)->window_state() == platform::WindowState::Minimised; },
                           "the window minimised"));
}

// The capture follows the window's properties by their change events
// instead of reading them every frame: a change another client finished
// must still show at the very next look, between frames as before.
TEST(WindowCapture, NoticesAChangedWindowAtTheNextLook) {
    XSession x;
    FakeGame game;
    auto opened = platform::WindowCapture::open(game.game());
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto& capture = **opened;
    ASSERT_TRUE(capture.start().ok());
    ASSERT_TRUE(wait_for_first_frame(capture));
    const std::string id = window_text(game.window());
    const std::string own_pid = std::to_string(game.pid());
    struct Row {
        const char* change;
        std::vector<std::string> change_argv, undo_argv;
        platform::WindowState changed;
    };
    const Row rows[] = {
        {"minimised by _NET_WM_STATE",
         {"xprop", "-id", id, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"},
         {"xprop", "-id", id, "-remove", "_NET_WM_STATE"},
         platform::WindowState::Minimised},
        {"another process's id",
         {"xprop", "-id", id, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", std::to_string(game.pid() + 1)},
         {"xprop", "-id", id, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID", own_pid},
         platform::WindowState::OtherProcess},
        {"unmapped",
         {"xdotool", "windowunmap", "--sync", id},
         {"xdotool", "windowmap", "--sync", id},
         platform::WindowState::Hidden},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        for (const bool frame_between : {false, true}) {
            SCOPED_TRACE(frame_between ? "a frame taken between" : "looked at once");
            EXPECT_EQ(capture.window_state(), platform::WindowState::Usable);
            run_tool(row.change_argv);
            if (frame_between) {
                ASSERT_TRUE(capture.next_frame().ok());
            }
            EXPECT_EQ(capture.window_state(), row.changed);
            EXPECT_EQ(capture.window_state(), row.changed) << "the second look";
            run_tool(row.undo_argv);
            if (frame_between) {
                ASSERT_TRUE(capture.next_frame().ok());
            }
            EXPECT_EQ(capture.window_state(), platform::WindowState::Usable);
        }
    }
}

// With more than one buffer a frame can be held instead of copied: its
// bytes stay as they were while later frames land in other buffers, and
// after the session has gone.
TEST(WindowCapture, HeldFramesStayAsTheyWere) {
    XSession x;
    FakeGame game;
    auto opened = platform::WindowCapture::open(game.game());
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto capture = std::move(opened).value();
    ASSERT_TRUE(capture->start().ok());
    const auto fresh_frame = [&] {
        return wait_until(
            [&] {
                auto frame = capture->next_frame();
                return frame.ok() && frame->has_value();
            },
            "a fresh frame");
    };
    ASSERT_TRUE(fresh_frame());
    EXPECT_EQ(capture->hold_frame(), nullptr) << "one buffer: the frame must be copied";

    capture->allow_buffers(3);
    ASSERT_TRUE(fresh_frame());
    auto held = capture->hold_frame();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held.get(), capture->pixels().data());
    const std::vector<std::uint8_t> copy(capture->pixels().begin(), capture->pixels().end());
    const auto* held_bytes = static_cast<const std::uint8_t*>(held.get());

    // Holding one more leaves one free buffer, which every later frame uses.
    ASSERT_TRUE(fresh_frame());
    auto second = capture->hold_frame();
    ASSERT_NE(second.get(), held.get());
    const std::uint8_t* last = nullptr;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(fresh_frame());
        EXPECT_NE(capture->pixels().data(), held_bytes);
        EXPECT_NE(capture->pixels().data(), second.get());
        if (last != nullptr) {
            EXPECT_EQ(capture->pixels().data(), last);
        }
        last = capture->pixels().data();
    }
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), held_bytes));

    // With every buffer held the next frame waits for a release.
    auto third = capture->hold_frame();
    std::atomic<bool> released{false};
    const pid_t capturing = testing_support::this_thread_id();
    std::thread releaser([&] {
        EXPECT_TRUE(wait_until([&] { return testing_support::thread_sleeps(capturing); }, "the capture to wait"));
        released = true;
        second.reset();
    });
    ASSERT_TRUE(fresh_frame());
    EXPECT_TRUE(released) << "a frame came while every buffer was held";
    releaser.join();
    EXPECT_NE(capture->pixels().data(), held_bytes);
    EXPECT_NE(capture->pixels().data(), third.get());

    capture.reset();
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), held_bytes));
}

TEST(WindowCapture, StillGameOffersOneFrameThenNone) {
    XSession x;
    FakeGame game({"--still"});
    auto opened = platform::WindowCapture::open(game.game());
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto& capture = **opened;
    ASSERT_TRUE(capture.start().ok());
    ASSERT_TRUE(wait_for_first_frame(capture));
    // Then none: once what the start asked for is drawn, nothing changes.
    // The exposure the start sends may still be settling, so the game is
    // first given ten empty looks in a row, then looked at ten more times.
    int empty_in_a_row = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            auto again = capture.next_frame();
            EXPECT_TRUE(again.ok());
            empty_in_a_row = again.ok() && !again->has_value() ? empty_in_a_row + 1 : 0;
            return empty_in_a_row >= 10;
        },
        "the still game's capture to settle"));
    int looks = 0;
    (void)wait_until(
        [&] {
            auto again = capture.next_frame();
            EXPECT_TRUE(again.ok());
            EXPECT_FALSE(again.ok() && again->has_value()) << "look " << looks;
            return ++looks >= 10;
        },
        "ten looks at the still game");

    // Resizing is reported as a frame of another size.
    run_tool({"xdotool", "windowsize", "--sync", window_text(game.window()), "640", "480"});
    ASSERT_TRUE(wait_until(
        [&] {
            auto frame = capture.next_frame();
            return frame.ok() && frame->has_value() && **frame == platform::FrameSize{640, 480};
        },
        "a frame of the new size"));
}

}  // namespace
