/*
 * Runs a timer on one thread against the end of the program. The constructor fixes the deadline,
 * the caller names each step as it goes, and destruction sets the finished flag, wakes the thread
 * and joins it. The flag and the step text are shared under one mutex.
 */
#include "app/end_watch.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/process.h"

namespace app {

namespace {

// The same name as m_watch has: the filter on running jobs needs it to leave out the watch itself.
constexpr std::string_view kWatchName = "ostrel-end";

}  // namespace

struct EndWatch::State {
    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
    std::string step = "the start of the end";
};

EndWatch::EndWatch(std::chrono::milliseconds bound, int status) : m_state(std::make_shared<State>()) {
    // Taken before the thread starts, so a slow start does not lengthen the bound.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto started = m_watch.start(
        [state = m_state, deadline, bound, status] {
            std::unique_lock lock(state->mutex);
            // The flag is tested before the first wait, so a finish set earlier is not missed.
            if (state->finished_changed.wait_until(lock, deadline, [&] { return state->finished; })) return;
            std::vector<std::string> running;
            for (std::string& job : platform::running_jobs()) {
                if (!job.starts_with(std::string(kWatchName) + ":")) running.push_back(std::move(job));
            }
            // The lock is still held, so the step cannot change while the line is built.
            platform::end_process_now(status, end_overdue_line(bound, state->step, running));
        },
        "the watch on the end");
    // Without a thread for it the end goes unwatched, as it always could.
    (void)started;
}

EndWatch::~EndWatch() {
    {
        std::lock_guard lock(m_state->mutex);
        // Set before the wake and the join; otherwise the thread would wait on to the deadline and
        // end the process.
        m_state->finished = true;
    }
    m_state->finished_changed.notify_all();
    m_watch.end();
}

void EndWatch::step(std::string what) {
    std::lock_guard lock(m_state->mutex);
    m_state->step = std::move(what);
}

std::string end_overdue_line(std::chrono::milliseconds bound, const std::string& step,
                             const std::vector<std::string>& running) {
    std::string jobs;
    for (const std::string& job : running) {
        if (!jobs.empty()) jobs += "; ";
        jobs += job;
    }
    if (jobs.empty()) jobs = "no job of a worker (a thread of its own)";
    return fmt::format(
        "Ostrel Companion did not end within {} ms of its close, at {}; it ends now. Still running: {}.\n",
        bound.count(), step, jobs);
}

}  // namespace app
