#pragma once
// The cadet checklist with its experience paths, the rubric sections of an
// NCO or CO training, and the blockers of a route, read afresh from the
// state's panel JSON on every call.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "workflow/workflow_state.h"

namespace workflow {

struct ChecklistItem {
    std::string key;  // the form keeps it under "check." + key
    std::string label;
    core::Json definition;  // the panel's entry
    bool operator==(const ChecklistItem&) const = default;
};

struct RubricSection {
    std::string id;  // the form keeps it under "rubric." + id + ".score" etc.
    std::string label;
    core::Json definition;  // the panel's entry ("maxScore")
    bool operator==(const RubricSection&) const = default;
};

core::Json record_checklist(const WorkflowState& state);
std::vector<ChecklistItem> read_checklist_items(const WorkflowState& state);
bool check_fits_experience_path(const WorkflowState& state, const ChecklistItem& item);
std::vector<ChecklistItem> filter_path_checks(std::vector<ChecklistItem> items, const WorkflowState& state);
bool is_check_set(const WorkflowState& state, std::string_view key);
std::vector<std::string> missing_required_checks(std::vector<ChecklistItem> items, const WorkflowState& state);

// The rubric sections' list (normally an array) inside the state; a
// reference to JSON null when there is none.
const core::Json& training_template(const WorkflowState& state);
std::vector<RubricSection> list_template_sections(const WorkflowState& state);

std::vector<std::string> collect_blocker_messages(std::span<const core::Json> blockers);

}  // namespace workflow
