#pragma once
// What the report page tests share: the workflow hit target of a message,
// a state on a given sheet, and the fonts and artwork loaded once a program.

#include "paint/graphics_resources.h"
#include "ui/ui_target.h"
#include "workflow/workflow_state.h"

namespace workflow_ui::page_testing {

inline ui::UiTarget workflow_target(workflow::WorkflowMessage message) {
    return ui::action_target(ui::app_action::Workflow{std::move(message)});
}

inline workflow::WorkflowState on_sheet(workflow::ActionType type, workflow::WorkflowSheet sheet) {
    workflow::WorkflowState state(type);
    state.sheet = std::move(sheet);
    return state;
}

inline paint::GraphicsResources& shared_resources() {
    static paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    return resources;
}

}  // namespace workflow_ui::page_testing
