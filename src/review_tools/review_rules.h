#pragma once
// For review_tools' own sources: the open review's fields, which only the
// review's rules change. Everyone else reads them through
// ReviewWorkspace::view() and changes them through the operations of
// review_workspace.h, review_actions.h, review_jobs.h and preview_playback.h.

#include "review_tools/review_workspace.h"

namespace review_tools {

struct ReviewRules {
    static ReviewView& fields(ReviewWorkspace& workspace) noexcept { return workspace.state_; }
};

inline ReviewView& edit(ReviewWorkspace& workspace) noexcept { return ReviewRules::fields(workspace); }

}  // namespace review_tools
