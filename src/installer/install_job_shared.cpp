/*
 * Holds the parts of the install job that need no system calls of their own: telling the desktop
 * folder from the menu's, wording a failed lock attempt, and running the job for the setup window.
 * The three share no state. The data folder must exist before lock_setup_file runs, so
 * acquire_setup_lock creates it first.
 */
#include "installer/install_job.h"

#include <fmt/format.h>

#include <string>
#include <utility>

namespace installer {

namespace {

// Drops trailing separators, so that "/home/a/Desktop/" and "/home/a/Desktop" compare equal. The
// has_relative_path test stops at a root, which is its own parent and would loop for ever.
std::filesystem::path folder_without_separator(std::filesystem::path path) {
    while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    return path;
}

}  // namespace

std::optional<std::filesystem::path> desktop_dir_if_distinct(const std::optional<std::filesystem::path>& desktop,
                                                             const std::filesystem::path& start_menu) {
    if (!desktop) return std::nullopt;
    if (folder_without_separator(*desktop) == folder_without_separator(start_menu)) return std::nullopt;
    return desktop;
}

core::Result<platform::FileLock> lock_setup_file(const std::filesystem::path& data,
                                                 const std::function<std::string(const core::Error&)>& open_failure) {
    platform::LockFailure failure = platform::LockFailure::None;
    auto lock = platform::FileLock::try_acquire(data / kSetupLockName, failure);
    if (lock) return lock;
    switch (failure) {
        case platform::LockFailure::OpenFailed:
            // The Windows callback ignores its argument and reads GetLastError, so no other system
            // call may come between the failed attempt and this one.
            return core::Error{fmt::format("Could not open the setup lock: {}", open_failure(lock.error()))};
        case platform::LockFailure::WouldBlock:
            return core::Error{std::string(kSetupLockBusy) +
                               "lock acquisition failed because the operation would block"};
        case platform::LockFailure::None:
        case platform::LockFailure::Other:
            break;
    }
    return core::Error{std::string(kSetupLockBusy) + "lock acquisition failed due to I/O error"};
}

void install_worker(InstallPaths paths, bool desktop_shortcut, SetupEventSink post) {
    auto result = install(paths, desktop_shortcut, [&](std::uint8_t step) { post(SetupProgress{step}); });
    post(SetupFinished{std::move(result)});
}

}  // namespace installer
