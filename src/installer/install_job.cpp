#include "installer/install_job.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "core/json_file.h"
#include "core/uuid.h"
#include "installer/desktop_entries.h"
#include "installer/os_text.h"
#include "platform/env.h"
#include "platform/file_stat.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace installer {

namespace {

std::filesystem::path without_trailing_separator(std::filesystem::path path) {
    while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    return path;
}

#ifdef OSTREL_TEST_HOOKS
// Test builds: with OSTREL_TEST_INSTALL_GATE set, the job holds with its
// temporary copy written until the file it names exists, so that a test can
// act on the program while an install is under way.
void hold_at_test_gate() {
    const auto gate = platform::env_var("OSTREL_TEST_INSTALL_GATE");
    if (!gate || gate->empty()) return;
    std::error_code ec;
    while (!std::filesystem::exists(platform::path_from_utf8(*gate), ec))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
#endif

}  // namespace

core::Result<void> ensure_plain_directory(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directory(path, ec);
    // Something already standing there (a file, a link) is judged below.
    if (ec && ec.value() != EEXIST) {
        return core::Error{fmt::format("Could not create {}: {}", platform::path_to_utf8(path), os_text(ec.value()))};
    }
    auto info = platform::stat_no_follow(path);
    if (!info)
        return core::Error{fmt::format("Could not use {}: {}", platform::path_to_utf8(path), os_text(info.error()))};
    if (info->kind != platform::FileKind::Directory) {
        return core::Error{fmt::format("Could not use {}: {}", platform::path_to_utf8(path), kNoRedirection)};
    }
    return core::success();
}

core::Result<void> ensure_folders(const std::filesystem::path& path, std::vector<std::filesystem::path>* created) {
    // The missing levels, deepest first; a link counts as present.
    std::vector<std::filesystem::path> missing;
    for (auto level = without_trailing_separator(path.lexically_normal()); level.has_relative_path();
         level = level.parent_path()) {
        std::error_code ec;
        if (std::filesystem::symlink_status(level, ec).type() != std::filesystem::file_type::not_found) break;
        missing.push_back(level);
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        std::error_code ec;
        if (std::filesystem::create_directory(*level, ec) && created) created->push_back(*level);
        if (ec && ec.value() != EEXIST) {
            return core::Error{fmt::format("Could not create {}: {}", level->string(), os_text(ec.value()))};
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        // A file in a folder's place: nothing failed to be created, the
        // folder cannot be used.
        return core::Error{
            fmt::format("Could not use {}: {}", platform::path_to_utf8(path), os_text(ec ? ec.value() : ENOTDIR))};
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
    TRY(ensure_folders(local_app_data));
    const auto data = data_folder_path(local_app_data);
    TRY(ensure_plain_directory(data));
    return lock_setup_file(data, [](const core::Error& error) { return os_text(error); });
}

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    const auto first = std::filesystem::canonical(a, ec);
    if (ec) return false;
    const auto second = std::filesystem::canonical(b, ec);
    if (ec) return false;
    return first == second;
}

bool installed_copy_running(const std::filesystem::path& installed_exe) {
    const int self = platform::current_process_id();
    const int parent = platform::parent_process_id();
    for (int pid : platform::processes_running(installed_exe)) {
        if (pid != self && pid != parent) return true;
    }
    return false;
}

void remove_stale_setup_files(const std::filesystem::path& local_app_data,
                              const std::optional<std::filesystem::path>& desktop) {
    const auto install_dir = install_dir_path(local_app_data);
    core::remove_leftover_temporary_files(install_dir, "", ".setup-");
    for (const auto& folder : {std::optional(install_dir), std::optional(start_menu_dir(local_app_data)), desktop,
                               std::optional(icon_path(local_app_data).parent_path())}) {
        if (folder) core::remove_leftover_temporary_files(*folder, ".tmp", ".ostrel-");
    }
    // A helper still running (this one, or one that has not reached the
    // lock yet) keeps its file; it has its own deletion on the way.
    const auto data = data_folder_path(local_app_data);
    auto data_info = platform::stat_no_follow(data);
    if (!data_info || data_info->kind != platform::FileKind::Directory) return;
    std::error_code ec;
    std::filesystem::directory_iterator it(data, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = platform::path_to_utf8(it->path().filename());
        constexpr std::string_view prefix = "uninstall-";
        if (!name.starts_with(prefix)) continue;
        const std::string_view id_text = std::string_view(name).substr(prefix.size());
        const auto id = core::Uuid::parse(id_text);
        if (!id || id->hyphenated() != id_text) continue;
        auto info = platform::stat_no_follow(it->path());
        if (!info || info->kind != platform::FileKind::Regular) continue;
        if (platform::processes_running(it->path()).empty()) (void)platform::remove_file(it->path());
    }
}

core::Result<void> install(const InstallPaths& paths, bool desktop_shortcut, const StepReporter& report) {
    report(0);
    const auto start_menu = start_menu_dir(paths.local_app_data);
    // A job without the desktop option never asks where the desktop is.
    std::optional<std::filesystem::path> desktop;
    if (desktop_shortcut) desktop = TRY(desktop_dir());

    const auto lock = TRY(acquire_setup_lock(paths.local_app_data));
    const auto install_dir = paths.installed_exe.parent_path();
    // What this job makes, so that removal can take it away again.
    std::vector<std::filesystem::path> created;
    for (const auto& folder : {programs_root_path(paths.local_app_data), install_dir}) {
        auto before = platform::stat_no_follow(folder);
        TRY(ensure_plain_directory(folder));
        if (!before && platform::is_not_found(before.error())) created.push_back(folder);
    }
    remove_stale_setup_files(paths.local_app_data, desktop);
    report(1);

    // Setup started from the installed copy repairs without copying.
    if (!is_same_file(paths.current_exe, paths.installed_exe)) {
        // A running copy keeps its old image once the file is replaced: the
        // member would go on with the old version, and its repair and the
        // next start would trip over each other. Refused as a busy file.
        if (installed_copy_running(paths.installed_exe))
            return core::Error{fmt::format(kReplaceFailed, os_text(ETXTBSY))};
        const auto temporary = install_dir / (".setup-" + core::Uuid::random_v4().hyphenated());
        auto placed = [&]() -> core::Result<void> {
            auto copied = platform::copy_to_new_file(paths.current_exe, temporary);
            if (!copied) {
                return core::Error{fmt::format("Could not copy Ostrel Companion into the installation folder: {}",
                                               os_text(copied.error()))};
            }
#ifdef OSTREL_TEST_HOOKS
            hold_at_test_gate();
#endif
            auto renamed = platform::rename_replacing(temporary, paths.installed_exe);
            if (renamed) renamed = platform::sync_directory(install_dir);
            if (!renamed) {
                return core::Error{fmt::format(kReplaceFailed, os_text(renamed.error()))};
            }
            return core::success();
        }();
        (void)platform::remove_file(temporary);
        TRY(placed);
    }
    report(2);

    TRY(ensure_folders(icon_path(paths.local_app_data).parent_path(), &created));
    TRY(install_icon(paths.local_app_data));
    // The menu's folder and the desktop may not exist yet on a fresh account.
    for (const auto& folder : {std::optional(start_menu), desktop_dir_if_distinct(desktop, start_menu)}) {
        if (!folder) continue;
        TRY(ensure_folders(*folder, &created));
        TRY(create_shortcut(*folder / kShortcutName, paths.installed_exe));
    }
    report(3);

    return register_installed_app(start_menu, paths.installed_exe, created);
}

}  // namespace installer
