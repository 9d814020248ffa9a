#pragma once
// One report's evidence upload as the shell hands it to a worker: the
// confirmed request, the clips with what the panel has already accepted,
// and where the account's recovery file lives.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/clip.h"
#include "api/endpoint.h"
#include "core/json.h"
#include "core/uuid.h"
#include "evidence/selection.h"
#include "evidence_upload/recovery_location.h"
#include "workflow/workflow_request.h"

namespace evidence_upload {

// One clip of an upload job.
struct StagedClip {
    std::optional<evidence::Trim> trim;
    core::Uuid selection_id;            // the local clip's id
    std::filesystem::path source_path;  // the clip's file in the library
    std::string title;                  // display name, for rows and messages
    std::optional<api::Clip> receipt;   // the panel's staging receipt, once accepted
    core::Uuid clip_key;                // chosen at confirmation; names the prepared copy
    bool operator==(const StagedClip&) const = default;
};

// Who talks to the panel: the endpoint (the built-in one outside tests)
// and the session's bearer token. Never stored.
struct PanelAccess {
    api::PanelEndpoint endpoint;
    std::string access_token;
};

struct EvidenceUploadJob {
    std::optional<std::uint64_t> record_number;                                 // none: the report creates a record
    std::vector<StagedClip> clips;                                              // 1 to 5
    workflow::WorkflowRequest request = workflow::WorkflowRequest::Mutation{};  // confirmed: its mutation form
    RecoveryLocation location;
    // Set for a job rebuilt from the recovery file: the file is not begun
    // again.
    bool recovery_written = false;
    // The report as the editor held it at confirmation, kept in the recovery
    // file so that a discarded upload gives it back (see `Snapshot::editor`).
    core::Json editor = nullptr;
};

}  // namespace evidence_upload
