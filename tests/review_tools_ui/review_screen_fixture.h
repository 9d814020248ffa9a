#pragma once
// The training review screen as its tests paint it: the workspace of
// record 501, a cadet training, under a clock that stands still and with
// motion reduced, and the snapshot its tests give it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "paint/graphics_resources.h"
#include "paint/png.h"
#include "paint/surface.h"
#include "review_tools/review_fixtures.h"
#include "review_tools/review_workspace.h"
#include "testing/review_setup.h"
#include "testing/wait.h"
#include "ui/ui_state.h"

namespace review_screen_fixture {

// A small picture, as the preview's frame.
inline std::vector<std::uint8_t> small_png() {
    auto surface = paint::create_surface(16, 9);
    EXPECT_TRUE(surface.ok());
    return std::move(paint::encode_png(*surface)).value();
}

struct ReviewScreen {
    paint::GraphicsResources resources = std::move(paint::init_graphics_resources()).value();
    ui::UiState ui;
    review_tools::ReviewWorkspace workspace = review_tools::new_review_workspace();

    ReviewScreen() {
        ui.clock = [] { return ui::Instant{} + std::chrono::seconds(100); };
        ui.reduce_motion = true;
        test_setup::review_fields(workspace).action_type = workflow::ActionType::CadetTraining;
        test_setup::review_fields(workspace).record_number = 501;
    }
    // What the painter laid out goes with the resources, its threads ended
    // and joined: a thread that never ends is reported here, at the test
    // that left it, within the limit.
    ~ReviewScreen() {
        testing_support::ends_within([this] { resources.review_layouts.reset(); },
                                     "the review layouts' reaper and layout threads, ended with the screen");
    }
    ReviewScreen(const ReviewScreen&) = delete;
    ReviewScreen& operator=(const ReviewScreen&) = delete;

    void with_snapshot(review_tools::Snapshot snapshot = review_fixtures::full_snapshot()) {
        test_setup::review_fields(workspace).snapshot = std::make_unique<review_tools::Snapshot>(std::move(snapshot));
    }
    // As the workspace installs a snapshot from the panel: under a serial of
    // its own, which is what the painter keeps its layouts by.
    void install(review_tools::Snapshot snapshot = review_fixtures::full_snapshot()) {
        with_snapshot(std::move(snapshot));
        test_setup::review_fields(workspace).snapshot_serial = review_tools::new_snapshot_serial();
    }
};

}  // namespace review_screen_fixture
