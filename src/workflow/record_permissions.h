#pragma once
// What the member may do with the open record and the record kinds, read
// from the record, the options and the route context the panel sent. Pure
// reads of the state: nothing fails, nothing is cached.

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "workflow/workflow_state.h"

namespace workflow {

// New clips a record may take.
inline constexpr std::size_t clip_limit = 5;

bool record_permissions(const WorkflowState& state, std::span<const std::string_view> keys);
bool operation_permitted(const WorkflowState& state, ReportOperation operation);
bool creatable_action_types(const WorkflowState& state, ActionType type);
bool can_authorize(const WorkflowState& state);
bool evidence_skip_allowed(const WorkflowState& state);
std::optional<std::string> record_panel_path(const WorkflowState& state);
std::vector<core::Json> attached_clip_ids(const WorkflowState& state);
std::set<std::string> attached_clip_id_set(const WorkflowState& state);
// The ids of `clip_ids`, in order, that are not attached to the record yet.
std::vector<std::string> newly_selected_clip_ids(const WorkflowState& state);
std::size_t remaining_clip_slots(const WorkflowState& state);

// Whether a panel page path is one the panel client accepts. The client's
// own check decides; this module only asks.
bool is_accepted_panel_path(std::string_view path);

}  // namespace workflow
