/*
 * Runs the program's slow work on worker threads and brings the results back as app events. Each
 * job body written here takes what it needs by copy or move, never the App itself, and posts its
 * outcome through a cloned proxy. Panel jobs share one slot, app.traffic.panel_job: it is taken
 * first, then the job goes through app.traffic.jobs to an implementation that starts a worker.
 * Update checks, clip scans, sweeps and the scheduled refresh run beside that slot. A worker that
 * cannot start is reported at once, left to a later attempt, or replaced by running the work in
 * place.
 */
#include "app/workers.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "api/evidence_library.h"
#include "api/header_values.h"
#include "app/evidence_submission.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "evidence_upload/cancel.h"
#include "evidence_upload/recovery.h"
#include "evidence_upload/resume.h"
#include "evidence_upload/upload_run.h"
#include "platform/shell.h"
#include "settings/app_data.h"
#include "update_state/update_state.h"
#include "workflow/send_workflow_request.h"

namespace app {

namespace {

// Gives the name under which the worker is started. The switch has no default, so a compiler can
// point out a kind added without a name; the last return answers for values outside the enum's
// list.
std::string_view panel_job_name(PanelJobKind kind) {
    switch (kind) {
        case PanelJobKind::SignIn:
            return "the sign-in";
        case PanelJobKind::SignOut:
            return "the sign-out";
        case PanelJobKind::EvidenceLibrary:
            return "the evidence library's fetch";
        case PanelJobKind::EvidenceUpload:
            return "the evidence upload";
        case PanelJobKind::UploadCancel:
            return "the evidence upload's cancel";
        case PanelJobKind::ClipDownload:
            return "a panel clip's download";
        case PanelJobKind::Workflow:
            return "a workflow request";
        case PanelJobKind::Review:
            return "a review job";
    }
    return "a panel job";
}

}  // namespace

core::Result<void> spawn_worker(App& app, std::string_view what, std::function<void()> body) {
    return app.workers.start(std::move(body), what);
}

// Ends in an event either way: the body posts its own, or `failed` builds one on the calling
// thread from the start error. The event's handler therefore needs no second path for a job that
// never ran.
void start_worker(App& app, std::string_view what, std::function<void()> body,
                  const std::function<AppEvent(std::string)>& failed) {
    if (auto started = spawn_worker(app, what, std::move(body)); !started.ok())
        (void)app.proxy.post(failed(started.error().message));
}

void start_update_check(App& app, UpdateCheck when) {
    const Instant now = Clock::now();
    const update_state::StartConditions conditions{when == UpdateCheck::Now, app.shutdown.quit_requested,
                                                   cooldown_remaining(app.traffic.cooldown, now).has_value()};
    if (!update_state::update_check_may_start(app.update, now, conditions)) return;
    // Marked as begun before the worker starts; a failed start still comes back as UpdateChecked
    // with a Failed result, so the check gets its answer in both cases.
    update_state::begin_update_check(app.update);
    start_worker(
        app, "the update check",
        [proxy = app.proxy.clone()] { proxy.post(app_event::UpdateChecked{update_state::perform_update_check()}); },
        [](std::string error) {
            return app_event::UpdateChecked{{update_state::UpdateCheckResult::Failed{std::move(error)}}};
        });
}

void start_recovery_sweep(App& app) {
    // Days become seconds in 64 bits: 30 days give 2,592,000. Multiplied as a 32-bit int, the
    // product would overflow from 24,856 days on.
    const std::chrono::seconds retention{std::int64_t{app.preferences.settings.recovery_retention_days} * 86'400};
    // Nothing waits for the sweep: one that cannot start is tried again at
    // the next hour.
    (void)spawn_worker(app, "the sweep of expired report recovery files",
                       [proxy = app.proxy.clone(), retention, folder = settings::app_data_dir()] {
                           auto removed = evidence_upload::sweep_report_recovery(folder, retention);
                           // An event goes out only when files were really removed; a failed
                           // sweep, or one that found nothing, stays silent.
                           if (removed.ok() && *removed > 0) proxy.post(app_event::RecoverySwept{});
                       });
}

namespace {

// A panel job's body on a worker; one that cannot start frees the slot and
// says why.
void run_on_worker(App& app, PanelJobKind kind, std::function<void(AppProxy)> body) {
    auto started =
        spawn_worker(app, panel_job_name(kind),
                     [proxy = app.proxy.clone(), body = std::move(body)]() mutable { body(std::move(proxy)); });
    // Without a running body no result event will come, so the slot taken by the caller has to be
    // emptied here or it would stay occupied.
    if (!started.ok()) {
        app.traffic.panel_job.reset();
        set_error_status(app, started.error().message);
    }
}

// Holds no state of its own; everything a job needs is copied out of the App on the calling thread
// before the worker runs. `send`, `upload` and `cancel_upload` read the session without checking
// it, and `cancel_upload` the recovery location too, so callers must have made sure they are
// there.
class PanelJobsOnWorkers final : public PanelJobs {
  public:
    void run(App& app, PanelJobKind kind, std::function<void(AppProxy)> body) override {
        run_on_worker(app, kind, std::move(body));
    }

    void send(App& app, workflow::WorkflowRequest request) override {
        run_on_worker(app, PanelJobKind::Workflow,
                      [session = app.account.session->session, request = std::move(request)](AppProxy proxy) mutable {
                          // The request is lent to the call first and moved into the event only
                          // afterwards, so the handler receives the response together with the
                          // request it answers.
                          auto result = workflow::send_workflow_request(request, session);
                          proxy.post(app_event::Panel{
                              PanelResult{PanelResult::WorkflowResponse{std::move(request), std::move(result)}}});
                      });
    }

    void upload(App& app, EvidenceUploadJob job) override {
        run_on_worker(
            app, PanelJobKind::EvidenceUpload,
            [job = std::move(job), token = app.account.session->session.access_token](AppProxy proxy) mutable {
                evidence_upload::UploadRunCallbacks callbacks;
                // Captures the body's proxy by reference, which holds because the upload runs to
                // its end inside this same body; a callback kept longer would dangle.
                callbacks.progress = [&proxy](const evidence_upload::EvidenceProgress& p) {
                    proxy.post(app_event::EvidenceProgress{p.index, p.status, p.percent});
                };
                callbacks.step = [](evidence_upload::RunStep step, std::size_t index) {
                    test_boundary(evidence_upload::run_step_name(step, index));
                };
                // The job is moved into the run and comes back in `finished`, so the event returns
                // it to the app along with the outcome.
                auto finished = evidence_upload::run_evidence_upload(
                    std::move(job), {api::PanelEndpoint::built_in(), std::move(token)}, callbacks);
                proxy.post(app_event::Panel{
                    PanelResult{PanelResult::UploadFinished{std::move(finished.job), std::move(finished.outcome)}}});
            });
    }

    void cancel_upload(App& app, evidence_upload::CancellableUpload expected) override {
        run_on_worker(app, PanelJobKind::UploadCancel,
                      [location = *app.account.recovery_location, expected,
                       token = app.account.session->session.access_token](AppProxy proxy) mutable {
                          auto cancelled = evidence_upload::cancel_staged_report(
                              location, {api::PanelEndpoint::built_in(), std::move(token)}, expected,
                              [] { test_boundary("cancel-marked"); });
                          PanelResult::UploadCancelled result;
                          // Success and failure travel in the same event: `result` holds either
                          // the cancel's answer or the error taken out of it.
                          if (cancelled.ok()) {
                              result.result = *cancelled;
                          } else {
                              result.result = cancelled.take_error();
                          }
                          proxy.post(app_event::Panel{PanelResult{std::move(result)}});
                      });
    }
};

}  // namespace

// One instance for the whole program, built at the first call, so the reference stays good for as
// long as jobs are started.
PanelJobs& panel_jobs_on_workers() {
    static PanelJobsOnWorkers jobs;
    return jobs;
}

// Overwrites whatever the slot held, so the caller must know that it is free. The cancel flag is
// kept for a sign-in alone; for other kinds it is dropped.
void take_panel_slot(App& app, PanelJobKind kind, std::shared_ptr<std::atomic<bool>> cancel) {
    // The running sign-in keeps its own reference to a cancel flag held here.
    app.traffic.panel_job = PanelJob{kind, kind == PanelJobKind::SignIn ? std::move(cancel) : nullptr};
    // Cleared before the job is handed on: the error of a worker that cannot start is set later
    // and so remains visible.
    clear_status(app);
}

void start_panel_job(App& app, PanelJobKind kind, std::shared_ptr<std::atomic<bool>> cancel,
                     std::function<void(AppProxy)> body) {
    // The slot comes before the run, because a failed start empties it again; the other way round
    // it would stay filled with no job behind it.
    take_panel_slot(app, kind, std::move(cancel));
    app.traffic.jobs->run(app, kind, std::move(body));
}

void start_clip_scan(App& app) {
    ClipLibrary& clips = app.clips;
    if (!clips.clips_folder) return;
    // One scan at a time. Requests during a scan fold into a single flag, so three of them ask for
    // one rescan.
    if (clips.scan_running) {
        clips.rescan_wanted = true;
        return;
    }
    clips.scan_running = true;
    // The number rises with each scan and travels with its result: after 4 the next scan posts 5,
    // which lets the receiver tell an older list from the current one.
    const std::uint64_t generation = ++clips.scan_generation;
    auto started = spawn_worker(app, "the clip library's scan",
                                [proxy = app.proxy.clone(), folder = *clips.clips_folder, generation] {
                                    proxy.post(app_event::ClipsScanned{generation, media::scan_clip_library(folder)});
                                });
    if (!started.ok()) {
        // The list shown stays; the next refresh scans again.
        clips.scan_running = false;
        clips.rescan_wanted = false;
        set_error_status(app, started.error().message);
    }
}

// The first call starts the sweep; later calls return the same shared future, so it runs once per
// App and every writer waits for the same end.
std::shared_future<void> sweep_clip_leftovers(App& app) {
    ClipLibrary& clips = app.clips;
    if (clips.leftovers_swept.valid()) return clips.leftovers_swept;
    // Shared because std::function needs a callable that can be copied and a promise can only be
    // moved; the worker's copy and the local one both refer to this promise.
    auto done = std::make_shared<std::promise<void>>();
    clips.leftovers_swept = done->get_future().share();
    const auto sweep = [done] {
        // The writers wait for this whatever happens: a sweep that failed
        // leaves its leftovers to the next start.
        try {
            (void)settings::sweep_leftover_clip_files();
        } catch (...) {}
        // Reached after an exception too, since waiters would otherwise never be released. It may
        // happen only once: a second set_value throws, so the fallback below counts on a failed
        // start not having run the body.
        done->set_value();
    };
    // Without a thread of its own it runs here: no writer may start before
    // it.
    if (!spawn_worker(app, "the sweep of the clips folder's leftovers", sweep).ok()) sweep();
    return clips.leftovers_swept;
}

void start_evidence_library_fetch(App& app) {
    // Checked before the slot is taken, so a refusal leaves the slot alone and its text is not
    // cleared again.
    if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now())) {
        set_error_status(app, *refused);
        return;
    }
    if (!app.account.session) return;
    start_panel_job(app, PanelJobKind::EvidenceLibrary, nullptr,
                    [session = app.account.session->session](AppProxy proxy) {
                        auto fetched = api::fetch_evidence_library(session.access_token);
                        proxy.post(app_event::Panel{PanelResult{PanelResult::EvidenceLibrary{std::move(fetched)}}});
                    });
}

void save_local_draft(App& app) {
    // A report whose own file is its home is written there with the drafts,
    // and again at every tick until its file took it.
    const bool retry = !app.evidence.unsaved_reports.empty();
    // The open forms are written when the draft changed or an earlier write is still owed: a clean
    // draft with one unsaved report still gives Write.
    keep_report_homes(app, app.account.draft_dirty || retry ? OpenForms::Write : OpenForms::Leave);
    // Looked at after the write above. A report behind our own job keeps the retries going but
    // raises no error: with only such a report listed, `retry` is true and this is false.
    const bool to_say = std::ranges::any_of(app.evidence.unsaved_reports,
                                            [](const UnsavedReport& report) { return !report.behind_our_job; });
    if (to_say) {
        set_error_status(app, std::string(kReportNotSavedText));
        // Remembers the sentence on display, so that a later success takes back this message and
        // not one that replaced it meanwhile.
        app.evidence.unsaved_reports_said = shown_sentence(app);
        // The exchange empties the memory as it reads it, so the message is withdrawn once and not
        // at every later tick.
        request_redraw(app);
    } else if (const auto said = std::exchange(app.evidence.unsaved_reports_said, std::nullopt)) {
        clear_status_if_shown(app, *said);
        request_redraw(app);
    }
    auto saved = workflow::save_local_draft(app.account.drafts_store, app.account.draft_dirty, app.report_editor);
    if (saved.ok()) return;
    set_error_status(app, std::string(workflow::draft_save_failed_text));
    request_redraw(app);
}

void start_workflow_request(App& app, workflow::WorkflowRequest request) {
    if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now())) {
        set_error_status(app, *refused);
        // A mutation held back by the cooldown is kept whole in queued_request and explained on
        // the upload card as well; other requests are dropped with just the status line's text.
        if (request.is<workflow::WorkflowRequest::Mutation>()) {
            app.evidence.upload_message = *refused;
            app.traffic.queued_request = std::move(request);
        }
        return;
    }
    if (!app.account.session) return;
    take_panel_slot(app, PanelJobKind::Workflow);
    app.traffic.jobs->send(app, std::move(request));
}

// Does not take the panel slot, so a refresh can run beside a panel job; `in_flight` is what keeps
// it to one at a time.
void start_scheduled_refresh(App& app) {
    // Asked on every turn of the loop: the clock only once a refresh waits.
    if (app.shutdown.quit_requested || !ui::is_report_page(app.ui.page) || !app.traffic.scheduled_refresh ||
        app.traffic.scheduled_refresh->in_flight || !app.account.session) {
        return;
    }
    const Instant now = Clock::now();
    // A refresh due exactly now starts; one due a second from now waits for a later turn of the
    // loop.
    if (cooldown_remaining(app.traffic.cooldown, now) || app.traffic.scheduled_refresh->due > now) return;
    // Set before the worker starts, as the next turn of the loop would otherwise send the same
    // refresh again.
    app.traffic.scheduled_refresh->in_flight = true;
    start_worker(
        app, "the report pages' refresh",
        [proxy = app.proxy.clone(), session = app.account.session->session,
         request = app.traffic.scheduled_refresh->request, session_generation = app.account.session_generation,
         report_generation = app.traffic.scheduled_refresh->generation]() mutable {
            // Both generations were captured at the start and go back with the result, so the
            // receiver can recognise an answer that belongs to an earlier session or report.
            auto result = workflow::send_workflow_request(request, session);
            proxy.post(
                app_event::RefreshLoaded{std::move(result), std::move(request), session_generation, report_generation});
        },
        [request = app.traffic.scheduled_refresh->request, session_generation = app.account.session_generation,
         report_generation = app.traffic.scheduled_refresh->generation](std::string error) {
            // A failed start is dressed as a failed request with the same generations, so it
            // reaches the handler like an error from the panel.
            api::ApiError failure;
            failure.message = std::move(error);
            return app_event::RefreshLoaded{std::move(failure), request, session_generation, report_generation};
        });
}

void open_panel_page(App& app, std::string_view path) {
    auto url = api::panel_page_url(path);
    if (!url.ok()) {
        set_error_status(app, url.error().message);
        return;
    }
    auto opened = platform::open_with_default_handler(*url);
    if (!opened.ok()) set_error_status(app, opened.error().message);
}

}  // namespace app
