#pragma once
// Whether a thread of this process sleeps in the kernel (blocked on a lock,
// a condition, a full pipe, a join): how a test sees that a call blocks,
// instead of guessing how long it would take not to.

#include <chrono>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#endif

namespace testing_support {

#ifdef _WIN32
using ThreadId = unsigned long;

// The calling thread's id, as `thread_sleeps` takes it.
inline ThreadId this_thread_id() { return ::GetCurrentThreadId(); }

// Windows tells no thread's state directly: a thread that used no cycles
// across a short pause is taken to wait. Where the cycle count cannot be
// read (Wine), the thread is taken to wait: the test then goes on without
// knowing that it does.
inline bool thread_sleeps(ThreadId thread) {
    if (thread == 0) return false;
    HANDLE handle = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread);
    if (!handle) return false;
    ULONG64 before = 0;
    ULONG64 after = 0;
    const bool read = ::QueryThreadCycleTime(handle, &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pause the cycle count is compared across
    const bool read_again = ::QueryThreadCycleTime(handle, &after);
    ::CloseHandle(handle);
    return !read || !read_again || before == after;
}
#else
using ThreadId = pid_t;

// The calling thread's id, as `thread_sleeps` takes it.
inline ThreadId this_thread_id() { return ::gettid(); }

inline bool thread_sleeps(ThreadId thread) {
    if (thread <= 0) return false;
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "tid (name) S ...": the name may hold spaces and parentheses.
    const auto end = text.rfind(')');
    return end != std::string::npos && text.size() > end + 2 && text[end + 2] == 'S';
}
#endif

}  // namespace testing_support
