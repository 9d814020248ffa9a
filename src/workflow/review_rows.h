#pragma once
// What the panel holds for the open record, as labelled values for the
// report panel, and the order in which the wizard lists a route summary.

#include <string>
#include <string_view>
#include <vector>

#include "workflow/workflow_state.h"

namespace workflow {

// One labelled value; the value is never empty.
struct SummaryRow {
    std::string label;
    std::string value;
    bool operator==(const SummaryRow&) const = default;
};

// Empty when no record is open or the record is malformed.
std::vector<SummaryRow> build_record_review_rows(const WorkflowState& state);

// The strict "less than" of a stable sort that puts "Subject", then
// "Current rank", then "Proposed rank" first and keeps the rest in place.
bool review_label_order(std::string_view a, std::string_view b);

}  // namespace workflow
