#include "app/evidence_submission.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "api/endpoint.h"
#include "app/account.h"
#include "app/given_back_reports.h"
#include "app/page_switch.h"
#include "app/report_messages.h"
#include "app/status_line.h"
#include "app/test_hooks.h"
#include "app/workers.h"
#include "core/shell_helpers.h"
#include "core/text.h"
#include "evidence_upload/cancel.h"
#include "evidence_upload/recovery.h"
#include "evidence_upload/recovery_steps.h"
#include "evidence_upload/resume.h"
#include "evidence_upload/saved_request.h"
#include "media/clip_library.h"
#include "review_tools/review_workspace.h"
#include "ui/interaction.h"
#include "workflow/drafts.h"
#include "workflow/record_kinds.h"
#include "workflow/record_permissions.h"
#include "workflow/record_requests.h"

namespace app {

namespace {

constexpr const char* kNoRecoveryStoreText = "This account has no local upload recovery store.";
constexpr const char* kUploadWaitingText =
    "Resume or discard the waiting evidence upload with the command palette before confirming a new one.";
constexpr const char* kSelectionMissingText = "A selected recording is missing. Go back to Evidence and replace it.";
constexpr const char* kSelectionUnreadableText = "A selected recording could not be opened.";
constexpr const char* kPreparingText = "Preparing the report\u2019s evidence.";
constexpr const char* kSavingText = "Saving the report and linking its evidence.";
constexpr const char* kWaitForAccessText = "Wait for current training access to load before resuming this new report.";
constexpr const char* kEarlierCopyKeptText = "Report saved. Its earlier local copy could not be removed. {}";

const media::LocalClip* find_local_clip(const App& app, const core::Uuid& id) {
    for (const auto& clip : app.clips.local_clips) {
        if (clip.id == id) return &clip;
    }
    return nullptr;
}

std::optional<core::Uuid> confirmed_key(const workflow::WorkflowRequest& request) {
    const auto* mutation = request.get<workflow::WorkflowRequest::Mutation>();
    if (!mutation) return std::nullopt;
    return mutation->key;
}

// A 401 signs the member out; anything else stays on the card with the job
// kept for "Retry upload".
void keep_failed_job(App& app, EvidenceUploadJob job, api::ApiError error) {
    if (error.status == 401) {
        app.evidence.pending_upload.reset();
        app.evidence.clear_panel();
        show_panel_error(app, std::move(error));
        return;
    }
    app.evidence.upload_message = error.message;
    app.evidence.pending_upload = std::move(job);
}

// The run ended before the upload's file took the report (its locks held
// elsewhere, the file not written): nothing of it is on disk or on the
// panel, and no retry could continue it. Its confirmation is withdrawn, so
// that the report stays on its form (and in its draft, or its own file,
// under the key it had) as before, and a new confirm starts it afresh.
void withdraw_unbegun_confirmation(App& app, const EvidenceUploadJob& job, api::ApiError error) {
    workflow::WorkflowState& editor = app.report_editor;
    if (const auto key = confirmed_key(job.request); key && workflow::confirmed_report_key(editor) == key) {
        workflow::discard_last_request(editor);
        if (editor.report_key == key) editor.report_key = evidence_upload::replaced_report(job.editor);
        app.account.draft_dirty = true;
        save_local_draft(app);
    }
    app.evidence.pending_upload.reset();
    app.evidence.upload_message = error.message;
    set_error_status(app, std::move(error.message));
}

}  // namespace

bool recovery_locks_ours(const App& app) {
    return app.traffic.panel_job && (app.traffic.panel_job->kind == PanelJobKind::EvidenceUpload ||
                                     app.traffic.panel_job->kind == PanelJobKind::UploadCancel);
}

void keep_report_homes(App& app, OpenForms open_forms) {
    if (!app.account.recovery_location) return;
    const evidence_upload::RecoveryLocation& location = *app.account.recovery_location;
    workflow::WorkflowState& editor = app.report_editor;
    // What could not be written now: kept in memory, said, and written again
    // at the next tick (the open forms' copies too, whatever the drafts do).
    std::vector<UnsavedReport> unsaved;
    const auto not_written = [&](const workflow::WorkflowState& report, const core::Error& error) {
        unsaved.push_back({*report.report_key, report.action_type, report.record_number,
                           error.kind == core::ErrorKind::Busy && recovery_locks_ours(app)});
    };
    // Each report that left the form for its own file: written there, then
    // gone from memory; kept for the next try when the file is busy.
    for (auto it = editor.leaving.begin(); it != editor.leaving.end();) {
        const auto& report = *it;
        if (!report || !report->report_key) {
            it = editor.leaving.erase(it);
            continue;
        }
        const auto stored = evidence_upload::store_report_copy(
            location, *report->report_key, workflow::editor_copy(*report), evidence_upload::Leaving::Yes);
        if (!stored.ok()) {
            not_written(*report, stored.error());
            ++it;
            continue;
        }
        test_boundary("left-form");
        it = editor.leaving.erase(it);
        app.evidence.given_back_stale = true;
    }
    if (open_forms == OpenForms::Write) {
        // The open form of such a report when the drafts do not hold it, and
        // a report the drafts hold while its upload's file holds it too (at
        // the next start that file is its one way forward): what the member
        // changed since goes to that file.
        const std::optional<core::Uuid> waiting = evidence_upload::waiting_report_key(location);
        // Where the report is met: open on the form, or in the drafts.
        enum class MetOn : bool { Drafts, Form };
        const auto keep = [&](const workflow::WorkflowState& report, MetOn met_on) {
            if (!report.report_key) return;
            const bool drafted = workflow::holds_report(editor, *report.report_key);
            if (report.report_key != waiting && (met_on == MetOn::Drafts || drafted)) return;
            const auto stored = evidence_upload::store_report_copy(
                location, *report.report_key, workflow::editor_copy(report), evidence_upload::Leaving::No);
            if (!stored.ok()) not_written(report, stored.error());
        };
        if (editor.report_key && workflow::shows_report(editor, *editor.report_key)) keep(editor, MetOn::Form);
        for (const auto& [kind, draft] : editor.drafts) {
            if (draft) keep(*draft, MetOn::Drafts);
        }
    }
    app.evidence.unsaved_reports = std::move(unsaved);
    if (app.evidence.given_back_stale) {
        app.evidence.given_back_stale = false;
        refresh_given_back_reports(app);
        // Moved on the once-a-second tick, with nothing else to repaint the
        // cards: the page would keep offering the file where it was.
        if (app.main_window) request_redraw(app);
    }
}

std::optional<std::string> start_report_submission(App& app, const workflow::WorkflowRequest& confirmed) {
    if (!workflow::is_training(app.report_editor.action_type)) return std::string(evidence_upload::training_only_text);
    if (!app.account.recovery_location) return std::string(kNoRecoveryStoreText);
    // Only a plain file waits here: a link or a folder in its place is no
    // saved report of ours.
    if (evidence_upload::is_plain_file(app.account.recovery_location->path)) return std::string(kUploadWaitingText);
    if (!confirmed.is<workflow::WorkflowRequest::Mutation>()) return std::string(evidence_upload::confirm_first_text);

    EvidenceUploadJob job;
    for (const auto& selection : app.report_editor.local_evidence) {
        const media::LocalClip* clip = find_local_clip(app, selection.id);
        if (!clip) return std::string(kSelectionMissingText);
        if (!app.clips.clips_folder) return std::string(kSelectionUnreadableText);
        evidence_upload::StagedClip staged;
        staged.trim = selection.trim;
        staged.selection_id = selection.id;
        staged.source_path = media::clip_path(*app.clips.clips_folder, selection.id);
        staged.title = core::format_local_time(clip->created);
        staged.clip_key = core::Uuid::random_v4();
        job.clips.push_back(std::move(staged));
    }
    job.record_number = app.report_editor.record_number;
    job.request = confirmed;
    job.location = *app.account.recovery_location;
    job.editor = workflow::editor_copy(app.report_editor);
    if (const auto& earlier = app.report_editor.report_key;
        earlier && *earlier != confirmed.get<workflow::WorkflowRequest::Mutation>()->key)
        evidence_upload::name_replaced_report(job.editor, *earlier);
    // Until the recovery file holds the report, the drafts file is its one
    // place on disk: the draft stays there, marked as this report, so that
    // the next start drops it once the recovery file took over.
    app.report_editor.report_key = confirmed.get<workflow::WorkflowRequest::Mutation>()->key;
    if (!save_drafts_now(app)) {
        app.report_editor.report_key.reset();
        return std::string(workflow::draft_save_failed_text);
    }
    test_boundary("handed");
    start_evidence_upload(app, std::move(job));
    return std::nullopt;
}

void hand_on_report(App& app, const workflow::WorkflowRequest& confirmed) {
    const std::optional<core::Uuid> key = confirmed_key(confirmed);
    workflow::WorkflowState& editor = app.report_editor;
    if (!key || editor.record_number) return;
    // Its earlier key names its file, matched and removed by that key once
    // this request is saved; a key naming nothing (a draft's, left by an
    // upload that never began or an answer that never came) is replaced.
    if (const auto& earlier = editor.report_key;
        earlier && *earlier != *key && app.account.recovery_location &&
        evidence_upload::report_has_file(*app.account.recovery_location, *earlier))
        return;
    editor.report_key = *key;
}

void let_go_of_refused_key(App& app, const workflow::WorkflowRequest& refused) {
    const std::optional<core::Uuid> key = confirmed_key(refused);
    workflow::WorkflowState& editor = app.report_editor;
    if (!key || editor.last_request || editor.report_key != key) return;
    // Refused for good, it is a draft again: a key that names no file would
    // let it take another report's draft place as if it had a home of its
    // own.
    if (app.account.recovery_location && evidence_upload::report_has_file(*app.account.recovery_location, *key)) return;
    editor.report_key.reset();
}

void start_evidence_upload(App& app, EvidenceUploadJob job) {
    if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now())) {
        // Kept for later: nothing of it is written yet, so a new
        // confirmation after the wait starts it afresh.
        set_error_status(app, *refused);
        app.evidence.upload_message = *refused;
        app.evidence.pending_upload = std::move(job);
        return;
    }
    if (!app.account.session || !app.account.recovery_location) return;
    job.location = *app.account.recovery_location;
    app.evidence.upload_rows.clear();
    evidence_upload::collect_clip_status_rows(job.clips, app.evidence.upload_rows);
    app.evidence.upload_message = kPreparingText;
    take_panel_slot(app, PanelJobKind::EvidenceUpload);
    app.traffic.jobs->upload(app, std::move(job));
    // The panel job's start clears the status line; the card says it all.
}

void finish_upload(App& app, EvidenceUploadJob job, UploadOutcome outcome) {
    // A report confirmed again from its given-back file: the upload's place
    // holds it now, so that file goes before it could be confirmed twice.
    if (const auto replaced = evidence_upload::replaced_report(job.editor);
        replaced && app.account.recovery_location &&
        evidence_upload::waiting_report_key(*app.account.recovery_location) == confirmed_key(job.request)) {
        if (auto removed = evidence_upload::remove_given_back_report(*app.account.recovery_location, *replaced);
            !removed)
            set_error_status(app, removed.error().message);
        refresh_given_back_reports(app);
    }
    if (auto* error = std::get_if<api::ApiError>(&outcome)) {
        if (!job.recovery_written && error->status != 401) {
            withdraw_unbegun_confirmation(app, job, std::move(*error));
            return;
        }
        keep_failed_job(app, std::move(job), std::move(*error));
        return;
    }
    if (const auto key = confirmed_key(job.request)) {
        if (auto stays = workflow::open_form_holds_screen(app.report_editor, *key)) {
            // Its answer is shown over its own form only: the final request
            // waits in the recovery file until "Retry upload" finds the
            // form free.
            app.evidence.upload_message = *stays;
            app.evidence.pending_upload = std::move(job);
            set_error_status(app, std::move(*stays));
            return;
        }
    }
    // A resumed report comes back on its form from its file's copy, so that
    // a refusal leaves it there with what it held.
    std::optional<workflow::WorkflowState> confirmed = workflow::restore_editor_copy(job.editor);
    if (confirmed) workflow::give_cached_options(app.report_editor, *confirmed);
    auto restored =
        workflow::restore_confirmed_report(app.report_editor, std::get<workflow::WorkflowRequest>(std::move(outcome)),
                                           job.record_number, std::move(confirmed));
    if (!restored.ok()) {
        app.evidence.clear_panel();
        set_error_status(app, restored.error().message);
        return;
    }
    app.evidence.pending_upload.reset();
    // The report that was on screen is in its own home on disk before this
    // one's request goes out.
    app.account.draft_dirty = true;
    save_local_draft(app);
    app.evidence.upload_message = kSavingText;
    // Sent with the key given at confirmation: a resend after a lost answer
    // is the same request to the panel.
    start_workflow_request(app, std::move(restored).value());
}

void resume_saved_report(App& app) {
    if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now())) {
        app.evidence.upload_message = *refused;
        set_error_status(app, *refused);
        return;
    }
    if (app.traffic.queued_request || !app.account.recovery_location || !app.clips.clips_folder) return;
    const evidence_upload::RecoveryLocation location = *app.account.recovery_location;
    auto restored = evidence_upload::restore_report_recovery(location, *app.clips.clips_folder);
    if (!restored.ok() || !*restored) {
        std::string text = restored.ok() ? std::string(evidence_upload::nothing_saved_text) : restored.error().message;
        app.evidence.upload_message = text;
        set_error_status(app, std::move(text));
        return;
    }
    evidence_upload::RestoredReport report = std::move(**restored);
    if (report.final_refused) {
        // Sent again it would be refused again; the palette discards it.
        app.evidence.upload_message = evidence_upload::refused_report_waiting_text;
        set_error_status(app, std::string(evidence_upload::refused_report_waiting_text));
        return;
    }
    const auto* mutation = report.request.get<workflow::WorkflowRequest::Mutation>();
    if (!mutation) return;
    // It never takes over another report on screen that has no home to go to.
    if (auto stays = workflow::open_form_holds_screen(app.report_editor, mutation->key)) {
        app.evidence.upload_message = *stays;
        set_error_status(app, std::move(*stays));
        return;
    }
    const workflow::ActionType kind = mutation->action_type;
    if (!report.record_number && !workflow::creatable_action_types(app.report_editor, kind)) {
        // A forced reload: an earlier answer may have been lost or refused,
        // and waiting for it could last for ever.
        load_training_access(app, AccessLoad::Forced);
        set_error_status(app, kWaitForAccessText);
        return;
    }
    review_tools::close_review(app.review);
    show_page(app, page_of_kind(kind));
    app.evidence.pending_upload.reset();
    EvidenceUploadJob job = evidence_upload::job_from_restored_report(report, location);
    if (!report.final_request) {
        start_evidence_upload(app, std::move(job));
        return;
    }
    app.evidence.upload_rows = evidence_upload::build_upload_status_rows(job.clips);
    finish_upload(app, std::move(job), std::move(*report.final_request));
}

void discard_pending_upload(App& app) {
    app.evidence.pending_upload.reset();
    app.evidence.clear_panel();
}

bool upload_card_closable(const App& app) {
    return app.evidence.panel_shown() && !app.traffic.panel_job &&
           (app.evidence.pending_upload || !app.traffic.queued_request);
}

void note_refused_final_request(App& app, const workflow::WorkflowRequest& request, const api::ApiError& error) {
    switch (error.status) {
        case 400:
        case 403:
        case 404:
        case 410:
        case 422:
            break;
        default:
            return;  // a wait, a sign-in or a fault that may pass: the request may still be saved
    }
    if (!app.account.recovery_location || !request.is<workflow::WorkflowRequest::Mutation>()) return;
    // Kept in the file: after a restart the palette still offers to discard it.
    if (!evidence_upload::recovery_file_present(*app.account.recovery_location)) return;
    if (auto noted = evidence_upload::note_final_request_refused(*app.account.recovery_location, request); !noted) {
        set_error_status(app, noted.error().message);
        return;
    }
    test_boundary("refused-noted");
}

void find_unsubmitted_upload(App& app) {
    if (!app.account.recovery_location) {
        set_status(app, std::string(evidence_upload::nothing_to_cancel_text));
        return;
    }
    auto found = evidence_upload::find_cancellable_upload(*app.account.recovery_location);
    if (!found.ok()) {
        set_error_status(app, found.error().message);
        return;
    }
    if (!*found) {
        set_status(app, std::string(evidence_upload::nothing_to_cancel_text));
        return;
    }
    app.ui.hit_regions.clear();
    ui::set_focused_target(app.ui, {});
    app.ui.pending_confirmation = ui::app_action::CancelUnsubmittedUpload{**found};
}

void start_upload_cancel(App& app, const ui::app_action::CancelUnsubmittedUpload& cancel) {
    // A report request waiting to be sent may be this batch's final request.
    if (app.traffic.queued_request) return;
    if (!app.account.session || !app.account.recovery_location) return;
    const evidence_upload::CancellableUpload expected = cancel.upload;
    // Only a batch's cancel reaches the panel.
    if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now());
        refused && expected.kind == evidence_upload::CancelKind::Batch) {
        set_error_status(app, *refused);
        return;
    }
    // Only what the confirmation was about is cancelled: anything stored
    // since is refused by the job.
    take_panel_slot(app, PanelJobKind::UploadCancel);
    app.traffic.jobs->cancel_upload(app, expected);
}

void finish_upload_cancel(App& app, PanelResult::UploadCancelled result) {
    if (auto* error = std::get_if<api::ApiError>(&result.result)) {
        show_panel_error(app, std::move(*error));
        return;
    }
    app.evidence.pending_upload.reset();
    app.evidence.clear_panel();
    std::string_view text;
    switch (std::get<evidence_upload::CancelOutcome>(result.result)) {
        case evidence_upload::CancelOutcome::RefusedReportDiscarded:
            text = evidence_upload::refused_report_discarded_text;
            break;
        case evidence_upload::CancelOutcome::UnusableDiscarded:
            text = evidence_upload::unusable_upload_discarded_text;
            break;
        case evidence_upload::CancelOutcome::BatchCancelled:
            text = evidence_upload::upload_cancelled_text;
            break;
    }
    test_boundary("given-back-marked");
    // Before the status: giving the report back may show its page.
    const std::string given_back = give_back_after_cancel(app);
    std::string status(text);
    if (!given_back.empty()) core::append_sentence(status, given_back);
    set_status(app, std::move(status));
}

void settle_refused_report(App& app) {
    if (!app.account.recovery_location) return;
    const evidence_upload::RecoveryLocation location = *app.account.recovery_location;
    auto found = evidence_upload::find_cancellable_upload(location);
    if (!found.ok() || !*found || (*found)->kind != evidence_upload::CancelKind::RefusedReport) return;
    if (!workflow::holds_report(app.report_editor, (*found)->batch)) return;
    // The panel holds no record for this file and never will, and the
    // drafts hold its report: discarding it here (this PC only, as the
    // palette's discard does) leaves the draft as the one way forward.
    auto discarded = evidence_upload::cancel_staged_report(location, {api::PanelEndpoint::built_in(), {}}, **found);
    if (!discarded.ok()) set_error_status(app, discarded.error().message);
}

void clear_recovery_after_save(App& app, const workflow::WorkflowRequest& request,
                               const std::optional<core::Uuid>& replaced) {
    const auto* mutation = request.get<workflow::WorkflowRequest::Mutation>();
    if (!mutation) return;
    // No draft of the saved report may outlive its recovery file, or it
    // would be offered again.
    workflow::forget_saved_report(app.report_editor, mutation->key);
    if (replaced) workflow::forget_saved_report(app.report_editor, *replaced);
    if (!app.account.recovery_location) return;
    if (replaced) {
        // Its earlier file must offer it no more: confirming that again
        // would change the record twice. The drafts go first, so that no
        // draft of it is left to stand in for that file.
        if (!save_drafts_now(app)) {
            set_error_status(app, fmt::format(kEarlierCopyKeptText, workflow::draft_save_failed_text));
            return;
        }
        if (auto removed = evidence_upload::remove_replaced_report(*app.account.recovery_location, *replaced); !removed)
            set_error_status(app, fmt::format(kEarlierCopyKeptText, removed.error().message));
        refresh_given_back_reports(app);
    }
    if (!evidence_upload::recovery_file_present(*app.account.recovery_location)) return;
    // Should the drafts not be written, the file stays: resuming it sends the
    // same request again, which the panel answers with the saved record.
    if (!save_drafts_now(app)) {
        set_error_status(app, fmt::format("Report saved. The local recovery file could not be cleared. {}",
                                          workflow::draft_save_failed_text));
        return;
    }
    test_boundary("draft-dropped");
    auto cleared = evidence_upload::finish_report_recovery(*app.account.recovery_location, request);
    if (!cleared.ok()) {
        set_error_status(app, fmt::format("Report saved. The local recovery file could not be cleared. {}",
                                          cleared.error().message));
    }
}

}  // namespace app
