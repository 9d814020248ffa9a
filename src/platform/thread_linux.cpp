#include "platform/thread.h"

#include <pthread.h>

#include "platform/per_system.h"

namespace platform {

namespace {

constexpr std::size_t kMaxThreadNameBytes = 15;

}  // namespace

namespace detail {

void name_current_thread(const std::string& fitted) {
    // A name the system refuses only leaves the process's own name.
    (void)::pthread_setname_np(::pthread_self(), fitted.c_str());
}

}  // namespace detail

std::string current_thread_name() {
    char buffer[kMaxThreadNameBytes + 1] = {};
    if (::pthread_getname_np(::pthread_self(), buffer, sizeof buffer) != 0) return {};
    return buffer;
}

}  // namespace platform
