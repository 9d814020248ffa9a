#include "installer/removal.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/uuid.h"
#include "installer/desktop_entries.h"
#include "installer/install_job.h"
#include "installer/install_paths.h"
#include "installer/os_text.h"
#include "platform/env.h"
#include "platform/file_stat.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace installer {

namespace {

constexpr int kDeleteAttempts = 15;
constexpr auto kDeleteRetryWait = std::chrono::milliseconds(150);

// Waits for the helper (by the process id in its environment) to end,
// a zombie counting as ended, then deletes the helper's file. Both values
// arrive as environment variables, never as part of this text.
constexpr const char* kHelperDeletionScript =
    "while s=$(cat \"/proc/$OSTREL_SETUP_PID/stat\" 2>/dev/null); do "
    "state=${s##*) }; "
    "case $state in Z*|X*) break;; esac; "
    "sleep 0.2; "
    "done; "
    "rm -f -- \"$OSTREL_SETUP_HELPER\"";

bool is_retryable(int code) { return code == EACCES || code == EPERM || code == EBUSY || code == ETXTBSY; }

void roll_back_shortcuts(const std::vector<std::filesystem::path>& removed,
                         const std::filesystem::path& installed_exe) {
    for (const auto& shortcut : removed) {
        // Only where nothing stands now: a file put there meanwhile stays.
        if (!platform::stat_no_follow(shortcut)) (void)create_shortcut(shortcut, installed_exe);
    }
}

// The folders an install recorded as its own, deepest first, each removed
// when it is empty. Only folders an install can make are considered,
// whatever the record says.
void remove_created_folders(const std::vector<std::filesystem::path>& created,
                            const std::filesystem::path& installed_exe, const RemovalFolders& folders) {
    std::vector<std::filesystem::path> ours = {installed_exe.parent_path(), installed_exe.parent_path().parent_path(),
                                               folders.start_menu};
    if (folders.desktop) ours.push_back(*folders.desktop);
    // The icon's folders, up to the user data folder (never it).
    const auto icon_folder = icon_path(folders.local_app_data).parent_path();
    const auto below = icon_folder.lexically_relative(folders.local_app_data);
    auto level = icon_folder;
    for (auto part = below.begin(); part != below.end(); ++part, level = level.parent_path()) ours.push_back(level);
    auto plain_form = [](std::filesystem::path p) {
        p = p.lexically_normal();
        while (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
        return p;
    };
    for (auto& folder : ours) folder = plain_form(folder);
    std::vector<std::filesystem::path> removable;
    for (const auto& folder : created) {
        const auto plain = plain_form(folder);
        if (std::find(ours.begin(), ours.end(), plain) != ours.end()) removable.push_back(plain);
    }
    auto depth = [](const std::filesystem::path& p) { return std::distance(p.begin(), p.end()); };
    std::sort(removable.begin(), removable.end(), [&](const auto& a, const auto& b) { return depth(a) > depth(b); });
    for (const auto& folder : removable) {
        auto info = platform::stat_no_follow(folder);
        std::error_code ec;
        // A link is not ours to remove; a folder with anything in it stays.
        if (info && info->kind == platform::FileKind::Directory) std::filesystem::remove(folder, ec);
    }
}

}  // namespace

int remove_file_now(const std::filesystem::path& path) {
    auto removed = platform::remove_file(path);
    if (removed) return 0;
    return removed.error().system_code != 0 ? removed.error().system_code : EIO;
}

core::Result<void> start_removal_helper(const std::filesystem::path& local_app_data) {
    TRY(ensure_folders(local_app_data));
    const auto data = data_folder_path(local_app_data);
    TRY(ensure_plain_directory(data));
    const auto helper = data / ("uninstall-" + core::Uuid::random_v4().hyphenated());
    auto started = [&]() -> core::Result<void> {
        const auto exe = TRY(platform::current_executable());
        TRY(platform::copy_to_new_file(exe, helper));
        // Our working folder and standard streams: run from a terminal, the
        // helper's messages reach it.
        std::error_code ec;
        auto working = std::filesystem::current_path(ec);
        if (ec) working = data;
        return platform::spawn_detached_in(helper, {"--finish-uninstall"}, working);
    }();
    if (!started) {
        (void)platform::remove_file(helper);
        return core::Error{
            fmt::format("Could not start the Ostrel Companion uninstaller: {}", os_text(started.error()))};
    }
    return core::success();
}

void schedule_helper_deletion(const std::filesystem::path& helper) {
    (void)platform::spawn_detached({"/bin/sh", "-c", kHelperDeletionScript, "ostrel-companion-cleanup"},
                                   {"OSTREL_SETUP_PID=" + std::to_string(platform::current_process_id()),
                                    "OSTREL_SETUP_HELPER=" + platform::path_to_utf8(helper)});
}

core::Result<void> remove_installation(const std::filesystem::path& installed_exe, const RemovalFolders& folders,
                                       const FileRemover& remove) {
    std::vector<std::filesystem::path> removed;
    for (const auto& folder : {std::optional(folders.start_menu), folders.desktop}) {
        if (!folder) continue;
        const auto shortcut = *folder / kShortcutName;
        const auto target = read_shortcut_target(shortcut);
        // Launchers that start something else, or cannot be read, stay.
        if (!target || !is_our_target(*target, installed_exe)) continue;
        if (const int code = remove(shortcut); code != 0 && code != ENOENT) {
            roll_back_shortcuts(removed, installed_exe);
            return core::Error{fmt::format("Could not remove {}: {}", platform::path_to_utf8(shortcut), os_text(code))};
        }
        removed.push_back(shortcut);
    }

    // Read before the entry goes: a rollback writes it back with them.
    const auto created_folders = read_created_folders(folders.start_menu);
    if (auto cleared = delete_installed_app_entry(folders.start_menu); !cleared) {
        roll_back_shortcuts(removed, installed_exe);
        return cleared;
    }
    // The icon goes with the entries, before the program: a failure never
    // leaves an entry without its icon or the program without its entries.
    const bool icon_removed = remove_icon(folders.local_app_data);

    int code = 0;
    for (int attempt = 1; attempt <= kDeleteAttempts; ++attempt) {
        // A running copy would go on from a deleted file with no entries
        // left; it counts as a busy file until it ends.
        code = installed_copy_running(installed_exe) ? ETXTBSY : remove(installed_exe);
        if (code == 0 || code == ENOENT) {
            code = 0;
            break;
        }
        if (!is_retryable(code) || attempt == kDeleteAttempts) break;
        std::this_thread::sleep_for(kDeleteRetryWait);
    }
    if (code != 0) {
        std::string message =
            fmt::format("Could not remove Ostrel Companion. Close the app and try again.\n\n{}", os_text(code));
        if (auto restored = register_installed_app(folders.start_menu, installed_exe, created_folders); !restored) {
            message = fmt::format("{}\n\n{}", message, restored.error().message);
        }
        if (icon_removed) (void)install_icon(folders.local_app_data);
        roll_back_shortcuts(removed, installed_exe);
        return core::Error{std::move(message)};
    }
    remove_created_folders(created_folders, installed_exe, folders);
    return core::success();
}

core::Result<void> finish_uninstall() {
    const auto local = TRY(local_app_data());
    auto exe = platform::current_executable();
    if (!exe) return core::Error{os_text(exe.error())};

    const auto folder = exe->parent_path();
    if (!is_uninstall_helper_name(platform::path_to_utf8(exe->filename())) || folder.empty() ||
        !is_uninstall_helper_location(local, folder)) {
        return core::Error{kNotAHelper};
    }
    schedule_helper_deletion(*exe);

    std::optional<platform::FileLock> lock;
    lock.emplace(TRY(acquire_setup_lock(local)));
    const auto install_dir = install_dir_path(local);
    const auto installed_exe = installed_exe_path(local);
    for (const auto& path : {programs_root_path(local), install_dir}) {
        auto plain = check_plain_directory_if_present(path);
        if (plain) continue;
        if (plain.error().system_code == ENOENT) break;
        return core::Error{fmt::format("Could not use {}: {}", platform::path_to_utf8(path), plain.error().message)};
    }

    RemovalFolders folders;
    folders.local_app_data = local;
    folders.start_menu = start_menu_dir(local);
    // A desktop that cannot be found, or is turned off, holds no launcher of ours.
    if (auto desktop = desktop_dir()) folders.desktop = *desktop;
    // What killed runs left would otherwise keep the install folder for ever.
    remove_stale_setup_files(local, folders.desktop);
    TRY(remove_installation(installed_exe, folders));

    // Only an empty folder goes: files others put there keep it.
    std::error_code ec;
    std::filesystem::remove(install_dir, ec);

    lock.reset();
    (void)setup_message_box(kRemoved, SetupBoxStyle::Information);
    return core::success();
}

}  // namespace installer
