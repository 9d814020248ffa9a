#pragma once
// A confirmed report with local recordings on its way to the panel: the
// upload job built from the report, its run on a worker, the final request
// sent afterwards, a saved report resumed from the recovery file, and the
// cancel of one never sent (what it gives back to the editor is
// app/given_back_reports.h's).

#include <optional>
#include <string>

#include "app/app.h"

namespace app {

// For a confirmed report with local evidence: builds the upload job and
// starts its run. Returns the refusal's text; nothing is written then.
std::optional<std::string> start_report_submission(App& app, const workflow::WorkflowRequest& confirmed);

// For a confirmed new report sent straight to the panel (no local evidence):
// known by its key from now on, so that its draft stays its home on disk
// until the panel's answer says it is saved. A report whose own file holds
// it (given back, or a refused upload) keeps that file and its key.
void hand_on_report(App& app, const workflow::WorkflowRequest& confirmed);
// After the panel refused such a report for good (its form no longer holds
// the request): its key, naming no file, goes.
void let_go_of_refused_key(App& app, const workflow::WorkflowRequest& refused);

// Panel job kind 3, or the job kept while the panel asks us to wait.
// `job.recovery_written` marks a resumed run.
void start_evidence_upload(App& app, EvidenceUploadJob job);

// Applies a finished run (or a resumed report's saved final request).
void finish_upload(App& app, EvidenceUploadJob job, UploadOutcome outcome);

// "Retry upload" and the palette's "Resume report upload": continues the
// account's saved report from its recovery file.
void resume_saved_report(App& app);

// "Back to review": forgets the kept job; the recovery file stays.
void discard_pending_upload(App& app);

// The evidence card may be put away ("Back to review", Close, Escape):
// nothing runs or waits to be sent for it.
bool upload_card_closable(const App& app);

// After the panel saved a confirmed report: clears the account's recovery
// file when it holds that report's final request. `replaced`: the key the
// report had before it was confirmed again from its form; what is left of
// it under that key (a given-back file, a refused or waiting upload) goes.
void clear_recovery_after_save(App& app, const workflow::WorkflowRequest& request,
                               const std::optional<core::Uuid>& replaced = std::nullopt);

// A report request the panel turned away: remembered when the refusal is
// final (400, 403, 404, 410, 422), so that the palette's cancel can discard
// a recovery file whose final request it is.
void note_refused_final_request(App& app, const workflow::WorkflowRequest& request, const api::ApiError& error);

// The palette's "Cancel unsubmitted evidence upload": asks to confirm the
// cancel of the account's cancellable batch, or says there is none.
void find_unsubmitted_upload(App& app);

// The confirmation's "Cancel upload": the cancel job in the panel-job slot.
void start_upload_cancel(App& app, const ui::app_action::CancelUnsubmittedUpload& cancel);

// The cancel job's result.
void finish_upload_cancel(App& app, PanelResult::UploadCancelled result);

// At sign-in: a recovery file whose final request the panel refused for
// good, while the drafts hold its report, is discarded from this PC, so
// that the draft is the report's one way forward (the panel is not asked).
void settle_refused_report(App& app);

// Reports with a file of their own (given back, or a refused upload) that
// left the form without a draft place go to that file, and with
// `OpenForms::Write` such a report still on its form or in the drafts is
// written there too; with the drafts' save (once a second, before a
// confirmed change is sent, at sign-out and when quitting).
enum class OpenForms : bool { Leave, Write };
void keep_report_homes(App& app, OpenForms open_forms);

// Our own upload or cancel runs: it holds the account's recovery locks for
// its whole run.
bool recovery_locks_ours(const App& app);

}  // namespace app
