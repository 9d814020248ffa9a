// The parts of platform/fs.h that are the same on every system.
#include "platform/fs.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace platform {

std::string system_error_suffix(int code) { return fmt::format(" (system error {}: {}).", code, std::strerror(code)); }

core::Error system_error(std::string sentence_without_period, int code) {
    return core::Error{std::move(sentence_without_period) + system_error_suffix(code), code};
}

bool is_not_found(const core::Error& error) { return error.system_code == ENOENT; }

core::Result<void> create_directories(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return system_error(fmt::format("Could not create the folder {}", path_to_utf8(path)), ec.value());
    return core::success();
}

}  // namespace platform
