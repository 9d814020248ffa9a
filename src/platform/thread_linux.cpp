#include "platform/thread.h"

#include <pthread.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/fs.h"

namespace platform {

namespace {

constexpr std::size_t kMaxThreadNameBytes = 15;

}  // namespace

core::Result<void> start_named_thread(std::string_view name, std::function<void()> body) {
    try {
        std::thread thread([fitted = fit_thread_name(name), body = std::move(body)]() mutable {
            // A name the system refuses only leaves the process's own name.
            (void)::pthread_setname_np(::pthread_self(), fitted.c_str());
            body();
        });
        thread.detach();
    } catch (const std::system_error& error) {
        return system_error("Could not start the " + std::string(name) + " thread", error.code().value());
    }
    return core::success();
}

std::string current_thread_name() {
    char buffer[kMaxThreadNameBytes + 1] = {};
    if (::pthread_getname_np(::pthread_self(), buffer, sizeof buffer) != 0) return {};
    return buffer;
}

}  // namespace platform
