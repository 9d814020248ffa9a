#pragma once
// The bound on the program's end. Once the window has closed, the jobs
// still running are told to end and every thread of ours is joined; a job
// that does not stop as told (a system call that cannot be interrupted, a
// fault of ours) must not keep a process without a window, holding the
// instance lock and its children, for as long as it likes. The watch ends
// the process at the bound instead, after one line on standard error (the
// program keeps no log file) naming the step of the end that did not finish
// and the jobs still running, so that a developer running the program from
// a terminal, or a test reading its error stream, learns which job it was.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/thread.h"

namespace app {

// How long the end may take after the close, in one place.
inline constexpr std::chrono::seconds kEndBound{10};

class EndWatch {
  public:
    // Watches from now: unless it is dropped first, at `bound` the process
    // ends with `status` (`platform::end_process_now`).
    EndWatch(std::chrono::milliseconds bound, int status);
    // The end came in time: the watch stops, and its thread is joined.
    ~EndWatch();
    EndWatch(const EndWatch&) = delete;
    EndWatch& operator=(const EndWatch&) = delete;

    // The step of the end that runs now, for the line.
    void step(std::string what);

  private:
    struct State;
    std::shared_ptr<State> m_state;
    // Last: joined first, while the state is still here.
    platform::Workers m_watch{"ostrel-end", 1};
};

// The line written when the bound passed, from what was still running.
std::string end_overdue_line(std::chrono::milliseconds bound, const std::string& step,
                             const std::vector<std::string>& running);

}  // namespace app
