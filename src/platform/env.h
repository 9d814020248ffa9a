#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace platform {

std::optional<std::string> env_var(const char* name);

// The per-user data folder: $XDG_DATA_HOME, else $HOME/.local/share; on
// Windows %LOCALAPPDATA%. A relative or empty value counts as unavailable.
std::optional<std::filesystem::path> user_data_dir();

// The full path of the running executable, as the kernel reports it.
core::Result<std::filesystem::path> current_executable();

}  // namespace platform
