#pragma once
// A workflow of one action type on its form sheet: where most tests start.

#include "workflow/workflow_state.h"

namespace workflow {

inline WorkflowState form(ActionType type) {
    WorkflowState state(type);
    state.sheet = WorkflowSheet::Form{};
    return state;
}

}  // namespace workflow
