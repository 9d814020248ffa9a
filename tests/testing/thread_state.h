#pragma once
// Whether a thread of this process sleeps in the kernel (blocked on a lock,
// a condition, a full pipe, a join): how a test sees that a call blocks,
// instead of guessing how long it would take not to.

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

// The calling thread's id, as `thread_sleeps` takes it.
inline pid_t this_thread_id() { return ::gettid(); }

inline bool thread_sleeps(pid_t thread) {
    if (thread <= 0) return false;
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "tid (name) S ...": the name may hold spaces and parentheses.
    const auto end = text.rfind(')');
    return end != std::string::npos && text.size() > end + 2 && text[end + 2] == 'S';
}

}  // namespace testing_support
