#pragma once
// What main() hands the command line to before anything of the application
// is built.

#include <optional>
#include <span>
#include <string_view>

namespace installer {

inline constexpr const char* kRemoveQuestion =
    "Remove Ostrel Companion and its shortcuts from your user account?\n\nYour clips and settings will be kept.";

// The process's exit status when the installer handled the run (setup or
// removal), else none and the application runs. A failure has been shown
// in an error box and gives 1.
std::optional<int> run_installer_command(std::span<const std::string_view> args);
std::optional<int> run_installer_command(int argc, char** argv);

}  // namespace installer
