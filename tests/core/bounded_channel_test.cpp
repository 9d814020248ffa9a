// The bounded channel between a worker and the UI thread: values in order,
// the end told once everything sent was taken, and a receiver that goes
// freeing a sender that waits on a full channel.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/bounded_channel.h"
#include "testing/thread_state.h"
#include "testing/wait.h"

namespace {

using namespace std::chrono_literals;

template <class T>
std::string describe(const std::variant<T, core::ChannelEmpty, core::SenderGone>& got) {
    if (std::holds_alternative<core::ChannelEmpty>(got)) return "empty";
    if (std::holds_alternative<core::SenderGone>(got)) return "gone";
    return "value " + std::to_string(std::get<T>(got));
}

TEST(BoundedChannel, ValuesInOrderThenTheEnd) {
    auto [sender, receiver] = core::make_bounded_channel<int>(2);
    EXPECT_EQ(describe(receiver.try_receive()), "empty");
    EXPECT_TRUE(sender.send(1));
    EXPECT_TRUE(sender.send(2));
    EXPECT_EQ(describe(receiver.try_receive()), "value 1");
    EXPECT_TRUE(sender.send(3));
    {
        auto gone = std::move(sender);  // the last sender goes with two values queued
    }
    EXPECT_EQ(describe(receiver.try_receive()), "value 2");
    EXPECT_EQ(describe(receiver.try_receive()), "value 3");
    EXPECT_EQ(describe(receiver.try_receive()), "gone");
}

TEST(BoundedChannel, ASenderWaitsForRoom) {
    auto [sender, receiver] = core::make_bounded_channel<int>(2);
    std::atomic<int> sent{0};
    std::thread worker([&, s = std::move(sender)]() mutable {
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(s.send(i));
            ++sent;
        }
    });
    // Whatever the pace, the worker is never more than two values ahead.
    int taken = 0;
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            EXPECT_LE(sent.load() - taken, 2);
            auto got = receiver.try_receive();
            if (auto* value = std::get_if<int>(&got)) {
                EXPECT_EQ(*value, taken);
                ++taken;
            }
            return taken == 5;
        },
        "five values"));
    worker.join();
    EXPECT_EQ(describe(receiver.try_receive()), "gone");
}

TEST(BoundedChannel, DroppingTheReceiverWakesAWaitingSender) {
    auto channel = std::make_optional(core::make_bounded_channel<int>(2));
    auto sender = std::move(channel->first);
    std::atomic<int> sent{0};
    std::atomic<bool> last_send_result{true};
    std::atomic<testing_support::ThreadId> sending{0};
    std::thread worker([&] {
        sending = testing_support::this_thread_id();
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(sender.send(i));
            ++sent;
        }
        EXPECT_TRUE(sender.receiver_alive());
        last_send_result = sender.send(2);  // waits: the channel is full
        ++sent;
    });
    // The receiver goes once the third send waits on the full channel.
    ASSERT_TRUE(testing_support::wait_until([&] { return sent.load() == 2 && testing_support::thread_sleeps(sending); },
                                            "the third send to wait"));
    channel.reset();
    worker.join();
    EXPECT_FALSE(last_send_result.load());
    EXPECT_FALSE(sender.send(3));
}

}  // namespace
