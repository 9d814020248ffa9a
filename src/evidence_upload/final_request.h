#pragma once
// The report as it is finally sent: the confirmed request, whose body now
// names the staged panel clips in "companionClipIds". The body is rebuilt
// as compact JSON with members in byte order, so the same request and ids
// always give the same bytes; the recovery steps rely on that to prove the
// stored final request is the one the run built.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "evidence_upload/upload_job.h"
#include "workflow/workflow_request.h"

namespace evidence_upload {

inline constexpr std::string_view clips_not_staged_text = "Some selected clips still need to be staged.";
inline constexpr std::string_view report_not_confirmed_text = "The report was not confirmed.";
inline constexpr std::string_view invalid_report_request_text = "Invalid report request.";
inline constexpr std::string_view invalid_clip_selections_text = "Invalid clip selections.";
inline constexpr std::string_view invalid_clip_selection_id_text = "Invalid clip selection ID.";
inline constexpr std::string_view too_many_recordings_text = "The report has too many recordings.";
inline constexpr std::size_t max_companion_clips = 5;

// 1 to 160 of A-Z, a-z, 0-9, "-" and "_".
bool is_panel_clip_id(std::string_view id);

// The request with the ids appended to its "companionClipIds" (kept in
// order, repeats dropped at their later place). The request is unchanged
// on failure.
core::Result<workflow::WorkflowRequest> set_companion_clip_ids(const workflow::WorkflowRequest& request,
                                                               const std::vector<std::string>& clip_ids);

// The job's confirmed request with one receipt id per clip.
core::Result<workflow::WorkflowRequest> build_final_report_request(const EvidenceUploadJob& job,
                                                                   const std::vector<std::string>& receipt_ids);

}  // namespace evidence_upload
