#pragma once
// What main() hands the command line to before anything of the application
// is built.

#include <optional>
#include <span>
#include <string_view>

#include "core/system_words.h"

namespace installer {

inline constexpr const char* kRemoveQuestion = core::kSystemWords.remove_question;

inline constexpr const char* kRemovalUnasked =
    "Could not ask whether to remove Ostrel Companion: there is no display, and no terminal to ask on. "
    "Run ostrel-companion --uninstall from your desktop or a terminal.";

// The process's exit status when the installer handled the run (setup or
// removal), else none and the application runs: 0 when it did its work or
// the member answered No, 1 after a failure, which has been shown in an
// error box (without a display, on standard error). A failure never exits
// 0, so scripts can tell.
std::optional<int> run_installer_command(std::span<const std::string_view> args);
std::optional<int> run_installer_command(int argc, char** argv);

}  // namespace installer
