// Window capture on Windows. The system's capture is missing under Wine, so
// opening a capture of a usable window shows its error text; everything
// around the frames (the window checks, fresh frames, a frame of another
// size, rows without padding) runs on the stand-in game, and so do the
// capture loop, the writer and a whole recording with the Windows FFmpeg.

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "capture/capture_loop.h"
#include "capture/recording_job.h"
#include "capture/stand_in_game_win32.h"
#include "capture/window_source.h"
#include "media/probe.h"
#include "media/runner.h"
#include "platform/window_capture.h"
#include "platform/window_capture_stand_in.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using capture_testing::kGameHeight;
using capture_testing::kGameWidth;
using capture_testing::StandInGame;
using testing_support::wait_until;

// A capture of the stand-in game as the loops see it, with the loop's
// shared flags and a sink that counts.
struct LoopRun {
    // Tests unpack this struct with `auto& [source, stop, counter]`, which goes by position, so a
    // member added or moved here breaks or silently swaps those names.
    std::unique_ptr<capture::WindowFrameSource> source;
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> counter{0};

    ::testing::AssertionResult open(const StandInGame& game) {
        // Failure is returned rather than asserted, because ASSERT macros need a function
        // returning void; the caller's ASSERT_TRUE then ends the test. On failure source stays
        // null.
        auto opened = platform::WindowCapture::open(game.window());
        if (!opened) return ::testing::AssertionFailure() << opened.error().message;
        source = std::make_unique<capture::WindowFrameSource>(std::move(*opened));
        return ::testing::AssertionSuccess();
    }
};

// Counts the frames the loop writes and whether each repeats the last.
class CountingSink final : public capture::FrameSink {
  public:
    core::Result<void> write_frame(std::span<const std::uint8_t> frame, bool repeat) override {
        // 320 x 240 x 4 is 307200 bytes, so a frame that still carried row padding would fail
        // here.
        EXPECT_EQ(frame.size(), std::size_t{kGameWidth} * kGameHeight * 4);
        ++frames;
        if (repeat) ++repeats;
        return core::success();
    }
    // Plain integers, read by the tests once the loop has returned. Helper threads that watch a
    // running loop use the atomic counter in LoopRun instead.
    std::uint32_t frames = 0;
    std::uint32_t repeats = 0;
};

TEST(WindowsCapture, WithoutTheSystemsCaptureAUsableWindowGetsItsErrorText) {
    // A window of our own, titled as the game: every check of the window
    // passes, and the missing capture classes are what open reports.
    HWND window = CreateWindowExW(0, L"STATIC", L"Garry's Mod", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const platform::GameWindow game{reinterpret_cast<platform::WindowHandle>(window), GetCurrentProcessId()};
    auto opened = platform::WindowCapture::open(game);
    ASSERT_FALSE(opened.ok());
    // The system's text for the HRESULT and the HRESULT: the capture
    // classes are not registered (Wine has none of them).
    EXPECT_TRUE(std::regex_search(opened.error().message, std::regex(R"(^(.+ \()?0x80040154\)?$)")))
        << opened.error().message;
    DestroyWindow(window);
}

TEST(WindowsCapture, AWindowThatIsNotTheGamesAnyMoreIsRefusedBeforeAnythingIsMade) {
    StandInGame game;
    const platform::GameWindow window = game.window();

    // Turns either outcome into text, so an open that wrongly succeeds shows up as "opened" in the
    // failed comparison.
    auto refused = [](const platform::GameWindow& target) {
        auto opened = platform::WindowCapture::open(target);
        return opened.ok() ? std::string("opened") : opened.error().message;
    };
    // First a real window with a process id that is not its owner's, then the right id with a null
    // handle: neither half is enough alone.
    EXPECT_EQ(refused(platform::GameWindow{window.window, window.pid + 4}), platform::kCaptureUnavailable);
    EXPECT_EQ(refused(platform::GameWindow{0, window.pid}), platform::kCaptureUnavailable);

    game.minimise();
    // The request to minimise is only queued for the window's thread; opening before it takes
    // effect would test a usable window.
    ASSERT_TRUE(wait_until([&] { return IsIconic(reinterpret_cast<HWND>(window.window)); }, "the minimised game"));
    EXPECT_EQ(refused(window), platform::kCaptureUnavailable);
    // Still zero after three refusals, so none of them got as far as taking a frame.
    EXPECT_EQ(game.script().frames_drawn.load(), 0u);
    // Restored before it is hidden, so that the next refusal is due to the hiding and not to a
    // window that is still minimised.
    game.restore();
    ASSERT_TRUE(wait_until([&] { return !IsIconic(reinterpret_cast<HWND>(window.window)); }, "the restored game"));
    game.hide();
    ASSERT_TRUE(wait_until([&] { return !IsWindowVisible(reinterpret_cast<HWND>(window.window)); }, "the hidden game"));
    EXPECT_EQ(refused(window), platform::kCaptureUnavailable);
    game.close();
    ASSERT_TRUE(wait_until([&] { return !IsWindow(reinterpret_cast<HWND>(window.window)); }, "the closed game"));
    EXPECT_EQ(refused(window), platform::kCaptureUnavailable);
}

TEST(WindowsCapture, SizesOutsideTheRangeAreRefused) {
    StandInGame game;
    struct Case {
        std::uint32_t width, height;
        bool accepted;
    };
    // Area counts as well as the sides: 8000x4200 is 33,600,000 pixels and refused, while
    // 7680x4320 is 33,177,600 and passes, though neither has a side over 8192.
    for (const Case& c : {Case{1, 1, false}, Case{8193, 100, false}, Case{8000, 4200, false}, Case{7680, 4320, true},
                          Case{2, 2, true}}) {
        game.script().item_width = c.width;
        game.script().item_height = c.height;
        auto opened = platform::WindowCapture::open(game.window());
        EXPECT_EQ(opened.ok(), c.accepted) << c.width << "x" << c.height;
        if (!c.accepted && !opened.ok()) {
            EXPECT_EQ(opened.error().message, platform::kCaptureSizeOutOfRange);
        }
    }
}

TEST(WindowsCapture, FreshFramesAreCopiedWithoutRowPaddingAndOtherSizesAreLeftUncopied) {
    StandInGame game;
    // Each row becomes 1280 + 64 = 1344 bytes long, while the copied pixels must come out at 1280.
    game.script().row_padding = 64;  // a staging texture's padded rows
    auto opened = platform::WindowCapture::open(game.window());
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    platform::WindowCapture& capture = **opened;
    EXPECT_EQ(capture.size(), (platform::FrameSize{kGameWidth, kGameHeight}));
    EXPECT_TRUE(capture.pixels().empty());
    ASSERT_TRUE(capture.start().ok());

    std::optional<platform::FrameSize> fresh;
    ASSERT_TRUE(wait_until(
        [&] {
            auto next = capture.next_frame();
            if (!next.ok()) return false;
            fresh = *next;
            return fresh.has_value();
        },
        "a fresh frame"));
    EXPECT_EQ(*fresh, capture.size());
    // Nothing new until the game draws again.
    game.script().paused = true;
    auto none = capture.next_frame();
    ASSERT_TRUE(none.ok());
    // An empty look is required only if one frame was drawn in all. A higher count means the game
    // drew again around the pause, and this look may have returned that frame.
    if (game.script().frames_drawn.load() == 1) {
        EXPECT_FALSE(none->has_value());
    }

    std::vector<std::uint8_t> expected(std::size_t{kGameWidth} * kGameHeight * 4);
    const auto shown = capture.pixels();
    ASSERT_EQ(shown.size(), expected.size());
    // The number is read from the copy itself, so the expected picture can be drawn for whichever
    // moment the capture caught.
    const auto number = capture_testing::read_frame_number(
        [&] {
            // Static because the pointer returned below is read after the lambda has ended; a
            // local vector would be gone by then.
            static std::vector<std::uint8_t> gray;
            gray.resize(std::size_t{kGameWidth} * kGameHeight);
            // Blue, green and red are drawn equal, so the first byte of each pixel serves as its
            // gray value.
            for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = shown[i * 4];
            return gray.data();
        }(),
        kGameWidth);
    ASSERT_TRUE(number.has_value());
    capture_testing::draw_game_frame(*number, kGameWidth, kGameHeight, std::size_t{kGameWidth} * 4, expected.data());
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), expected.begin())) << "the rows carry padding or are shifted";

    // The game's window grew: the frame's size is reported, its pixels are
    // not taken.
    game.script().content_width = kGameWidth + 20;
    // Released only after the new width is set. A fresh frame of the old size would be copied over
    // the pixels that the last check compares with expected.
    game.script().paused = false;
    ASSERT_TRUE(wait_until(
        [&] {
            auto next = capture.next_frame();
            return next.ok() && next->has_value() && **next == platform::FrameSize{kGameWidth + 20, kGameHeight};
        },
        "a frame of the new size"));
    EXPECT_TRUE(std::equal(capture.pixels().begin(), capture.pixels().end(), expected.begin()));
}

enum class Ending { Minimise, Hide, Close, Resize };

TEST(WindowsCapture, TheLoopEndsWhenTheGameWindowGoesAwayOrChangesSize) {
    for (Ending ending : {Ending::Minimise, Ending::Hide, Ending::Close, Ending::Resize}) {
        SCOPED_TRACE(static_cast<int>(ending));
        StandInGame game;
        LoopRun run;
        ASSERT_TRUE(run.open(game));
        auto& [source, stop, counter] = run;
        CountingSink sink;
        // The loop below holds the test's thread until it ends, so whatever ends it has to come
        // from another one.
        std::thread ender([&] {
            // Waiting for frames first matters: a loop that ends before it has any reports
            // kEndedWithoutFrame instead of success.
            EXPECT_TRUE(wait_until([&] { return counter.load() >= 10; }, "ten frames written"));
            switch (ending) {
                case Ending::Minimise:
                    game.minimise();
                    break;
                case Ending::Hide:
                    game.hide();
                    break;
                case Ending::Close:
                    game.close();
                    break;
                case Ending::Resize:
                    // The window itself is untouched here; frames just arrive as 320x230, and that
                    // alone must end the loop.
                    game.script().content_height = kGameHeight - 10;
                    break;
            }
            // A loop that never ends is ended here, and fails below.
            if (!wait_until([&] { return stop.load(); }, "the loop's end", std::chrono::seconds(60))) stop = true;
        });
        bool first_frame = false;
        auto looped = capture::capture_clip_frames(*source, stop, counter, sink, [&] { first_frame = true; });
        // Reads whether the helper had to stop the loop and, in the same step, releases the
        // helper's wait. Done after the join, it would leave the helper waiting its full 60
        // seconds and then setting the flag itself.
        const bool stopped_by_us = stop.exchange(true);
        ender.join();
        EXPECT_TRUE(looped.ok()) << looped.error().message;
        EXPECT_FALSE(stopped_by_us);
        EXPECT_TRUE(first_frame);
        EXPECT_GE(sink.frames, 10u);
        EXPECT_EQ(counter.load(), sink.frames);
    }
}

TEST(WindowsCapture, AStillGameIsRepeatedForFiveSecondsAndAGoneOneBeforeAFrameSavesNothing) {
    StandInGame game;
    {
        LoopRun run;
        ASSERT_TRUE(run.open(game));
        auto& [source, stop, counter] = run;
        CountingSink sink;
        std::thread pauser([&] {
            EXPECT_TRUE(wait_until([&] { return counter.load() >= 1; }, "the first frame written"));
            // From here the source has nothing fresh to give, so what the loop writes are repeats.
            // Nobody sets stop in this block: the loop has to give up by itself.
            game.script().paused = true;
        });
        auto looped = capture::capture_replay_frames(*source, stop, counter, sink, std::nullopt);
        pauser.join();
        ASSERT_TRUE(looped.ok()) << looped.error().message;
        // Five seconds of repeats, whatever the fresh frames before them.
        EXPECT_GE(sink.repeats, 30u);
        // Five seconds at 30 frames a second is 150 repeats, with one more allowed at the edge.
        EXPECT_LE(sink.repeats, 5u * 30u + 1u);
    }
    {
        LoopRun run;
        ASSERT_TRUE(run.open(game));
        auto& [source, stop, counter] = run;
        CountingSink sink;
        // Comes after the open, which would refuse a minimised window; here the loop itself has to
        // notice.
        game.minimise();
        auto looped = capture::capture_clip_frames(*source, stop, counter, sink, nullptr);
        ASSERT_FALSE(looped.ok());
        EXPECT_EQ(looped.error().message, capture::kEndedWithoutFrame);
        EXPECT_EQ(sink.frames, 0u);
    }
}

TEST(WindowsCapture, ARecordingOfTheGameBecomesAClipWithItsFramesInOrder) {
    ASSERT_TRUE(media::media_tools_available()) << "the Windows FFmpeg and FFprobe must be on PATH (WINEPATH)";
    StandInGame game;
    testing_support::TempDir clips;
    capture::RecordingJob job;
    job.clips_folder = clips.path();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    job.stop = stop;
    job.frame_counter = std::make_shared<std::atomic<std::uint32_t>>(0);
    job.game = game.window();
    std::vector<bool> phases;
    std::thread stopper([&] {
        // At 30 frames a second, 90 frames are three seconds, which the length and frame count
        // asked of the clip below rely on.
        EXPECT_TRUE(wait_until([&] { return job.frame_counter->load() >= 90; }, "three seconds of frames"));
        stop->store(true);
    });
    auto recorded = capture::record_clip(job, [&](bool ended) { phases.push_back(ended); });
    // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable terminates the whole program.
    stopper.join();
    ASSERT_TRUE(recorded.ok()) << recorded.error().message;
    // Exactly two calls are expected, false and then true; a repeated or missing phase fails.
    EXPECT_EQ(phases, (std::vector<bool>{false, true}));

    // The file is named after the returned id. 2900 ms leaves a tenth of a second below the three
    // seconds recorded, while all 90 frames must be there.
    EXPECT_TRUE(capture_testing::clip_holds_game_frames_in_order(clips / (recorded->hyphenated() + ".mp4"), 2900, 90));
    // Nothing is left beside the clip and its side file.
    EXPECT_FALSE(std::filesystem::exists(clips / (recorded->hyphenated() + ".partial.mp4")));
}

}  // namespace
