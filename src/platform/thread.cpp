#include "platform/thread.h"

#include <system_error>
#include <thread>

#include "platform/fs.h"
#include "platform/per_system.h"

namespace platform {

namespace {

constexpr std::size_t kFittedNameBytes = 15;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string fit_thread_name(std::string_view name) {
    if (name.size() <= kFittedNameBytes) return std::string(name);
    std::size_t end = kFittedNameBytes;
    while (end > 0 && is_continuation_byte(name[end])) --end;
    return std::string(name.substr(0, end));
}

core::Result<void> start_named_thread(std::string_view name, std::function<void()> body) {
    try {
        std::thread thread([fitted = fit_thread_name(name), body = std::move(body)]() mutable {
            detail::name_current_thread(fitted);
            body();
        });
        thread.detach();
    } catch (const std::system_error& error) {
        return system_error("Could not start the " + std::string(name) + " thread", error.code().value());
    }
    return core::success();
}

}  // namespace platform
