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
// finished and returns its final request for sending. The report is known by
// its key alone: when the editor shows it, its form stays and goes to its
// operation sheet. Otherwise `report` is what the member confirmed (read from
// the recovery file's copy of it; the editor's own copy when it is on its
// way to that file): it comes back on its operation sheet with what it held,
// so that its answer, refusal or retry sheet is shown over its own fields;
// without it, an empty form of its kind. The report on screen goes to its
// own home first, and when it has none to go to (`open_form_holds_screen`)
// the sentence of that refusal is returned. Every failure leaves the state
// as it was.
core::Result<WorkflowRequest> restore_confirmed_report(WorkflowState& state, WorkflowRequest request,
                                                       std::optional<std::uint64_t> record_number,
                                                       std::optional<WorkflowState> report = std::nullopt);

}  // namespace workflow
