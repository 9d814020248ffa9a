#pragma once
// The application-data folder that holds every local file of the program,
// and the single-instance lock inside it.

#include <filesystem>
#include <optional>

#include "core/result.h"
#include "platform/file_lock.h"

namespace settings {

// "<user data folder>/Ostrel Companion"; none when the user data folder is
// unavailable. Read anew on every call; creates nothing.
std::optional<std::filesystem::path> app_data_dir();

// Takes runtime.lock, held until the returned lock is dropped (in practice
// at process exit). Fails at once when another copy holds it.
core::Result<platform::FileLock> acquire_instance_lock();

inline constexpr const char* kAppDataUnavailable =
    "The application data folder is unavailable (XDG_DATA_HOME and HOME are unset or not absolute).";

}  // namespace settings
