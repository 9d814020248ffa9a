#pragma once
// Finding the record's subject, fixing its route (source and destination
// regiment) and keeping the route context in step with both. These build
// requests but never send them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "workflow/workflow_request.h"
#include "workflow/workflow_state.h"

namespace workflow {

// "cadetUserId" for a cadet training, "targetUserId" for every other kind.
std::string_view subject_field_key(ActionType type);

std::optional<WorkflowRequest> debounced_search_query(const WorkflowState& state);
// direction < 0: previous result; otherwise the next one.
bool query_search_pending(WorkflowState& state, int direction);
WorkflowOutcome select_member(WorkflowState& state, FieldChoice result);
WorkflowOutcome request_subject_context(WorkflowState& state);
std::optional<WorkflowRequest> scoped_member_search(const WorkflowState& state);
std::optional<WorkflowRequest> context_request(const WorkflowState& state);
void invalidate_route_context(WorkflowState& state);
void apply_target_regiment_default(WorkflowState& state);
std::vector<std::string> member_regiments(const core::Json& member);

}  // namespace workflow
