// The program's threads, all started through `platform::Workers`: jobs by
// the thousand each run exactly once, every worker is joined, a long job
// holds up no other, and the end runs what was handed over. The stress
// runs on both builds: the Windows one's thread library loses threads that
// are detached just after they finished, which no owned thread may meet.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "testing/no_new_threads.h"
#include "testing/wait.h"

namespace {

using platform::Workers;
using testing_support::wait_until;

// Runs of each job, by its number.
struct Runs {
    explicit Runs(std::size_t count) : counts(count) {}
    std::vector<std::atomic<int>> counts;
    std::atomic<std::size_t> total{0};

    void run(std::size_t job) {
        counts[job].fetch_add(1);
        total.fetch_add(1);
    }
    // The jobs that did not run exactly once, the first few named.
    std::string wrong() const {
        std::string found;
        std::size_t wrong = 0;
        for (std::size_t job = 0; job < counts.size(); ++job) {
            const int ran = counts[job].load();
            if (ran == 1) continue;
            if (++wrong <= 5) found += " job " + std::to_string(job) + " ran " + std::to_string(ran) + " times;";
        }
        if (wrong == 0) return {};
        return std::to_string(wrong) + " of " + std::to_string(counts.size()) + " jobs did not run once:" + found;
    }
};

// A gate jobs wait at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;

    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        --waiting;
    }
    void let_through() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    int waiters() {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

// Thousands of jobs that end at once, handed over from two threads to one
// set of workers; then thousands of owners that each make a worker, give it
// one job and end it at once, so that every thread ends before it is
// joined and the next is made right after. Each job runs exactly once, and
// every thread is joined.
TEST(Workers, ThousandsOfShortJobsEachRunOnceAndEveryWorkerIsJoined) {
    constexpr std::size_t kJobs = 5000;
    Runs shared_runs(kJobs);
    {
        Workers workers("stress-worker", 8);
        std::vector<std::thread> starters;
        std::atomic<std::size_t> refused{0};
        for (std::size_t half = 0; half < 2; ++half) {
            starters.emplace_back([&, half] {
                for (std::size_t job = half; job < kJobs; job += 2) {
                    if (!workers.start([&shared_runs, job] { shared_runs.run(job); }).ok()) refused.fetch_add(1);
                }
            });
        }
        for (auto& starter : starters) starter.join();
        EXPECT_EQ(refused.load(), 0u);
        EXPECT_LE(workers.threads(), 8u);
        EXPECT_TRUE(wait_until([&] { return shared_runs.total.load() >= kJobs; }, "every job handed over to run"))
            << shared_runs.total.load() << " of " << kJobs << " ran";
        testing_support::ends_within([&] { workers.end(); }, "the stress workers");
        EXPECT_EQ(workers.threads(), 0u);
        EXPECT_EQ(workers.jobs(), 0u);
    }
    EXPECT_EQ(shared_runs.wrong(), "");

    constexpr std::size_t kOwners = 2000;
    Runs owner_runs(kOwners);
    testing_support::ends_within(
        [&] {
            for (std::size_t job = 0; job < kOwners; ++job) {
                Workers one("stress-owner", 1);
                if (!one.start([&owner_runs, job] { owner_runs.run(job); }).ok()) break;
            }
        },
        "the owners' workers, each joined at its owner's end",
        // Two thousand threads made and joined one after the other: under
        // Wine on a busy machine that alone takes a minute.
        testing_support::kWaitLimit);
    EXPECT_EQ(owner_runs.wrong(), "");
}

// The waits of the tests below: a worker that is free, or can be made,
// takes a job at once, so even a loaded machine under Wine or a sanitizer
// needs moments. A lost wake-up shows within a minute.
constexpr std::chrono::seconds kTakeLimit{30};

// Opens the gate when it goes, on every road out of a test: a failed check
// returns early, and the workers' end would wait for ever for jobs still
// held at the gate.
struct OpensAtTheEnd {
    Gate& gate;
    ~OpensAtTheEnd() { gate.let_through(); }
};

// A job that runs long holds up no other while fewer than `most` run; with
// `most` running, the next waits for the first to come free and then runs.
// Each wait ends the test at its failure.
TEST(Workers, ALongJobHoldsUpNoOther) {
    Gate gate;
    std::atomic<int> quick{0};
    Workers workers("gate-worker", 2);
    // Made after the workers, so it goes first: their end joins jobs that
    // have passed the gate.
    const OpensAtTheEnd opens{gate};
    ASSERT_TRUE(workers.start([&] { gate.pass(); }).ok());
    ASSERT_TRUE(wait_until([&] { return gate.waiters() == 1; }, "the long job to start", kTakeLimit));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(workers.start([&] { quick.fetch_add(1); }).ok());
    ASSERT_TRUE(wait_until([&] { return quick.load() == 3; }, "the short jobs beside the long one", kTakeLimit));

    ASSERT_TRUE(workers.start([&] { gate.pass(); }).ok());
    ASSERT_TRUE(wait_until([&] { return gate.waiters() == 2; }, "the second long job to start", kTakeLimit));
    ASSERT_TRUE(workers.start([&] { quick.fetch_add(1); }).ok());
    EXPECT_EQ(workers.threads(), 2u) << "no worker beyond the most";
    EXPECT_EQ(workers.jobs(), 3u);
    gate.let_through();
    ASSERT_TRUE(wait_until([&] { return quick.load() == 4; }, "the job that waited for a free worker", kTakeLimit));
    testing_support::ends_within([&] { workers.end(); }, "the gate workers");
}

// The end: a running job sees it and stops early, the jobs waiting behind it
// still run, nothing is taken afterwards, and every worker is joined.
TEST(Workers, TheEndRunsWhatWasHandedOverAndTakesNothingMore) {
    std::atomic<bool> started{false};
    std::atomic<bool> saw_end{false};
    Runs queued(3);
    Workers workers("end-worker", 1);
    ASSERT_TRUE(workers
                    .start([&] {
                        started = true;
                        while (!workers.ending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        saw_end = true;
                    })
                    .ok());
    ASSERT_TRUE(wait_until([&] { return started.load(); }, "the long job to start"));
    for (std::size_t job = 0; job < 3; ++job) ASSERT_TRUE(workers.start([&queued, job] { queued.run(job); }).ok());
    EXPECT_EQ(workers.jobs(), 4u);
    EXPECT_FALSE(workers.ending());

    testing_support::ends_within([&] { workers.end(); }, "the end workers");
    EXPECT_TRUE(saw_end.load());
    EXPECT_EQ(queued.wrong(), "");
    EXPECT_EQ(workers.threads(), 0u);
    auto refused = workers.start([&] { queued.run(0); });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "The end-worker threads are ending.");
    workers.end();  // again: nothing
    EXPECT_EQ(queued.wrong(), "");
}

#ifdef __linux__
using testing_support::NoNewThreads;

// A job refused because no thread can be made goes, with what it holds, on
// the caller's thread and without the workers' lock: what it holds may take
// long to end (a review relay joins its connections), and other threads
// look at the workers meanwhile.
TEST(Workers, ARefusedJobGoesWithoutTheWorkersLock) {
    Workers workers("refused-worker", 1);
    std::atomic<bool> dropping{false};
    std::atomic<bool> looked{false};
    // Made before threads are refused: takes the workers' lock while the
    // refused job's hold goes.
    std::thread looker([&] {
        if (!wait_until([&] { return dropping.load(); }, "the refused job's hold to go")) return;
        (void)workers.jobs();
        looked = true;
    });
    // What the job holds: its end waits until another thread has taken the
    // workers' lock, which it cannot while the lock is held.
    struct Hold {
        std::atomic<bool>& dropping;
        std::atomic<bool>& looked;
        std::thread::id& gone_on;
        ~Hold() {
            gone_on = std::this_thread::get_id();
            dropping = true;
            EXPECT_TRUE(
                wait_until([&] { return looked.load(); }, "another thread to take the workers' lock", kTakeLimit));
        }
    };
    std::thread::id gone_on;
    core::Result<void> started = core::success();
    {
        const NoNewThreads refused;
        ASSERT_TRUE(refused.refusing());
        std::shared_ptr<Hold> hold(new Hold{dropping, looked, gone_on});
        started = workers.start([hold = std::move(hold)] { (void)hold; });
    }
    looker.join();
    ASSERT_FALSE(started.ok()) << "a thread was made after all";
    EXPECT_TRUE(started.error().message.starts_with("Could not start the refused-worker thread"))
        << started.error().message;
    EXPECT_EQ(gone_on, std::this_thread::get_id());
    EXPECT_TRUE(looked.load());
    EXPECT_EQ(workers.jobs(), 0u);
    EXPECT_EQ(workers.threads(), 0u);

    // Threads are made again: the workers take the next job.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(workers.start([&] { ran = true; }).ok());
    EXPECT_TRUE(wait_until([&] { return ran.load(); }, "the job after the refusal", kTakeLimit));
    testing_support::ends_within([&] { workers.end(); }, "the refused workers");
}
#endif

TEST(Workers, WorkersCarryTheirName) {
    std::mutex mutex;
    std::vector<std::string> names;
    Workers workers("ostrel ✓ worker", 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(workers
                        .start([&] {
                            std::lock_guard lock(mutex);
                            names.push_back(platform::current_thread_name());
                        })
                        .ok());
    }
    workers.end();
    EXPECT_EQ(names, std::vector<std::string>(2, platform::fit_thread_name("ostrel ✓ worker")));
}

}  // namespace
