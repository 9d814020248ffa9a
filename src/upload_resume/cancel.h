#pragma once
// Abandoning a report whose clips were staged but whose final request was
// never stored: the panel is asked to drop the staged batch, then the
// account's recovery file and prepared copies go. The member's recordings
// stay in the clip library. A report whose final request is stored may
// already be saved on the panel and is never cancelled this way, unless
// the panel has refused that very request for good: it then holds no
// report for it, the file could never be sent, and only this PC's
// recovery is discarded.

#include <optional>
#include <string_view>

#include "api/api_error.h"
#include "core/result.h"
#include "core/uuid.h"
#include "upload_resume/recovery_location.h"
#include "upload_resume/snapshot.h"
#include "upload_resume/upload_job.h"

namespace upload_resume {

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

// What the cancel of one batch is about to do.
struct CancellableUpload {
    core::Uuid batch;  // the stored request's key
    // The stored final request is the one the panel refused for good: the
    // file is discarded here without asking the panel.
    bool refused_report = false;
};

enum class CancelOutcome { BatchCancelled, RefusedReportDiscarded };

// Under `lock`: the batch of a cancellable report, nothing (no file, or a
// final request stored that is not `refused_final`), or a load's message.
core::Result<std::optional<CancellableUpload>> find_cancellable_upload(const RecoveryLocation& location,
                                                                       const std::optional<Write>& refused_final);

// The cancel job, blocking its worker. Holds `transfer.lock` and `lock`
// from start to end, the panel call included. A refusal made here carries
// only its message. With a final request stored, the panel is never called:
// the file is discarded when that request equals `refused_final`, refused
// otherwise.
api::ApiResult<CancelOutcome> cancel_staged_report(const RecoveryLocation& location, const PanelAccess& access,
                                                   const core::Uuid& batch, const std::optional<Write>& refused_final);

}  // namespace upload_resume
