#pragma once
// A confirmed report with local recordings on its way to the panel: the
// upload job built from the report, its run on a worker, the final request
// sent afterwards, and a saved report resumed from the recovery file.

#include <optional>
#include <string>

#include "app/app.h"

namespace app {

// For a confirmed report with local evidence: builds the upload job and
// starts its run. Returns the refusal's text; nothing is written then.
std::optional<std::string> start_report_submission(App& app, const workflow::WorkflowRequest& confirmed);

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
// file when it holds that report's final request.
void clear_recovery_after_save(App& app, const workflow::WorkflowRequest& request);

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

// What giving back found to say.
struct GivenBack {
    // The kind of a report left waiting on its own card beside its kind's
    // draft.
    std::optional<workflow::ActionType> waiting;
    // What was removed because it kept no copy of its report, as a sentence;
    // empty when nothing was.
    std::string removed;
};

// A discarded upload of a report that was never saved goes back to the
// editor (its fields, checks, signature and clip choices), so that it can be
// confirmed again: into its kind's draft place when nothing else holds it,
// its file going once the drafts hold it; otherwise the file stays, set
// aside, as the report's way forward on a card of its own. Also at sign-in,
// for a discard a kill interrupted. `show` (after a cancel) opens the page
// of a report that came back. A file that does not load stays, offered to
// be discarded.
GivenBack give_back_discarded_reports(App& app, bool show);

// At sign-in (after the evidence library's fetch has started, whose start
// clears the status line): gives back as above, and says what was removed.
void give_back_at_sign_in(App& app);

// Once a second: a look for given-back reports that met a lock held
// elsewhere is tried again, until it succeeds or its bound has passed (the
// member is then told). True when it looked or gave up.
bool retry_given_back_look(App& app);

// Reads the account's waiting given-back reports, and the files that do not
// load, for the cards and the palette.
void refresh_given_back_reports(App& app);

// A given-back report's card or palette entry: opens it in its kind's draft
// place, or, when another report holds that place, asks which to keep.
void resume_given_back_report(App& app, const core::Uuid& key);

// Reports with a file of their own (given back, or a refused upload) that
// left the form without a draft place go to that file, and with `open_too`
// the open form of such a report is written there too; with the drafts'
// save (once a second, before a confirmed change is sent, at sign-out and
// when quitting).
void keep_report_homes(App& app, bool open_too);

// The answer to that question.
void keep_given_back_report(App& app, const ui::app_action::KeepGivenBackReport& choice);

// An unreadable given-back file's card or palette entry asks to discard it;
// the confirmation's answer removes it from this PC.
void discard_given_back_report(App& app, const ui::app_action::DiscardGivenBackReport& discard);

}  // namespace app
