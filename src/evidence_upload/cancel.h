#pragma once
// Abandoning a report whose clips were staged but whose final request was
// never stored: the panel is asked to drop the staged batch, then the
// account's recovery file and prepared copies go. The member's recordings
// stay in the clip library. A report whose final request is stored may
// already be saved on the panel and is never cancelled this way, unless
// the panel has refused that very request for good: it then holds no
// report for it, the file could never be sent, and only this PC's
// recovery is discarded. A file that can never be resumed (it does not
// load, or the panel already attached one of its clips) is discarded from
// this PC the same way.
//
// A discarded report that was never saved as a record goes back to the
// editor, so that confirming it again is possible: the cancel marks the file
// given back (`Snapshot::given_back`), removes the prepared copies and sets
// the file aside under a name of its own (`given_back_path`), which leaves
// the account's recovery place free for the next report's upload. The shell
// writes the report to the drafts once its kind's one draft place is free
// and only after that removes the file; until then the file is the report's
// way forward. A kill in between leaves a given-back file, which the next
// sign-in finishes the same way. A file whose copy of the report the editor
// cannot read gives nothing back: it is discarded, and the confirmation
// says so first.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "api/api_error.h"
#include "core/result.h"
#include "core/uuid.h"
#include "evidence_upload/cancellable_upload.h"
#include "evidence_upload/recovery_location.h"
#include "evidence_upload/snapshot.h"
#include "evidence_upload/upload_job.h"
#include "workflow/record_kinds.h"
#include "workflow/workflow_request.h"

namespace evidence_upload {

inline constexpr std::string_view nothing_to_cancel_text = "There is no unsubmitted upload to cancel.";
inline constexpr std::string_view staged_report_changed_text =
    "The staged report changed. Open it again before cancelling.";
inline constexpr std::string_view may_already_be_saved_text =
    "This report may already have been saved. Recover the final request or verify the report on the panel.";
inline constexpr std::string_view local_removal_incomplete_text =
    "The panel cancelled the staged clips, but this PC could not finish removing the local recovery files.";
inline constexpr std::string_view upload_cancelled_text = "The unsubmitted evidence upload was cancelled.";
inline constexpr std::string_view refused_report_discarded_text =
    "The panel refused the saved report, so its local recovery was removed. Your original recordings stay on "
    "this PC.";
inline constexpr std::string_view refused_report_removal_incomplete_text =
    "This PC could not finish removing the local recovery files of the refused report.";

inline constexpr std::string_view unusable_upload_discarded_text =
    "The saved upload was removed from this PC. The panel’s unused staged clips expire on their own; your "
    "original recordings stay on this PC.";
inline constexpr std::string_view unusable_upload_removal_incomplete_text =
    "This PC could not finish removing the saved upload’s local files.";

enum class CancelOutcome { BatchCancelled, RefusedReportDiscarded, UnusableDiscarded };

// Under `lock`: what may be cancelled or discarded, or nothing (no file, or
// a final request stored that the panel has not refused), or the lock's
// message.
core::Result<std::optional<CancellableUpload>> find_cancellable_upload(const RecoveryLocation& location);

// Whether the report of a recovery file can come back to the editor: its
// copy of the report reads.
bool report_comes_back(const Snapshot& snapshot);

// The cancel job, blocking its worker. Holds `transfer.lock` and `lock`
// from start to end, the panel call included, and acts only when the file
// is still what `expected` says (else `staged_report_changed_text`, or
// `may_already_be_saved_text` for a stored final request). A refusal made
// here carries only its message. The panel is called for a batch only.
// `marked` runs once the file is marked given back, before it is set aside.
api::ApiResult<CancelOutcome> cancel_staged_report(const RecoveryLocation& location, const PanelAccess& access,
                                                   const CancellableUpload& expected,
                                                   const std::function<void()>& marked = {});

// The same with the panel's DELETE of the batch given as `cancel_batch`.
using BatchCancel = std::function<api::ApiResult<void>(const core::Uuid& batch)>;
api::ApiResult<CancelOutcome> cancel_staged_report(const RecoveryLocation& location, const BatchCancel& cancel_batch,
                                                   const CancellableUpload& expected,
                                                   const std::function<void()>& marked = {});

// After the panel refused `request` for good: marks it refused in the file
// when it is the stored final request, under `lock`. Anything else is left.
core::Result<void> note_final_request_refused(const RecoveryLocation& location,
                                              const workflow::WorkflowRequest& request);

// A discarded report on its way back to the editor.
struct GivenBackReport {
    core::Uuid key;     // the report's idempotency key
    core::Json editor;  // the editor's copy of the report; null when the file kept none
    // The file set aside under this key does not load as that report given
    // back (damaged, sealed under a key that is gone): nothing of it can
    // come back, and only discarding it is offered.
    bool unreadable = false;
    // The kind its request names; none for an unreadable file.
    std::optional<workflow::ActionType> kind;
    bool operator==(const GivenBackReport&) const = default;
};

// `{digest}.given-back.{key}.json` beside the recovery file: a given-back
// report's file, set aside from the upload's place. The sweep, the resume
// and the cancel never look at it.
std::filesystem::path given_back_path(const RecoveryLocation& location, const core::Uuid& key);

// The report marked given back at the upload's own place (a cancel that
// died before setting it aside), or none: no file, a file that does not
// load, or one still waiting to be resumed or cancelled. Reads only.
core::Result<std::optional<GivenBackReport>> find_given_back_report(const RecoveryLocation& location);

// Every given-back report of the account, oldest file first, those that do
// not load among them. A report left marked at the upload's place is set
// aside first, under both locks (held elsewhere: the lock's message, and
// nothing is listed). Files already set aside are read without the locks:
// nothing but their removal touches them once they are there, so the sweep
// or an upload holding the locks never hides them.
core::Result<std::vector<GivenBackReport>> find_given_back_reports(const RecoveryLocation& location);

// Once the drafts hold the given-back report, or the member discarded it:
// removes what is left of its upload, under both locks, when the file is
// still that report given back.
core::Result<void> remove_given_back_report(const RecoveryLocation& location, const core::Uuid& key);

// The report with this key was saved under another key (confirmed again from
// its form, its recordings already on the panel or none left): what is left
// of it goes, under both locks: its given-back file, and the upload's file
// when that holds it (whether it waits, was refused or given back), which
// must never be sent or offered now. The panel's staged clips of it expire
// on their own.
core::Result<void> remove_replaced_report(const RecoveryLocation& location, const core::Uuid& key);

// A report confirmed again from its given-back file: its copy
// (`Snapshot::editor`, an object) names the report it replaces, so that
// once the upload's place holds the new confirmation, that given-back file
// goes. `replaced_report` reads the name back; none when the copy names none.
void name_replaced_report(core::Json& copy, const core::Uuid& replaced);
std::optional<core::Uuid> replaced_report(const core::Json& copy);

// A report with a file of its own, newer in the editor than in that file
// (edited on its form, or leaving it without a draft place): its copy is
// written into its given-back file, or into the upload's file that holds
// it. `Leaving::Yes`: it leaves the editor, and a refused upload's file becomes
// a given-back one. False when no file holds the report (it was saved, or
// discarded). The upload's file is written under both locks (held elsewhere:
// an error of the kind `Busy`); a given-back file, which nothing else writes,
// without them.
enum class Leaving : bool { No, Yes };
core::Result<bool> store_report_copy(const RecoveryLocation& location, const core::Uuid& key, const core::Json& copy,
                                     Leaving leaving);
// The member's discard of a file set aside under `key` that does not load
// (`GivenBackReport::unreadable`): the file and any prepared copy named for
// its key go, under both locks. False, and nothing removed, when the file
// now loads as that report given back: it can come back instead.
core::Result<bool> discard_unreadable_given_back(const RecoveryLocation& location, const core::Uuid& key);

// Whether a file of the account holds the report with this key: its
// given-back file (one that does not load counts, as it is named for the
// key), or the upload's file, whatever its state. Reads only.
bool report_has_file(const RecoveryLocation& location, const core::Uuid& key);

// The key of the report the account's recovery file holds and may still
// send, none when there is no such file, it does not load, or its report was
// refused for good or given back. Reads only.
std::optional<core::Uuid> waiting_report_key(const RecoveryLocation& location);

}  // namespace evidence_upload
