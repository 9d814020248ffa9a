#pragma once
// Fills the form from an opened panel record, in the field keys a member
// would have typed or picked, so that a loaded record and a typed one are
// treated alike.

#include "workflow/workflow_state.h"

namespace workflow {

void load_record_into_form(WorkflowState& state);

}  // namespace workflow
