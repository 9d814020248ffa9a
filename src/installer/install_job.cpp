#include "installer/install_job.h"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include "core/uuid.h"
#include "installer/desktop_entries.h"
#include "installer/os_text.h"
#include "platform/file_stat.h"
#include "platform/fs.h"

namespace installer {

namespace {

constexpr const char* kLockBusy = "Another installation or removal may be running. Try again after it closes.\n\n";

std::filesystem::path without_trailing_separator(std::filesystem::path path) {
    while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    return path;
}

}  // namespace

core::Result<void> ensure_plain_directory(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directory(path, ec);
    if (ec) return core::Error{fmt::format("Could not create {}: {}", path.string(), os_text(ec.value()))};
    auto info = platform::stat_no_follow(path);
    if (!info) return core::Error{fmt::format("Could not use {}: {}", path.string(), os_text(info.error()))};
    if (info->kind != platform::FileKind::Directory) {
        return core::Error{fmt::format("Could not use {}: {}", path.string(), kNoRedirection)};
    }
    return core::success();
}

core::Result<void> check_plain_directory_if_present(const std::filesystem::path& path) {
    auto info = platform::stat_no_follow(path);
    if (!info) {
        const int code = info.error().system_code;
        return core::Error{code != 0 ? os_text(code) : info.error().message, code};
    }
    if (info->kind != platform::FileKind::Directory) return core::Error{kNoRedirection};
    return core::success();
}

core::Result<platform::FileLock> acquire_setup_lock(const std::filesystem::path& local_app_data) {
    // A fresh account may have no user data folder yet.
    auto created = platform::create_directories(local_app_data);
    if (!created) {
        return core::Error{fmt::format("Could not create {}: {}", local_app_data.string(), os_text(created.error()))};
    }
    const auto data = data_folder_path(local_app_data);
    TRY(ensure_plain_directory(data));
    platform::LockFailure failure = platform::LockFailure::None;
    auto lock = platform::FileLock::try_acquire(data / kSetupLockName, failure);
    if (lock) return lock;
    switch (failure) {
        case platform::LockFailure::OpenFailed:
            return core::Error{fmt::format("Could not open the setup lock: {}", os_text(lock.error()))};
        case platform::LockFailure::WouldBlock:
            return core::Error{std::string(kLockBusy) + "lock acquisition failed because the operation would block"};
        default:
            return core::Error{std::string(kLockBusy) + "lock acquisition failed due to I/O error"};
    }
}

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    const auto first = std::filesystem::canonical(a, ec);
    if (ec) return false;
    const auto second = std::filesystem::canonical(b, ec);
    if (ec) return false;
    return first == second;
}

std::optional<std::filesystem::path> desktop_dir_if_distinct(const std::optional<std::filesystem::path>& desktop,
                                                             const std::filesystem::path& start_menu) {
    if (!desktop) return std::nullopt;
    if (without_trailing_separator(*desktop) == without_trailing_separator(start_menu)) return std::nullopt;
    return desktop;
}

core::Result<void> install(const InstallPaths& paths, bool desktop_shortcut, const StepReporter& report) {
    report(0);
    const auto start_menu = start_menu_dir(paths.local_app_data);
    // A job without the desktop option never asks where the desktop is.
    std::optional<std::filesystem::path> desktop;
    if (desktop_shortcut) desktop = TRY(desktop_dir());

    const auto lock = TRY(acquire_setup_lock(paths.local_app_data));
    const auto install_dir = paths.installed_exe.parent_path();
    TRY(ensure_plain_directory(programs_root_path(paths.local_app_data)));
    TRY(ensure_plain_directory(install_dir));
    report(1);

    // Setup started from the installed copy repairs without copying.
    if (!is_same_file(paths.current_exe, paths.installed_exe)) {
        const auto temporary = install_dir / (".setup-" + core::Uuid::random_v4().hyphenated());
        auto placed = [&]() -> core::Result<void> {
            auto copied = platform::copy_to_new_file(paths.current_exe, temporary);
            if (!copied) {
                return core::Error{fmt::format("Could not copy Ostrel Companion into the installation folder: {}",
                                               os_text(copied.error()))};
            }
            auto renamed = platform::rename_replacing(temporary, paths.installed_exe);
            if (renamed) renamed = platform::sync_directory(install_dir);
            if (!renamed) {
                return core::Error{fmt::format(
                    "Could not replace the installed copy. Close Ostrel Companion and run Setup again.\n\n{}",
                    os_text(renamed.error()))};
            }
            return core::success();
        }();
        (void)platform::remove_file(temporary);
        TRY(placed);
    }
    report(2);

    TRY(install_icon(paths.local_app_data));
    // The menu's folder and the desktop may not exist yet on a fresh account.
    for (const auto& folder : {std::optional(start_menu), desktop_dir_if_distinct(desktop, start_menu)}) {
        if (!folder) continue;
        auto created = platform::create_directories(*folder);
        if (!created) {
            return core::Error{fmt::format("Could not create {}: {}", folder->string(), os_text(created.error()))};
        }
        TRY(create_shortcut(*folder / kShortcutName, paths.installed_exe));
    }
    report(3);

    return register_installed_app(start_menu, paths.installed_exe);
}

void install_worker(InstallPaths paths, bool desktop_shortcut, SetupEventSink post) {
    auto result = install(paths, desktop_shortcut, [&](std::uint8_t step) { post(SetupProgress{step}); });
    post(SetupFinished{std::move(result)});
}

}  // namespace installer
