#pragma once
// Threads of our own: every one is owned by whoever started it and joined
// by it, none is detached. A detached thread cannot be waited for, and the
// Windows build's thread library mishandles a detach of a thread that has
// just finished: it recycles the thread's record while the thread's exit
// still writes it, and the next new thread may then never run, or run on a
// null state.
//
// Jobs run on a `Workers` (below), whose threads carry a name the system
// tools show (top, ps -L, a debugger's thread list). A few owners hold a
// `std::thread` of their own for one loop or one piece of work, joined
// before the owner ends: the shortcut listener (on Windows named
// "hotkeys"), the review relay's accept loop, the capture's frame writer,
// and in paint, which sits below this header, the fonts' loading and the
// frame drawn ahead. A review section laid out
// aside owns a `std::jthread`, told to stop and joined when it goes.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

// Linux keeps at most 15 bytes of a thread's name and refuses a longer one:
// the name is cut to fit instead, never inside a UTF-8 sequence.
std::string fit_thread_name(std::string_view name);

// The calling thread's name as the system holds it.
std::string current_thread_name();

// A set of threads, all named `name` (fitted as above), that run the jobs
// handed to them in the order they came. A job goes to a worker waiting
// for one, else to a new worker while there are fewer than `most`, so a job
// never waits behind a long one unless `most` run at once; then it waits
// for the first to come free. Workers that ran out of jobs wait for the
// next; none ends before `end`.
//
// The owner ends them explicitly (`end`; the destructor ends them too, for
// owners that end with their scope): no more jobs are taken, those handed
// over run to their end, and every worker is joined. A job is never cut
// short: one that may run long looks at `ending` and stops early.
class Workers {
  public:
    Workers(std::string_view name, std::size_t most);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Hands `job` over. Fails with the system's text, running nothing, when
    // no worker is free and no new one can be made, or once `end` has
    // begun; a job refused goes, with what it holds, on the calling thread
    // and without the workers' lock. A job that throws ends the program, as
    // on a thread of its own.
    core::Result<void> start(std::function<void()> job);

    // Raised when `end` begins: a job that waits for something outside the
    // program (another program's end) stops waiting.
    bool ending() const;

    // Takes no more jobs, waits until those handed over have ended and joins
    // every worker. Never from one of its own jobs (a worker cannot join
    // itself); a second call does nothing.
    void end();

    // Jobs handed over and not yet ended (waiting or running), and the
    // workers made and not yet joined: for the tests and the diagnostics.
    std::size_t jobs() const;
    std::size_t threads() const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace platform
