#pragma once
// Read-only questions that the pages, the drafts list and the shell's
// overlay line ask of a state: readiness counts, blockers, the subject's
// rank and the route summary. They run every frame, so they never fail:
// missing or oddly shaped panel data gives a default answer.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workflow/review_rows.h"
#include "workflow/view_model.h"
#include "workflow/workflow_state.h"

namespace workflow {

struct IdentityLine {
    std::string title;
    std::string detail;
    bool operator==(const IdentityLine&) const = default;
};

struct ReadinessCount {
    std::size_t done = 0;
    std::size_t required = 0;
    bool operator==(const ReadinessCount&) const = default;
};

std::optional<std::string> subject_current_rank(const WorkflowState& state);
std::string collect_blockers(const WorkflowState& state);
std::vector<SummaryRow> build_route_summary(const WorkflowState& state);
std::optional<IdentityLine> subject_identity_line(const WorkflowState& state);
std::string record_progress_line(const WorkflowState& state);
ReadinessCount count_readiness_items(const WorkflowState& state);
std::vector<std::string> build_readiness_panel(const WorkflowState& state);
// The first checklist or rubric row that is still open.
std::optional<WorkflowRow> first_open_check(WorkflowView rows);

}  // namespace workflow
