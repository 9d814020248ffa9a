#pragma once
// The desktop's ways to the installed copy: the menu's desktop entry and the
// desktop launcher (both named "Ostrel Companion.desktop"), the hidden
// Installed-apps entry that carries the installation's values and the
// "Uninstall" action, and the icon in the user's hicolor theme.
//
// Every file is written whole under a temporary name in its folder and
// renamed into place, so none is ever seen half-written.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace installer {

inline constexpr const char* kShortcutName = "Ostrel Companion.desktop";
inline constexpr const char* kInstalledAppsEntryName = "OstrelCompanion.desktop";
inline constexpr const char* kIconName = "ostrel-companion";
inline constexpr const char* kDisplayVersion = "1.3.1";
inline constexpr const char* kPublisher = "Ostrel Zozovazi";

// Writes or replaces the launcher `shortcut` that starts `target` in the
// target's folder. An existing launcher stays as it was on failure.
core::Result<void> create_shortcut(const std::filesystem::path& shortcut, const std::filesystem::path& target);

// The program a launcher starts (the first argument of its Exec), or none
// when the file cannot be read as a desktop entry.
std::optional<std::filesystem::path> read_shortcut_target(const std::filesystem::path& shortcut);
// The same, from the file's text.
std::optional<std::filesystem::path> shortcut_target_from_text(std::string_view text);

// Whether a launcher's target is the installed copy. Paths are compared
// exactly: file names differ by case here.
bool is_our_target(const std::filesystem::path& target, const std::filesystem::path& installed_exe);

// Writes the Installed-apps entry into `applications_dir`. It also records
// the folders installs made (`created_folders` added to those it held), so
// that removal can take them away again when they end empty.
core::Result<void> register_installed_app(const std::filesystem::path& applications_dir,
                                          const std::filesystem::path& installed_exe,
                                          const std::vector<std::filesystem::path>& created_folders = {});
// The folders the entry records as made by an install; none when it is
// missing or unreadable.
std::vector<std::filesystem::path> read_created_folders(const std::filesystem::path& applications_dir);
// Removes it; a missing entry is done already.
core::Result<void> delete_installed_app_entry(const std::filesystem::path& applications_dir);

// <local>/icons/hicolor/512x512@2/apps/ostrel-companion.png: the emblem is
// 1024 pixels square, the size that folder holds.
std::filesystem::path icon_path(const std::filesystem::path& local_app_data);
core::Result<void> install_icon(const std::filesystem::path& local_app_data);
// Removes our icon when it is a plain file; whether it did. Failures are
// left alone.
bool remove_icon(const std::filesystem::path& local_app_data);

// The Exec argument for `program`: quoted and escaped by the desktop entry
// rules, or an error when the path cannot be written in a desktop entry
// (not UTF-8, or holding control characters other than tab and line ends).
core::Result<std::string> exec_argument(const std::filesystem::path& program);

}  // namespace installer
