#include "app/evidence_submission.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "api/endpoint.h"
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
#include "ui/main_frame.h"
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
constexpr const char* kResolveFirstText = "Resolve the previous request before starting another.";
constexpr const char* kGivenBackWaitsText =
    "Its report waits beside your other {} draft; resume it from the command palette.";
constexpr const char* kGivenBackDiscardedText = "The report from the cancelled upload was discarded.";
constexpr const char* kHeldDraftDiscardedText = "The {} draft for {}, {}, was discarded.";
constexpr const char* kUnreadableDiscardedText =
    "The unreadable report from a cancelled upload was removed from this PC.";
constexpr const char* kNoCopyRemovedText =
    "{} from a cancelled upload could not come back: its saved files kept no copy of it to confirm again, so they "
    "were removed from this PC.";
constexpr const char* kNoCopiesRemovedText =
    "{} reports from cancelled uploads could not come back: their saved files kept no copy of them to confirm "
    "again, so they were removed from this PC.";
constexpr const char* kGivenBackLookWaitsText =
    "The report recovery file is in use. Reports from cancelled uploads are offered once it is free.";
constexpr const char* kGivenBackLookGaveUpText =
    "The report recovery file is still in use. Sign in again to see reports from cancelled uploads.";
// The hourly sweep holds an account's locks for a moment; anything holding
// them longer at sign-in is not waited for without end.
constexpr Duration kGivenBackLookBound = std::chrono::seconds(60);

ui::Page page_of_kind(workflow::ActionType type) {
    switch (type) {
        case workflow::ActionType::CadetTraining:
            return ui::Page::CadetTraining;
        case workflow::ActionType::NcoTraining:
        case workflow::ActionType::CoTraining:
            return ui::Page::Training;
        case workflow::ActionType::Promotion:
        case workflow::ActionType::Demotion:
        case workflow::ActionType::Reprimand:
            return ui::Page::PersonnelActions;
    }
    return ui::Page::PersonnelActions;
}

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

// Writes the drafts now rather than at the next tick; false when they
// could not be written (the mark stays, so the tick tries again).
bool save_drafts_now(App& app) {
    app.account.draft_dirty = true;
    return workflow::save_local_draft(app.account.drafts_store, app.account.draft_dirty, app.report_editor).ok();
}

// Once the editor holds a given-back report (or it cannot come back): the
// drafts are written first, then its file goes. False when the drafts could
// not be written; the file then stays its way forward.
bool take_given_back_file(App& app, const evidence_upload::RecoveryLocation& location, const core::Uuid& key) {
    if (!save_drafts_now(app)) {
        set_error_status(app, std::string(workflow::draft_save_failed_text));
        return false;
    }
    test_boundary("given-back");
    if (auto removed = evidence_upload::remove_given_back_report(location, key); !removed) {
        set_error_status(app, removed.error().message);
    }
    return true;
}

// The account's given-back reports as their files hold them now; none when
// they cannot be read now. A lock held elsewhere (the sweep visiting a
// report a killed cancel left at the upload's place) makes the look wait:
// the member is told, and `retry_given_back_look` tries again each second.
std::optional<std::vector<evidence_upload::GivenBackReport>> look_for_given_back(App& app) {
    auto found = evidence_upload::find_given_back_reports(*app.account.recovery_location);
    if (found.ok()) {
        if (app.evidence.given_back_look_until) {
            app.evidence.given_back_look_until.reset();
            if (app.status_line.text == kGivenBackLookWaitsText) clear_status(app);
        }
        return std::move(found).value();
    }
    if (found.error().message != evidence_upload::recovery_in_use_text) {
        app.evidence.given_back_look_until.reset();
        set_error_status(app, found.error().message);
        return std::nullopt;
    }
    if (!app.evidence.given_back_look_until) {
        app.evidence.given_back_look_until = Clock::now() + kGivenBackLookBound;
        set_status(app, kGivenBackLookWaitsText, false);
    }
    return std::nullopt;
}

// What was removed for keeping no copy of its report, as one sentence.
std::string no_copy_removed_text(const std::vector<std::optional<workflow::ActionType>>& kinds) {
    if (kinds.empty()) return {};
    if (kinds.size() > 1) return fmt::format(kNoCopiesRemovedText, kinds.size());
    std::string what = kinds[0] ? "A " + workflow::action_type_in_sentence(*kinds[0]) : std::string("A report");
    return fmt::format(kNoCopyRemovedText, what);
}

// The given-back report with this key as the editor state it stands for,
// read again from its file; none (and the cards brought up to date) when
// it is gone or cannot come back.
std::optional<workflow::WorkflowState> given_back_report(App& app, const core::Uuid& key) {
    // Open on its form (its kind's draft place held by another report, or a
    // record's form): what the form holds is newer than its file.
    if (workflow::shows_report(app.report_editor, key)) {
        auto open = workflow::restore_editor_copy(workflow::editor_copy(app.report_editor));
        if (open) {
            open->report_key = key;
            return open;
        }
    }
    auto found = evidence_upload::find_given_back_reports(*app.account.recovery_location);
    if (!found.ok()) {
        set_error_status(app, found.error().message);
        return std::nullopt;
    }
    for (const evidence_upload::GivenBackReport& report : *found) {
        if (report.key != key || report.unreadable) continue;
        auto restored = workflow::restore_editor_copy(report.editor);
        if (restored) {
            restored->report_key = key;
            return restored;
        }
    }
    refresh_given_back_reports(app);
    return std::nullopt;
}

// Puts the given-back report in its kind's draft place, over what held it
// (the member chose, or nothing did), and opens it as its draft card would:
// the open work is parked and the panel's options of its kind are loaded.
void open_in_draft_place(App& app, const core::Uuid& key, workflow::WorkflowState report) {
    const workflow::ActionType kind = report.action_type;
    review_tools::close_review(app.review);
    workflow::take_draft_place(app.report_editor, std::move(report));
    const bool taken = take_given_back_file(app, *app.account.recovery_location, key);
    refresh_given_back_reports(app);
    if (taken) handle_report_message(app, workflow::workflow_message::ChooseActionType{kind});
}

// A report coming back from its file's copy keeps no panel options: those
// of its family that the editor holds (the training access's answer) serve
// its choices and its checks, as when its kind is chosen.
void give_cached_options(const App& app, workflow::WorkflowState& report) {
    if (report.options.is_object() && !report.options.empty()) return;
    const auto& cached = app.report_editor.options_cache[workflow::options_slot(report.action_type)];
    if (cached && cached->is_object()) report.options = *cached;
}

// A given-back report on an existing record: it takes no draft place
// (record forms are no drafts), so it opens on that record's operation form
// with its file kept as its home until it is confirmed or discarded.
void open_on_its_record(App& app, const core::Uuid& key, workflow::WorkflowState report) {
    const workflow::ActionType kind = report.action_type;
    review_tools::close_review(app.review);
    if (!workflow::shows_report(app.report_editor, key)) {
        give_cached_options(app, report);
        workflow::install_workflow_state(app.report_editor, std::move(report), workflow::KeepDraft::Yes);
    }
    app.account.draft_dirty = true;
    show_page(app, page_of_kind(kind));
}

}  // namespace

void keep_report_homes(App& app, bool open_too) {
    if (!app.account.recovery_location) return;
    const evidence_upload::RecoveryLocation& location = *app.account.recovery_location;
    workflow::WorkflowState& editor = app.report_editor;
    // Each report that left the form for its own file: written there, then
    // gone from memory; kept for the next try when the file is busy.
    for (auto it = editor.leaving.begin(); it != editor.leaving.end();) {
        const auto& report = *it;
        if (!report || !report->report_key) {
            it = editor.leaving.erase(it);
            continue;
        }
        const auto stored =
            evidence_upload::store_report_copy(location, *report->report_key, workflow::editor_copy(*report), true);
        if (!stored.ok()) {
            ++it;
            continue;
        }
        test_boundary("left-form");
        it = editor.leaving.erase(it);
        app.evidence.given_back_stale = true;
    }
    if (open_too) {
        // The open form of such a report when the drafts do not hold it, and
        // a report the drafts hold while its upload's file holds it too (at
        // the next start that file is its one way forward): what the member
        // changed since goes to that file.
        const std::optional<core::Uuid> waiting = evidence_upload::waiting_report_key(location);
        const auto keep = [&](const workflow::WorkflowState& report, bool open) {
            if (!report.report_key) return;
            const bool drafted = workflow::holds_report(editor, *report.report_key);
            if (report.report_key == waiting || (open && !drafted))
                (void)evidence_upload::store_report_copy(location, *report.report_key, workflow::editor_copy(report),
                                                         false);
        };
        if (editor.report_key && workflow::shows_report(editor, *editor.report_key)) keep(editor, true);
        for (const auto& [kind, draft] : editor.drafts) {
            if (draft) keep(*draft, false);
        }
    }
    if (app.evidence.given_back_stale) {
        app.evidence.given_back_stale = false;
        refresh_given_back_reports(app);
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
        job.editor[std::string(evidence_upload::replaces_member)] = earlier->hyphenated();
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
    HeldPanelJob held;
    held.upload = job;
    start_panel_job(
        app, PanelJobKind::EvidenceUpload, nullptr,
        [job = std::move(job), token = app.account.session->session.access_token](AppProxy proxy) mutable {
            evidence_upload::UploadRunCallbacks callbacks;
            callbacks.progress = [&proxy](const evidence_upload::EvidenceProgress& p) {
                proxy.post(app_event::EvidenceProgress{p.index, p.status, p.percent});
            };
            callbacks.step = [](evidence_upload::RunStep step, std::size_t index) {
                test_boundary(evidence_upload::run_step_name(step, index));
            };
            auto finished = evidence_upload::run_evidence_upload(
                std::move(job), {api::PanelEndpoint::built_in(), std::move(token)}, callbacks);
            proxy.post(app_event::Panel{
                PanelResult{PanelResult::UploadFinished{std::move(finished.job), std::move(finished.outcome)}}});
        },
        std::move(held));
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
        keep_failed_job(app, std::move(job), std::move(*error));
        return;
    }
    // A resumed report comes back on its form from its file's copy, so that
    // a refusal leaves it there with what it held.
    std::optional<workflow::WorkflowState> confirmed = workflow::restore_editor_copy(job.editor);
    if (confirmed) {
        if (const auto* mutation = job.request.get<workflow::WorkflowRequest::Mutation>())
            confirmed->report_key = mutation->key;
        give_cached_options(app, *confirmed);
    }
    auto restored =
        workflow::restore_confirmed_report(app.report_editor, std::get<workflow::WorkflowRequest>(std::move(outcome)),
                                           job.record_number, std::move(confirmed));
    if (!restored.ok()) {
        app.evidence.clear_panel();
        set_error_status(app, restored.error().message);
        return;
    }
    app.evidence.pending_upload.reset();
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
    const workflow::ActionType kind = mutation->action_type;
    if (!report.record_number && !workflow::creatable_action_types(app.report_editor, kind)) {
        // A forced reload: an earlier answer may have been lost or refused,
        // and waiting for it could last for ever.
        load_training_access(app, true);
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
        set_status(app, std::string(evidence_upload::nothing_to_cancel_text), false);
        return;
    }
    auto found = evidence_upload::find_cancellable_upload(*app.account.recovery_location);
    if (!found.ok()) {
        set_error_status(app, found.error().message);
        return;
    }
    if (!*found) {
        set_status(app, std::string(evidence_upload::nothing_to_cancel_text), false);
        return;
    }
    app.ui.hit_regions.clear();
    ui::set_focused_target(app.ui, {});
    app.ui.pending_confirmation = ui::app_action::CancelUnsubmittedUpload{
        (*found)->batch, (*found)->kind == evidence_upload::CancelKind::RefusedReport,
        (*found)->kind == evidence_upload::CancelKind::Unusable, (*found)->comes_back};
}

void start_upload_cancel(App& app, const ui::app_action::CancelUnsubmittedUpload& cancel) {
    // A report request waiting to be sent may be this batch's final request.
    if (app.traffic.queued_request) return;
    if (!app.account.session || !app.account.recovery_location) return;
    evidence_upload::CancellableUpload expected{cancel.batch, evidence_upload::CancelKind::Batch, cancel.comes_back};
    if (cancel.refused_report) expected.kind = evidence_upload::CancelKind::RefusedReport;
    if (cancel.unusable) expected.kind = evidence_upload::CancelKind::Unusable;
    // Only a batch's cancel reaches the panel.
    if (auto refused = check_panel_cooldown(app.traffic.cooldown, Clock::now());
        refused && expected.kind == evidence_upload::CancelKind::Batch) {
        set_error_status(app, *refused);
        return;
    }
    // Only what the confirmation was about is cancelled: anything stored
    // since is refused by the job.
    HeldPanelJob held;
    held.cancel = expected;
    start_panel_job(
        app, PanelJobKind::UploadCancel, nullptr,
        [location = *app.account.recovery_location, expected,
         token = app.account.session->session.access_token](AppProxy proxy) mutable {
            auto cancelled =
                evidence_upload::cancel_staged_report(location, {api::PanelEndpoint::built_in(), std::move(token)},
                                                      expected, [] { test_boundary("cancel-marked"); });
            PanelResult::UploadCancelled result;
            if (cancelled.ok()) {
                result.result = *cancelled;
            } else {
                result.result = cancelled.take_error();
            }
            proxy.post(app_event::Panel{PanelResult{std::move(result)}});
        },
        std::move(held));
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
    const GivenBack given = give_back_discarded_reports(app, true);
    std::string status(text);
    if (given.waiting)
        core::append_sentence(status,
                              fmt::format(kGivenBackWaitsText, workflow::action_type_in_sentence(*given.waiting)));
    if (!given.removed.empty()) core::append_sentence(status, given.removed);
    set_status(app, std::move(status), false);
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

GivenBack give_back_discarded_reports(App& app, bool show) {
    GivenBack given;
    if (!app.account.recovery_location) return given;
    const evidence_upload::RecoveryLocation location = *app.account.recovery_location;
    auto found = look_for_given_back(app);
    if (!found) return given;
    std::optional<workflow::ActionType> opened;
    std::vector<std::optional<workflow::ActionType>> removed;
    for (const evidence_upload::GivenBackReport& report : *found) {
        // Nothing of it can come back: it waits for the member's discard.
        if (report.unreadable) continue;
        bool no_copy = false;
        workflow::WorkflowState& editor = app.report_editor;
        if (workflow::confirmed_report_key(editor) == report.key) {
            // The editor still shows that very report as confirmed: the copy
            // takes its place on the form, not parked beside its own copy.
            if (auto restored = workflow::restore_editor_copy(report.editor)) {
                restored->report_key = report.key;
                workflow::install_workflow_state(editor, std::move(*restored), workflow::KeepDraft::No);
            }
        }
        if (workflow::holds_report(editor, report.key)) {
            // A report the drafts hold (back on its form in its kind's draft
            // place, parked, or taken into the drafts before a kill) is the
            // member's newest version of it: it stays as it is.
            workflow::return_signature(editor, report.key, report.editor);
            if (editor.report_key == report.key) opened = editor.action_type;
        } else if (workflow::shows_report(editor, report.key)) {
            // Open on its form, but not a draft (a record's form, or another
            // report holds its kind's place): its file stays its home.
            if (show) show_page(app, page_of_kind(editor.action_type));
            if (!editor.record_number) given.waiting = editor.action_type;
            continue;
        } else if (auto restored = workflow::restore_editor_copy(report.editor)) {
            const workflow::ActionType kind = restored->action_type;
            // Known by its key in the drafts from now on, so that a kill
            // before its file goes leaves one way forward.
            restored->report_key = report.key;
            // A record's form is no draft: its file stays its home, on a card
            // of its own, which opens it on that record's operation form.
            if (restored->record_number) continue;
            if (!workflow::draft_place_free(editor, kind)) {
                // Another report holds the place: the file stays this
                // report's way forward, on its own card.
                given.waiting = kind;
                continue;
            }
            // Its kind's draft, signature included, which the draft card
            // opens; parking the open work instead would drop the signature.
            workflow::take_draft_place(editor, std::move(*restored));
            if (editor.report_key == report.key) {
                opened = kind;
            } else if (show) {
                show_page(app, page_of_kind(kind));
            }
        } else {
            // A file an earlier version marked given back without a copy
            // the editor can read: its cancel was confirmed, and nothing of
            // it can come back. It goes, and the member is told once it has.
            no_copy = true;
        }
        if (!take_given_back_file(app, location, report.key)) break;
        std::error_code ignored;
        if (no_copy && !std::filesystem::exists(evidence_upload::given_back_path(location, report.key), ignored))
            removed.push_back(report.kind);
    }
    given.removed = no_copy_removed_text(removed);
    refresh_given_back_reports(app);
    // Back on its form in place of the open one: the panel's options of its
    // kind are loaded as when its kind is chosen (not at sign-in, whose own
    // look-ups hold the panel's slot; its draft card loads them then).
    if (opened && show) handle_report_message(app, workflow::workflow_message::ChooseActionType{*opened});
    return given;
}

void give_back_at_sign_in(App& app) {
    const GivenBack given = give_back_discarded_reports(app, false);
    if (!given.removed.empty()) set_status(app, given.removed, false);
}

bool retry_given_back_look(App& app) {
    if (!app.evidence.given_back_look_until) return false;
    if (!app.account.recovery_location) {
        app.evidence.given_back_look_until.reset();
        return false;
    }
    if (Clock::now() >= *app.evidence.given_back_look_until) {
        app.evidence.given_back_look_until.reset();
        set_error_status(app, kGivenBackLookGaveUpText);
        return true;
    }
    give_back_at_sign_in(app);
    return true;
}

void refresh_given_back_reports(App& app) {
    if (!app.account.recovery_location) {
        app.evidence.given_back.clear();
        app.evidence.unreadable_given_back.clear();
        return;
    }
    auto found = look_for_given_back(app);
    // Busy for a moment: the cards stay as they were until the look again.
    if (!found) return;
    std::vector<workflow::GivenBackEntry> waiting;
    std::vector<core::Uuid> unreadable;
    for (const evidence_upload::GivenBackReport& report : *found) {
        if (report.unreadable) {
            unreadable.push_back(report.key);
            continue;
        }
        // Once the drafts hold it, it is offered there only.
        if (workflow::holds_report(app.report_editor, report.key)) continue;
        if (auto entry = workflow::editor_copy_entry(report.editor)) waiting.push_back({report.key, std::move(*entry)});
    }
    app.evidence.given_back = std::move(waiting);
    app.evidence.unreadable_given_back = std::move(unreadable);
}

void resume_given_back_report(App& app, const core::Uuid& key) {
    if (!app.account.recovery_location) return;
    if (app.report_editor.sheet.is<workflow::WorkflowSheet::RetryRequest>() || app.traffic.queued_request) {
        set_error_status(app, kResolveFirstText);
        return;
    }
    auto report = given_back_report(app, key);
    if (!report) return;
    const workflow::ActionType kind = report->action_type;
    if (report->record_number) {
        open_on_its_record(app, key, std::move(*report));
        return;
    }
    if (workflow::draft_place_free(app.report_editor, kind)) {
        open_in_draft_place(app, key, std::move(*report));
        return;
    }
    const auto holder = workflow::draft_place_holder(app.report_editor, kind);
    if (!holder) {
        // A confirmed request of that kind still waits for its answer.
        set_error_status(app, kResolveFirstText);
        return;
    }
    const auto entry = workflow::editor_copy_entry(workflow::editor_copy(*report));
    app.ui.hit_regions.clear();
    ui::set_focused_target(app.ui, {});
    app.ui.pending_confirmation =
        ui::app_action::KeepGivenBackReport{key, kind, entry.value_or(workflow::DraftEntry{}), *holder, true};
}

void keep_given_back_report(App& app, const ui::app_action::KeepGivenBackReport& choice) {
    if (!app.account.recovery_location) return;
    if (!choice.keep_report) {
        // The member keeps the draft that holds the place: this report goes,
        // also from the form when it is open there.
        if (auto removed = evidence_upload::remove_given_back_report(*app.account.recovery_location, choice.key);
            !removed) {
            set_error_status(app, removed.error().message);
        } else {
            if (workflow::shows_report(app.report_editor, choice.key))
                workflow::install_workflow_state(app.report_editor, workflow::WorkflowState(), workflow::KeepDraft::No);
            workflow::forget_saved_report(app.report_editor, choice.key);
            set_status(app, kGivenBackDiscardedText, false);
        }
        refresh_given_back_reports(app);
        return;
    }
    if (app.report_editor.sheet.is<workflow::WorkflowSheet::RetryRequest>() || app.traffic.queued_request) {
        set_error_status(app, kResolveFirstText);
        return;
    }
    auto report = given_back_report(app, choice.key);
    if (!report) return;
    // What held the place goes, as the member chose, and the member is told
    // which draft that was (after the options' look-up, whose start clears
    // the status line).
    open_in_draft_place(app, choice.key, std::move(*report));
    if (!app.status_line.is_error)
        set_status(app,
                   fmt::format(kHeldDraftDiscardedText, workflow::action_type_in_sentence(choice.kind),
                               choice.draft.subject_text, ui::where_report_stands(choice.draft)),
                   false);
}

void discard_given_back_report(App& app, const ui::app_action::DiscardGivenBackReport& discard) {
    if (!app.account.recovery_location) return;
    if (!discard.confirmed) {
        // Only a file still unreadable is asked about.
        refresh_given_back_reports(app);
        const auto& unreadable = app.evidence.unreadable_given_back;
        if (std::find(unreadable.begin(), unreadable.end(), discard.key) == unreadable.end()) return;
        app.ui.hit_regions.clear();
        ui::set_focused_target(app.ui, {});
        app.ui.pending_confirmation = ui::app_action::DiscardGivenBackReport{discard.key, true};
        return;
    }
    auto discarded = evidence_upload::discard_unreadable_given_back(*app.account.recovery_location, discard.key);
    if (!discarded.ok()) {
        set_error_status(app, discarded.error().message);
    } else if (*discarded) {
        set_status(app, kUnreadableDiscardedText, false);
    }
    // One that reads again by now is offered to be resumed instead.
    refresh_given_back_reports(app);
}

void clear_recovery_after_save(App& app, const workflow::WorkflowRequest& request) {
    const auto* mutation = request.get<workflow::WorkflowRequest::Mutation>();
    if (!mutation) return;
    // No draft of the saved report may outlive its recovery file, or it
    // would be offered again.
    workflow::forget_saved_report(app.report_editor, mutation->key);
    if (!app.account.recovery_location) return;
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
