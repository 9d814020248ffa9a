/*
 * Checks how application actions compare: two are equal when they hold the same alternative and
 * the payloads are equal too. A table pairs a left and a right action with the expected answer,
 * and one loop compares them, printing both variant indexes when a pair fails.
 */
#include "app/app_action.h"

#include <gtest/gtest.h>

namespace {

namespace wm = workflow::workflow_message;

using namespace app;

TEST(AppAction, EqualityIsByVariantAndThenPayload) {
    const core::Uuid a = core::Uuid::random_v4();
    const core::Uuid b = core::Uuid::random_v4();
    const workflow::WorkflowMessage open_7 = wm::OpenRecordNumber{true, 7};
    const workflow::WorkflowMessage open_8 = wm::OpenRecordNumber{true, 8};

    struct Case {
        AppAction left;
        AppAction right;
        bool equal;
    };
    // Some unequal pairs carry the same payload (a, or "c1") under two alternatives, so nothing
    // but the alternative can tell them apart.
    const Case cases[] = {
        {app_action::SignIn{}, app_action::SignIn{}, true},
        {app_action::SignIn{}, app_action::SignOut{}, false},
        {app_action::OpenLocalClip{a}, app_action::OpenLocalClip{a}, true},
        {app_action::OpenLocalClip{a}, app_action::OpenLocalClip{b}, false},
        {app_action::OpenLocalClip{a}, app_action::DiscardLocalClip{a}, false},
        {app_action::SavePanelClip{"c1"}, app_action::SavePanelClip{"c1"}, true},
        {app_action::SavePanelClip{"c1"}, app_action::PreviewPanelClip{"c1"}, false},
        {app_action::Workflow{open_7}, app_action::Workflow{open_7}, true},
        {app_action::Workflow{open_7}, app_action::Workflow{open_8}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.left.index() << " vs " << c.right.index();
    }
}

}  // namespace
