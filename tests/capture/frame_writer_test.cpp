// The writer thread between the capture loop and FFmpeg's input: order,
// repeats, back-pressure and a consumer that stops reading.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/frame_writer.h"

namespace capture {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> frame_of(std::uint8_t value) { return std::vector<std::uint8_t>(1024, value); }

TEST(QueuedFrameWriter, DeliversEveryFrameInOrderWithRepeats) {
    std::mutex mutex;
    std::vector<std::uint8_t> seen;
    QueuedFrameWriter writer(1024, 2, [&](std::span<const std::uint8_t> bytes) {
        // A slow consumer, so the queue fills and slots are reused.
        std::this_thread::sleep_for(1ms);
        for (std::uint8_t b : bytes) EXPECT_EQ(b, bytes[0]) << "a frame was overwritten while queued";
        std::lock_guard lock(mutex);
        seen.push_back(bytes[0]);
        return core::success();
    });
    std::vector<std::uint8_t> expected;
    for (int i = 1; i <= 40; ++i) {
        auto frame = frame_of(static_cast<std::uint8_t>(i));
        ASSERT_TRUE(writer.write_frame(frame, false).ok());
        expected.push_back(static_cast<std::uint8_t>(i));
        // The loop's buffer changes after the hand-off; the queued copy must not.
        std::fill(frame.begin(), frame.end(), 0);
        for (int r = 0; r < i % 4; ++r) {
            // A repeat carries the previous frame's bytes, whatever is passed.
            ASSERT_TRUE(writer.write_frame(frame, true).ok());
            expected.push_back(static_cast<std::uint8_t>(i));
        }
    }
    ASSERT_TRUE(writer.finish().ok());
    EXPECT_EQ(seen, expected);
}

TEST(QueuedFrameWriter, BlocksWhenTheQueueIsFull) {
    std::atomic<bool> release{false};
    std::atomic<bool> consuming{false};
    std::atomic<int> written{0};
    QueuedFrameWriter writer(1024, 2, [&](std::span<const std::uint8_t>) {
        consuming = true;
        while (!release) std::this_thread::sleep_for(1ms);
        ++written;
        return core::success();
    });
    auto frame = frame_of(1);
    // One frame in the consumer's hands, two queued: the fourth waits.
    ASSERT_TRUE(writer.write_frame(frame, false).ok());
    while (!consuming) std::this_thread::sleep_for(1ms);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(writer.write_frame(frame, false).ok());
    std::atomic<bool> fourth_done{false};
    std::thread producer([&] {
        EXPECT_TRUE(writer.write_frame(frame, false).ok());
        fourth_done = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fourth_done);
    release = true;
    producer.join();
    EXPECT_TRUE(fourth_done);
    ASSERT_TRUE(writer.finish().ok());
    EXPECT_EQ(written, 4);
}

TEST(QueuedFrameWriter, ConsumerFailureReachesTheProducer) {
    int calls = 0;
    QueuedFrameWriter writer(1024, 2, [&](std::span<const std::uint8_t>) -> core::Result<void> {
        if (++calls == 3) return core::Error{"Could not write to ffmpeg (system error 32: Broken pipe)."};
        return core::success();
    });
    auto frame = frame_of(1);
    core::Result<void> result = core::success();
    for (int i = 0; i < 100 && result.ok(); ++i) {
        result = writer.write_frame(frame, i % 2 == 1);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Could not write to ffmpeg (system error 32: Broken pipe).");
    EXPECT_TRUE(writer.failed());
    auto finished = writer.finish();
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error().message, result.error().message);
    EXPECT_EQ(calls, 3);
}

TEST(QueuedFrameWriter, AbandonDropsWhatIsQueued) {
    std::atomic<int> written{0};
    QueuedFrameWriter writer(1024, 8, [&](std::span<const std::uint8_t>) {
        std::this_thread::sleep_for(20ms);
        ++written;
        return core::success();
    });
    auto frame = frame_of(1);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(writer.write_frame(frame, false).ok());
    writer.abandon();
    EXPECT_LT(written, 8);
    EXPECT_FALSE(writer.write_frame(frame, false).ok());
}

}  // namespace
}  // namespace capture
