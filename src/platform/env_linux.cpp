/*
 * Answers queries for variables, the data folder and the program's path from the C library and
 * /proc, giving none or an error when there is no usable answer.
 */
#include "platform/env.h"

#include <cerrno>
#include <cstdlib>
#include <limits.h>
#include <unistd.h>

#include "platform/fs.h"

namespace platform {

std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> user_data_dir() {
    if (auto data = env_var("XDG_DATA_HOME"); data && !data->empty()) {
        std::filesystem::path p(*data);
        if (p.is_absolute()) return p;
        // A relative XDG_DATA_HOME is invalid; fall back as the base
        // directory rules say.
    }
    auto home = env_var("HOME");
    if (!home || home->empty()) return std::nullopt;
    std::filesystem::path p(*home);
    if (!p.is_absolute()) return std::nullopt;
    // HOME=/home/u gives /home/u/.local/share; whether the folder exists is not checked.
    return p / ".local" / "share";
}

core::Result<std::filesystem::path> current_executable() {
    char buffer[PATH_MAX + 1];
    // readlink adds no terminator and cuts a long path silently, so a result that fills all
    // PATH_MAX + 1 bytes is treated as too long.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n < 0) return system_error("Could not read the path of the running program", errno);
    if (static_cast<std::size_t>(n) >= sizeof buffer) {
        return system_error("Could not read the path of the running program", ENAMETOOLONG);
    }
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n)));
}

}  // namespace platform
