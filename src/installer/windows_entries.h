#pragma once
// The Windows side of an installation: the shell's known folders, the
// "Ostrel Companion.lnk" shortcuts and the Installed-apps entry under the
// current user's Uninstall key. Built for Windows only; the shortcut calls
// need COM initialised on the calling thread as a single-threaded apartment.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace installer {

inline constexpr const char* kShortcutName = "Ostrel Companion.lnk";
inline constexpr const char* kShortcutDescription = "Ostrel Companion for Garry's Mod";
inline constexpr const wchar_t* kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelCompanion";
inline constexpr const char* kDisplayVersion = "1.3.1";
inline constexpr const char* kPublisher = "Ostrel Zozovazi";

enum class KnownFolder { LocalAppData, Programs, Desktop, System };

// The folder as the shell knows it, or "Windows could not resolve a user
// folder: {}". Test builds: with OSTREL_TEST_KNOWN_FOLDERS naming a folder,
// the local application data, the Start menu's Programs folder and the
// Desktop are "LocalAppData", "Programs" and "Desktop" in it.
core::Result<std::filesystem::path> known_folder_path(KnownFolder folder);

// The system's text for a Windows error code, then " (os error N)".
std::string win32_text(std::uint32_t code);
// The system's text for an HRESULT, then the value as "(0x8007000E)"; the
// value alone when the system has no text for it.
std::string hresult_text(long result);

// Starts `program` with `args` (quoted as CommandLineToArgvW reads them)
// and the creation `flags`, our environment with `extra_env` ("NAME=value")
// set over it, in `working_dir` (else ours); does not wait, closes its
// handles. 0, or the Windows error code.
std::uint32_t start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                            std::uint32_t flags, const std::vector<std::string>& extra_env,
                            const std::filesystem::path* working_dir);

// Writes or replaces the shortcut through a temporary ".ostrel-{uuid}.lnk"
// beside it: an existing shortcut stays as it was on failure.
core::Result<void> create_shortcut(const std::filesystem::path& shortcut, const std::filesystem::path& target);
// The target a shortcut names; none when it cannot be read as one.
std::optional<std::filesystem::path> read_shortcut_target(const std::filesystem::path& shortcut);
// Same length, equal ignoring the case of ASCII letters.
bool is_our_target(const std::filesystem::path& target, const std::filesystem::path& installed_exe);

// Creates or opens the Uninstall key and writes its eight values.
core::Result<void> register_installed_app(const std::filesystem::path& installed_exe);
// Deletes the key with its subtree; a missing key is done already.
core::Result<void> delete_installed_app_entry();

// The UninstallString value for the installed copy.
std::wstring uninstall_command(const std::filesystem::path& installed_exe);

// The hidden PowerShell run that deletes a removal helper's file once the
// helper has ended; the two paths reach it only through its environment.
inline constexpr const char* kHelperDeletionScript =
    "Wait-Process -Id ([int]$env:OSTREL_SETUP_PID) -ErrorAction SilentlyContinue; "
    "Remove-Item -LiteralPath $env:OSTREL_SETUP_HELPER -Force -ErrorAction SilentlyContinue";
struct HelperDeletion {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::vector<std::string> env;  // "NAME=value", added to the helper's own
};
HelperDeletion helper_deletion_command(const std::filesystem::path& system_dir, const std::filesystem::path& helper,
                                       std::uint32_t helper_pid);

}  // namespace installer
