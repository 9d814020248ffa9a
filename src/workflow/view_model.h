#pragma once
// The report panel's view model: one flat list of rows rebuilt from the
// state whenever a page or the shell needs it. Rows hold copies of every
// text and message, never references into the state, so a hit region can
// keep a row's message after the state has moved on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workflow/review_rows.h"
#include "workflow/workflow_state.h"

namespace workflow {

struct WorkflowRow {
    std::string title;
    std::string text;
    std::string group;                      // the step form's section heading; empty elsewhere
    std::optional<WorkflowMessage> action;  // none: the row only informs
    std::uint64_t step = 0;
    bool operator==(const WorkflowRow&) const = default;
};

using WorkflowView = std::vector<WorkflowRow>;

// The row's action when it is a `Message`, else none.
template <class Message>
const Message* row_action(const WorkflowRow& row) {
    return row.action ? std::get_if<Message>(&*row.action) : nullptr;
}

WorkflowRow make_notice(std::string title, std::string text, std::optional<WorkflowMessage> action = std::nullopt);

enum class FieldInput { FreeText, Choice };

// What a field row shows for the key: the signature's label, the evidence
// count, a chosen value's label, or the raw value.
std::string field_display_value(const WorkflowState& state, std::string_view key);
// A field's row: its label, its display value, and `FocusField` or
// `OpenChoices` with the key.
WorkflowRow field_row(const WorkflowState& state, std::string_view key, FieldInput input);
WorkflowRow place_row(WorkflowRow row, std::uint64_t step, std::string_view group);
void append_review_rows(WorkflowView& view, std::vector<SummaryRow> rows);

// The rows of whatever the state's sheet shows.
WorkflowView build_workflow_view(const WorkflowState& state);

}  // namespace workflow
