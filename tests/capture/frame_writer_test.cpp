// The writer thread between the capture loop and FFmpeg's input: order,
// repeats, back-pressure and a consumer that stops reading.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/frame_writer.h"
#include "testing/thread_state.h"
#include "testing/wait.h"

namespace capture {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> frame_of(std::uint8_t value) { return std::vector<std::uint8_t>(1024, value); }

TEST(QueuedFrameWriter, DeliversEveryFrameInOrderWithRepeats) {
    std::mutex mutex;
    std::vector<std::uint8_t> seen;
    QueuedFrameWriter writer(1024, 2, [&](std::span<const std::uint8_t> bytes) {
        // Pacing: a slow consumer, so the queue fills and slots are reused.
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
        EXPECT_TRUE(testing_support::wait_until([&] { return release.load(); }, "the test's release"));
        ++written;
        return core::success();
    });
    auto frame = frame_of(1);
    // One frame in the consumer's hands, two queued: the fourth waits.
    ASSERT_TRUE(writer.write_frame(frame, false).ok());
    ASSERT_TRUE(testing_support::wait_until([&] { return consuming.load(); }, "the consumer's first frame"));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(writer.write_frame(frame, false).ok());
    std::atomic<bool> fourth_done{false};
    std::atomic<pid_t> producer_thread{0};
    std::thread producer([&] {
        producer_thread = testing_support::this_thread_id();
        EXPECT_TRUE(writer.write_frame(frame, false).ok());
        fourth_done = true;
    });
    ASSERT_TRUE(
        testing_support::wait_until([&] { return fourth_done || testing_support::thread_sleeps(producer_thread); },
                                    "the fourth write to block or return"));
    EXPECT_FALSE(fourth_done);
    release = true;
    producer.join();
    EXPECT_TRUE(fourth_done);
    ASSERT_TRUE(writer.finish().ok());
    EXPECT_EQ(written, 4);
}

// A frame of another size (the window changed under the capture) is
// refused before anything is copied or queued; the encoder's input stays
// usable for frames of its own size.
TEST(QueuedFrameWriter, RefusesAFrameOfAnotherSize) {
    std::vector<std::uint8_t> seen;
    QueuedFrameWriter writer(1024, 2, [&](std::span<const std::uint8_t> bytes) {
        EXPECT_EQ(bytes.size(), 1024u);
        seen.push_back(bytes[0]);
        return core::success();
    });
    const std::string refused = "The captured frame does not match the encoder's frame size.";
    const std::vector<std::uint8_t> larger(2048, 7);
    auto written = writer.write_frame(larger, false);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, refused);
    std::vector<std::uint8_t> smaller(512, 8);
    written = writer.write_held_frame(smaller, FrameHold(smaller.data(), [](const void*) {}), false);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, refused);
    EXPECT_FALSE(writer.failed());

    ASSERT_TRUE(writer.write_frame(frame_of(9), false).ok());
    ASSERT_TRUE(writer.finish().ok());
    EXPECT_EQ(seen, std::vector<std::uint8_t>{9});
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
        std::this_thread::sleep_for(1ms);  // pacing
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Could not write to ffmpeg (system error 32: Broken pipe).");
    EXPECT_TRUE(writer.failed());
    auto finished = writer.finish();
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error().message, result.error().message);
    EXPECT_EQ(calls, 3);
}

// Frames handed over with a hold go to the consumer as they are, not as
// copies, and each stays held until written; the newest stays held for the
// repeats, and nothing is held once the writer has finished.
TEST(QueuedFrameWriter, QueuesHeldFramesWithoutCopying) {
    constexpr int kBuffers = 4;
    std::vector<std::vector<std::uint8_t>> buffers(kBuffers, std::vector<std::uint8_t>(1024));
    std::mutex mutex;
    std::vector<int> holds(kBuffers, 0);
    const auto index_of = [&](const std::uint8_t* bytes) {
        for (int i = 0; i < kBuffers; ++i)
            if (buffers[i].data() == bytes) return i;
        return -1;
    };
    const auto hold_of = [&](int i) {
        std::lock_guard lock(mutex);
        ++holds[i];
        return FrameHold(buffers[i].data(), [&, i](const void*) {
            std::lock_guard inner(mutex);
            --holds[i];
        });
    };
    std::vector<std::uint8_t> seen;
    std::vector<int> seen_buffers;
    QueuedFrameWriter writer(1024, 2, [&](std::span<const std::uint8_t> bytes) {
        std::this_thread::sleep_for(1ms);  // pacing: a slow consumer
        std::lock_guard lock(mutex);
        const int i = index_of(bytes.data());
        seen_buffers.push_back(i);
        if (i >= 0) {
            EXPECT_GT(holds[i], 0) << "a queued frame's buffer was released before it was written";
        }
        seen.push_back(bytes[0]);
        return core::success();
    });

    std::vector<std::uint8_t> expected;
    std::vector<int> expected_buffers;
    for (int n = 1; n <= 12; ++n) {
        // The next buffer nobody holds, as a source would pick it.
        int free = -1;
        ASSERT_TRUE(testing_support::wait_until(
            [&] {
                std::lock_guard lock(mutex);
                for (int i = 0; i < kBuffers && free < 0; ++i)
                    if (holds[i] == 0) free = i;
                return free >= 0;
            },
            "a buffer nobody holds"));
        std::fill(buffers[free].begin(), buffers[free].end(), static_cast<std::uint8_t>(n));
        ASSERT_TRUE(writer.write_held_frame(buffers[free], hold_of(free), false).ok());
        expected.push_back(static_cast<std::uint8_t>(n));
        expected_buffers.push_back(free);
        for (int r = 0; r < n % 3; ++r) {
            ASSERT_TRUE(writer.write_held_frame(buffers[free], hold_of(free), true).ok());
            expected.push_back(static_cast<std::uint8_t>(n));
            expected_buffers.push_back(free);
        }
    }
    // A plain frame among held ones is copied as before.
    auto plain = frame_of(99);
    ASSERT_TRUE(writer.write_frame(plain, false).ok());
    expected.push_back(99);
    expected_buffers.push_back(-1);

    ASSERT_TRUE(writer.finish().ok());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(seen_buffers, expected_buffers);
    EXPECT_EQ(holds, std::vector<int>(kBuffers, 0));
}

// A consumer that may still read a frame after its write returned (frames
// spliced into a pipe): a written frame stays held until enough bytes were
// written after it, and nothing stays held once the writer has finished.
TEST(QueuedFrameWriter, WrittenFramesStayHeldWhileTheConsumerMayLag) {
    constexpr int kFrames = 8;
    std::vector<std::vector<std::uint8_t>> buffers(kFrames, std::vector<std::uint8_t>(1024));
    std::mutex mutex;
    std::vector<int> holds(kFrames, 0);
    std::vector<std::vector<int>> held_at_write;  // per write, the holds of every buffer
    // Lagging 1500 bytes behind: the last two frames of 1024 bytes.
    QueuedFrameWriter writer(
        1024, 2,
        [&](std::span<const std::uint8_t>) {
            std::lock_guard lock(mutex);
            held_at_write.push_back(holds);
            return core::success();
        },
        1500);
    EXPECT_EQ(QueuedFrameWriter::buffers_for(1024, 2, 1500), 6u);
    for (int i = 0; i < kFrames; ++i) {
        {
            std::lock_guard lock(mutex);
            ++holds[i];
        }
        FrameHold hold(buffers[i].data(), [&, i](const void*) {
            std::lock_guard lock(mutex);
            --holds[i];
        });
        ASSERT_TRUE(writer.write_held_frame(buffers[i], std::move(hold), false).ok());
    }
    ASSERT_TRUE(writer.finish().ok());
    ASSERT_EQ(held_at_write.size(), static_cast<std::size_t>(kFrames));
    for (int k = 0; k < kFrames; ++k) {
        SCOPED_TRACE("write " + std::to_string(k));
        if (k >= 1) {
            EXPECT_GT(held_at_write[k][k - 1], 0);
        }
        if (k >= 2) {
            EXPECT_GT(held_at_write[k][k - 2], 0);
        }
        if (k >= 3) {
            EXPECT_EQ(held_at_write[k][k - 3], 0);
        }
    }
    EXPECT_EQ(holds, std::vector<int>(kFrames, 0));
}

TEST(QueuedFrameWriter, AbandonDropsWhatIsQueued) {
    std::atomic<int> written{0};
    std::atomic<bool> consuming{false};
    std::atomic<bool> release{false};
    QueuedFrameWriter writer(1024, 8, [&](std::span<const std::uint8_t>) {
        consuming = true;
        EXPECT_TRUE(testing_support::wait_until([&] { return release.load(); }, "the test's release"));
        ++written;
        return core::success();
    });
    auto frame = frame_of(1);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(writer.write_frame(frame, false).ok());
    ASSERT_TRUE(testing_support::wait_until([&] { return consuming.load(); }, "the consumer's first frame"));
    // Abandoned while the consumer holds the first frame: abandon waits for
    // that write, and the seven queued behind it are dropped.
    std::atomic<pid_t> abandoning{0};
    std::thread abandoner([&] {
        abandoning = testing_support::this_thread_id();
        writer.abandon();
    });
    EXPECT_TRUE(testing_support::wait_until([&] { return testing_support::thread_sleeps(abandoning); },
                                            "abandon to wait for the consumer"));
    release = true;
    abandoner.join();
    EXPECT_EQ(written, 1);
    EXPECT_FALSE(writer.write_frame(frame, false).ok());
}

}  // namespace
}  // namespace capture
