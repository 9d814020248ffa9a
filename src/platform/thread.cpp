/*
 * Runs queued jobs on a bounded set of named threads. Callers put a job in the queue under one
 * mutex and add a thread only when too few are waiting; each thread loops, taking the oldest job
 * and running it with the mutex released. Ending raises a flag under that same mutex, after which
 * new jobs are refused and the threads empty the queue, return and are joined.
 */
#include "platform/thread.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/per_system.h"

namespace platform {

namespace {

constexpr std::size_t kFittedNameBytes = 15;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string fit_thread_name(std::string_view name) {
    if (name.size() <= kFittedNameBytes) return std::string(name);
    // The byte at `end` is the first one dropped; while it continues a character, the cut moves
    // back. With 14 ASCII letters and a two-byte character, the cut goes from 15 to 14 and the
    // whole character is left out.
    std::size_t end = kFittedNameBytes;
    while (end > 0 && is_continuation_byte(name[end])) --end;
    return std::string(name.substr(0, end));
}

struct Workers::State {
    std::string name;
    std::string fitted;
    std::size_t most = 1;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    // Workers waiting for a job; jobs handed over and not yet ended.
    std::size_t idle = 0;
    std::size_t jobs = 0;
    bool ending = false;
    std::vector<std::thread> threads;

    void run() {
        detail::name_current_thread(fitted);
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            wake.wait(lock, [&] { return ending || !queue.empty(); });
            --idle;
            // Jobs handed over before the end still run.
            if (queue.empty()) return;
            std::function<void()> job = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            job();
            // What the job holds goes before the count says it ended.
            job = nullptr;
            lock.lock();
            --jobs;
        }
    }
};

Workers::Workers(std::string_view name, std::size_t most) : m_state(std::make_unique<State>()) {
    m_state->name = std::string(name);
    m_state->fitted = fit_thread_name(name);
    m_state->most = std::max<std::size_t>(most, 1);
}

Workers::~Workers() { end(); }

core::Result<void> Workers::start(std::function<void()> job) {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    if (s.ending) return core::Error{"The " + s.name + " threads are ending."};
    s.queue.push_back(std::move(job));
    ++s.jobs;
    // A notified worker counts as idle until it wakes, so the queue length is compared, not just
    // whether someone waits. With one idle worker, a first job makes 1 > 1 false; a second before
    // it wakes makes 2 > 1, and a thread is added.
    if (s.queue.size() > s.idle && s.threads.size() < s.most) {
        try {
            s.threads.emplace_back([&s] { s.run(); });
        } catch (const std::system_error& error) {
            std::function<void()> refused = std::move(s.queue.back());
            // The lock has been held since the push, so the last entry is still this job.
            s.queue.pop_back();
            --s.jobs;
            // What the job holds goes on the caller's thread after the lock:
            // its end may take long (a relay joining its connections) and
            // may itself look at these workers.
            lock.unlock();
            refused = nullptr;
            return system_error("Could not start the " + s.name + " thread", error.code().value());
        }
    }
    lock.unlock();
    s.wake.notify_one();
    return core::success();
}

bool Workers::ending() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->ending;
}

void Workers::end() {
    State& s = *m_state;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(s.mutex);
        s.ending = true;
        // Taken out under the lock but joined without it, because workers need the mutex to
        // finish. A second call finds no threads left to join.
        threads = std::move(s.threads);
        s.threads.clear();
    }
    s.wake.notify_all();
    for (std::thread& thread : threads) {
        assert(thread.get_id() != std::this_thread::get_id() && "Workers ended by one of its own jobs");
        thread.join();
    }
}

std::size_t Workers::jobs() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->jobs;
}

std::size_t Workers::threads() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->threads.size();
}

}  // namespace platform
