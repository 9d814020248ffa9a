#pragma once
// The JSON body of one record change, built from the form, or the first
// sentence the member has to act on. Reads the state only.

#include <optional>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "workflow/workflow_state.h"

namespace workflow {

// The body object (members in ascending byte order of their keys, as
// `core::Json` keeps them), or the refusal.
core::Result<core::Json> build_operation_body(const WorkflowState& state, ReportOperation operation);

// `found` when given, else the member of the record's "action" object.
const core::Json* record_object(const core::Json* found, const WorkflowState& state, std::string_view name);

// A calendar date written "YYYY-MM-DD" whose day exists in its month.
bool is_calendar_date(std::string_view text);

}  // namespace workflow
