#pragma once
// Internal to `run_process`: what it does the same on every system around
// the pipes it serves. The stop flag, the time limit and the callback that
// may cut a run short, how long one wait may last before they are looked at
// again, where each chunk of output goes, how much of the input has gone,
// and the end: the child killed and reaped, or waited for while the flag
// and the clock are still watched. Each system's file serves the pipes.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/result.h"
#include "platform/process.h"

namespace platform::detail {

// How often a run with a stop flag, or one run by a job that may be told to
// end, looks at it.
inline constexpr std::chrono::milliseconds kStopTick{20};

class RunPolicy {
  public:
    explicit RunPolicy(const RunOptions& options);

    // Whether the flag or the clock is watched at all.
    bool watched() const { return m_watched; }

    // The end the run must be cut to now: the stop flag raised, the job
    // that runs it told to end, or the time limit reached; none while it
    // may go on.
    std::optional<RunEnd> due_end() const;

    // How long one wait for the pipes or the child may last before the flag
    // and the clock are looked at again; none when nothing is watched.
    std::optional<std::chrono::milliseconds> wait_limit() const;

    // Standard input still to go, and how much of it went.
    std::string_view stdin_rest() const;
    void stdin_written(std::size_t bytes) { m_stdin_done += bytes; }
    bool stdin_done() const;

    // Hands a chunk of standard output to the callback, or keeps it; false
    // when the callback ends the run (cut it short as `RunEnd::Stopped`).
    [[nodiscard]] bool take_stdout(std::string_view chunk);
    // Keeps a chunk of standard error when asked to.
    void take_stderr(std::string_view chunk);

    // The child killed and reaped: the run ends as `end`.
    core::Result<RunResult> cut_short(ChildProcess& child, RunEnd end);

    // The pipes have ended: the child's exit, waited for. While the flag or
    // the clock is watched, `wait_for_exit` waits at most the time it is
    // given for the child to end (it may return early), and the run is cut
    // short when its end comes due meanwhile.
    core::Result<RunResult> finish(ChildProcess& child,
                                   const std::function<void(std::chrono::milliseconds)>& wait_for_exit);

  private:
    using Clock = std::chrono::steady_clock;

    const RunOptions& m_options;
    // What the job running on this thread is told (`platform::told_to_end`).
    std::stop_token m_told;
    Clock::time_point m_start;
    bool m_watched;
    std::size_t m_stdin_done = 0;
    RunResult m_result;
};

}  // namespace platform::detail
