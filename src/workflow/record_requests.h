#pragma once
// The paths of the workflow's panel calls, and the re-opening of a
// confirmed report after its evidence upload.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "workflow/workflow_request.h"
#include "workflow/workflow_state.h"

namespace workflow {

// The POST path of an operation on a record kind, or the sentence that
// says why there is none. The evidence recovery compares a stored path with
// this byte for byte.
core::Result<std::string> operation_path(ReportOperation operation, ActionType type,
                                         std::optional<std::uint64_t> record_number);

// The GET path (query included) of a look-up; `RecordWithOptions` has two
// (the record, then the options) and `Mutation` none.
std::string lookup_path(const WorkflowRequest& request);
std::string record_path(std::uint64_t number, bool training);
std::string options_path(bool training);

// The answer of `RecordWithOptions`: the record reply whole, and the options
// reply's "options" object when it has one, else the options reply whole.
core::Json merge_record_with_options(core::Json record, core::Json options);

// Re-opens the confirmed training report that the evidence upload has just
// finished and returns its final request for sending. When the editor no
// longer shows it (a report resumed after a restart), `report` is what the
// member confirmed (read from the recovery file's copy of it): it comes back
// on its operation sheet with what it held, so that a refusal leaves it on
// its form rather than an empty one; without it, an empty form of its kind.
// Every failure leaves the state as it was.
core::Result<WorkflowRequest> restore_confirmed_report(WorkflowState& state, WorkflowRequest request,
                                                       std::optional<std::uint64_t> record_number,
                                                       std::optional<WorkflowState> report = std::nullopt);

}  // namespace workflow
