// The program on a screen smaller than its window at the member's display
// scale (run on a 1600 x 1000 X server, at 144 dpi): the main window opens
// whole on the screen, shrunk to it, its top edge on the screen.

#include <gtest/gtest.h>

#include <optional>

#include "program_runner.h"
#include "testing/temp_dir.h"
#include "x_probe.h"

namespace {

using x_probe::WindowInfo;

std::optional<WindowInfo> main_window(x_probe::Connection& x) {
    for (const WindowInfo& w : x.find_windows("Ostrel Companion")) {
        if (!w.dialog && w.viewable) return w;
    }
    return std::nullopt;
}

}  // namespace

TEST(SmallScreen, TheMainWindowOpensInsideTheScreenAtScaleOneAndAHalf) {
    x_probe::Connection x;
    const auto [screen_width, screen_height] = x.screen_size();
    // At 1.5 the window's usual 1020 x 690 would need 1530 x 1035.
    ASSERT_LT(screen_height, 1035) << "the test needs a screen lower than the window (OSTREL_X_SCREEN)";
    x.set_resources("Xft.dpi:\t144\n");

    testing_support::TempDir data;
    program_runner::Program program(program_runner::program_path(), {{"XDG_DATA_HOME", data.path().string()}});
    const auto window = x_probe::wait_for([&] { return main_window(x); });
    ASSERT_TRUE(window) << "no window titled \"Ostrel Companion\"";
    EXPECT_GE(window->x, 0);
    EXPECT_GE(window->y, 0) << "the window's top is above the screen";
    EXPECT_LE(window->x + window->width, screen_width);
    EXPECT_LE(window->y + window->height, screen_height) << "the window is taller than the screen";
    // Still the full width the scale asks for, where the screen has room.
    EXPECT_EQ(window->width, 1530);

    x.request_close(window->id);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
}
