#pragma once
// Set-up of an open review for tests and the snapshot scenes: reviews that
// would take a panel and many requests to reach are written in place. The
// program itself changes the workspace only through the review's rules.

#include "review_tools/review_workspace.h"

namespace review_tools {

struct ReviewSetup {
    static ReviewView& fields(ReviewWorkspace& workspace) { return workspace.state_; }
};

}  // namespace review_tools

namespace test_setup {

inline review_tools::ReviewView& review_fields(review_tools::ReviewWorkspace& workspace) {
    return review_tools::ReviewSetup::fields(workspace);
}

}  // namespace test_setup
