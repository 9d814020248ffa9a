#pragma once
// Removal in two processes. The first (started with --uninstall) copies
// itself into the application-data folder as "uninstall-{uuid}" and starts
// that copy with --finish-uninstall. The copy removes launchers, the
// Installed-apps entry and the installed executable, puts the entry and the
// launchers back when the executable cannot go, and has itself deleted
// after it exits. The member's data is never touched.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "core/system_words.h"

namespace installer {

inline constexpr const char* kRemoved = "Ostrel Companion was removed. Your clips and settings are still available.";
inline constexpr const char* kNotAHelper = core::kSystemWords.removal_not_from_helper;

// The first process: copies the running executable to a new helper file in
// the application-data folder and starts it with --finish-uninstall.
core::Result<void> start_removal_helper(const std::filesystem::path& local_app_data);

// The helper's whole run, ending with the final notice on success.
core::Result<void> finish_uninstall();

// Whether a file name is that of a helper copy: "uninstall-" and a UUID
// (32 digits, hyphenated, in braces, or after "urn:uuid:"), with no
// extension or ".exe".
bool is_uninstall_helper_name(std::string_view file_name);

// Whether `folder` is the application-data folder.
bool is_uninstall_helper_location(const std::filesystem::path& local_app_data, const std::filesystem::path& folder);

// Starts a detached /bin/sh that waits for this process to end and then
// deletes `helper`; the paths reach it only through its environment.
// Failures are ignored.
void schedule_helper_deletion(const std::filesystem::path& helper);

// Deletes one file: 0, or the errno of the failure. Tests put faults here.
using FileRemover = std::function<int(const std::filesystem::path&)>;
int remove_file_now(const std::filesystem::path& path);

struct RemovalFolders {
    std::filesystem::path local_app_data;
    std::filesystem::path start_menu;              // the menu's entries (empty: none found)
    std::optional<std::filesystem::path> desktop;  // none when it cannot be found
};

// Removes our launchers (menu first, then desktop), the Installed-apps
// entry and `installed_exe`, the executable last. When the executable cannot
// go, the entry and the removed launchers are put back.
core::Result<void> remove_installation(const std::filesystem::path& installed_exe, const RemovalFolders& folders,
                                       const FileRemover& remove = remove_file_now);

}  // namespace installer
