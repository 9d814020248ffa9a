#pragma once
// The install job: puts the running executable in place as the installed
// copy, writes its launchers, icon and Installed-apps entry, under the setup
// lock. The same job installs, updates and repairs; repeating it is
// harmless. Also the folder, lock and same-file helpers removal shares.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "installer/install_paths.h"
#include "platform/file_lock.h"

namespace installer {

inline constexpr const char* kNoRedirection = "Expected a directory with no redirection";
// The first part of the setup lock's refusal; the lock's own cause follows.
inline constexpr const char* kSetupLockBusy =
    "Another installation or removal may be running. Try again after it closes.\n\n";

// Creates the folder (one level) when missing, then insists that what
// stands there is a folder and not a link: "Could not create {}: {}" or
// "Could not use {}: {}".
core::Result<void> ensure_plain_directory(const std::filesystem::path& path);

// Creates the folder and any missing parents, following links (the menu's
// and desktop folders may be links the member made): "Could not create {}:
// {}", or "Could not use {}: {}" when a file stands in a folder's place.
// The folders it made are added to `created`, outermost first.
core::Result<void> ensure_folders(const std::filesystem::path& path,
                                  std::vector<std::filesystem::path>* created = nullptr);

// Reads the path's own kind without following a link. A failure keeps its
// system code (ENOENT when the path or a folder above it is missing); a
// link or a non-folder fails with kNoRedirection.
core::Result<void> check_plain_directory_if_present(const std::filesystem::path& path);

// Takes "setup.lock" in the application-data folder, without waiting. The
// user data folder is created when missing.
core::Result<platform::FileLock> acquire_setup_lock(const std::filesystem::path& local_app_data);

// Takes "setup.lock" in the existing data folder; `open_failure` gives the
// system's part of the message when the file cannot be opened. (The
// systems' acquire_setup_lock share it.)
core::Result<platform::FileLock> lock_setup_file(const std::filesystem::path& data,
                                                 const std::function<std::string(const core::Error&)>& open_failure);

// Both paths resolve (links followed) to the same canonical path; false
// when either cannot be resolved.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The desktop folder unless it is the menu's folder (compared by their
// components, links not resolved).
std::optional<std::filesystem::path> desktop_dir_if_distinct(const std::optional<std::filesystem::path>& desktop,
                                                             const std::filesystem::path& start_menu);

// Whether a process other than this one and the one that started it runs
// the installed copy: the file cannot be replaced or removed under it (a
// removal helper's parent is the --uninstall process, on its way out).
bool installed_copy_running(const std::filesystem::path& installed_exe);

inline constexpr const char* kReplaceFailed =
    "Could not replace the installed copy. Close Ostrel Companion and run Setup again.\n\n{}";

// What killed installs and removals leave, swept with the setup lock held:
// partial copies ".setup-{uuid}" in the install folder, temporary entries
// and icons ".ostrel-{uuid}.tmp" beside the launchers, the entry and the
// icon, and removal helpers "uninstall-{uuid}" in the application-data
// folder that no process runs any more. Only those exact names, only plain
// files; never fails.
void remove_stale_setup_files(const std::filesystem::path& local_app_data,
                              const std::optional<std::filesystem::path>& desktop);

using StepReporter = std::function<void(std::uint8_t step)>;

// The job itself; `report` hears steps 0 to 3 as they are reached.
core::Result<void> install(const InstallPaths& paths, bool desktop_shortcut, const StepReporter& report);

// The body of the setup window's worker thread: runs the job, posting its
// steps and then exactly one Finished event through `post`.
using SetupEventSink = std::function<void(SetupEvent)>;
void install_worker(InstallPaths paths, bool desktop_shortcut, SetupEventSink post);

}  // namespace installer
