#pragma once
// The rows of the record's form: every input, choice field, check, notice
// and button of every wizard step, in display order, each placed in a step
// and under a group heading.

#include "workflow/view_model.h"
#include "workflow/workflow_state.h"

namespace workflow {

WorkflowView build_step_form(const WorkflowState& state);

}  // namespace workflow
