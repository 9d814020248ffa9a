/*
 * Removes the installed program on Windows with two processes, since a running executable cannot
 * delete its own file. start_removal_helper copies the current program into the data folder under
 * a random name and starts the copy. There finish_uninstall checks that it is the helper, arranges
 * for its own file to be deleted, takes the setup lock and calls remove_installation. That removes
 * the shortcuts, then the installed-app entry, then the program, and a failure on the way tries to
 * put back what was already removed.
 */
#include "installer/removal.h"

#include <fmt/format.h>

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <string>
#include <vector>

#include "core/json_file.h"
#include "core/uuid.h"
#include "installer/install_job.h"
#include "installer/install_paths.h"
#include "installer/windows_entries.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/windows_text.h"

namespace installer {

namespace {

constexpr int kDeleteAttempts = 15;
constexpr DWORD kDeleteRetryWaitMs = 150;

std::string shown(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

// Errors that pass once another process lets go of the file; a code outside these three ends the
// retries at once.
bool is_retryable(int code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Calls CoUninitialize on each way out of its scope. Copying is deleted, as a second destructor
// would call it once too often.
struct ComApartment {
    ComApartment() = default;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() { CoUninitialize(); }
};

void roll_back_shortcuts(const std::vector<std::filesystem::path>& removed,
                         const std::filesystem::path& installed_exe) {
    for (const auto& shortcut : removed) {
        // Only where nothing stands now: a file put there meanwhile stays.
        if (GetFileAttributesW(shortcut.c_str()) == INVALID_FILE_ATTRIBUTES)
            (void)create_shortcut(shortcut, installed_exe);
    }
}

}  // namespace

int remove_file_now(const std::filesystem::path& path) {
    if (DeleteFileW(path.c_str())) return 0;
    return static_cast<int>(GetLastError());
}

// The process id and the path travel in the environment while the script stays constant, so quotes
// or spaces in the path cannot change what PowerShell parses. The program is named by its full
// path under system_dir.
HelperDeletion helper_deletion_command(const std::filesystem::path& system_dir, const std::filesystem::path& helper,
                                       std::uint32_t helper_pid) {
    HelperDeletion command;
    command.program = system_dir / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
    command.args = {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command", kHelperDeletionScript};
    command.env = {"OSTREL_SETUP_PID=" + std::to_string(helper_pid), "OSTREL_SETUP_HELPER=" + shown(helper)};
    return command;
}

void schedule_helper_deletion(const std::filesystem::path& helper) {
    auto system = known_folder_path(KnownFolder::System);
    if (!system) return;
    auto command = helper_deletion_command(*system, helper, GetCurrentProcessId());
#ifdef OSTREL_TEST_HOOKS
    // Test builds: a stand-in for PowerShell (Wine's runs nothing).
    if (auto stand_in = platform::env_var("OSTREL_TEST_POWERSHELL"); stand_in && !stand_in->empty())
        command.program = platform::path_from_utf8(*stand_in);
#endif
    // Nothing waits for it: its exit code would say nothing of the deletion.
    (void)start_program(command.program, command.args, CREATE_NO_WINDOW, command.env, nullptr);
}

core::Result<void> start_removal_helper(const std::filesystem::path& local_app_data) {
    const auto data = data_folder_path(local_app_data);
    TRY(ensure_plain_directory(data));
    // The name must satisfy is_uninstall_helper_name, or the started copy ends with kNotAHelper:
    // the prefix, a hyphenated UUID, then ".exe".
    const auto helper = data / platform::path_from_utf8("uninstall-" + core::Uuid::random_v4().hyphenated() + ".exe");
    DWORD code = ERROR_SUCCESS;
    auto exe = platform::current_executable();
    if (!exe) {
        code = ERROR_FILE_NOT_FOUND;
    } else if (!CopyFileW(exe->c_str(), helper.c_str(), TRUE)) {
        code = GetLastError();
    } else {
        code = start_program(helper, {"--finish-uninstall"}, 0, {}, nullptr);
    }
    if (code != ERROR_SUCCESS) {
        DeleteFileW(helper.c_str());
        return core::Error{fmt::format("Could not start the Ostrel Companion uninstaller: {}", win32_text(code))};
    }
    return core::success();
}

// A shortcut or entry that cannot be removed stops the work while the program is still in place.
// The list holds just the shortcuts deleted in this call, so a rollback touches no others.
core::Result<void> remove_installation(const std::filesystem::path& installed_exe, const RemovalFolders& folders,
                                       const FileRemover& remove) {
    std::vector<std::filesystem::path> removed;
    for (const auto& folder : {std::optional(folders.start_menu), folders.desktop}) {
        if (!folder || folder->empty()) continue;
        const auto shortcut = *folder / platform::path_from_utf8(kShortcutName);
        const auto target = read_shortcut_target(shortcut);
        // Shortcuts that start something else, or cannot be read, stay.
        if (!target || !is_our_target(*target, installed_exe)) continue;
        if (const int code = remove(shortcut); code != 0) {
            roll_back_shortcuts(removed, installed_exe);
            return core::Error{
                fmt::format("Could not remove {}: {}", shown(shortcut), win32_text(static_cast<DWORD>(code)))};
        }
        removed.push_back(shortcut);
    }

    if (auto cleared = delete_installed_app_entry(); !cleared) {
        roll_back_shortcuts(removed, installed_exe);
        return cleared;
    }

    int code = 0;
    for (int attempt = 1; attempt <= kDeleteAttempts; ++attempt) {
        code = remove(installed_exe);
        // A program already gone counts as removed.
        if (code == 0 || is_missing(static_cast<DWORD>(code))) {
            code = 0;
            break;
        }
        if (!is_retryable(code) || attempt == kDeleteAttempts) break;
        Sleep(kDeleteRetryWaitMs);
    }
    if (code != 0) {
        std::string message = fmt::format("Could not remove Ostrel Companion. Close the app and try again.\n\n{}",
                                          win32_text(static_cast<DWORD>(code)));
        // The entry is written back first, then the shortcuts. If the entry cannot be restored,
        // that error is added below the first one instead of replacing it.
        if (auto restored = register_installed_app(installed_exe); !restored) {
            message = fmt::format("{}\n\n{}", message, restored.error().message);
        }
        roll_back_shortcuts(removed, installed_exe);
        return core::Error{std::move(message)};
    }
    return core::success();
}

core::Result<void> finish_uninstall() {
    const auto local = TRY(known_folder_path(KnownFolder::LocalAppData));
    auto exe = platform::current_executable();
    if (!exe) return core::Error{win32_text(ERROR_FILE_NOT_FOUND)};

    const auto folder = exe->parent_path();
    // This test must come before schedule_helper_deletion, which is given the running program's
    // own path: run from the installed program, it would schedule that file for deletion while its
    // entries stay.
    if (!is_uninstall_helper_name(shown(exe->filename())) || folder.empty() ||
        !is_uninstall_helper_location(local, folder)) {
        return core::Error{kNotAHelper};
    }
    schedule_helper_deletion(*exe);

    if (const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(result))
        return core::Error{fmt::format("Could not open Windows shortcut services: {}", hresult_text(result))};
    // Made only after CoInitializeEx succeeded, and destroyed after the block below, so COM stays
    // open for all the shortcut work.
    const ComApartment apartment;
    {
        // The lock lives to the end of this block and is released before the message box, so a box
        // left open does not hold it.
        const auto lock = TRY(acquire_setup_lock(local));
        const auto install_dir = install_dir_path(local);
        // The outer folder is checked first. If it is missing the inner one is too, so the loop
        // ends and the entries are still cleared; another error returns before anything is
        // uninstalled.
        for (const auto& path : {programs_root_path(local), install_dir}) {
            auto plain = check_plain_directory_if_present(path);
            if (plain) continue;
            if (is_missing(static_cast<DWORD>(plain.error().system_code))) break;
            return core::Error{fmt::format("Could not use {}: {}", shown(path), plain.error().message)};
        }

        RemovalFolders folders;
        folders.local_app_data = local;
        // A folder the shell cannot name holds no shortcut of ours.
        if (auto programs = known_folder_path(KnownFolder::Programs)) folders.start_menu = *programs;
        if (auto desktop = known_folder_path(KnownFolder::Desktop)) folders.desktop = *desktop;
        TRY(remove_installation(installed_exe_path(local), folders));
        // Only an empty folder goes: files others put there keep it. A
        // killed install's partial copy is ours, and would keep it too.
        core::remove_leftover_temporary_files(install_dir, ".exe", ".setup-");
        RemoveDirectoryW(install_dir.c_str());
    }
    (void)setup_message_box(kRemoved, SetupBoxStyle::Information);
    return core::success();
}

}  // namespace installer
