// The bound on the program's end: an end that finishes in time is left
// alone; one held by a job that does not stop as told ends the process at
// the bound anyway, with the status given and one line on standard error
// naming the step and the job.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/end_watch.h"
#include "platform/thread.h"

namespace {

using namespace std::chrono_literals;

TEST(EndWatch, AnEndInTimeGoesOn) {
    bool ended = false;
    {
        app::EndWatch watch(60s, 3);
        watch.step("a quick step");
        platform::Workers workers("quick-worker", 1);
        ASSERT_TRUE(workers.start([&] { ended = true; }, "a quick job").ok());
        workers.end();
    }
    // Still here: the watch let the process be.
    EXPECT_TRUE(ended);
}

// A job that waits on something that never comes and ignores being told:
// the end waits for it in vain, and the watch ends the process at its bound.
void end_held_by_a_stuck_job() {
    std::mutex mutex;
    std::condition_variable never;
    app::EndWatch watch(300ms, 3);
    platform::Workers workers("stuck-worker", 1);
    (void)workers.start(
        [&] {
            std::unique_lock lock(mutex);
            never.wait(lock, [] { return false; });
        },
        "the job that ignores its end");
    watch.step("joining the stuck workers");
    workers.tell_to_end();
    workers.end();
}

TEST(EndWatchDeathTest, AnEndHeldByAStuckJobEndsAtTheBound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(end_held_by_a_stuck_job(), ::testing::ExitedWithCode(3),
                "Ostrel Companion did not end within 300 ms of its close, at joining the stuck workers; it ends now\\. "
                "Still running: stuck-worker: the job that ignores its end\\.");
}

TEST(EndWatch, TheLineNamesWhatStillRuns) {
    EXPECT_EQ(app::end_overdue_line(10s, "telling the jobs to end", {"ostrel-worker: the update check", "x: y"}),
              "Ostrel Companion did not end within 10000 ms of its close, at telling the jobs to end; it ends now. "
              "Still running: ostrel-worker: the update check; x: y.\n");
    EXPECT_EQ(app::end_overdue_line(10s, "ending the fonts' loading", {}),
              "Ostrel Companion did not end within 10000 ms of its close, at ending the fonts' loading; it ends now. "
              "Still running: no job of a worker (a thread of its own).\n");
}

}  // namespace
