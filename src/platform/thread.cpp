#include "platform/thread.h"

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

}  // namespace platform
