// The evidence_upload module: the evidence upload of a confirmed report and
// the report recovery file that makes it survive a crash: resume after a
// restart, cancel before the panel saved the report, and the hourly sweep
// of expired files.
//
// Locks: `{digest}.transfer.lock` is held for a whole run, `{digest}.lock`
// for each step that reads or writes the file, always taken in that order
// and released in reverse (recovery_location.h). The file layer takes no
// lock of its own; its callers hold them. A clip is uploaded from the very
// file that was hashed and pinned: Linux cannot deny other writers, so the
// bytes are checked against the pin as they go out.

#pragma once
// The evidence upload run: for every clip the panel has not accepted yet,
// an upload copy is made (trimmed or remuxed), pinned in the recovery file
// and sent as a staged clip of the report; then the final request is built
// and stored. Everything achieved stays in the recovery file, so a retry or
// a later resume continues where a failed or killed run stopped.
//
// `run_evidence_upload` blocks its worker. It talks back only through the
// callbacks it is given; the status rows and their texts are pure.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/api_error.h"
#include "evidence_upload/upload_job.h"
#include "workflow/workflow_request.h"

namespace evidence_upload {

inline constexpr std::string_view status_waiting = "Waiting";
inline constexpr std::string_view status_preparing = "Preparing";
inline constexpr std::string_view status_uploading = "Uploading";
inline constexpr std::string_view status_ready = "Ready to attach";
inline constexpr std::string_view status_preparation_failed = "Preparation failed";
inline constexpr std::string_view status_upload_failed = "Upload failed";

inline constexpr std::string_view confirm_first_text = "Confirm the report first.";
inline constexpr std::string_view training_only_text = "Clips can only be uploaded from a training report.";
inline constexpr std::string_view upload_stopped_text =
    "The evidence upload was stopped. Retry upload continues where it stopped.";

// One clip's line in the upload status panel.
struct ClipStatusRow {
    std::string title;
    std::string status;
    std::uint8_t percent = 0;  // 0 to 100
    bool operator==(const ClipStatusRow&) const = default;
};

// A change of one row, posted by the run.
struct EvidenceProgress {
    std::size_t index = 0;  // the clip's place in the job
    std::string status;
    std::uint8_t percent = 0;
    bool operator==(const EvidenceProgress&) const = default;
};

// Appends one row per clip: "Ready to attach" 100 for a clip the panel has
// accepted, else "Waiting" 0.
void collect_clip_status_rows(const std::vector<StagedClip>& clips, std::vector<ClipStatusRow>& rows);
std::vector<ClipStatusRow> build_upload_status_rows(const std::vector<StagedClip>& clips);

// Applies a posted change; one for a row that does not exist is dropped.
void apply_evidence_progress(std::vector<ClipStatusRow>& rows, const EvidenceProgress& progress);

// "{title} — {message}": a preparation failure names its clip.
std::string clip_failure_text(std::string_view title, std::string_view message);

// The boundaries between the run's steps, for observers that must act at
// an exact point (the crash tests stop the process there).
enum class RunStep {
    RecoveryBegun,  // the recovery file holds the confirmed report
    Preparing,      // clip `index`'s source was checked; FFmpeg starts on it
    Renamed,        // clip `index`'s copy is in place, not yet pinned
    Pinned,         // clip `index`'s prepared copy is pinned
    Accepted,       // the panel accepted clip `index`; its receipt is not stored yet
    ReceiptStored,  // clip `index`'s receipt is in the recovery file
    FinalStored,    // the final request is in the recovery file
};

// The step's name for crash tests: "begun", "preparing:N", "renamed:N",
// "pinned:N", "accepted:N", "receipt:N" or "final-stored".
std::string run_step_name(RunStep step, std::size_t index);

struct UploadRunCallbacks {
    std::function<void(const EvidenceProgress&)> progress;  // may be empty
    // Checked between steps: a set flag ends the run with
    // `upload_stopped_text`, everything achieved kept.
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(RunStep, std::size_t index)> step;  // may be empty
};

// The progress callback's state for one clip: posts "Uploading" with the
// percent (capped at 99) only when it changed.
struct UploadProgressContext {
    std::uint8_t last_percent = 0;
    std::size_t index = 0;
    const std::function<void(const EvidenceProgress&)>* post = nullptr;
};
void report_upload_progress(UploadProgressContext& context, std::uint64_t done, std::uint64_t total);

// A failure is a panel error as the panel client gave it, or a message
// made here (status 0, nothing else set).
using UploadOutcome = std::variant<workflow::WorkflowRequest, api::ApiError>;

struct UploadFinished {
    EvidenceUploadJob job;  // its clips carry the receipts gained
    UploadOutcome outcome;  // the stored final request, or the first error
};

// Prepares, pins and uploads every clip without a receipt, storing each
// receipt in the job and in the recovery file. Returns every receipt's
// panel id in clip order. The caller holds `transfer.lock`.
api::ApiResult<std::vector<std::string>> prepare_and_upload_clips(EvidenceUploadJob& job, const PanelAccess& access,
                                                                  const UploadRunCallbacks& callbacks);

// The whole run under the account's `transfer.lock`: the recovery file
// begun (unless the job was rebuilt from it), the clips uploaded, the final
// request built and stored.
UploadFinished run_evidence_upload(EvidenceUploadJob job, const PanelAccess& access,
                                   const UploadRunCallbacks& callbacks);

}  // namespace evidence_upload
