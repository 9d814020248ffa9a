#pragma once
// Where an installation lives, how its folders are found, and what the
// install job tells the setup window.
//
// On Linux every folder is derived from the one application-data resolver
// of the settings module: the user data folder is the parent of the
// application-data folder, so the two can never disagree. On Windows the
// folders are the shell's known folders (install_paths_win32.cpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/result.h"

namespace installer {

inline constexpr const char* kProgramsFolder = "Programs";
inline constexpr const char* kInstallFolder = "Ostrel Companion";
#ifdef _WIN32
inline constexpr const char* kInstalledName = "ostrel-companion.exe";
#else
inline constexpr const char* kInstalledName = "ostrel-companion";
#endif
inline constexpr const char* kSetupLockName = "setup.lock";

inline constexpr const char* kUserFolderUnavailable =
    "Could not resolve a user folder: XDG_DATA_HOME and HOME are unset or not absolute.";

struct InstallPaths {
    std::filesystem::path current_exe;     // the running executable
    std::filesystem::path local_app_data;  // the user data folder
    std::filesystem::path installed_exe;   // <local>/Programs/Ostrel Companion/ostrel-companion
};

// The user data folder ($XDG_DATA_HOME, else ~/.local/share; on Windows
// the LocalAppData known folder); none when it cannot be found. Creates
// nothing.
std::optional<std::filesystem::path> local_app_data_dir();

inline std::filesystem::path programs_root_path(const std::filesystem::path& local_app_data) {
    return local_app_data / kProgramsFolder;
}

inline std::filesystem::path install_dir_path(const std::filesystem::path& local_app_data) {
    return programs_root_path(local_app_data) / kInstallFolder;
}

inline std::filesystem::path installed_exe_path(const std::filesystem::path& local_app_data) {
    return install_dir_path(local_app_data) / kInstalledName;
}

// The application-data folder that holds setup.lock and the removal helper.
inline std::filesystem::path data_folder_path(const std::filesystem::path& local_app_data) {
    return local_app_data / "Ostrel Companion";
}

// True when the installed copy exists as a regular file (links followed).
inline bool is_installed() {
    const auto local = local_app_data_dir();
    if (!local) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(installed_exe_path(*local), ec);
}

// The user data folder, or kUserFolderUnavailable (on Windows the known
// folder's own failure).
core::Result<std::filesystem::path> local_app_data();

// The menu's folder of desktop entries: <local>/applications.
std::filesystem::path start_menu_dir(const std::filesystem::path& local_app_data);

inline constexpr const char* kDesktopUnavailable = "Could not resolve a user folder: HOME is unset or not absolute.";

// The desktop folder as the member's user-dirs.dirs names it, else
// $HOME/Desktop; none when the member turned the desktop folder off (it
// names the home folder itself), so no launcher lands among the member's
// files.
core::Result<std::optional<std::filesystem::path>> desktop_dir();
// The desktop folder a user-dirs.dirs text names, with "$HOME" standing for
// `home`; none when it names none.
std::optional<std::filesystem::path> desktop_from_user_dirs(std::string_view text, const std::filesystem::path& home);

// What the install job reports to the setup window.
struct SetupProgress {
    std::uint8_t step = 0;  // 0 prepare, 1 copy, 2 shortcuts, 3 installed-apps entry
};
struct SetupFinished {
    core::Result<void> result;
};
using SetupEvent = std::variant<SetupProgress, SetupFinished>;

enum class SetupBoxStyle {
    QuestionYesNo,  // Yes and No, No the default
    Information,    // OK
};

// A message box with no owner window and the caption "Ostrel Companion
// Setup"; true exactly when the user answered Yes. Without a display the
// terminal stands in (platform/message_box.h); none when a question could
// be asked nowhere.
std::optional<bool> setup_message_box(std::string_view text, SetupBoxStyle style);

// The error box the program's entry shows for an installer failure
// (caption "Ostrel Companion").
void show_installer_error(std::string_view text);

}  // namespace installer
