// The installer module: per-user install, repair and removal, and the
// setup window. It runs before the application: main hands it the command
// line first, and only a command line that is not the installer's starts
// the application. The setup window has its own platform event loop and
// paints with paint; its install job runs on a thread of its own.
//
// On Linux the installation is the executable, menu and desktop launchers,
// an Installed-apps entry and an icon, each written under a temporary name
// and renamed into place; on Windows it is shell links made through COM and
// a registry entry, in the module's own `*_win32.cpp` files. Removal leaves
// the member's clips, settings and drafts alone.

#pragma once
// Command-line dispatch before the application starts: the same executable
// installs, repairs and removes itself. Also the shell's way back into
// setup from the running application.

#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.h"
#include "installer/setup_window.h"
#include "platform/process.h"

namespace installer {

enum class DispatchOutcome {
    Handled,   // setup or removal ran; the process ends
    Continue,  // the application starts
};

// What the arguments after the program path ask for. Switches are compared
// byte for byte, alone (or "--install" "--no-desktop" in that order);
// anything else belongs to the application.
enum class CommandRoad {
    Application,
    SetupByName,  // no arguments: setup when the executable's name says so
    Install,      // desktop shortcut ticked, "Open Companion" offered
    InstallNoDesktop,
    SetupFromApp,  // desktop shortcut ticked, no "Open Companion"
    Uninstall,
    FinishUninstall,
};
CommandRoad command_road(std::span<const std::string_view> args);

// The setup-name rule: the file name's stem, ASCII letters lower-cased, is
// "ostrel" or "ostrel companion setup", either optionally followed by one
// blank and "(digits)"; with no extension or with "exe" in any case.
bool is_setup_program_name(const std::filesystem::path& executable);

// Runs the road the arguments (and, without any, the running executable's
// name) choose. An error carries the text to show alone in an error box.
core::Result<DispatchOutcome> dispatch_command_line(std::span<const std::string_view> args);

// The setup window for the running executable and this user's install
// paths; returns when the window has closed.
core::Result<void> run_setup(DesktopShortcut desktop_shortcut, OfferOpen offer_open);

inline constexpr const char* kOpenSetupFailed = "Could not open Ostrel Companion Setup. {}";

// Starts this executable again with "--setup-from-app", for the shell to
// wait for on a worker.
core::Result<platform::ChildProcess> open_setup_from_app();

// The program that setup is started from: the running image, or the
// installed copy when that image was the installed copy's since-replaced
// file.
std::filesystem::path setup_program_for(const std::filesystem::path& running_image,
                                        const std::filesystem::path& installed_exe);

}  // namespace installer
