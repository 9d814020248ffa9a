/*
 * Starts the installed copy detached, without arguments and in its own folder; a failed start
 * becomes kLaunchFailed with the cause as os_text words it.
 */
#include <fmt/format.h>

#include "installer/os_text.h"
#include "installer/setup_window.h"
#include "platform/process.h"

namespace installer {

core::Result<void> launch_installed_copy(const InstallPaths& paths) {
    auto started = platform::spawn_detached_in(paths.installed_exe, {}, paths.installed_exe.parent_path());
    if (!started) return core::Error{fmt::format(kLaunchFailed, os_text(started.error()))};
    return core::success();
}

}  // namespace installer
