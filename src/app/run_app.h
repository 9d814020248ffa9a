// The app module: the shell. It owns the one `App` (app.h), runs the event
// loop's handlers (window_events, app_events, idle_tasks), dispatches every
// action through action_dispatch, and carries out what the features'
// rules ask: workers, pages, the status line, redraws. Each feature's shell
// side has a file of its own (account, report_messages, studio_control, ...).
//
// `App` is touched on the UI thread only (`assert_ui_thread`). A worker
// gets owned copies and a proxy clone and answers with one `AppEvent`.
// While something animates in the focused window the loop paces redraws
// 16 ms apart; otherwise it wakes every 125 ms (at the preview's frame gap
// while a review preview plays). After a second of quiet the allocator's
// free pages go back to the system. A run that ended after an error box
// exits with status 1, so that a run that failed never looks like success
// to a script.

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

// App with every field at its start value; every timer is due at once. Its
// panel jobs run where `jobs` runs them (kept by reference: it outlives the
// App).
std::unique_ptr<App> build_app(AppProxy proxy, StartupFiles files, PanelJobs& jobs = panel_jobs_on_workers());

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
