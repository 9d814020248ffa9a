#pragma once
// Worker jobs: each runs on one of the shell's workers (`App::workers`) with
// owned inputs and a proxy clone, posts its result as one AppEvent and
// touches nothing else. At the shell's teardown (run_app.cpp) every job is
// told to end, and the workers are joined once every job has ended.

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string_view>

#include "app/app.h"
#include "core/result.h"

namespace app {

// The common start of a job of the one panel-job slot: frees a held
// sign-in cancel flag, takes the slot (a sign-in keeps `cancel`) and clears
// the status line. Callers check that the slot is free, then hand the job
// to `App::traffic.jobs`.
void take_panel_slot(App& app, PanelJobKind kind, std::shared_ptr<std::atomic<bool>> cancel = nullptr);
// Takes the slot and runs `body` where the shell's panel jobs run: on a
// worker with its own proxy clone.
void start_panel_job(App& app, PanelJobKind kind, std::shared_ptr<std::atomic<bool>> cancel,
                     std::function<void(AppProxy)> body);

// Scans the clip library on a worker; `ClipsScanned` brings the list. While
// one runs, another is started when it ends.
void start_clip_scan(App& app);

// Starts the sweep of the clips folder's leftovers on a worker, once (the
// shell does so after the first frame), and gives the future that is ready
// when it has ended. Everything that writes into the clips folder waits for
// it first, on its worker where it has one: the sweep knows a crash's
// half-written files only by their names, which a running job's files
// share.
std::shared_future<void> sweep_clip_leftovers(App& app);

// Fetches the member's panel evidence library (a panel job).
void start_evidence_library_fetch(App& app);

// Writes the report drafts when they changed; a failure is shown and the
// next second's tick tries again.
void save_local_draft(App& app);

// Sends one workflow request as a panel job. While the cooldown runs, its
// text is shown and a mutation is kept for the idle tasks to send later;
// any other request is dropped, as is every request while signed out.
void start_workflow_request(App& app, workflow::WorkflowRequest request);

// The debounced refresh of the report pages, outside the slot.
void start_scheduled_refresh(App& app);

// Opens a panel page (a path such as "/companion/sessions") in the browser;
// failures go to the status line.
void open_panel_page(App& app, std::string_view path);

// Runs `body` on one of the shell's workers; when no worker is free and the
// system refuses another thread, nothing runs and the error says so. `what`
// names the job where an end that overran lists it ("the update check").
// Told to end at the shell's end (`tell_jobs_to_end`), the job's child
// processes and panel transfers stop at once (platform/thread.h).
[[nodiscard]] core::Result<void> spawn_worker(App& app, std::string_view what, std::function<void()> body);
// Starts `body` on a worker. A worker that cannot start answers as a failed
// one would: `failed` turns the error into that event, which is posted in
// its place, so the shell's state goes back the usual way.
void start_worker(App& app, std::string_view what, std::function<void()> body,
                  const std::function<AppEvent(std::string)>& failed);

// The update check, outside the panel-job slot: when it is due, or `Now`
// because the member asked for it.
enum class UpdateCheck : bool { WhenDue, Now };
void start_update_check(App& app, UpdateCheck when);

// The hourly sweep of expired report recovery records; posts RecoverySwept
// only when it removed something.
void start_recovery_sweep(App& app);

}  // namespace app
