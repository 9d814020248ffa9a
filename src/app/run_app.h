#pragma once
// Start-up of the application, the run of its event loop and the teardown.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/result.h"

namespace app {

// What start-up reads from disk before App exists.
struct StartupFiles {
    std::optional<std::filesystem::path> clips_folder;
    settings::Settings settings;
    std::optional<std::filesystem::path> settings_path;
    settings::RecentActions recent_actions;
    // The first text of the status line; empty when nothing failed.
    std::string status;
};

// The clips folder, the preferences and the recent actions. Failures the
// program can live with end in `status` (the preferences' text replaces the
// clips folder's); none stops start-up.
StartupFiles load_startup_files();

// App with every field at its start value; every timer is due at once.
std::unique_ptr<App> build_app(AppProxy proxy, StartupFiles files);

enum class AppExit {
    Normal,
    // The loop ended after a fatal error box (the window or its drawing).
    AfterErrorBox,
};

// Takes the instance lock, builds App and runs the event loop until a
// handler ends it. An error carries the text shown under "could not start".
// An exception thrown by a handler leaves here after the teardown.
core::Result<AppExit> run_app();

}  // namespace app
