#include "platform/thread.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/per_system.h"

namespace platform {

namespace {

constexpr std::size_t kFittedNameBytes = 15;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// What tells the jobs this thread runs to end; none on threads that run no
// job. A plain pointer: the workers' state outlives every worker thread.
thread_local const std::stop_source* t_job_stop = nullptr;

}  // namespace

std::string fit_thread_name(std::string_view name) {
    if (name.size() <= kFittedNameBytes) return std::string(name);
    std::size_t end = kFittedNameBytes;
    while (end > 0 && is_continuation_byte(name[end])) --end;
    return std::string(name.substr(0, end));
}

struct Workers::State {
    struct Job {
        std::function<void()> body;
        std::string what;
    };

    std::string name;
    std::string fitted;
    std::size_t most = 1;
    // Raised by `tell_to_end`; every job runs with its token.
    std::stop_source told;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    // What the jobs running now were named.
    std::vector<std::string> running;
    // Workers waiting for a job; jobs handed over and not yet ended.
    std::size_t idle = 0;
    std::size_t jobs = 0;
    bool ending = false;
    std::vector<std::thread> threads;

    void run() {
        detail::name_current_thread(fitted);
        t_job_stop = &told;
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            wake.wait(lock, [&] { return ending || !queue.empty(); });
            --idle;
            // Jobs handed over before the end still run.
            if (queue.empty()) return;
            Job job = std::move(queue.front());
            queue.pop_front();
            running.push_back(job.what);
            lock.unlock();
            job.body();
            // What the job holds goes before the count says it ended.
            job.body = nullptr;
            lock.lock();
            running.erase(std::find(running.begin(), running.end(), job.what));
            --jobs;
        }
    }
};

namespace {

// Every live `Workers`, for `running_jobs`; its lock is taken before a
// state's own, never after it. Never destroyed: an owner kept in a static
// (a test's) may end after the statics of this file.
struct AllWorkers {
    std::mutex mutex;
    std::set<const Workers::State*> states;
};
AllWorkers& all_workers() {
    static auto* all = new AllWorkers;
    return *all;
}

}  // namespace

Workers::Workers(std::string_view name, std::size_t most) : m_state(std::make_unique<State>()) {
    m_state->name = std::string(name);
    m_state->fitted = fit_thread_name(name);
    m_state->most = std::max<std::size_t>(most, 1);
    AllWorkers& all = all_workers();
    std::lock_guard lock(all.mutex);
    all.states.insert(m_state.get());
}

Workers::~Workers() {
    end();
    AllWorkers& all = all_workers();
    std::lock_guard lock(all.mutex);
    all.states.erase(m_state.get());
}

core::Result<void> Workers::start(std::function<void()> job, std::string_view what) {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    if (s.ending) return core::Error{"The " + s.name + " threads are ending."};
    s.queue.push_back({std::move(job), what.empty() ? s.name : std::string(what)});
    ++s.jobs;
    if (s.queue.size() > s.idle && s.threads.size() < s.most) {
        try {
            s.threads.emplace_back([&s] { s.run(); });
        } catch (const std::system_error& error) {
            std::function<void()> refused = std::move(s.queue.back().body);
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

void Workers::tell_to_end() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ending = true;
    }
    // Outside the lock: the jobs' callbacks may take locks of their own.
    m_state->told.request_stop();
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

std::stop_token job_stop_token() { return t_job_stop != nullptr ? t_job_stop->get_token() : std::stop_token{}; }

std::vector<std::string> running_jobs() {
    std::vector<std::string> found;
    AllWorkers& all = all_workers();
    std::lock_guard all_lock(all.mutex);
    for (const Workers::State* state : all.states) {
        std::lock_guard lock(state->mutex);
        for (const std::string& what : state->running) found.push_back(state->name + ": " + what);
    }
    return found;
}

}  // namespace platform
