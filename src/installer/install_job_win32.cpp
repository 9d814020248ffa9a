#include "installer/install_job.h"

#include <fmt/format.h>

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <string>

#include "core/json_file.h"
#include "core/uuid.h"
#include "installer/windows_entries.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/windows_text.h"

namespace installer {

namespace {

std::string shown(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

// The final path of an open file, as the file system resolves it.
std::optional<std::wstring> final_path(const std::filesystem::path& path) {
    platform::Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.is_open()) return std::nullopt;
    std::wstring buffer(512, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n + 1);
    }
}

#ifdef OSTREL_TEST_HOOKS
// Test builds: with OSTREL_TEST_INSTALL_GATE set, the job holds with its
// temporary copy written until the file it names exists, so that a test can
// end the process mid-install.
void hold_at_test_gate() {
    const auto gate = platform::env_var("OSTREL_TEST_INSTALL_GATE");
    if (!gate || gate->empty()) return;
    while (GetFileAttributesW(platform::path_from_utf8(*gate).c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(20);
}
#endif

// Uninitialises COM on this thread when it goes.
struct ComApartment {
    ComApartment() = default;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() { CoUninitialize(); }
};

}  // namespace

core::Result<void> ensure_plain_directory(const std::filesystem::path& path) {
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS)
            return core::Error{fmt::format("Could not create {}: {}", shown(path), win32_text(code))};
    }
    // The attributes of what stands there itself: a link is not followed.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return core::Error{fmt::format("Could not use {}: {}", shown(path), win32_text(GetLastError()))};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return core::Error{fmt::format("Could not use {}: {}", shown(path), kNoRedirection)};
    return core::success();
}

core::Result<void> check_plain_directory_if_present(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // The Windows code, so that the caller can tell a missing path.
        const DWORD code = GetLastError();
        return core::Error{win32_text(code), static_cast<int>(code)};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return core::Error{kNoRedirection};
    return core::success();
}

core::Result<platform::FileLock> acquire_setup_lock(const std::filesystem::path& local_app_data) {
    const auto data = data_folder_path(local_app_data);
    TRY(ensure_plain_directory(data));
    return lock_setup_file(data, [](const core::Error&) {
        // The lock's own failure leaves the system's code in place.
        return win32_text(GetLastError());
    });
}

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto first = final_path(a);
    if (!first) return false;
    const auto second = final_path(b);
    if (!second) return false;
    return std::filesystem::path(*first) == std::filesystem::path(*second);
}

core::Result<void> install(const InstallPaths& paths, bool desktop_shortcut, const StepReporter& report) {
    report(0);
    if (const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(result))
        return core::Error{fmt::format("Could not open Windows shortcut services: {}", hresult_text(result))};
    const ComApartment apartment;
    const auto start_menu = TRY(known_folder_path(KnownFolder::Programs));
    // A job without the desktop option never asks where the desktop is.
    std::optional<std::filesystem::path> desktop;
    if (desktop_shortcut) desktop = TRY(known_folder_path(KnownFolder::Desktop));

    // Released (closed) before COM, on every way out.
    const auto lock = TRY(acquire_setup_lock(paths.local_app_data));
    const auto install_dir = paths.installed_exe.parent_path();
    TRY(ensure_plain_directory(programs_root_path(paths.local_app_data)));
    TRY(ensure_plain_directory(install_dir));
    // What killed jobs left would otherwise keep the install folder for ever.
    core::remove_leftover_temporary_files(install_dir, ".exe", ".setup-");
    for (const auto& folder : {std::optional(start_menu), desktop}) {
        if (folder) core::remove_leftover_temporary_files(*folder, ".lnk", ".ostrel-");
    }
    report(1);

    // Setup started from the installed copy repairs without copying.
    if (!is_same_file(paths.current_exe, paths.installed_exe)) {
        const auto temporary =
            install_dir / platform::path_from_utf8(".setup-" + core::Uuid::random_v4().hyphenated() + ".exe");
        auto placed = [&]() -> core::Result<void> {
            if (!CopyFileW(paths.current_exe.c_str(), temporary.c_str(), TRUE)) {
                return core::Error{fmt::format("Could not copy Ostrel Companion into the installation folder: {}",
                                               win32_text(GetLastError()))};
            }
#ifdef OSTREL_TEST_HOOKS
            hold_at_test_gate();
#endif
            // A running installed copy keeps its file open: the rename fails.
            if (!MoveFileExW(temporary.c_str(), paths.installed_exe.c_str(), MOVEFILE_REPLACE_EXISTING))
                return core::Error{fmt::format(kReplaceFailed, win32_text(GetLastError()))};
            return core::success();
        }();
        DeleteFileW(temporary.c_str());
        TRY(placed);
    }
    report(2);

    TRY(create_shortcut(start_menu / platform::path_from_utf8(kShortcutName), paths.installed_exe));
    if (auto folder = desktop_dir_if_distinct(desktop, start_menu))
        TRY(create_shortcut(*folder / platform::path_from_utf8(kShortcutName), paths.installed_exe));
    report(3);

    return register_installed_app(paths.installed_exe);
}

}  // namespace installer
