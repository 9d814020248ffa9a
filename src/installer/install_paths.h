#pragma once
// Where an installed copy lives.
//
// Interim until the installer is built: only the check the shell needs.

#include <filesystem>
#include <system_error>

#include "platform/env.h"

namespace installer {

// True when the installed copy "<data>/Programs/Ostrel Companion/ostrel-companion"
// exists as a regular file.
inline bool is_installed() {
    const auto data = platform::user_data_dir();
    if (!data) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(*data / "Programs" / "Ostrel Companion" / "ostrel-companion", ec);
}

}  // namespace installer
