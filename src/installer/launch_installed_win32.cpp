/*
 * Starts the installed copy, handing start_program its folder; a code of 0 means success, and any
 * other is worded by win32_text inside kLaunchFailed.
 */
#include <fmt/format.h>

#include "installer/setup_window.h"
#include "installer/windows_entries.h"

namespace installer {

core::Result<void> launch_installed_copy(const InstallPaths& paths) {
    const auto folder = paths.installed_exe.parent_path();
    if (const auto code = start_program(paths.installed_exe, {}, 0, {}, &folder); code != 0)
        return core::Error{fmt::format(kLaunchFailed, win32_text(code))};
    return core::success();
}

}  // namespace installer
