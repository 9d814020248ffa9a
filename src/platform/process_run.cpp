/*
 * Decides when a child's run must end and gathers its result. While the pipes are served, a caller
 * asks for the due end and the longest wait, reports input written and hands over output. The run
 * then closes through either the kill path or the wait for exit. Both move the gathered result
 * out, so one object serves one run.
 */
#include "platform/process_run.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/thread.h"

namespace platform::detail {

namespace {

// The longest one wait lasts while only the clock is watched.
constexpr std::chrono::milliseconds kLongestWait{60'000};

}  // namespace

// The options are kept by reference and must outlive this object; the clock starts here.
RunPolicy::RunPolicy(const RunOptions& options)
    : m_options(options),
      m_told(job_stop_token()),
      m_start(Clock::now()),
      m_watched(options.stop != nullptr || m_told.stop_possible() || options.time_limit.has_value()) {}

std::optional<RunEnd> RunPolicy::due_end() const {
    // Tested before the clock, so a run both stopped and out of time ends as Stopped.
    if ((m_options.stop && m_options.stop->load()) || m_told.stop_requested()) return RunEnd::Stopped;
    if (m_options.time_limit && Clock::now() - m_start >= *m_options.time_limit) return RunEnd::TimedOut;
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> RunPolicy::wait_limit() const {
    if (!m_watched) return std::nullopt;
    std::chrono::milliseconds tick = m_options.stop || m_told.stop_possible() ? kStopTick : kLongestWait;
    // With a stop flag and 5 ms left, the wait is min(20, 6) = 6 ms; once the limit has passed it
    // is 1 ms, never zero or negative.
    if (m_options.time_limit) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*m_options.time_limit - (Clock::now() - m_start));
        // A millisecond past the limit, so that the wait ends beyond it.
        tick = std::min(tick, std::max(left + std::chrono::milliseconds(1), std::chrono::milliseconds(1)));
    }
    return std::min(tick, kLongestWait);
}

std::string_view RunPolicy::stdin_rest() const {
    // The clamp keeps substr from throwing if the count passes the end.
    return std::string_view(m_options.stdin_bytes).substr(std::min(m_stdin_done, m_options.stdin_bytes.size()));
}

bool RunPolicy::stdin_done() const { return m_stdin_done >= m_options.stdin_bytes.size(); }

bool RunPolicy::take_stdout(std::string_view chunk) {
    if (m_options.on_stdout) return m_options.on_stdout(chunk);
    m_result.out.append(chunk);
    return true;
}

void RunPolicy::take_stderr(std::string_view chunk) {
    if (m_options.keep_stderr) m_result.err.append(chunk);
}

core::Result<RunResult> RunPolicy::cut_short(ChildProcess& child, RunEnd end) {
    child.kill();
    auto code = child.wait();
    if (!code) return code.take_error();
    m_result.end = end;
    m_result.exit_code = *code;
    return std::move(m_result);
}

core::Result<RunResult> RunPolicy::finish(ChildProcess& child,
                                          const std::function<void(std::chrono::milliseconds)>& wait_for_exit) {
    if (m_watched) {
        // The pipes have ended but the child may still run: keep watching
        // the flag and the clock while it finishes.
        for (;;) {
            // Looked at before the due end, so a child that has already exited keeps its own code
            // even past the limit.
            if (const std::optional<int> code = child.try_wait()) {
                m_result.exit_code = *code;
                return std::move(m_result);
            }
            if (const std::optional<RunEnd> end = due_end()) return cut_short(child, *end);
            // The limit has a value here because m_watched is true.
            wait_for_exit(*wait_limit());
        }
    }
    auto code = child.wait();
    if (!code) return code.take_error();
    m_result.exit_code = *code;
    return std::move(m_result);
}

}  // namespace platform::detail
