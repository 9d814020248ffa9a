#pragma once
// The confirmed report request as the recovery file stores it, and back:
// a stored request is only trusted once it names a training kind and an
// operation, and its path is the one the workflow would build for them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "evidence_upload/snapshot.h"
#include "workflow/workflow_request.h"

namespace evidence_upload {

// The workflow's confirmed request with its body parsed.
struct ConfirmedRequest {
    workflow::WorkflowRequest::Mutation request;
    core::Json object;  // the body, a JSON object
};

inline constexpr std::string_view not_confirmed_text = "Confirm a report before saving its recovery data.";
inline constexpr std::string_view unsupported_kind_text = "Unsupported report kind.";
inline constexpr std::string_view unsupported_operation_text = "Unsupported report operation.";
inline constexpr std::string_view invalid_saved_request_text = "The saved report request is invalid.";

// The stored form of a confirmed (mutation) request; any other request
// means no report is confirmed.
core::Result<Write> write_from_confirmed_report(const workflow::WorkflowRequest& request);

// The request a stored write stands for. `record` is the snapshot's record
// number, from which the path is rebuilt and compared byte for byte.
core::Result<ConfirmedRequest> parse_saved_request(const Write& write, std::optional<std::uint64_t> record);

}  // namespace evidence_upload
