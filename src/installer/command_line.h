#pragma once
// The removal switches, handled before anything of the application is
// built: "--uninstall" (ask, then start the removal helper) and
// "--finish-uninstall" (the helper's own run). Every other command line
// belongs to the application.

#include <optional>
#include <span>
#include <string_view>

namespace installer {

inline constexpr const char* kRemoveQuestion =
    "Remove Ostrel Companion and its shortcuts from your user account?\n\nYour clips and settings will be kept.";

// The process's exit status when the arguments (after the program path)
// were a removal switch, else none. A failure has been shown in an error
// box and gives 1.
std::optional<int> run_installer_command(std::span<const std::string_view> args);
std::optional<int> run_installer_command(int argc, char** argv);

}  // namespace installer
