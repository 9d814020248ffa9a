#pragma once
// The per-system steps of platform code that is otherwise the same on every
// system (thread.cpp, fs.cpp): each backend file defines them its own way.
// Not for use outside the platform module.

#include <string>

namespace platform::detail {

// Names the calling thread `fitted` (already cut by fit_thread_name); a name
// the system refuses leaves the thread as it was.
void name_current_thread(const std::string& fitted);

// Closes a C runtime file descriptor: 0, or -1 with errno set.
int close_descriptor(int fd);

}  // namespace platform::detail
