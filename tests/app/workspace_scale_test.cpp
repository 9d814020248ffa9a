/*
 * Checks, over a table, how a window's pixel size caps its display scale so that the 790 x 610
 * logical pixels still fit.
 */
#include "app/current_window.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(WorkspaceScale, KeepsAtLeastTheMinimumLogicalSize) {
    struct Case {
        double scale;
        int width;
        int height;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 395 / 790 gives 0.5; a one-pixel window stops at 0.01; NaN leaves the size's own cap.
    const Case cases[] = {
        {1.5, 1000, 700, 700.0 / 610.0},  // about 871 x 610 logical pixels
        {1.0, 1580, 1220, 1.0},          {2.0, 1580, 1220, 2.0}, {1.0, 395, 610, 0.5}, {1.0, 1, 1, 0.01},
        {nan, 1580, 1220, 2.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(app::workspace_scale_factor(c.scale, c.width, c.height), c.expected, 1e-9)
            << c.scale << " at " << c.width << " x " << c.height;
    }
}

}  // namespace
