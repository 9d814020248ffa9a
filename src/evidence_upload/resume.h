#pragma once
// Bringing back a report whose evidence upload was interrupted: the
// confirmed request, its clips with the receipts already gained and, when
// it was stored, the final request. Nothing here takes a lock: it only
// reads, and every later change goes through the recovery steps, which
// check the file again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "evidence_upload/recovery_location.h"
#include "evidence_upload/snapshot.h"
#include "evidence_upload/upload_job.h"
#include "workflow/workflow_request.h"

namespace evidence_upload {

inline constexpr std::string_view saved_clip_attached_text =
    "A saved clip already appears attached. Check the report on the panel before using this recovery data.";
inline constexpr std::string_view nothing_saved_text = "There is no saved upload for this account.";
inline constexpr std::string_view refused_report_waiting_text =
    "The panel refused this saved report. Discard it with \u201cCancel unsubmitted evidence upload\u201d in the "
    "command palette, then confirm the report again.";

struct RestoredReport {
    std::optional<std::uint64_t> record_number;
    workflow::WorkflowRequest request;                       // as confirmed
    std::optional<workflow::WorkflowRequest> final_request;  // once stored: send it unchanged
    std::vector<StagedClip> clips;                           // slot order
    bool final_refused = false;                              // the panel refused `final_request` for good
    // The report as the member confirmed it (see `Snapshot::editor`), naming
    // its record; null in files written before it was kept.
    core::Json editor = nullptr;
};

// None when the account has nothing saved. A clip's source path is
// `{clips_folder}/{selection id}.mp4`, where the library keeps it; a source
// removed since is refused later by the run, unless that clip no longer
// needs it.
core::Result<std::optional<RestoredReport>> restore_report_recovery(const RecoveryLocation& location,
                                                                    const std::filesystem::path& clips_folder);

// The file's copy of its report, naming the record and operation the file
// stores for it when the copy was written before it named them itself.
core::Json report_copy(const Snapshot& snapshot);

// The job a resumed report's run starts with (the recovery file already
// written).
EvidenceUploadJob job_from_restored_report(const RestoredReport& report, const RecoveryLocation& location);

// True when the recovery file exists and resolves, links followed, to a
// regular file; any error is false.
bool recovery_file_present(const RecoveryLocation& location);

}  // namespace evidence_upload
