#pragma once
// The state every main-window scene starts from: settled at a fixed instant
// with reduced motion, so that pictures do not depend on when they were
// taken, and a signed-in member's frame.

#include <chrono>

#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace snapshot {

inline ui::UiState settled_state(ui::Page page) {
    ui::UiState state;
    const ui::Instant fixed = ui::Instant{} + std::chrono::seconds(1000);
    state.clock = [fixed] { return fixed; };
    state.page = page;
    state.reduce_motion = true;
    return state;
}

inline ui::FrameView signed_in_frame() {
    ui::FrameView view;
    view.member_name = "Jonas \u00c4rmel";
    view.reduce_motion = true;
    return view;
}

}  // namespace snapshot
